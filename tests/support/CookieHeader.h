#pragma once

// Reading the Cookie header a local server received.

#include <QByteArray>
#include <QList>

#include <algorithm>

// The names in a Cookie header, sorted.
inline QList<QByteArray> cookieHeaderNames(const QByteArray& header)
{
    QList<QByteArray> names;
    for (const QByteArray& pair : header.split(';')) {
        const QByteArray trimmed = pair.trimmed();
        if (!trimmed.isEmpty())
            names.append(trimmed.left(trimmed.indexOf('=')));
    }
    std::sort(names.begin(), names.end());
    return names;
}
