#pragma once

#include "browser/BrowserValueTypes.h"

#include <QJsonObject>
#include <QList>
#include <QSet>
#include <QString>
#include <QVariant>

#include <optional>

// The deep scan: a script evaluated once in the main frame of a page (in the page's own world,
// so it sees the page's players) that walks the page and the frames it can reach, down to
// depth 3, and gives its findings as a JSON text; and the reading of that text.
namespace DeepScan {

// The script's source (a function expression that gives a text).
const QString& script();

// The findings of a scan's result: none when the result is not a text holding a JSON array of
// objects (an evaluation that failed, a page that went away); objects that lack a required key
// are skipped.
std::optional<QList<DeepScanItem>> parseResult(const QVariant& result, const QSet<QString>& detectedURLs);

// One finding from one object of the result; none when "sourceType", "url", "depth",
// "parentFrameURL" or "tagName" is missing or of another type.
std::optional<DeepScanItem> deepScanItem(const QJsonObject& object, const QSet<QString>& detectedURLs);

}  // namespace DeepScan
