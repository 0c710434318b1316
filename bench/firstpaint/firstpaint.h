#pragma once

// The clock of the first-paint measurement: from the start of main to the end of the first
// paint of a window, as wall time, and the CPU time the process has used by then (the loading
// of its libraries included). Both programs measured use it in the same way.

#include <QEvent>
#include <QObject>
#include <QWidget>
#include <QWindow>

#include <cstdio>
#include <cstdlib>
#include <ctime>

namespace FirstPaint {

inline double seconds(clockid_t clock)
{
    timespec now{};
    clock_gettime(clock, &now);
    return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

// Taken first thing in main.
inline double &mainStart()
{
    static double start = 0;
    return start;
}

inline void startClock()
{
    mainStart() = seconds(CLOCK_MONOTONIC);
}

// Lets the window handle its first exposure, which paints and flushes every widget in it,
// then prints "WALL_MS CPU_MS" and ends the process: what comes after is not measured.
class Watch : public QObject
{
public:
    explicit Watch(QWidget *window) { window->windowHandle()->installEventFilter(this); }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() != QEvent::Expose || !static_cast<QWindow *>(watched)->isExposed())
            return false;
        watched->removeEventFilter(this);
        watched->event(event);
        const double wall = seconds(CLOCK_MONOTONIC) - mainStart();
        const double cpu = seconds(CLOCK_PROCESS_CPUTIME_ID);
        std::printf("%.3f %.3f\n", wall * 1e3, cpu * 1e3);
        std::fflush(stdout);
        std::_Exit(0);
    }
};

} // namespace FirstPaint
