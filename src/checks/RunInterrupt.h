#pragma once

#include <QObject>

#include <functional>

// An interruption of the runs without windows (Ctrl+C at the command line): every run waiting in
// its local loop writes what it has in hand and ends at once; what is done stays written, what was
// still fetching stays to be checked.
class RunInterrupt : public QObject {
    Q_OBJECT
public:
    static RunInterrupt& instance();
    // Safe from the loop's thread only; the command line forwards its signal there.
    void request();
    bool requested() const { return m_requested; }
    // Whether a run is waiting to hear of an interruption; with none, an interruption may end the
    // program at once.
    bool listened() const { return m_listeners > 0; }
    // Calls stop on the receiver's thread when an interruption comes, or at once if one came.
    static void connectStop(QObject* receiver, const std::function<void()>& stop);

signals:
    void interrupted();

private:
    bool m_requested = false;
    int m_listeners = 0;
};
