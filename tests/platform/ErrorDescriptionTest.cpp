/*
 * Pins the exact text that errors are turned into for one-line descriptions: labelled parts in a
 * fixed order, joined by " | ". The tests start from one basic error and add optional parts or a
 * userInfo map to it, comparing the whole string, so a change of order, separator or number format
 * shows up. The map is also described on its own, including errors nested inside it.
 */
#include "platform/ErrorDescription.h"

#include <QUrl>

#include <gtest/gtest.h>

namespace {

// Sets just the three parts that are always printed; tests add the optional ones to their own
// copy.
PlatformError basicError()
{
    PlatformError error;
    error.domain = QStringLiteral("NSURLErrorDomain");
    error.code = -1001;
    error.localizedDescription = QStringLiteral("The request timed out.");
    return error;
}

}  // namespace

TEST(ErrorDescriptionTest, NoErrorIsNil)
{
    EXPECT_EQ(describeError(std::nullopt), QStringLiteral("error=nil"));
}

TEST(ErrorDescriptionTest, BareErrorHasExactlyThreeParts)
{
    EXPECT_EQ(describeError(basicError()),
              QStringLiteral("description=The request timed out. | domain=NSURLErrorDomain | code=-1001"));
}

// An optional that holds an empty string counts as absent, just like one that holds nothing: the
// first case must give the bare head. A line break in the reason is kept as it is, unlike in
// userInfo values.
TEST(ErrorDescriptionTest, OptionalPartsAppearOnlyWhenNotEmpty)
{
    struct Case {
        std::optional<QString> reason;
        std::optional<QString> suggestion;
        QString expectedTail;
    };
    const Case cases[] = {
        {QString(), QString(), QString()},
        {QStringLiteral("Server down"), QString(), QStringLiteral(" | reason=Server down")},
        {QString(), QStringLiteral("Try later"), QStringLiteral(" | suggestion=Try later")},
        {QStringLiteral("a\nb"), QStringLiteral("c"), QStringLiteral(" | reason=a\nb | suggestion=c")},
    };
    const QString head = describeError(basicError());
    for (const Case& c : cases) {
        PlatformError error = basicError();
        error.localizedFailureReason = c.reason;
        error.localizedRecoverySuggestion = c.suggestion;
        EXPECT_EQ(describeError(error), head + c.expectedTail) << c.expectedTail.toStdString();
    }
}

// QVariantMap keeps its keys in order, upper case before lower case, so Alpha precedes beta
// whatever the order of insertion. The break in zeta's value comes out as a backslash followed by
// n.
TEST(ErrorDescriptionTest, UserInfoComesLastSortedAndOnOneLine)
{
    PlatformError error = basicError();
    error.localizedFailureReason = QStringLiteral("why");
    error.userInfo.insert(QStringLiteral("zeta"), QStringLiteral("line one\nline two"));
    error.userInfo.insert(QStringLiteral("Alpha"), 42);
    error.userInfo.insert(QStringLiteral("beta"), QUrl(QStringLiteral("http://127.0.0.1/a.m3u8")));
    EXPECT_EQ(describeError(error),
              QStringLiteral("description=The request timed out. | domain=NSURLErrorDomain | code=-1001"
                             " | reason=why | userInfo=Alpha=42, beta=http://127.0.0.1/a.m3u8, "
                             "zeta=line one\\nline two"));
}

// Shows the form for each kind of value: a whole double keeps its ".0", bytes give only their
// count, and an invalid QVariant reads nil. Strings are quoted inside a list but not at the top
// level. The underlying error comes first because its key starts with a capital, and without
// userInfo of its own it gets no UserInfo block.
TEST(ErrorDescriptionTest, UserInfoValuesUseTheirTextualDescription)
{
    PlatformError underlying;
    underlying.domain = QStringLiteral("NSPOSIXErrorDomain");
    underlying.code = 2;
    underlying.localizedDescription = QStringLiteral("No such file or directory");

    QVariantMap info;
    info.insert(QStringLiteral("a"), true);
    info.insert(QStringLiteral("b"), 2.0);
    info.insert(QStringLiteral("c"), 0.25);
    info.insert(QStringLiteral("d"), QByteArray("abc"));
    info.insert(QStringLiteral("e"), QVariantList{QStringLiteral("x"), 3});
    info.insert(QStringLiteral("f"), QVariant());
    info.insert(PlatformError::underlyingErrorKey, QVariant::fromValue(underlying));
    EXPECT_EQ(describeUserInfo(info),
              QStringLiteral("NSUnderlyingError=Error Domain=NSPOSIXErrorDomain Code=2 \"No such file or "
                             "directory\", a=true, b=2.0, c=0.25, d=3 bytes, e=[\"x\", 3], f=nil"));
    EXPECT_EQ(describeUserInfo({}), QString());
}

// The inner error's map is printed in braces after its description, and its line break is escaped
// once, not again by the outer map.
TEST(ErrorDescriptionTest, NestedErrorWithInfoIsEscapedToo)
{
    PlatformError inner = basicError();
    inner.userInfo.insert(QStringLiteral("k"), QStringLiteral("1\n2"));
    QVariantMap info;
    info.insert(QStringLiteral("inner"), QVariant::fromValue(inner));
    EXPECT_EQ(describeUserInfo(info),
              QStringLiteral("inner=Error Domain=NSURLErrorDomain Code=-1001 \"The request timed out.\" "
                             "UserInfo={k=1\\n2}"));
}
