#pragma once

// The memory this process holds, as the kernel counts it, for the tests that bound what a
// reader keeps while it is fed more than its cap.

#include <QByteArray>
#include <QFile>

// A size field of /proc/self/status ("VmRSS": resident now; "VmHWM": resident at its peak since
// the last reset), in bytes; -1 when it cannot be read.
inline qint64 processStatusBytes(const QByteArray& field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith(field + ':'))
            return line.mid(field.size() + 1).trimmed().split(' ').value(0).toLongLong() * 1024;
    }
    return -1;
}

inline qint64 residentBytes() { return processStatusBytes("VmRSS"); }
inline qint64 peakResidentBytes() { return processStatusBytes("VmHWM"); }

// Starts the peak over from what is resident now; false when the kernel refuses.
inline bool resetPeakResident()
{
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    return clear.open(QIODevice::WriteOnly) && clear.write("5") == 1;
}
