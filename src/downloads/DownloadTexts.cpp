#include "downloads/DownloadTexts.h"

#include "core/LocalizationManager.h"
#include "core/LocalizedText.h"
#include "downloads/DownloadManagerViewModel.h"
#include "downloads/DownloadRowPresenter.h"

namespace DownloadTexts {

QString httpStatus(qint64 status) { return QStringLiteral("HTTP ") + QString::number(status); }

QString mergeFailure(const SegmentMerger::Failure& failure, SegmentMerger::Container container)
{
    using Kind = SegmentMerger::Failure::Kind;
    const QString segment = tr3("segment ", "세그먼트 ", "セグメント ") + QString::number(failure.pieceIndex + 1);
    const bool mp4 = container == SegmentMerger::Container::fragmentedMP4 || failure.kind == Kind::notFragmentedMP4;
    switch (failure.kind) {
    case Kind::missingPiece:
        return LocalizedText::mergeFailed(segment + tr3(" is missing or incomplete", " 누락 또는 불완전", " が欠落または不完全"));
    case Kind::decryptionFailed:
    case Kind::notTransportStream:
    case Kind::notFragmentedMP4:
        if (mp4)
            return LocalizedText::mergeFailed(segment + tr3(" could not be decrypted into fragmented MP4",
                                                            " 을(를) 조각난 MP4로 복호화할 수 없음",
                                                            " を断片化MP4に復号できません"));
        return LocalizedText::mergeFailed(segment + tr3(" could not be decrypted into MPEG-TS", " 을(를) MPEG-TS로 복호화할 수 없음",
                                                        " をMPEG-TSに復号できません"));
    case Kind::writeFailed:
        break;
    }
    return LocalizedText::fileWriteFailed(failure.detail);
}

QString noFolder() { return LocalizedText::mergeFailed(DownloadManagerViewModel::noDownloadFolderText()); }

QString timedOut()
{
    return LocalizedText::networkError(tr3("The segment timed out.", "세그먼트 응답 시간이 초과되었습니다.",
                                           "セグメントの応答がタイムアウトしました。"));
}

QString notEnoughSpace(const QString& folder, qint64 needed, qint64 available)
{
    const QString need = DownloadRowPresenter::bytesText(needed, 0);
    const QString have = DownloadRowPresenter::bytesText(available, 0);
    return tr3(QStringLiteral("Not enough free space in \u201C%1\u201D: about %2 needed, %3 available.").arg(folder, need, have),
               QStringLiteral("\u201C%1\u201D에 여유 공간이 부족합니다: 약 %2 필요, %3 사용 가능.").arg(folder, need, have),
               QStringLiteral("\u300C%1\u300Dの空き容量が不足しています: 約%2が必要、空きは%3です。").arg(folder, need, have));
}

QString incompleteSegment()
{
    return LocalizedText::networkError(tr3("The segment arrived incomplete.", "세그먼트가 완전히 수신되지 않았습니다.",
                                           "セグメントが完全に受信されませんでした。"));
}

QString notAWebAddress()
{
    return LocalizedText::filePreparationFailed(tr3("A segment is not a web address.", "세그먼트가 웹 주소가 아닙니다.",
                                                    "セグメントがWebアドレスではありません。"));
}

QString tooManySegments(qint64 segments, qint64 limit)
{
    const QString n = QString::number(segments);
    const QString most = QString::number(limit);
    return LocalizedText::filePreparationFailed(
        tr3(QStringLiteral("The playlist has %1 segments; a download takes at most %2.").arg(n, most),
            QStringLiteral("재생목록의 세그먼트가 %1개입니다. 다운로드는 최대 %2개까지 가능합니다.").arg(n, most),
            QStringLiteral("プレイリストのセグメントは %1 個です。ダウンロードできるのは最大 %2 個です。").arg(n, most)));
}

QString joinFailure(const QString& reason)
{
    return LocalizedText::mergeFailed(tr3("the picture and the sound could not be joined: ", "영상과 음성을 합칠 수 없음: ",
                                          "映像と音声を結合できません: ")
                                      + reason);
}

}  // namespace DownloadTexts
