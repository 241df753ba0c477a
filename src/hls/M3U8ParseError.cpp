/*
 * Chooses the text by what the reason variant holds: decoder and typed-record errors supply their
 * own wording, and InvalidLine puts its line number into a translated sentence. An alternative
 * added to the variant needs its own test before the std::get, which would throw for it.
 */
#include "hls/M3U8ParseError.h"

#include "core/LocalizationManager.h"

QString M3U8ParseError::localizedDescription() const
{
    if (const auto* decoder = std::get_if<VendorM3U8Decoder::Error>(&reason))
        return VendorM3U8Decoder::localizedDescription(*decoder);
    if (const auto* decoding = std::get_if<M3U8DecodingError>(&reason))
        return decoding->localizedDescription();
    const QString n = QString::number(std::get<InvalidLine>(reason).line);
    return tr3(QStringLiteral("The playlist is not valid at line %1: a byte range without an offset must follow a byte "
                              "range of the same URI.").arg(n),
               QStringLiteral("재생목록 %1번째 줄이 올바르지 않습니다: 오프셋이 없는 바이트 범위는 같은 URI의 바이트 범위 "
                              "바로 다음에 와야 합니다.").arg(n),
               QStringLiteral("プレイリストの %1 行目が正しくありません: オフセットのないバイト範囲は、同じ URI のバイト範囲の"
                              "直後に置く必要があります。").arg(n));
}
