// The secret store against a real secret service: gnome-keyring in a D-Bus session of its own
// (tools/with-test-keyring, which tools/test uses). Without that session the keyring cases skip,
// so they never reach a developer's own keyring.
#include "platform/Preferences.h"
#include "platform/SecretStore.h"

#include "support/TempPreferences.h"

#include <QCoreApplication>
#include <QDirIterator>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QUuid>

#include <qt6keychain/keychain.h>

#include <gtest/gtest.h>

#include <optional>

namespace {

const QString kGemini = QStringLiteral("gemini_api_key");
const QString kOpenAI = QStringLiteral("openai_api_key");

bool inTestKeyringSession() { return qEnvironmentVariable("MIRVANTA_TEST_KEYRING") == QLatin1String("1"); }

// What the secret service holds for service/name, asked without the store: the text, or
// nothing when there is no entry.
std::optional<QString> readDirectly(const QString& service, const QString& name)
{
    QKeychain::ReadPasswordJob job(service);
    job.setAutoDelete(false);
    job.setInsecureFallback(false);
    job.setKey(name);
    QEventLoop loop;
    QObject::connect(&job, &QKeychain::Job::finished, &loop, &QEventLoop::quit);
    job.start();
    loop.exec();
    if (job.error() == QKeychain::EntryNotFound)
        return std::nullopt;
    EXPECT_EQ(job.error(), QKeychain::NoError) << job.errorString().toStdString();
    return job.textData();
}

void waitForWrites(SecretStore& store)
{
    if (store.hasPendingWrites()) {
        QSignalSpy finished(&store, &SecretStore::writesFinished);
        ASSERT_TRUE(finished.wait(20000));
    }
    ASSERT_FALSE(store.hasPendingWrites());
}

class SecretStoreTest : public TempPreferencesTest {
protected:
    void SetUp() override
    {
        if (!inTestKeyringSession())
            GTEST_SKIP() << "needs the test keyring session (tools/with-test-keyring)";
        TempPreferencesTest::SetUp();
        // A service of its own per test, so tests never see each other's entries.
        m_service = QStringLiteral("mirvanta-test-") + QUuid::createUuid().toString(QUuid::WithoutBraces);
    }

    std::unique_ptr<SecretStore> makeStore() const
    {
        return std::make_unique<SecretStore>(m_service, SecretStore::secretNames());
    }

