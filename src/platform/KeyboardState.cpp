/*
 * Formats the lock lamps and insert mode as panel text, and keeps a status-bar label current by
 * polling every 300 ms and re-reading after each key release in the application.
 */
#include "KeyboardState.h"

#include <QCoreApplication>
#include <QEvent>
#include <QStringList>
#include <QTimer>

namespace platform {

QString keyboardPanelText(const std::optional<LockState>& locks, bool overwrite) {
    QStringList parts;
    if (locks) {
        if (locks->caps)
            parts << QStringLiteral("CAPS");
        if (locks->num)
            parts << QStringLiteral("NUM");
        if (locks->scroll)
            parts << QStringLiteral("SCRL");
    }
    // INS or OVR always comes last, even with lamps unknown; caps and num on with overwrite off
    // gives "CAPS  NUM  INS".
    parts << (overwrite ? QStringLiteral("OVR") : QStringLiteral("INS"));
    return parts.join(QStringLiteral("  "));
}

KeyboardPanel::KeyboardPanel(QWidget* parent) : QLabel(parent) {
    setObjectName(QStringLiteral("panKeys"));
    // Sized for the longest text, so the panel keeps its width as lamps switch.
    setMinimumWidth(fontMetrics().horizontalAdvance(keyboardPanelText(LockState{true, true, true}, true)) +
                    12);
    refresh();
    // Where the lamps cannot be read now they cannot be read later either: no polling then.
    if (readLockState()) {
        m_poll = new QTimer(this);
        m_poll->setInterval(300);
        connect(m_poll, &QTimer::timeout, this, &KeyboardPanel::refresh);
        m_poll->start();
        QCoreApplication::instance()->installEventFilter(this);
    }
}

void KeyboardPanel::refresh() {
    const QString text = keyboardPanelText(readLockState(), m_overwrite);
    if (text != this->text())
        setText(text);
}

void KeyboardPanel::setOverwrite(bool on) {
    m_overwrite = on;
    refresh();
}

bool KeyboardPanel::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyRelease)
        QTimer::singleShot(0, this, &KeyboardPanel::refresh);
    return QLabel::eventFilter(watched, event);
}

} // namespace platform
