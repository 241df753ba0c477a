/*
 * Each change to the list updates the key set in the same call, so containsKey() answers for
 * exactly the items held.
 */
#include "browser/KeyedMediaList.h"

#include "browser/MediaKey.h"

bool KeyedMediaList::assign(const QList<DetectedMediaItem>& items)
{
    if (m_items == items)
        return false;
    m_items = items;
    m_keys.clear();
    for (const DetectedMediaItem& item : std::as_const(m_items))
        m_keys.insert(MediaKey::of(item.url));
    return true;
}

// Makes no duplicate test itself; MediaDetector asks containsKey() first.
void KeyedMediaList::append(const DetectedMediaItem& item)
{
    m_items.append(item);
    m_keys.insert(MediaKey::of(item.url));
}

void KeyedMediaList::clear()
{
    m_items.clear();
    m_keys.clear();
}
