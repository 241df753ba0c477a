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
QString notAWebAddress();
// A playlist of `segments` segments, more than the `limit` one download takes.
QString tooManySegments(qint64 segments, qint64 limit);
QString joinFailure(const QString& reason);

}  // namespace DownloadTexts
