#pragma once

#include <QLabel>

#include <optional>

class QTimer;

namespace platform {

// The lock lamps of the keyboard.
struct LockState {
    bool caps = false;
    bool num = false;
    bool scroll = false;
    bool operator==(const LockState& o) const { return caps == o.caps && num == o.num && scroll == o.scroll; }
};

// The lamps as the window system reports them; empty where they cannot be read (no X11 display,
// a build without Xlib, a server without the keyboard extension).
std::optional<LockState> readLockState();

// The status bar's keyboard panel: the locks that are on, then INS or OVR.
QString keyboardPanelText(const std::optional<LockState>& locks, bool overwrite);

// A status-bar panel that follows the lock lamps. The window system sends no event to a program
// when another program (or a key pressed while another window had the focus) switches a lock, so
// the panel asks a few times a second, and at once after each key the program itself receives.
class KeyboardPanel : public QLabel {
    Q_OBJECT
public:
    explicit KeyboardPanel(QWidget* parent = nullptr);
    void refresh();
    bool overwrite() const { return m_overwrite; }
    void setOverwrite(bool on);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QTimer* m_poll = nullptr;
    bool m_overwrite = false;
};

} // namespace platform
