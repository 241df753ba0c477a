#pragma once

#include <QVariant>

#include <deque>
#include <vector>

#include <mpv/client.h>

// Converts between QVariant trees and mpv_node trees for the player's argument lists and the
// nodes mpv hands back. Internal to the media layer.
//
// `MpvNodeBuilder` owns every string, list and node it makes: the node from `node()` stays
// valid for the builder's lifetime and must not be freed with mpv_free_node_contents.
// Supported: QVariantMap (string keys), QVariantList, QString, QByteArray, bool, integers,
// double; anything else becomes MPV_FORMAT_NONE.
class MpvNodeBuilder {
public:
    explicit MpvNodeBuilder(const QVariant& value);
    MpvNodeBuilder(const MpvNodeBuilder&) = delete;
    MpvNodeBuilder& operator=(const MpvNodeBuilder&) = delete;
    mpv_node* node() { return &m_root; }

private:
    void fill(mpv_node& dst, const QVariant& value);
    char* keep(const QByteArray& bytes);

    mpv_node m_root{};
    std::deque<QByteArray> m_strings;
    std::deque<mpv_node_list> m_lists;
    std::deque<std::vector<mpv_node>> m_values;
    std::deque<std::vector<char*>> m_keys;
};

// A copy of `node` as QVariant (maps as QVariantMap, arrays as QVariantList, strings as
// QString, flags as bool, integers as qint64); MPV_FORMAT_NONE gives an invalid QVariant.
QVariant mpvNodeToVariant(const mpv_node& node);
