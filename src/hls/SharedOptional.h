#pragma once

#include <QExplicitlySharedDataPointer>
#include <QSharedData>

#include <optional>
#include <utility>

// An immutable optional value behind one shared pointer: a copy shares the value instead of
// duplicating it, so a value that thousands of playlist segments repeat (the key in force) is
// held once and costs each of them one pointer. Reads like a const std::optional<T>; it is
// replaced whole, never changed in place. Copies may be read and dropped from several threads.
template <typename T>
class SharedOptional {
public:
    SharedOptional() = default;
    SharedOptional(std::nullopt_t) {}
    SharedOptional(const T& value) : m_holder(new Holder(value)) {}
    SharedOptional(T&& value) : m_holder(new Holder(std::move(value))) {}
    SharedOptional(const std::optional<T>& value)
    {
        if (value)
            m_holder.reset(new Holder(*value));
    }

    bool has_value() const { return m_holder.data() != nullptr; }
    explicit operator bool() const { return has_value(); }
    const T& operator*() const { return m_holder->value; }
    const T* operator->() const { return &m_holder->value; }
    const T& value() const
    {
        if (!has_value())
            throw std::bad_optional_access();
        return m_holder->value;
    }
    template <typename U>
    T value_or(U&& fallback) const
    {
        return has_value() ? m_holder->value : T(std::forward<U>(fallback));
    }
    void reset() { m_holder.reset(); }

    operator std::optional<T>() const { return has_value() ? std::optional<T>(m_holder->value) : std::nullopt; }

    // Whether two copies share one value (then they are equal without comparing it).
    bool sharesWith(const SharedOptional& other) const { return m_holder.data() == other.m_holder.data(); }

    friend bool operator==(const SharedOptional& a, const SharedOptional& b)
    {
        return a.sharesWith(b) || (a && b && *a == *b);
    }
    friend bool operator==(const SharedOptional& a, const std::optional<T>& b)
    {
        return a ? (b && *a == *b) : !b;
    }
    friend bool operator==(const SharedOptional& a, const T& b) { return a && *a == b; }
    friend bool operator==(const SharedOptional& a, std::nullopt_t) { return !a; }

private:
    struct Holder : QSharedData {
        explicit Holder(const T& v) : value(v) {}
        explicit Holder(T&& v) : value(std::move(v)) {}
        const T value;
    };
    QExplicitlySharedDataPointer<const Holder> m_holder;
};
