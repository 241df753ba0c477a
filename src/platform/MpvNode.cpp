/*
 * Builds an mpv_node tree from a QVariant by walking it recursively, and turns such a tree back
 * into a QVariant the same way. The nodes hold raw pointers into the builder's deques, so these
 * only ever grow: appending to a deque leaves references to its existing elements valid. The way
 * back copies everything, so its result does not depend on the node.
 */
#include "platform/MpvNode.h"

MpvNodeBuilder::MpvNodeBuilder(const QVariant& value)
{
    fill(m_root, value);
}

char* MpvNodeBuilder::keep(const QByteArray& bytes)
{
    // The stored copy shares its data with `bytes` until the non-const data() detaches it, so the
    // returned pointer belongs to the builder alone.
    m_strings.push_back(bytes);
    return m_strings.back().data();  // QByteArray data is NUL-terminated
}

void MpvNodeBuilder::fill(mpv_node& dst, const QVariant& value)
{
    dst = mpv_node{};
    switch (value.typeId()) {
    case QMetaType::QString:
        dst.format = MPV_FORMAT_STRING;
        dst.u.string = keep(value.toString().toUtf8());
        return;
    case QMetaType::QByteArray:
        dst.format = MPV_FORMAT_STRING;
        dst.u.string = keep(value.toByteArray());
        return;
    case QMetaType::Bool:
        dst.format = MPV_FORMAT_FLAG;
        dst.u.flag = value.toBool() ? 1 : 0;
        return;
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
        dst.format = MPV_FORMAT_INT64;
        dst.u.int64 = value.toLongLong();
        return;
    case QMetaType::Double:
        dst.format = MPV_FORMAT_DOUBLE;
        dst.u.double_ = value.toDouble();
        return;
    case QMetaType::QVariantList: {
        const QVariantList list = value.toList();
        // Sized in full before any child is filled, so values.data() stays put. For [1, [2]] the
        // outer vector is added first and the inner one during recursion, while `values` still
        // refers to the outer.
        m_values.emplace_back(list.size());
        auto& values = m_values.back();
        for (int i = 0; i < list.size(); ++i)
            fill(values[i], list[i]);
        // Added after the children, whose own lists are pushed during the recursion; only now is
        // back() this list.
        m_lists.push_back(mpv_node_list{int(list.size()), values.data(), nullptr});
        dst.format = MPV_FORMAT_NODE_ARRAY;
        dst.u.list = &m_lists.back();
        return;
    }
    case QMetaType::QVariantMap: {
        const QVariantMap map = value.toMap();
        m_values.emplace_back(map.size());
        m_keys.emplace_back(map.size());
        auto& values = m_values.back();
        auto& keys = m_keys.back();
        int i = 0;
        for (auto it = map.cbegin(); it != map.cend(); ++it, ++i) {
            // keys[i] and values[i] describe the same entry, in the map's sorted key order.
            keys[i] = keep(it.key().toUtf8());
            fill(values[i], it.value());
        }
        m_lists.push_back(mpv_node_list{int(map.size()), values.data(), keys.data()});
        dst.format = MPV_FORMAT_NODE_MAP;
        dst.u.list = &m_lists.back();
        return;
    }
    default:
        dst.format = MPV_FORMAT_NONE;
        return;
    }
}

QVariant mpvNodeToVariant(const mpv_node& node)
{
    switch (node.format) {
    case MPV_FORMAT_STRING:
    case MPV_FORMAT_OSD_STRING:
        return QString::fromUtf8(node.u.string);
    case MPV_FORMAT_FLAG:
        return bool(node.u.flag);
    case MPV_FORMAT_INT64:
        return qint64(node.u.int64);
    case MPV_FORMAT_DOUBLE:
        return node.u.double_;
    case MPV_FORMAT_NODE_ARRAY: {
        QVariantList list;
        for (int i = 0; i < node.u.list->num; ++i)
            list.append(mpvNodeToVariant(node.u.list->values[i]));
        return list;
    }
    case MPV_FORMAT_NODE_MAP: {
        QVariantMap map;
        // A repeated key keeps its last value, and the result is ordered by key, not as mpv listed
        // it.
        for (int i = 0; i < node.u.list->num; ++i)
            map.insert(QString::fromUtf8(node.u.list->keys[i]), mpvNodeToVariant(node.u.list->values[i]));
        return map;
    }
    default:
        return {};
    }
}
