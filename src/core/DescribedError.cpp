/*
 * Keeps the UTF-8 text in the error itself, so the returned pointer outlives the call; a
 * description that throws gives empty text.
 */
#include "core/DescribedError.h"

const char* DescribedError::what() const noexcept
{
    try {
        m_what = localizedDescription().toUtf8();
    } catch (...) {
        m_what.clear();
    }
    return m_what.constData();
}
