/*
 * Puts Qt's parse error text and its offset into one English sentence.
 */
#include "ai/JSONReadError.h"

QString JSONReadError::localizedDescription() const
{
    return QStringLiteral("The data couldn't be read because it isn't in the correct format (")
           + m_error.errorString() + QStringLiteral(" at offset ") + QString::number(m_error.offset)
           + QStringLiteral(").");
}
