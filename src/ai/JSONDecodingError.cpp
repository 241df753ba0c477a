/*
 * Forms one English sentence from the kind, the detail and the path; a missing key and a null both
 * read as "missing", and an empty path as "the top level".
 */
#include "ai/JSONDecodingError.h"

QString JSONDecodingError::localizedDescription() const
{
    const QString reason = m_kind == Kind::typeMismatch ? QStringLiteral("it isn\u2019t in the correct format")
                                                        : QStringLiteral("it is missing");
    return QStringLiteral("The data couldn\u2019t be read because ") + reason + QStringLiteral(" (") + m_detail
           + QStringLiteral(" at ") + (m_path.isEmpty() ? QStringLiteral("the top level") : m_path)
           + QStringLiteral(").");
}
