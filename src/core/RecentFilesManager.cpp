/*
 * Keeps a capped list of media items in memory and mirrors it as a JSON array in the preferences.
 * The constructor loads it; add() extends a copy, passes it to setRecentItems(), which compares
 * and signals, and then saves.
 */
#include "RecentFilesManager.h"

#include "core/StoredDocument.h"
#include "platform/Preferences.h"

namespace {

std::optional<QList<MediaItem>> decode(const QByteArray& bytes)
{
    const auto array = StoredDocument::parseArray(bytes);
    if (!array)
        return std::nullopt;
    QList<MediaItem> items;
    items.reserve(array->size());
    // One bad element rejects the whole list. Skipping it would load a shortened list and let the
    // next save drop that element without a backup.
    for (const auto& value : *array) {
        if (!value.isObject())
            return std::nullopt;
        auto item = MediaItem::fromJson(value.toObject());
        if (!item)
            return std::nullopt;
        items.append(*item);
    }
    return items;
}

}  // namespace

RecentFilesManager::RecentFilesManager(const QString& storageKey, QObject* parent)
    : QObject(parent), m_storageKey(storageKey)
{
    load();
}

void RecentFilesManager::setRecentItems(const QList<MediaItem>& items)
{
    if (m_recentItems == items)
        return;
    m_recentItems = items;
    emit recentItemsChanged();
}

void RecentFilesManager::load()
{
    const auto data = Preferences::shared().dataValue(m_storageKey);
    if (!data)
        return;
    if (auto items = decode(*data))
        setRecentItems(*items);
}

void RecentFilesManager::add(const MediaItem& item)
{
    // A listed URL keeps its place: opening it again does not move it to the newest end.
    for (const auto& existing : m_recentItems)
        if (existing.url == item.url)
            return;
    QList<MediaItem> items = m_recentItems;
    items.append(item);
    // With a capacity of 10, the eleventh item pushes out the one at the front, which is the
    // oldest.
    if (items.size() > m_maxItems)
        items.removeFirst();  // one per call: a longer list loaded from the store shrinks slowly
    setRecentItems(items);
    save();
}

void RecentFilesManager::save()
{
    QJsonArray array;
    for (const auto& item : m_recentItems)
        array.append(item.toJson());
    // Uses the same decode() as load(), so an entry that could not be loaded is kept aside before
    // it is replaced.
    StoredDocument::write(Preferences::shared(), m_storageKey, StoredDocument::encode(array),
                          [](const QByteArray& bytes) { return decode(bytes).has_value(); });
}
