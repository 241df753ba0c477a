/*
 * Builds the failure sentences of a download from failure kinds, sizes and reasons. Most are
 * worded in three languages through tr3 and then wrapped by a LocalizedText function that sets the
 * category, such as network, merge, file write or preparation. Sizes go through the row
 * presenter's formatter, so an error shows amounts the same way as the downloads window. The
 * functions keep no state, and reasons handed in are inserted as they come, without translation.
 */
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
    // Piece indexes count from 0 and the text from 1, so index 0 reads "segment 1".
    const QString segment = tr3("segment ", "세그먼트 ", "セグメント ") + QString::number(failure.pieceIndex + 1);
    const bool mp4 = container == SegmentMerger::Container::fragmentedMP4 || failure.kind == Kind::notFragmentedMP4;
    switch (failure.kind) {
    case Kind::missingPiece:
        return LocalizedText::mergeFailed(segment + tr3(" is missing or incomplete", " 누락 또는 불완전", " が欠落または不完全"));
    // The text names the format the decrypted bytes should have had. A container that is still
    // unknown gets the MPEG-TS wording.
    case Kind::decryptionFailed:
        if (mp4)
            return LocalizedText::mergeFailed(segment + tr3(" could not be decrypted into fragmented MP4",
                                                            " 을(를) 조각난 MP4로 복호화할 수 없음",
                                                            " を断片化MP4に復号できません"));
        return LocalizedText::mergeFailed(segment + tr3(" could not be decrypted into MPEG-TS", " 을(를) MPEG-TS로 복호화할 수 없음",
                                                        " をMPEG-TSに復号できません"));
    // A clear segment of the wrong kind was never a decryption.
    case Kind::notTransportStream:
        return LocalizedText::mergeFailed(segment + tr3(" is not MPEG-TS", " 은(는) MPEG-TS가 아님", " はMPEG-TSではありません"));
    case Kind::notFragmentedMP4:
        return LocalizedText::mergeFailed(segment + tr3(" is not fragmented MP4", " 은(는) 조각난 MP4가 아님",
                                                        " は断片化MP4ではありません"));
    case Kind::notMedia:
        return LocalizedText::mergeFailed(segment + tr3(" is neither MPEG-TS nor fragmented MP4",
                                                        " 은(는) MPEG-TS도 조각난 MP4도 아님",
                                                        " はMPEG-TSでも断片化MP4でもありません"));
    // A failed write concerns the output and not a segment, so it leaves the switch and is
    // reported with the failure's own detail. The switch has no default, which lets a compiler
    // warn when a kind is added without a text.
    case Kind::writeFailed:
        break;
    }
    return LocalizedText::fileWriteFailed(failure.detail);
}

// Uses the same sentence as the row's folder notice, here wrapped as a merge failure.
QString noFolder() { return LocalizedText::mergeFailed(DownloadManagerViewModel::noDownloadFolderText()); }

QString timedOut()
{
    return LocalizedText::networkError(tr3("The segment timed out.", "세그먼트 응답 시간이 초과되었습니다.",
                                           "セグメントの応答がタイムアウトしました。"));
}

QString notEnoughSpace(const QString& folder, qint64 needed, qint64 available)
{
    // A total of 0 makes bytesText return the one size alone: 2500000000 gives "2.50 GB".
    const QString need = DownloadRowPresenter::bytesText(needed, 0);
    const QString have = DownloadRowPresenter::bytesText(available, 0);
    // All three values go into one arg call, which fills the places in a single pass. With chained
    // calls, a folder name containing "%2" would be taken for a placeholder and receive the size.
    return tr3(QStringLiteral("Not enough free space in \u201C%1\u201D: about %2 needed, %3 available.").arg(folder, need, have),
               QStringLiteral("\u201C%1\u201D에 여유 공간이 부족합니다: 약 %2 필요, %3 사용 가능.").arg(folder, need, have),
               QStringLiteral("\u300C%1\u300Dの空き容量が不足しています: 約%2が必要、空きは%3です。").arg(folder, need, have));
}

QString incompleteSegment()
{
    return LocalizedText::networkError(tr3("The segment arrived incomplete.", "세그먼트가 완전히 수신되지 않았습니다.",
                                           "セグメントが完全に受信されませんでした。"));
}

