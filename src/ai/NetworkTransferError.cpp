#include "ai/NetworkTransferError.h"

#include <QRegularExpression>

QString NetworkTransferError::withoutURLQueries(const QString& text)
{
    static const QRegularExpression query(QStringLiteral(R"((\b[A-Za-z][A-Za-z0-9+.-]*://[^\s?#]*)\?[^\s#]*)"));
    QString result = text;
    result.replace(query, QStringLiteral("\\1"));
    return result;
}
