/*
 * A frameless, always-on-top dialog that paints its own backdrop and shows a status line, used
 * both to cover start-up and as the About window. Tag decides what may close it: a five-second
 * timer, a click or Escape close it only once Tag is 1 (start-up done) or, for clicks and Escape,
 * -2 (About). When the timer fires before start-up ends it only sets the flag behind
 * timerElapsed(), so the owner can see the time has passed. A close with Tag 1 hides the window,
 * resets Tag and tells the main window that the splash has gone.
 */
#include "TfrmSplash.h"

#include "Forms.h"
#include "TfrmMain.h"
#include "platform/Platform.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QRadialGradient>
#include <QScreen>
#include <QTimer>

TfrmSplash::TfrmSplash(QWidget* parent)
    : platform::Dialog(parent, Qt::SplashScreen | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint) {
    setObjectName(QStringLiteral("frmSplash"));
    // The label below spans the full 577-pixel width from y 350 to 378, under the painted title
    // and subtitle.
    setFixedSize(577, 402);
    m_message = new QLabel(this);
    m_message->setObjectName(QStringLiteral("labMessage"));
    m_message->setGeometry(0, 350, 577, 28);
    m_message->setAlignment(Qt::AlignCenter);
    m_message->setStyleSheet(QStringLiteral("QLabel{color:white;font-weight:bold;font-size:14px;}"));
    // Puts the widget's centre on the screen's centre: on a 1920x1080 screen the centres are
    // (959,539) and (288,200), so the top-left lands at (671,339).
    if (QScreen* s = QGuiApplication::primaryScreen())
        move(s->geometry().center() - rect().center());
    timClose = new QTimer(this);
    timClose->setInterval(5000);
    connect(timClose, &QTimer::timeout, this, &TfrmSplash::timCloseTimer);
    // The timer starts here, so the five seconds count from construction.
    timClose->start();
}

void TfrmSplash::setMessage(const QString& text) { m_message->setText(text); }
QString TfrmSplash::message() const { return m_message->text(); }

// Stopping makes the timer fire once; with start-up still running the splash stays and only
// m_elapsed records the timeout.
void TfrmSplash::timCloseTimer() {
    timClose->stop();
    m_elapsed = true;
    if (Tag == 1)
        close();
}

// During start-up (Tag 0) a click does nothing.
void TfrmSplash::splashClick() {
    if (Tag == 1 || Tag == -2)
        close();
}

void TfrmSplash::mousePressEvent(QMouseEvent*) { splashClick(); }

void TfrmSplash::keyPressEvent(QKeyEvent* e) {
    // Escape must not close the splash while the start-up runs.
    if (e->key() == Qt::Key_Escape && Tag != -2 && Tag != 1)
        return;
    QDialog::keyPressEvent(e);
}

void TfrmSplash::closeEvent(QCloseEvent* e) {
    platform::Dialog::closeEvent(e);
    if (Tag == 1) {
        // Gone from the screen before the main window goes on: what it asks next must not lie
        // under a window that stays on top.
        hide();
        // Tag goes back to 0 so that a later close does not notify the main window a second time.
        Tag = 0;
        // The main window is told only when forms() holds one.
        if (TfrmMain* main = forms().frmMain)
            platform::guarded([main] { main->splashClosedAfterStartup(); });
    }
}

void TfrmSplash::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient bg(0, 0, 0, height());
    bg.setColorAt(0, QColor(58, 58, 62));
    bg.setColorAt(1, QColor(16, 16, 18));
    p.fillRect(rect(), bg);
    // The glow is centred at (288.5,150) with radius 260, behind the mark.
    QRadialGradient glow(QPointF(width() / 2.0, 150), 260);
    glow.setColorAt(0, QColor(214, 138, 36, 120));
    glow.setColorAt(1, QColor(214, 138, 36, 0));
    p.fillRect(rect(), glow);
    // A chain of links, the program's mark.
    p.setPen(QPen(QColor(230, 150, 50), 10, Qt::SolidLine, Qt::RoundCap));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(QRectF(190, 90, 120, 60), 30, 30);
    // The second link starts 77 pixels right of the first, so the two 120-pixel links overlap by
    // 43 pixels.
    p.drawRoundedRect(QRectF(267, 90, 120, 60), 30, 30);
    QFont title = font();
    title.setPointSize(40);
    title.setBold(true);
    p.setFont(title);
    p.setPen(Qt::white);
    p.drawText(QRect(0, 170, width(), 80), Qt::AlignCenter, QStringLiteral("Vantorel"));
    QFont sub = font();
    sub.setPointSize(12);
    p.setFont(sub);
    p.setPen(QColor(200, 200, 200));
    p.drawText(QRect(0, 250, width(), 30), Qt::AlignCenter, tr("Work through your backlinks, one site at a time"));
    p.setPen(QColor(90, 90, 95));
    // Shrinking by one pixel keeps the right and bottom border lines inside the widget.
    p.drawRect(rect().adjusted(0, 0, -1, -1));
}
