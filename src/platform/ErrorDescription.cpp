/*
 * Turns errors and variant values into text for diagnostics. `describeError` builds the outer line
 * and passes the extra information to `describeUserInfo`, which calls `describeValue` for each
 * entry. `describeValue` recurses through `describeElement` for lists and maps, and through
 * `describeUserInfo` for an error nested in another, so an underlying error is written out in full
 * inside its parent. No state is kept between calls.
 */
#include "platform/ErrorDescription.h"

#include <QByteArray>
#include <QLocale>
#include <QStringList>
#include <QUrl>

#include <algorithm>
#include <cmath>

namespace {

QString describeDouble(double value)
{
    // NaN and the infinities have to leave before the suffix step below, which would turn "inf"
    // into "inf.0".
    if (std::isnan(value))
        return QStringLiteral("nan");
    if (std::isinf(value))
        return value > 0 ? QStringLiteral("inf") : QStringLiteral("-inf");
    // The shortest form that reads back as the same double: 0.1 stays "0.1" and 3.0 gives "3",
    // which becomes "3.0" below. 1e+20 has an exponent and gets no suffix.
    QString text = QString::number(value, 'g', QLocale::FloatingPointShortest);
    // A whole number still reads as a floating-point value, as a diagnostic reader expects.
    if (!text.contains(QLatin1Char('.')) && !text.contains(QLatin1Char('e')))
        text += QStringLiteral(".0");
    return text;
}

// Quotes text only inside a list or map, where it keeps the text "1" apart from the number 1.
// Quotes within the text are not escaped.
QString describeElement(const QVariant& value)
{
    if (value.typeId() == QMetaType::QString)
        return QLatin1Char('"') + value.toString() + QLatin1Char('"');
    return describeValue(value);
}

// QVariantMap keeps its keys in QString::operator< order, the plain comparison of the texts.
QStringList sortedKeys(const QVariantMap& map)
{
    return map.keys();
}

}  // namespace

QString describeValue(const QVariant& value)
{
    if (!value.isValid() || value.typeId() == QMetaType::Nullptr)
        return QStringLiteral("nil");
    // The id of a custom type is assigned at run time, so it cannot be a case label in the switch
    // below.
    if (value.typeId() == qMetaTypeId<PlatformError>()) {
        const auto error = value.value<PlatformError>();
        // The three texts go in with a single `arg` call, so a "%2" inside the domain is left as
        // it is instead of being filled in.
        QString text = QStringLiteral("Error Domain=%1 Code=%2 \"%3\"")
                           .arg(error.domain, QString::number(error.code), error.localizedDescription);
        if (!error.userInfo.isEmpty())
            text += QStringLiteral(" UserInfo={") + describeUserInfo(error.userInfo) + QLatin1Char('}');
        return text;
    }
    switch (value.typeId()) {
    case QMetaType::QString:
        return value.toString();
    case QMetaType::Bool:
        return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    case QMetaType::Int:
    case QMetaType::Long:
    case QMetaType::LongLong:
    case QMetaType::Short:
        return QString::number(value.toLongLong());
    case QMetaType::UInt:
    case QMetaType::ULong:
    case QMetaType::ULongLong:
    case QMetaType::UShort:
        return QString::number(value.toULongLong());
    // A float is widened to double first and shows the digits of that double: 0.1f gives
    // 0.10000000149011612.
    case QMetaType::Double:
    case QMetaType::Float:
        return describeDouble(value.toDouble());
    case QMetaType::QUrl:
        return value.toUrl().toString();
    case QMetaType::QByteArray:
        return QString::number(value.toByteArray().size()) + QStringLiteral(" bytes");
    case QMetaType::QStringList:
    case QMetaType::QVariantList: {
        QStringList parts;
        for (const QVariant& element : value.toList())
            parts << describeElement(element);
        return QLatin1Char('[') + parts.join(QStringLiteral(", ")) + QLatin1Char(']');
    }
    case QMetaType::QVariantMap: {
        const QVariantMap map = value.toMap();
        QStringList parts;
        for (const QString& key : sortedKeys(map))
            parts << QLatin1Char('"') + key + QStringLiteral("\": ") + describeElement(map.value(key));
        // An empty map gives "[:]", which tells it from an empty list, "[]".
        return parts.isEmpty() ? QStringLiteral("[:]") : QLatin1Char('[') + parts.join(QStringLiteral(", ")) + QLatin1Char(']');
    }
    default:
        break;
    }
    // Other types use Qt's own conversion to text, as a date does; one without it, such as QSize,
    // shows just its type name.
    if (value.canConvert<QString>())
        return value.toString();
    return QString::fromLatin1(value.metaType().name());
}

QString describeUserInfo(const QVariantMap& userInfo)
{
    QStringList entries;
    for (const QString& key : sortedKeys(userInfo)) {
        QString text = describeValue(userInfo.value(key));
        // Keeps a multi-line value on one line. Text from a nested error arrives with its line
        // feeds already replaced, and since backslashes are left alone it is not escaped twice.
        text.replace(QLatin1Char('\n'), QStringLiteral("\\n"));
        entries << key + QLatin1Char('=') + text;
    }
    return entries.join(QStringLiteral(", "));
}

QString describeError(const std::optional<PlatformError>& error)
{
    if (!error)
        return QStringLiteral("error=nil");
    QStringList parts;
    // These three parts appear even when empty, so a reader can rely on their order; the optional
    // ones follow only when they hold something.
    parts << QStringLiteral("description=") + error->localizedDescription;
    parts << QStringLiteral("domain=") + error->domain;
    parts << QStringLiteral("code=") + QString::number(error->code);
    if (error->localizedFailureReason && !error->localizedFailureReason->isEmpty())
        parts << QStringLiteral("reason=") + *error->localizedFailureReason;
    if (error->localizedRecoverySuggestion && !error->localizedRecoverySuggestion->isEmpty())
        parts << QStringLiteral("suggestion=") + *error->localizedRecoverySuggestion;
    if (!error->userInfo.isEmpty())
        parts << QStringLiteral("userInfo=") + describeUserInfo(error->userInfo);
    return parts.join(QStringLiteral(" | "));
}
