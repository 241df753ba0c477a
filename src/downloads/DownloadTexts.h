#pragma once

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
QString joinFailure(const QString& reason);

}  // namespace DownloadTexts
