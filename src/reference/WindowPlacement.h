#pragma once

#include <QList>
#include <QRect>

#include <optional>

// A window's placement read back from the options file (left, top, width, height) can hold
// anything: a hand edit, another screen layout, numbers near the ends of int. It is used only
// when the window stands on a screen: its centre and its top edge on one screen and its size no
// larger than that screen's. Otherwise there is no value and the window takes its default place.
// The arithmetic is done in 64 bits, so no stored value overflows.
std::optional<QRect> usableStoredPlacement(const int stored[4], const QList<QRect>& screens);

// The available geometries of the desktop's screens.
QList<QRect> availableScreenGeometries();
