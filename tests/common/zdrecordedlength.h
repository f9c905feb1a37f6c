// A recording's length judged against the time it really ran, taken from the
// times of the calls that began and ended it, however late a busy machine
// woke the test between them.
#pragma once

#include <QElapsedTimer>
#include <QString>

namespace zdtest
{

// Seconds on one clock from its making, for the times of a recording's calls.
class CallClock
{
public:
    CallClock() { m_clock.start(); }
    double now() const { return m_clock.nsecsElapsed() / 1e9; }

private:
    QElapsedTimer m_clock;
};

// A recorded length within 0.3 s of the time it ran: at most the time from the
// call that began it to the return of the call that ended it, at least that
// from the first's return to the last's call less the seconds of pictures the
// source skipped (skips at the ends shorten the file).
inline bool lengthFits(double seconds, double shortest, double longest, double skippedS = 0.0)
{
    return seconds >= shortest - skippedS - 0.3 && seconds <= longest + 0.3;
}

// skipped: the pictures the source skipped, -1 when not counted.
inline QString lengthText(double seconds, double shortest, double longest, qint64 skipped = -1)
{
    QString text = QString("%1 s recorded, ran %2 to %3 s").arg(seconds).arg(shortest).arg(longest);
    if (skipped >= 0)
        text += QString(", %1 skipped").arg(skipped);
    return text;
}

} // namespace zdtest
