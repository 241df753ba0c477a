/*
 * Gives each speech detection error its display text; only a failed split adds the stored message.
 */
#include "jobs/VADError.h"

namespace SileroVAD {

QString VADError::localizedDescription() const
{
    switch (m_case) {
    case Case::splitFailed: return QStringLiteral("오디오 분할 실패: ") + m_message;
    case Case::audioReadFailed: return QStringLiteral("오디오 파일을 읽을 수 없습니다");
    case Case::invalidAudioFormat: return QStringLiteral("지원하지 않는 오디오 형식입니다");
    }
    return {};
}

}  // namespace SileroVAD
