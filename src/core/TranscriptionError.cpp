/*
 * Turns an error's kind and carried text into the message for the user, choosing for each kind
 * whether the text is wrapped, passed through or, for a cancellation, replaced by fixed wording.
 */
#include "core/TranscriptionError.h"

#include "core/LocalizationManager.h"
#include "core/LocalizedText.h"

QString TranscriptionError::localizedDescription() const
{
    switch (m_kind) {
    case Kind::apiKeyMissing: return LocalizedText::apiKeyNotSet(m_payload);
    case Kind::invalidConfiguration: return m_payload;
    case Kind::networkError: return LocalizedText::networkError(m_payload);
    case Kind::apiError: return m_payload;
    case Kind::parseError: return LocalizedText::parseError(m_payload);
    case Kind::processError: return LocalizedText::processError(m_payload);
    case Kind::cancelled:
        return tr3(QStringLiteral("Cancelled"), QStringLiteral("취소됨"), QStringLiteral("キャンセル済み"));
    }
    // Reached only if m_kind holds none of the enumerators.
    return m_payload;
}
