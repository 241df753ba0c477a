/*
 * Supplies the scan script and turns the text it gives back into findings. parseResult() checks
 * the text and the array as a whole, then hands each object to deepScanItem(), which checks the
 * fields and marks addresses already in the caller's set. A broken array voids the whole result,
 * while an object with bad fields costs only itself.
 */
#include "browser/DeepScan.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>

#include <cmath>

// A resource of a static library is registered by hand, outside any namespace.
static void initDeepScanResource() { Q_INIT_RESOURCE(DeepScanScript); }

namespace DeepScan {

const QString& script()
{
    // Read once, at the first call, and kept for the run. A resource that cannot be opened leaves
    // an empty text, which is kept too.
    static const QString source = [] {
        initDeepScanResource();
        QFile file(QStringLiteral(":/browser/deep_scan.js"));
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }();
    return source;
}

std::optional<DeepScanItem> deepScanItem(const QJsonObject& object, const QSet<QString>& detectedURLs)
{
    const QJsonValue sourceType = object.value(QStringLiteral("sourceType"));
    const QJsonValue url = object.value(QStringLiteral("url"));
    const QJsonValue depth = object.value(QStringLiteral("depth"));
    const QJsonValue parent = object.value(QStringLiteral("parentFrameURL"));
    const QJsonValue tagName = object.value(QStringLiteral("tagName"));
    if (!sourceType.isString() || !url.isString() || !depth.isDouble() || !parent.isString() || !tagName.isString())
        return std::nullopt;
    // JSON numbers are doubles: 2.0 is taken as depth 2, while 2.5 drops the finding. The bound
    // keeps the value well within int for the cast below.
    const double depthValue = depth.toDouble();
    if (depthValue != std::floor(depthValue) || std::abs(depthValue) > 1e6)
        return std::nullopt;

    DeepScanItem item;
    item.id = QUuid::createUuid();
    // An unknown source text does not drop the finding; it is filed as a video tag.
    item.sourceType = DeepScanItem::fromJsonText(sourceType.toString()).value_or(DeepScanItem::SourceType::videoTag);
    item.url = url.toString();
    item.depth = int(depthValue);
    item.parentFrameURL = parent.toString();
    item.tagName = tagName.toString();
    const QJsonValue attributes = object.value(QStringLiteral("attributes"));
    // Attributes are optional and taken all or none: {"id": "a", "width": 640} leaves the map
    // empty because 640 is not a text, and the finding itself is kept.
    if (attributes.isObject()) {
        QMap<QString, QString> map;
        bool allTexts = true;
        const QJsonObject attributeObject = attributes.toObject();
        for (auto it = attributeObject.begin(); it != attributeObject.end(); ++it) {
            if (!it.value().isString()) {
                allTexts = false;
                break;
            }
            map.insert(it.key(), it.value().toString());
        }
        if (allTexts)
            item.attributes = map;
    }
    // Compares the exact text, so another spelling of the same address counts as new.
    item.isAlreadyDetected = detectedURLs.contains(item.url);
    return item;
}

std::optional<QList<DeepScanItem>> parseResult(const QVariant& result, const QSet<QString>& detectedURLs)
{
    if (result.typeId() != QMetaType::QString)
        return std::nullopt;
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(result.toString().toUtf8(), &error);
    if (error.error != QJsonParseError::NoError || !document.isArray())
        return std::nullopt;
    const QJsonArray array = document.array();
    // Checked before any item is built: [{…}, 3] gives no result at all, whereas [{…}, {}] gives
    // the first finding and skips the empty object. An empty array gives an empty list, which is
    // distinct from none.
    for (const QJsonValue& value : array) {
        if (!value.isObject())
            return std::nullopt;
    }
    QList<DeepScanItem> items;
    for (const QJsonValue& value : array) {
        if (const auto item = deepScanItem(value.toObject(), detectedURLs))
            items.append(*item);
    }
    return items;
}

}  // namespace DeepScan
