#pragma once

#include "downloads/SectionJoiner.h"
#include "downloads/SegmentMerger.h"

#include <QString>

// The download manager's failure texts, in the interface language.
namespace DownloadTexts {

QString httpStatus(qint64 status);
// A merge failure; the container names what a segment failed to be.
QString mergeFailure(const SegmentMerger::Failure& failure, SegmentMerger::Container container);
QString noFolder();
QString timedOut();
QString notEnoughSpace(const QString& folder, qint64 needed, qint64 available);
QString incompleteSegment();
// A segment without a length went on past `bound` bytes.
QString segmentWithoutEnd(qint64 bound);
// A write failed for want of space (`reason`: the system's words) in the download folder.
QString outOfSpace(const QString& folder, const QString& reason);
QString notAWebAddress();
// An AES-128 key whose URI is not http or https (a file: or data: address).
QString keyNotAWebAddress(const QString& summary);
// A playlist of `segments` segments, more than the `limit` one download takes.
QString tooManySegments(qint64 segments, qint64 limit);
QString joinFailure(const QString& reason);
// A track whose init section changes could not be rewritten as one stream.
// `segmentNumber` counts the track's segments from 1.
QString sectionFailure(const SectionJoiner::Failure& failure, qint64 segmentNumber);

}  // namespace DownloadTexts
