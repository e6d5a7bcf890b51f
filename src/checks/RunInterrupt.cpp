/*
 * Keeps one process-wide interruption flag and signal. connectStop ties a run's stop to the
 * signal, counts the run as listening until its receiver is destroyed, and replays an interruption
 * that came earlier.
 */
#include "RunInterrupt.h"

#include <QTimer>

RunInterrupt& RunInterrupt::instance() {
    static RunInterrupt i;
    return i;
}

void RunInterrupt::request() {
    m_requested = true;
    emit interrupted();
}

void RunInterrupt::connectStop(QObject* receiver, const std::function<void()>& stop) {
    QObject::connect(&instance(), &RunInterrupt::interrupted, receiver, stop);
    ++instance().m_listeners;
    QObject::connect(receiver, &QObject::destroyed, &instance(), [] { --instance().m_listeners; });
    if (instance().requested())
        QTimer::singleShot(0, receiver, stop);
}
