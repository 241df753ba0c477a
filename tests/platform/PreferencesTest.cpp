#include "platform/Preferences.h"

#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

class PreferencesTest : public ::testing::Test {
protected:
    QString path() const { return m_dir.filePath(QStringLiteral("prefs.json")); }
    QTemporaryDir m_dir;
};

TEST_F(PreferencesTest, EveryTypeSurvivesAReloadByANewInstance)
{
    {
        Preferences p(path());
        p.setArray("empty", QJsonArray{});
        p.setArray("one", QJsonArray{QStringLiteral("x")});
        p.setBool("flag", true);
        p.setInteger("count", 7);
        p.setDouble("ratio", 1.0);  // a whole double must stay a double
        p.setDouble("speed", 1.25);
        p.setString("name", QStringLiteral("자막 字幕"));
        p.setDictionary("dict", QJsonObject{{"k", 2}});
        p.setData("blob", QByteArray("\x00\x01\xff", 3));
    }
    Preferences p(path());
    EXPECT_EQ(p.typeOf("empty"), Preferences::Type::Array);
    EXPECT_EQ(p.arrayValue("empty").value(), QJsonArray{});
    EXPECT_EQ(p.arrayValue("one").value(), QJsonArray{QStringLiteral("x")});
    EXPECT_EQ(p.typeOf("flag"), Preferences::Type::Bool);
    EXPECT_EQ(p.boolValue("flag"), true);
    EXPECT_EQ(p.typeOf("count"), Preferences::Type::Integer);
    EXPECT_EQ(p.integerValue("count"), 7);
    EXPECT_EQ(p.typeOf("ratio"), Preferences::Type::Double);
    EXPECT_EQ(p.doubleValue("speed"), 1.25);
    EXPECT_EQ(p.stringValue("name"), QStringLiteral("자막 字幕"));
    EXPECT_EQ(p.dictionaryValue("dict").value().value("k").toInt(), 2);
    EXPECT_EQ(p.dataValue("blob").value(), QByteArray("\x00\x01\xff", 3));
}

TEST_F(PreferencesTest, MissingAndMistypedValuesFallBack)
{
    Preferences p(path());
    p.setString("s", QStringLiteral("text"));
    p.setBool("b", false);
    p.setInteger("i", 3);

    EXPECT_FALSE(p.boolValue("missing").has_value());
    EXPECT_TRUE(p.boolOr("missing", true));
    EXPECT_FALSE(p.boolValue("s").has_value());   // a string is not a Boolean
    EXPECT_FALSE(p.integerValue("b").has_value()); // nor is a Boolean a number
    EXPECT_FALSE(p.stringValue("i").has_value());
    EXPECT_EQ(p.doubleOr("i", 9.0), 3.0);         // numbers read as each other
    EXPECT_EQ(p.integerOr("s", 42), 42);
    EXPECT_FALSE(p.dataValue("s").has_value());
    EXPECT_FALSE(p.arrayValue("s").has_value());
}

TEST_F(PreferencesTest, EverySetAndRemoveSignalsItsKey)
{
    Preferences p(path());
    QSignalSpy spy(&p, &Preferences::changed);
    p.setBool("a", true);
    p.setBool("a", true);  // same value: still an assignment
    p.remove("a");
    ASSERT_EQ(spy.count(), 3);
    EXPECT_EQ(spy.at(2).at(0).toString(), QStringLiteral("a"));
    EXPECT_FALSE(Preferences(path()).contains("a"));
}

TEST_F(PreferencesTest, AnUnreadableFileIsKeptAsideNotOverwritten)
{
    {
        QFile f(path());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("{ not json");
    }
    Preferences p(path());
    EXPECT_TRUE(p.keys().isEmpty());
    p.setBool("x", true);
    QFile kept(path() + ".corrupt");
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), QByteArray("{ not json"));
    EXPECT_EQ(Preferences(path()).boolValue("x"), true);
}

// API keys belong to the secret store: the names are refused on write and skipped on read.
TEST_F(PreferencesTest, SecretNamesAreNeverStored)
{
    {
        QFile file(path());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(R"({"version": 1, "values": {
            "openai_api_key": {"type": "string", "value": "sk-old-plain"},
            "openai_text_model_id": {"type": "string", "value": "gpt-4o"}}})");
    }
    Preferences p(path());
    EXPECT_FALSE(p.contains(QStringLiteral("openai_api_key")));
    EXPECT_EQ(p.stringValue(QStringLiteral("openai_text_model_id")), QStringLiteral("gpt-4o"));

    QSignalSpy changed(&p, &Preferences::changed);
    for (const QString& name : {QStringLiteral("gemini_api_key"), QStringLiteral("anthropic_api_key")})
        p.setString(name, QStringLiteral("secret-value"));
    EXPECT_EQ(changed.count(), 0);
    p.setString(QStringLiteral("other"), QStringLiteral("x"));

    QFile file(path());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    EXPECT_FALSE(bytes.contains("secret-value"));
    EXPECT_FALSE(bytes.contains("sk-old-plain")) << "the next write drops an old plain-text key";
    EXPECT_TRUE(bytes.contains("other"));
}

TEST_F(PreferencesTest, NonFiniteDoublesAreNotStored)
{
    Preferences p(path());
    p.setDouble("d", 2.0);
    p.setDouble("d", std::numeric_limits<double>::quiet_NaN());
    EXPECT_FALSE(Preferences(path()).contains("d"));
}

}  // namespace
