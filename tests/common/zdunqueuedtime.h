// How long a call kept its caller, less the time the caller stood ready to
// run while the processors served others: a bound on a call's own work and
// waits that a busy machine does not break.
#pragma once

#include <QElapsedTimer>
#include <QFile>
#include <QList>

#include <algorithm>

namespace zdtest
{

// Milliseconds a call took on this thread, less the time the thread stood
// ready to run while the processors served others (the kernel's count, from
// /proc): what is left is the call's own work and its waits. Without that
// count, the whole time.
template <typename Call> qint64 unqueuedMs(Call call)
{
    const auto queuedNs = [] {
        QFile f(QStringLiteral("/proc/thread-self/schedstat"));
        const QList<QByteArray> fields =
            f.open(QIODevice::ReadOnly) ? f.readAll().split(' ') : QList<QByteArray>();
        return fields.size() >= 2 ? fields.at(1).toLongLong() : qint64(-1);
    };
    const qint64 queuedBefore = queuedNs();
    QElapsedTimer wall;
    wall.start();
    call();
    const qint64 wallNs = wall.nsecsElapsed();
    const qint64 queuedAfter = queuedNs();
    const qint64 queued =
        queuedBefore >= 0 && queuedAfter >= queuedBefore ? queuedAfter - queuedBefore : 0;
    return std::max<qint64>(wallNs - queued, 0) / 1000000;
}

} // namespace zdtest
