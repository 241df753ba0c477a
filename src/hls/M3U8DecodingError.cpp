/*
 * Turns the kind of a decoding error into a fixed sentence in English, Korean or Japanese; the
 * coding path and debug description play no part in it. dataCorrupted leaves the switch and shares
 * the closing return with values outside the enum.
 */
#include "hls/M3U8DecodingError.h"

#include "core/LocalizationManager.h"

QString M3U8DecodingError::localizedDescription() const
{
    switch (kind) {
    case Kind::keyNotFound:
        return tr3(QStringLiteral("The data couldn't be read because it is missing."),
                   QStringLiteral("데이터가 누락되어 읽을 수 없습니다."),
                   QStringLiteral("データが見つからないため読み込めませんでした。"));
    case Kind::typeMismatch:
        return tr3(QStringLiteral("The data couldn't be read because it isn't in the correct format."),
                   QStringLiteral("데이터의 형식이 올바르지 않아 읽을 수 없습니다."),
                   QStringLiteral("データの形式が正しくないため読み込めませんでした。"));
    case Kind::dataCorrupted:
        break;
    }
    return tr3(QStringLiteral("The data couldn't be read because it isn't valid."),
               QStringLiteral("데이터가 유효하지 않아 읽을 수 없습니다."),
               QStringLiteral("データが無効なため読み込めませんでした。"));
}
