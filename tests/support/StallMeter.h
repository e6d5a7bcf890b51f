#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

#include <algorithm>

// The longest time the event loop was kept from turning while the meter ran, measured by a timer
// that notes its own lateness.
class StallMeter {
public:
    StallMeter() {
        m_tick.setTimerType(Qt::PreciseTimer);
        m_tick.setInterval(5);
        QObject::connect(&m_tick, &QTimer::timeout, [this] {
            longestMs = std::max(longestMs, m_since.elapsed() - 5);
            m_since.restart();
        });
        m_since.start();
        m_tick.start();
    }
    void stop() { m_tick.stop(); }
    qint64 longestMs = 0;

private:
    QTimer m_tick;
    QElapsedTimer m_since;
};
