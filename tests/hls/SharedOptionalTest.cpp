/*
 * Checks an optional whose copies refer to one stored value. Reads and comparisons must match
 * std::optional, including the exception on an empty value() and equality by content, while
 * sharesWith() tells whether two objects hold the same storage.
 */
#include "hls/SharedOptional.h"

#include <gtest/gtest.h>

#include <QString>

TEST(SharedOptionalTest, ReadsAndComparesLikeAnOptional)
{
    const SharedOptional<QString> none;
    const SharedOptional<QString> a(QStringLiteral("a"));
    const SharedOptional<QString> otherA(QStringLiteral("a"));
    const SharedOptional<QString> b(std::optional<QString>(QStringLiteral("b")));

    EXPECT_FALSE(none);
    EXPECT_FALSE(SharedOptional<QString>(std::optional<QString>()).has_value());
    EXPECT_THROW((void)none.value(), std::bad_optional_access);
    EXPECT_EQ(none.value_or(QStringLiteral("fallback")), "fallback");
    ASSERT_TRUE(a);
    EXPECT_EQ(*a, "a");
    EXPECT_EQ(a->size(), 1);

    // The two were built separately, so this equality has to come from comparing the strings, not
    // the storage.
    EXPECT_EQ(a, otherA);
    EXPECT_FALSE(a == b);
    EXPECT_FALSE(a == none);
    EXPECT_EQ(none, SharedOptional<QString>());
    EXPECT_EQ(none, std::nullopt);
    EXPECT_FALSE(a == std::nullopt);
    EXPECT_EQ(a, QStringLiteral("a"));
    EXPECT_FALSE(none == QStringLiteral("a"));
    EXPECT_EQ(a, std::optional<QString>(QStringLiteral("a")));
    EXPECT_FALSE(a == std::optional<QString>());
    EXPECT_EQ(none, std::optional<QString>());
    EXPECT_EQ(std::optional<QString>(b), std::optional<QString>(QStringLiteral("b")));
}

TEST(SharedOptionalTest, CopiesShareOneValueAndResetAlone)
{
    SharedOptional<QString> a(QStringLiteral("key"));
    SharedOptional<QString> copy = a;
    EXPECT_TRUE(copy.sharesWith(a));
    EXPECT_EQ(&*copy, &*a);
    // An equal value built on its own does not count as shared.
    EXPECT_FALSE(copy.sharesWith(SharedOptional<QString>(QStringLiteral("key"))));
    // Resetting drops this copy's hold alone; the original must still read "key".
    copy.reset();
    EXPECT_FALSE(copy);
    EXPECT_EQ(*a, "key");
}
