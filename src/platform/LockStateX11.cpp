// The lock lamps through Xlib's keyboard extension, on the X11 platform only.
#include "KeyboardState.h"

#include <QGuiApplication>

#include <X11/XKBlib.h>
#include <X11/Xlib.h>

namespace platform {

namespace {

struct Lamps {
    Display* display = nullptr;
    Atom caps = None, num = None, scroll = None;
};

// One connection of our own for the whole run; Qt's is an xcb one and asking it would need
// Qt's private headers. Opened on first use, only when Qt itself talks X11.
const Lamps* lamps() {
    static const Lamps state = [] {
        Lamps l;
        if (QGuiApplication::platformName() != QLatin1String("xcb"))
            return l;
        int major = XkbMajorVersion, minor = XkbMinorVersion, error = 0;
        Display* d = XkbOpenDisplay(nullptr, nullptr, nullptr, &major, &minor, &error);
        if (!d)
            return l;
        l.display = d;
        l.caps = XInternAtom(d, "Caps Lock", False);
        l.num = XInternAtom(d, "Num Lock", False);
        l.scroll = XInternAtom(d, "Scroll Lock", False);
        return l;
    }();
    return state.display ? &state : nullptr;
}

// A keymap without this lamp leaves it off; it does not hide the others.
bool lamp(const Lamps& l, Atom name, int* known) {
    Bool on = False;
    if (!XkbGetNamedIndicator(l.display, name, nullptr, &on, nullptr, nullptr))
        return false;
    ++*known;
    return on;
}

} // namespace

std::optional<LockState> readLockState() {
    const Lamps* l = lamps();
    if (!l)
        return std::nullopt;
    int known = 0;
    LockState s;
    s.caps = lamp(*l, l->caps, &known);
    s.num = lamp(*l, l->num, &known);
    s.scroll = lamp(*l, l->scroll, &known);
    if (known == 0)
        return std::nullopt;
    return s;
}

} // namespace platform