    QString m_service;
};

TEST_F(SecretStoreTest, KeyIsInTheSecretServiceAndNotInThePreferencesFile)
{
    const QString key = QStringLiteral("AIzaSy-secret-") + QUuid::createUuid().toString(QUuid::Id128);
    auto store = makeStore();
    store->load();
    EXPECT_TRUE(store->isPersistent());
    QSignalSpy changed(store.get(), &SecretStore::changed);
    store->setValue(kGemini, key);
    EXPECT_EQ(store->value(kGemini), key) << "reads see a write at once";
    EXPECT_EQ(changed.count(), 1);
    waitForWrites(*store);

    EXPECT_EQ(readDirectly(m_service, kGemini), key);

    // The preferences store refuses the name, and the file never holds the key.
    prefs().setString(kGemini, key);
    prefs().setString(QStringLiteral("unrelated"), QStringLiteral("value"));
    EXPECT_FALSE(prefs().contains(kGemini));
    prefs().flush();
    QFile file(preferencesPath());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    EXPECT_FALSE(bytes.contains(key.toUtf8()));
    EXPECT_FALSE(bytes.contains(kGemini.toUtf8()));
}

TEST_F(SecretStoreTest, KeysSurviveARestartAndTheLatestWriteWins)
{
    {
        auto store = makeStore();
        store->load();
        store->setValue(kGemini, QStringLiteral("first"));
        store->setValue(kGemini, QStringLiteral("second"));
        store->setValue(kGemini, QStringLiteral("third"));
        store->setValue(kOpenAI, QStringLiteral("sk-openai"));
        EXPECT_EQ(store->value(kGemini), QStringLiteral("third"));
        waitForWrites(*store);
    }
    auto restarted = makeStore();
    restarted->load();
    EXPECT_EQ(restarted->value(kGemini), QStringLiteral("third"));
    EXPECT_EQ(restarted->value(kOpenAI), QStringLiteral("sk-openai"));
    EXPECT_EQ(restarted->value(QStringLiteral("anthropic_api_key")), QString());
}

// The application starts the reads and goes on; the answers fill the cache on their own, and a
// read before they are in waits for them instead of answering "nothing stored".
TEST_F(SecretStoreTest, ReadsStartedInTheBackgroundFillTheCacheAndAnEarlyReadWaitsForThem)
{
    {
        auto store = makeStore();
        store->setValue(kGemini, QStringLiteral("stored-before"));
        waitForWrites(*store);
    }
    {
        auto store = makeStore();
        store->startLoading();
        EXPECT_FALSE(store->isLoaded()) << "the reads are answered later, on the event loop";
        EXPECT_EQ(store->value(kGemini), QStringLiteral("stored-before"));
        EXPECT_TRUE(store->isLoaded());
        EXPECT_TRUE(store->isPersistent());
    }
    auto store = makeStore();
    store->startLoading();
    store->startLoading();  // once is enough: no second round of reads
    EXPECT_TRUE(QTest::qWaitFor([&] { return store->isLoaded(); }, 20000));
    EXPECT_EQ(store->value(kGemini), QStringLiteral("stored-before"));
    EXPECT_EQ(store->value(kOpenAI), QString());
    EXPECT_TRUE(store->isPersistent());
}

TEST_F(SecretStoreTest, AnEmptyKeyDeletesTheEntry)
{
    auto store = makeStore();
    store->load();
    store->setValue(kGemini, QStringLiteral("to-be-removed"));
    waitForWrites(*store);
    ASSERT_EQ(readDirectly(m_service, kGemini), QStringLiteral("to-be-removed"));

    store->setValue(kGemini, QString());
    EXPECT_EQ(store->value(kGemini), QString());
    waitForWrites(*store);
    EXPECT_EQ(readDirectly(m_service, kGemini), std::nullopt);

    // Deleting what is not there is no failure: the store stays persistent.
    store->setValue(kOpenAI, QString());
    waitForWrites(*store);
    EXPECT_TRUE(store->isPersistent());
}

TEST(SecretStoreNames, OnlyItsOwnNamesAreKept)
{
    SecretStore store(QStringLiteral("unused"), SecretStore::secretNames(), SecretStore::Backend::memoryOnly);
    store.setValue(QStringLiteral("tos_accepted"), QStringLiteral("x"));
    EXPECT_EQ(store.value(QStringLiteral("tos_accepted")), QString());
    EXPECT_TRUE(SecretStore::isSecretName(QStringLiteral("anthropic_api_key")));
    EXPECT_FALSE(SecretStore::isSecretName(QStringLiteral("anthropic_model_id")));
}

// Without a session bus the store keeps keys for the run: checked in a child process started
// with no bus, no display (no bus autolaunch) and an empty HOME that must stay free of files.
TEST(SecretStoreWithoutBus, KeepsKeysForTheRunOnlyAndWritesNothing)
{
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"DBUS_SESSION_BUS_ADDRESS", "DISPLAY", "WAYLAND_DISPLAY", "XDG_RUNTIME_DIR",
                             "XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME", "GNOME_KEYRING_CONTROL"})
        env.remove(QString::fromLatin1(name));
    env.insert(QStringLiteral("HOME"), home.path());
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("MIRVANTA_SECRET_STORE_CHILD"), QStringLiteral("1"));

    QProcess child;
    child.setProcessEnvironment(env);
    child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--gtest_also_run_disabled_tests"),
                 QStringLiteral("--gtest_filter=SecretStoreWithoutBus.DISABLED_ChildProcess")});
    ASSERT_TRUE(child.waitForFinished(60000));
    const QString out = QString::fromUtf8(child.readAllStandardOutput());
    const QString err = QString::fromUtf8(child.readAllStandardError());
    EXPECT_EQ(child.exitCode(), 0) << out.toStdString() << err.toStdString();
    EXPECT_TRUE(out.contains(QLatin1String("[  PASSED  ] 1 test"))) << out.toStdString();
    EXPECT_EQ(err.count(QLatin1String("kept in memory for this run only")), 1) << err.toStdString();
    EXPECT_FALSE((out + err).contains(QLatin1String("no-bus-secret"))) << "the key never reaches a log";

    // Folders may appear (fontconfig makes its cache folder); no file may.
    QStringList written;
    QDirIterator it(home.path(), QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext())
        written.append(it.next());
    EXPECT_TRUE(written.isEmpty()) << written.join(QLatin1Char(' ')).toStdString();
}

TEST(SecretStoreWithoutBus, DISABLED_ChildProcess)
{
    if (qEnvironmentVariable("MIRVANTA_SECRET_STORE_CHILD") != QLatin1String("1"))
        GTEST_SKIP() << "runs only as the child of KeepsKeysForTheRunOnlyAndWritesNothing";
    SecretStore store(QStringLiteral("mirvanta-test-nobus"), SecretStore::secretNames());
    store.startLoading();
    store.load();
    EXPECT_TRUE(store.isLoaded());
    EXPECT_FALSE(store.isPersistent());
    store.setValue(kGemini, QStringLiteral("no-bus-secret"));
    store.setValue(kOpenAI, QStringLiteral("no-bus-secret-2"));
    EXPECT_FALSE(store.hasPendingWrites());
    EXPECT_EQ(store.value(kGemini), QStringLiteral("no-bus-secret"));
    EXPECT_EQ(store.value(kOpenAI), QStringLiteral("no-bus-secret-2"));
    store.setValue(kGemini, QString());
    EXPECT_EQ(store.value(kGemini), QString());
}

}  // namespace