QString segmentWithoutEnd(qint64 bound)
{
    // The bound is formatted as a lone size, so 50000000 reads "50.0 MB".
    const QString size = DownloadRowPresenter::bytesText(bound, 0);
    return LocalizedText::networkError(tr3(QStringLiteral("The segment announced no length and went on past %1.").arg(size),
                                           QStringLiteral("세그먼트가 길이를 알리지 않고 %1을(를) 넘어 계속되었습니다.").arg(size),
                                           QStringLiteral("セグメントが長さを示さずに%1を超えて続きました。").arg(size)));
}

QString outOfSpace(const QString& folder, const QString& reason)
{
    // The template adds the closing period, so a reason that ends in one would show two. As above,
    // the single arg call keeps percent signs in the folder name intact.
    return tr3(QStringLiteral("Not enough free space in \u201C%1\u201D: %2.").arg(folder, reason),
               QStringLiteral("\u201C%1\u201D에 여유 공간이 부족합니다: %2.").arg(folder, reason),
               QStringLiteral("\u300C%1\u300Dの空き容量が不足しています: %2。").arg(folder, reason));
}

QString notAWebAddress()
{
    return LocalizedText::filePreparationFailed(tr3("A segment is not a web address.", "세그먼트가 웹 주소가 아닙니다.",
                                                    "セグメントがWebアドレスではありません。"));
}

QString keyNotAWebAddress(const QString& summary)
{
    // The summary follows the finished sentence, and the Japanese text needs no space before it.
    // Unlike notAWebAddress, this text is returned without a LocalizedText wrapper, so a caller
    // that wants a category has to add it.
    return tr3(QStringLiteral("The AES-128 key URL is not a web address. ") + summary,
               QStringLiteral("AES-128 키 URL이 웹 주소가 아닙니다. ") + summary,
               QStringLiteral("AES-128キーのURLがWebアドレスではありません。") + summary);
}

QString tooManySegments(qint64 segments, qint64 limit)
{
    // Plain digits without group separators: 200001 segments against a limit of 200000 show
    // exactly those figures.
    const QString n = QString::number(segments);
    const QString most = QString::number(limit);
    return LocalizedText::filePreparationFailed(
        tr3(QStringLiteral("The playlist has %1 segments; a download takes at most %2.").arg(n, most),
            QStringLiteral("재생목록의 세그먼트가 %1개입니다. 다운로드는 최대 %2개까지 가능합니다.").arg(n, most),
            QStringLiteral("プレイリストのセグメントは %1 個です。ダウンロードできるのは最大 %2 個です。").arg(n, most)));
}

QString joinFailure(const QString& reason)
{
    // Only the lead-in is translated; the reason is joined on outside tr3 and so reads the same in
    // each language.
    return LocalizedText::mergeFailed(tr3("the picture and the sound could not be joined: ", "영상과 음성을 합칠 수 없음: ",
                                          "映像と音声を結合できません: ")
                                      + reason);
}

QString sectionFailure(const SectionJoiner::Failure& failure, qint64 segmentNumber)
{
    // A negative index means that no particular segment is to blame, so the failure is told as a
    // write error and `segmentNumber` is ignored.
    if (failure.segmentIndex < 0)
        return LocalizedText::fileWriteFailed(failure.reason);
    // The number already counts from 1, so nothing is added to it, unlike the piece index in
    // mergeFailure.
    const QString segment = tr3("segment ", "세그먼트 ", "セグメント ") + QString::number(segmentNumber);
    // Differing codec parameters have a full sentence of their own and the failure's reason is
    // left out; other failures of a segment append it.
    if (failure.parametersDiffer)
        return LocalizedText::mergeFailed(
            segment + tr3(" begins a new init section whose codec parameters cannot be joined to the ones before it",
                          "에서 시작되는 새 초기화 구간의 코덱 매개변수를 앞부분과 합칠 수 없음",
                          "から始まる新しい初期化セクションのコーデックパラメーターを前の部分と結合できません"));
    return LocalizedText::mergeFailed(segment + tr3(" could not be read: ", "을(를) 읽을 수 없음: ", "を読み込めません: ")
                                      + failure.reason);
}

}  // namespace DownloadTexts
