// The Transcription pane over the real preferences and secret stores, the real model manager
// and models folder, and a loopback stand-in for the model repository.
#include "ui/settings/TranscriptionSettingsPane.h"

#include "ai/AIProviderSettings.h"
#include "ai/ondevice/ModelFolders.h"
#include "ai/ondevice/OnDeviceTestSupport.h"
#include "ai/ondevice/WhisperModelManager.h"
#include "core/LocalizationManager.h"
#include "jobcontracts/TranscriptionSettings.h"
#include "platform/Preferences.h"
#include "support/HttpTestServer.h"
#include "ui/settings/ReadinessTile.h"
#include "ui/settings/SettingRow.h"
#include "ui/settings/SettingsControls.h"
#include "ui/settings/SettingsNavigationButton.h"
#include "ui/settings/SettingsView.h"
#include "ui/settings/SteppedSlider.h"

#include <QComboBox>
#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

using namespace Qt::Literals::StringLiterals;

namespace {

using Size = WhisperModelSize;
namespace TS = TranscriptionSettings;

// A fixture for tests that drive a shown pane: a test changes a widget or a stored value, then
// compares what the widgets display with what Preferences and TS return. Those stores outlive a
// pane, so clearing the panes and calling open() again shows what a newly made pane reads from
// them.
class TranscriptionSettingsPaneTest : public OnDeviceTest {
protected:
    // The order matters here: the panes go first, then the immutable flag, then the base fixture,
    // because nothing inside a folder that still carries the flag can be deleted.
    void TearDown() override
    {
        panes.clear();
        // Still set only when a test ended between setting the flag and lifting it, for example at
        // a failed ASSERT. A test that lifts the flag itself also empties the string, so chattr
        // does not run a second time.
        if (!immutable.isEmpty())
            QProcess::execute(u"chattr"_s, {u"-i"_s, immutable});
        OnDeviceTest::TearDown();
    }
    // Returns a pointer that the fixture owns, valid until panes.clear(). Opening another pane
    // leaves earlier pointers valid, since the vector moves the unique_ptrs and not the widgets
    // they hold.
    TranscriptionSettingsPane* open()
    {
        auto pane = std::make_unique<TranscriptionSettingsPane>();
        pane->resize(820, 900);
        // A child widget reports isVisible() only when its whole chain of parents is shown, so
        // without this call the visibility checks in the tests would fail whatever the pane did.
        pane->show();
        QCoreApplication::processEvents();
        panes.push_back(std::move(pane));
        return panes.back().get();
    }
    // A folder of that name in the models folder counts as installed.
    void install(const QString& name)
    {
        // mkpath also succeeds for a folder that already exists, so a size may be installed
        // repeatedly. On failure the ASSERT leaves only this helper, and the calling test goes on.
        ASSERT_TRUE(QDir().mkpath(modelsFolder() + u'/' + name));
    }
    // Filters by key prefix, so preferences stored by other parts of the program do not disturb a
    // check that the pane wrote nothing.
    QStringList storedTranscriptionKeys() const
    {
        QStringList keys;
        for (const QString& key : Preferences::shared().keys())
            if (key.startsWith(u"transcription_"_s))
                keys.append(key);
        return keys;
    }

    // Owns each opened pane. Clearing it in the middle of a test also ends the signal connections
    // that use a pane as their context object.
    std::vector<std::unique_ptr<TranscriptionSettingsPane>> panes;
    // The folder that currently carries the immutable flag, empty when there is none.
    QString immutable;
};

// With nothing stored, the pane has to show its defaults without saving them, so that an untouched
// setting stays absent from the preferences.
TEST_F(TranscriptionSettingsPaneTest, FreshInstallationShowsTheDefaultsAndWritesNothing)
{
    TranscriptionSettingsPane* pane = open();
    EXPECT_EQ(pane->enginePicker()->currentText(), u"Gemini"_s);
    EXPECT_EQ(pane->enginePicker()->itemText(2), u"Whisper (Local)"_s);
    EXPECT_EQ(pane->languagePicker()->currentText(), u"한국어"_s);
    EXPECT_EQ(pane->concurrencyPicker()->currentText(), u"3"_s);
    EXPECT_EQ(pane->concurrencyPicker()->count(), 5);
    EXPECT_EQ(pane->chunkDurationSeconds(), 180);
    // The caption gives the seconds and then the same value split into minutes and seconds: 180 /
    // 60 = 3, remainder 0.
    EXPECT_EQ(pane->chunkRow()->caption(), u"180s (3m 0s)"_s);
    EXPECT_EQ(pane->timeoutPicker()->currentText(), u"2 min"_s);
    EXPECT_EQ(pane->whisperModel(), Size::base);
    // The pane is destroyed before the keys are read, so a write made on closing would be caught
    // as well.
    panes.clear();
    EXPECT_EQ(storedTranscriptionKeys(), QStringList());
}

TEST_F(TranscriptionSettingsPaneTest, StoredValuesOutsideTheirRangesShowTheFallbacks)
{
    // One row of stored values with what the pane shows for them. The two index fields are
    // positions in the pickers, not values: concurrency 5 is index 4, and a timeout of 5 minutes
    // is index 3 because that list starts at 2 minutes.
    struct Case {
        qint64 concurrency, chunk, timeout;
        int concurrencyIndex;  // -1: no choice selected
        double shownChunk;
        int timeoutIndex;
    };
    // The chunk values sit on both sides of each limit: 59 and 601 fall back to 180, while 60 and
    // 600 are kept. Concurrency 0 and -2 fall back to 3, at index 2, but 7 is positive and not
    // among the five choices, so nothing is selected. Timeouts 1 and 6 fall back to 2 minutes, at
    // index 0.
    const Case cases[] = {
        {0, 59, 1, 2, 180, 0},
        {-2, 601, 6, 2, 180, 0},
        {7, 60, 5, -1, 60, 3},
        {5, 600, 2, 4, 600, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.concurrency);
        // The three values are stored before the pane is made, since this test is about what a
        // pane reads when it starts.
        Preferences::shared().setInteger(TS::maxConcurrentKey, c.concurrency);
        Preferences::shared().setInteger(TS::chunkDurationKey, c.chunk);
        Preferences::shared().setInteger(TS::geminiTimeoutKey, c.timeout);
        TranscriptionSettingsPane* pane = open();
        EXPECT_EQ(pane->concurrencyPicker()->currentIndex(), c.concurrencyIndex);
        EXPECT_EQ(pane->chunkDurationSeconds(), c.shownChunk);
        EXPECT_EQ(pane->timeoutPicker()->currentIndex(), c.timeoutIndex);
        // Closing the pane first means that the comparisons below also cover anything it might
        // save while it is destroyed.
        panes.clear();
        // Shown, not repaired.
        EXPECT_EQ(Preferences::shared().integerValue(TS::maxConcurrentKey), c.concurrency);
        EXPECT_EQ(Preferences::shared().integerValue(TS::chunkDurationKey), c.chunk);
        EXPECT_EQ(Preferences::shared().integerValue(TS::geminiTimeoutKey), c.timeout);
    }
}

TEST_F(TranscriptionSettingsPaneTest, EachDefaultIsWrittenOnItsChangeAndReadByTheJobs)
{
    // A stored 7 matches no entry and leaves the picker at index -1. Choosing index 3 later
    // replaces it with 3 + 1 = 4.
    Preferences::shared().setInteger(TS::maxConcurrentKey, 7);
    TranscriptionSettingsPane* pane = open();
    QStringList writes;
    // Connected after the 7 was stored, so that write is not recorded. The pane is the context
    // object, which ends the connection once the pane is destroyed.
    QObject::connect(&Preferences::shared(), &Preferences::changed, pane, [&](const QString& key) { writes.append(key); });

    // QComboBox emits no change signal when the index stays the same, so choosing the entry
    // already shown must not turn a default into a stored value.
    pane->enginePicker()->setCurrentIndex(0);  // already Gemini
    EXPECT_EQ(writes, QStringList());
    pane->enginePicker()->setCurrentIndex(2);
    // The preference holds the label text, and TS::defaultEngine() turns that text back into the
    // enum value. Both sides are checked because they have to agree on the exact string.
    EXPECT_EQ(Preferences::shared().stringValue(TS::defaultEngineKey), u"Whisper (Local)"_s);
    EXPECT_EQ(TS::defaultEngine(), TranscriptionEngineType::whisperLocal);
    pane->languagePicker()->setCurrentIndex(3);
    EXPECT_EQ(TS::defaultLanguage(), TranscriptionLanguage::chinese);
    pane->concurrencyPicker()->setCurrentIndex(3);
    EXPECT_EQ(Preferences::shared().integerValue(TS::maxConcurrentKey), 4);
    // Index 3 stands for 5 minutes: the list runs from 2, so the value is the index plus 2.
    pane->timeoutPicker()->setCurrentIndex(3);
    EXPECT_EQ(Preferences::shared().integerValue(TS::geminiTimeoutKey), 5);
    EXPECT_EQ(TS::geminiTimeoutMinutes(), 5);

    SteppedSlider* slider = pane->chunkSlider();
    // Collects the value of each chunk write in order, which lets the test check the intermediate
    // writes of a moving slider and not just the last one.
    QList<qint64> stored;
    QObject::connect(&Preferences::shared(), &Preferences::changed, pane, [&](const QString& key) {
        if (key == TS::chunkDurationKey)
            stored.append(*Preferences::shared().integerValue(key));
    });
    // End and Home go through the slider's own key handling to its two ends, 600 and 60 seconds.
    // These become the first two recorded writes.
    slider->setFocus();
    QTest::keyClick(slider, Qt::Key_End);
    EXPECT_EQ(pane->chunkRow()->caption(), u"600s (10m 0s)"_s);
    QTest::keyClick(slider, Qt::Key_Home);
    EXPECT_EQ(pane->chunkRow()->caption(), u"60s (1m 0s)"_s);
    // The slider counts in ticks and not in seconds. Moving over ticks 1, 6, 11 and so on passes
    // through the inside of the range, where a wrong conversion would store a value that is not a
    // multiple of 10.
    for (int tick = 1; tick <= slider->maximum(); tick += 5)
        slider->setValue(tick);
    // The two key presses give two writes, so a third shows that the loop stored something too. It
    // also guards the indexing below.
    ASSERT_GE(stored.size(), 3);
    EXPECT_EQ(stored[0], 600);
    EXPECT_EQ(stored[1], 60);
    for (qint64 value : stored)
        EXPECT_TRUE(value % 10 == 0 && value >= 60 && value <= 600) << value;
    // The job-side getter has to return the last write unchanged, without falling back to its
    // default.
    EXPECT_EQ(TS::chunkDurationSeconds(), int(stored.last()));

    // A new pane starts from them.
    panes.clear();
    // The second pane has no link to the first one, so what it shows can only come from the stored
    // values.
    pane = open();
    EXPECT_EQ(pane->enginePicker()->currentText(), u"Whisper (Local)"_s);
    EXPECT_EQ(pane->languagePicker()->currentText(), u"中文"_s);
    EXPECT_EQ(pane->concurrencyPicker()->currentText(), u"4"_s);
    EXPECT_EQ(pane->timeoutPicker()->currentText(), u"5 min"_s);
}

TEST_F(TranscriptionSettingsPaneTest, ReadinessOfTheCloudEnginesFollowsTheStoredKeys)
{
    using namespace AIProviderSettings;
    // A key made of a single space still counts as stored: the OpenAI entry below is expected to
    // be ready. The other two providers get no key here.
    setStoredAPIKey(openAIAPIKeyName, u" "_s);
    // The Gemini detail comes from this cached list: the selected id gemini-2.5-pro is looked up
    // and its display name "Pro (cached)" is shown. No model is selected for Anthropic, which
    // therefore shows its default name.
    saveModelList({{u"gemini-2.5-pro"_s, u"Pro (cached)"_s}}, geminiModelListKey);
    Preferences::shared().setString(geminiSelectedModelKey, u"gemini-2.5-pro"_s);
    TranscriptionSettingsPane* pane = open();
    // Each entry holds the tile's name, whether a key is stored, and the detail text. The position
    // is also the index passed to readinessTile() and to the cloud row getters.
    const std::array<std::tuple<QString, bool, QString>, 3> expected{{
        {u"Gemini"_s, false, u"Pro (cached)"_s},
        {u"OpenAI"_s, true, u"Whisper API"_s},
        {u"Anthropic"_s, false, u"Claude Sonnet 4"_s},
    }};
    for (int i = 0; i < 3; ++i) {
        const auto& [name, ready, detail] = expected[size_t(i)];
        SCOPED_TRACE(name.toStdString());
        const ReadinessTile* tile = pane->readinessTile(i);
        EXPECT_EQ(tile->name(), name);
        EXPECT_EQ(tile->status(), ready ? u"Ready"_s : u"API Key Required"_s);
        EXPECT_EQ(tile->statusColor(), ready ? SettingsControls::green() : SettingsControls::orange());
        EXPECT_EQ(tile->detail(), detail);
        // The row further down repeats the tile's state, so text and colour are compared with the
        // tile itself. The two places must not disagree about the same provider.
        EXPECT_EQ(pane->cloudState(i)->text(), tile->status());
        EXPECT_EQ(pane->cloudState(i)->palette().color(QPalette::WindowText), tile->statusColor());
        EXPECT_EQ(pane->cloudRow(i)->caption(), detail);
        EXPECT_EQ(pane->cloudButton(i)->text(), u"Go to API Settings"_s);
        EXPECT_EQ(pane->cloudButton(i)->systemImage(), u"key.fill"_s);
    }
    // The row is titled after the model family, while the tile at the same index carries the
    // provider's name, so the two titles cannot be compared with each other.
    EXPECT_EQ(pane->cloudRow(2)->title(), u"Claude"_s);
}

TEST_F(TranscriptionSettingsPaneTest, EveryGoToAPISettingsButtonOpensAPIAndAuth)
{
    SettingsView view(nullptr, nullptr, nullptr);
    view.show();
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        // The view follows this preference, and each click moves it to the API category. It has to
        // be sent back to the transcription pane before the next button can be tried.
        Preferences::shared().setString(SettingsCategories::preferenceKey(), u"transcription"_s);
        // The current pane is asked for again in each round, because a pointer kept from before
        // the switch need not belong to the pane now shown.
        auto* pane = qobject_cast<TranscriptionSettingsPane*>(view.currentPane());
        ASSERT_NE(pane, nullptr);
        QTest::mouseClick(pane->cloudButton(i), Qt::LeftButton);
        EXPECT_EQ(view.selection(), SettingsCategory::api);
        // The selection is also written back to the preference, so both the view and the stored
        // category are checked.
        EXPECT_EQ(Preferences::shared().stringValue(SettingsCategories::preferenceKey()), u"api"_s);
    }
}

// Covers the empty models folder: the summary, the picker and each model's row must agree that
// there is nothing to use yet.
TEST_F(TranscriptionSettingsPaneTest, NothingInstalledShowsEveryModelRowForDownload)
{
    TranscriptionSettingsPane* pane = open();
    const ReadinessTile* tile = pane->readinessTile(3);
    EXPECT_EQ(tile->name(), u"Whisper"_s);
    EXPECT_EQ(tile->status(), u"Model download needed"_s);
    EXPECT_EQ(tile->statusColor(), SettingsControls::orange());
    EXPECT_EQ(tile->detail(), u"No installed models"_s);
    EXPECT_FALSE(pane->activeModelPicker()->isEnabled());
    EXPECT_EQ(pane->activeModelPicker()->count(), 0);
    EXPECT_EQ(pane->statusTextLabel()->text(), u"Model download needed"_s);
    // isHidden() looks at the widget's own flag and not at its parents, so these checks show that
    // the pane hid the widget itself.
    EXPECT_TRUE(pane->statusPathLabel()->isHidden());
    EXPECT_TRUE(pane->errorLabel()->isHidden());
    EXPECT_TRUE(pane->downloadProgressBar()->isHidden());
    // Goes through the enum's own list of sizes, so a size added to it is checked here too.
    for (Size size : allCases<Size>()) {
        SCOPED_TRACE(rawValue(size).toStdString());
        EXPECT_EQ(pane->modelStateLabel(size)->text(), u"Not Installed"_s);
        EXPECT_EQ(pane->modelLocationText(size), u"Will be installed to "_s + modelsFolder() + u'.');
        EXPECT_TRUE(pane->downloadButton(size)->isVisible());
        EXPECT_TRUE(pane->deleteButton(size)->isHidden());
        EXPECT_TRUE(pane->modelSpinner(size)->isHidden());
    }
    EXPECT_EQ(TranscriptionSettingsPane::approximateDownloadSize(Size::base), u"~150MB"_s);
    EXPECT_EQ(TranscriptionSettingsPane::approximateDownloadSize(Size::largeV3), u"~1GB"_s);
}

// The wording depends on the text in the folder field, while readiness depends on whether a folder
// resolves for the chosen size. The two can differ, because the stored folder may be cleared while
// the field keeps its text.
TEST_F(TranscriptionSettingsPaneTest, StatusTextFollowsTheTypedAndTheResolvedFolder)
{
    install(u"openai_whisper-small"_s);
    // The small size is chosen throughout, so installing or removing its folder decides whether an
    // internal model can be found.
    TS::setWhisperModelSize(Size::small);
    struct Case {
        const char* name;
        QString typed;
        bool clearStoredFolder;  // as the manager does after installing or removing the chosen size
        bool installed;
        QString status;
        QString usage;
        bool ready;
    };
    // In the third row the field still says /nowhere/model, but nothing is stored and no small
    // model is installed, so no path resolves: the text asks for verification and the tile is not
    // ready. The second row differs only in the installed model, which resolves and makes it
    // ready. Fields of blanks alone count as no custom folder.
    const Case cases[] = {
        {"typed, resolved", u"/nowhere/model"_s, false, true, u"Using custom model"_s, u"Using: custom folder"_s, true},
        {"typed, stored cleared, installed", u"/nowhere/model"_s, true, true, u"Using custom model"_s,
         u"Using: custom folder"_s, true},
        {"typed, stored cleared, none installed", u"/nowhere/model"_s, true, false, u"Custom path needs verification"_s,
         u"Using: custom folder"_s, false},
        {"blank, installed", u"   "_s, false, true, u"Using internal model"_s, u"Using: Small\nInstalled: Small"_s, true},
        {"blank, none installed", u"  "_s, false, false, u"Model download needed"_s, u"No installed models"_s, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.installed)
            install(u"openai_whisper-small"_s);
        else
            QDir(modelsFolder() + u"/openai_whisper-small"_s).removeRecursively();
        TranscriptionSettingsPane* pane = open();
        // Selecting everything first makes the typed characters replace whatever the field holds
        // instead of being added to it.
        pane->folderField()->selectAll();
        QTest::keyClicks(pane->folderField(), c.typed);
        // The text is stored exactly as typed, blanks included. Ignoring blanks is left to the
        // code that resolves the folder.
        EXPECT_EQ(Preferences::shared().stringValue(TS::manualModelFolderKey), c.typed);
        if (c.clearStoredFolder) {
            // Clears the stored folder behind the pane's back, which leaves the typed text in the
            // field. The refresh then makes the manager look at the models folder again.
            TS::setManualModelFolder(QString());
            pane->modelManager()->refreshInstalledModels();
            pane->retranslate();  // a redraw, as any change of the pane makes
        }
        EXPECT_EQ(pane->modelStatusText(), c.status);
        EXPECT_EQ(pane->statusTextLabel()->text(), c.status);
        EXPECT_EQ(pane->readinessTile(3)->status(), c.status);
        EXPECT_EQ(pane->readinessTile(3)->isReady(), c.ready);
        EXPECT_EQ(pane->readinessTile(3)->detail(), c.usage);
        // The path line appears exactly when a folder resolves for the chosen size, so the
        // expected state is taken from the same function the jobs use and not from the table.
        const std::optional<QString> path = TS::modelFolderPath(Size::small);
        EXPECT_EQ(pane->statusPathLabel()->isVisible(), path.has_value());
        if (path) {
            EXPECT_EQ(pane->statusPathLabel()->text(), *path);
        }
        // The pane goes before the stored folder is cleared, and the next case then starts with an
        // empty field.
        panes.clear();
        TS::setManualModelFolder(QString());
    }
}

TEST_F(TranscriptionSettingsPaneTest, InstalledSizesAreListedInSizeOrderAndTheFirstIsChosen)
{
    // Medium is created before small, so a list in order of creation would fail the checks below.
    install(u"openai_whisper-medium"_s);
    install(u"openai_whisper-small"_s);
    TS::setWhisperModelSize(Size::base);
    TranscriptionSettingsPane* pane = open();
    // The chosen size is not installed: the first installed one is chosen and stored.
    EXPECT_EQ(pane->whisperModel(), Size::small);
    EXPECT_EQ(TS::whisperModelSize(), Size::small);
    EXPECT_EQ(pane->sortedInstalledSizes(), (QList<Size>{Size::small, Size::medium}));
    EXPECT_EQ(pane->readinessTile(3)->status(), u"Using internal model"_s);
    EXPECT_EQ(pane->readinessTile(3)->detail(), u"Using: Small\nInstalled: Small, Medium"_s);
    ASSERT_TRUE(pane->activeModelPicker()->isEnabled());
    EXPECT_EQ(pane->activeModelPicker()->count(), 2);
    EXPECT_EQ(pane->activeModelPicker()->currentText(), u"Small"_s);
    EXPECT_EQ(pane->modelStateLabel(Size::medium)->text(), u"Installed"_s);
    EXPECT_EQ(pane->modelLocationText(Size::medium), modelsFolder() + u"/openai_whisper-medium"_s);
    EXPECT_TRUE(pane->deleteButton(Size::medium)->isVisible());
    EXPECT_TRUE(pane->downloadButton(Size::medium)->isHidden());

    // Index 1 is the second entry of the sorted list, medium. The choice is stored and changes the
    // first line of the detail, while the list of installed sizes stays the same.
    pane->activeModelPicker()->setCurrentIndex(1);
    EXPECT_EQ(TS::whisperModelSize(), Size::medium);
    EXPECT_EQ(pane->readinessTile(3)->detail(), u"Using: Medium\nInstalled: Small, Medium"_s);

    // Whatever the order of installation.
    panes.clear();
    // Removing the whole folder also removes medium, which is still the stored choice, so the next
    // pane again has to pick from what it finds.
    QDir(modelsFolder()).removeRecursively();
    install(u"openai_whisper-large-v3"_s);
    install(u"openai_whisper-base"_s);
    pane = open();
    EXPECT_EQ(pane->sortedInstalledSizes(), (QList<Size>{Size::base, Size::largeV3}));
    EXPECT_TRUE(pane->readinessTile(3)->detail().endsWith(u"Installed: Base, Large V3"_s));
}

// The tiny model served by a loopback stand-in of the model repository.
class TranscriptionSettingsDownloadTest : public TranscriptionSettingsPaneTest {
protected:
    // The server has to listen before its url() is used, and the shared manager has to exist
    // before a pane is opened, so that open() picks up this one with its loopback repository. The
    // tests check that by comparing the pointers.
    void SetUp() override
    {
        TranscriptionSettingsPaneTest::SetUp();
        ASSERT_TRUE(server.listen());
        model = makeTinyWhisperModel().bytes;
        // The listing gives the file's size and its SHA-256, both computed from the bytes that are
        // served, so the description and the download agree.
        const QJsonArray listing{QJsonObject{
            {u"type"_s, u"file"_s},
            {u"path"_s, u"ggml-base.bin"_s},
            {u"size"_s, double(model.size())},
            {u"lfs"_s, QJsonObject{{u"oid"_s, QString::fromLatin1(QCryptographicHash::hash(model, QCryptographicHash::Sha256).toHex())},
                                   {u"size"_s, double(model.size())}}}}};
        server.route(kListing, HttpTestServer::Response::text(QJsonDocument(listing).toJson(), "application/json"));
        HttpTestServer::Response file = HttpTestServer::Response::text(model, "application/octet-stream");
        // The delay keeps the download running while a test checks the busy state, clicks another
        // size or opens a second pane.
        file.delayMs = 300;
        server.route(kBaseFile, file);
        WhisperModelRepository repository;
        repository.base = server.url();
        // The pin names the same file with its SHA-1 and its sizes. It is computed from the tiny
        // model's bytes, since a pin for the real model would not match them.
        const WhisperModelPins pins{{u"base"_s, u"ggml-base.bin"_s,
                                     QCryptographicHash::hash(model, QCryptographicHash::Sha1).toHex(),
                                     qint64(model.size()), qint64(model.size())}};
        manager = TranscriptionSettingsPane::sharedModelManager(repository, pins);
    }
    // A running download is waited for first. Then the panes are closed and the fixture's hold on
    // the manager is dropped, before the base teardown runs. The server is a member and is
    // destroyed later still, so it outlives both.
    void TearDown() override
    {
        // The manager is null when SetUp stopped early, for example because the server could not
        // listen.
        if (manager) {
            EXPECT_TRUE(QTest::qWaitFor([&] { return !manager->activeDownloadModel(); }, 30000));
        }
        panes.clear();
        manager.reset();
        TranscriptionSettingsPaneTest::TearDown();
    }
    // Runs the event loop until no download is active, and returns false after 30 seconds. The
    // result is taken before the extra 50 ms, which let signals still queued reach the panes.
    bool waitIdle()
    {
        const bool idle = QTest::qWaitFor([&] { return !manager->activeDownloadModel(); }, 30000);
        QTest::qWait(50);
        return idle;
    }

    // Both paths are relative to the server's address, which takes the place of the repository's
    // base. They have to match what the manager requests, or the server has no answer for it.
    static constexpr const char* kListing = "/api/models/ggerganov/whisper.cpp/tree/main";
    static constexpr const char* kBaseFile = "/ggerganov/whisper.cpp/resolve/main/ggml-base.bin";
    HttpTestServer server;
    QByteArray model;
    // Holding this keeps the same manager alive while panes come and go, which is why two panes in
    // one test show the same download.
    std::shared_ptr<WhisperModelManager> manager;
};

TEST_F(TranscriptionSettingsDownloadTest, DownloadShowsItsProgressInstallsAndDeleteRemovesIt)
{
    TranscriptionSettingsPane* pane = open();
    ASSERT_EQ(pane->modelManager(), manager.get());
    // What the pane showed at the moment of one status message, kept next to the manager's own
    // fraction for comparison afterwards.
    struct Seen {
        bool barVisible;
        int bar;
        double progress;
        QString text;
    };
    QList<Seen> seen;
    // The manager sets the fraction, then its text; the pane has drawn both by the second.
    QObject::connect(manager.get(), &WhisperModelManager::statusMessageChanged, pane, [&] {
        seen.append({pane->downloadProgressBar()->isVisible(), pane->downloadProgressBar()->value(),
                     manager->downloadProgress(), pane->downloadStatusLabel()->text()});
    });

    // click() runs the handler before it returns, so the checks that follow see the pane's first
    // state, before the event loop has delivered any data.
    pane->downloadButton(Size::base)->click();
    EXPECT_TRUE(pane->modelSpinner(Size::base)->isVisible());
    EXPECT_TRUE(pane->downloadButton(Size::base)->isHidden());
    EXPECT_TRUE(pane->downloadProgressBar()->isVisible());
    EXPECT_EQ(pane->downloadProgressBar()->value(), 0);
    EXPECT_EQ(pane->downloadStatusLabel()->text(), u"Preparing to download Base model..."_s);
    // Another size meanwhile: its button stays enabled and does nothing.
    EXPECT_TRUE(pane->downloadButton(Size::small)->isEnabled());
    pane->downloadButton(Size::small)->click();
    // The second click must neither replace the running download nor queue another one. The
    // request counts further down confirm that nothing was fetched for small.
    EXPECT_EQ(manager->activeDownloadModel(), Size::base);
    EXPECT_TRUE(pane->modelSpinner(Size::small)->isHidden());

    // A pane made meanwhile shows the running download instead of offering another.
    TranscriptionSettingsPane* second = open();
    EXPECT_EQ(second->modelManager(), manager.get());
    EXPECT_TRUE(second->modelSpinner(Size::base)->isVisible());
    EXPECT_TRUE(second->downloadButton(Size::base)->isHidden());
    EXPECT_TRUE(second->downloadProgressBar()->isVisible());

    ASSERT_TRUE(waitIdle());
    // Two panes showed this download, yet the file was fetched once: the second pane joined it and
    // did not start its own.
    EXPECT_EQ(server.requestCount(kBaseFile), 1);
    EXPECT_EQ(server.requestCount("/ggerganov/whisper.cpp/resolve/main/ggml-small.bin"), 0);
    ASSERT_FALSE(seen.isEmpty());
    bool sawRunningPercent = false;
    for (const Seen& s : seen) {
        if (s.text == u"Base model download complete"_s)
            continue;  // the end: the bar has gone
        EXPECT_TRUE(s.barVisible);
        // The bar counts in thousandths, so a fraction of 0.5 is shown as 500.
        EXPECT_EQ(s.bar, int(s.progress * 1000));
        sawRunningPercent |= s.text.startsWith(u"Downloading Base... "_s) && s.text.endsWith(u"%"_s);
    }
    // Without this the loop could pass on preparation messages alone, with no percentage ever
    // shown.
    EXPECT_TRUE(sawRunningPercent);

    const QString folder = modelsFolder() + u"/openai_whisper-base"_s;
    // Only the first pane's button was pressed, but both listen to the shared manager and must end
    // in the same state.
    for (TranscriptionSettingsPane* p : {pane, second}) {
        EXPECT_EQ(p->modelStateLabel(Size::base)->text(), u"Installed"_s);
        EXPECT_EQ(p->modelStateLabel(Size::base)->palette().color(QPalette::WindowText), SettingsControls::green());
        EXPECT_EQ(p->modelLocationText(Size::base), folder);
        EXPECT_TRUE(p->deleteButton(Size::base)->isVisible());
        EXPECT_TRUE(p->modelSpinner(Size::base)->isHidden());
        EXPECT_TRUE(p->downloadProgressBar()->isHidden());
        EXPECT_EQ(p->downloadStatusLabel()->text(), u"Base model download complete"_s);
        EXPECT_TRUE(p->downloadStatusLabel()->isVisible());
        EXPECT_TRUE(p->errorLabel()->isHidden());
        // Offered at once.
        EXPECT_EQ(p->activeModelPicker()->currentText(), u"Base"_s);
        EXPECT_EQ(p->readinessTile(3)->status(), u"Using internal model"_s);
        EXPECT_EQ(p->statusPathLabel()->text(), folder);
    }
    EXPECT_TRUE(QFile::exists(folder + u"/ggml-base.bin"_s));

    // Removal finishes within the click, so the folder and the labels are checked without waiting.
    pane->deleteButton(Size::base)->click();
    EXPECT_FALSE(QFileInfo::exists(folder));
    EXPECT_EQ(pane->modelStateLabel(Size::base)->text(), u"Not Installed"_s);
    EXPECT_TRUE(pane->downloadButton(Size::base)->isVisible());
    EXPECT_EQ(pane->downloadStatusLabel()->text(), u"Base model deleted"_s);
    EXPECT_EQ(pane->readinessTile(3)->status(), u"Model download needed"_s);
    EXPECT_FALSE(pane->activeModelPicker()->isEnabled());
}

// Cancel sits beside the progress while a download runs and stops it.
TEST_F(TranscriptionSettingsDownloadTest, CancelBesideTheProgressStopsTheDownload)
{
    // Replaces the route made in SetUp for the same path. Small pieces sent 20 ms apart keep the
    // transfer running long enough to be cancelled.
    HttpTestServer::Response slow;
    slow.streamChunk = model.left(100);
    slow.streamIntervalMs = 20;
    server.route(kBaseFile, slow);
    TranscriptionSettingsPane* pane = open();
    EXPECT_TRUE(pane->cancelDownloadButton()->isHidden());

    pane->downloadButton(Size::base)->click();
    EXPECT_TRUE(pane->cancelDownloadButton()->isVisible());
    EXPECT_EQ(pane->cancelDownloadButton()->text(), u"Cancel"_s);
    // The language changes while the download runs, so the button has to be redrawn in place.
    // English is restored before the cancellation message is compared with its English text.
    LocalizationManager::shared().setCurrentLanguage(AppLanguage::korean);
    EXPECT_EQ(pane->cancelDownloadButton()->text(), u"취소"_s);
    LocalizationManager::shared().setCurrentLanguage(AppLanguage::japanese);
    EXPECT_EQ(pane->cancelDownloadButton()->text(), u"キャンセル"_s);
    LocalizationManager::shared().setCurrentLanguage(AppLanguage::english);
    // Waits until some data has arrived, so the cancellation interrupts a transfer and not just
    // its preparation.
    ASSERT_TRUE(QTest::qWaitFor([&] { return manager->downloadProgress() > 0; }, 10000));

    pane->cancelDownloadButton()->click();
    ASSERT_TRUE(waitIdle());
    EXPECT_TRUE(pane->cancelDownloadButton()->isHidden());
    EXPECT_TRUE(pane->downloadProgressBar()->isHidden());
    EXPECT_EQ(pane->downloadStatusLabel()->text(), u"Base model download cancelled"_s);
    EXPECT_TRUE(pane->errorLabel()->isHidden());
    EXPECT_TRUE(pane->downloadButton(Size::base)->isVisible());
    EXPECT_EQ(pane->modelStateLabel(Size::base)->text(), u"Not Installed"_s);
    // Hidden entries are listed too, so a partial file whose name starts with a dot would also
    // fail this check.
    EXPECT_TRUE(QDir(modelsFolder()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden).isEmpty());
}

TEST_F(TranscriptionSettingsDownloadTest, AReadOnlyModelsFolderShowsTheFailureInRed)
{
    ASSERT_TRUE(QDir().mkpath(modelsFolder()));
    // Takes away the write permission and keeps reading and entering, so the folder can still be
    // listed but nothing can be created in it.
    QFile::setPermissions(modelsFolder(), QFile::ReadOwner | QFile::ExeOwner | QFile::ReadUser | QFile::ExeUser);
    // Tries a real write, since permission bits alone do not tell whether this process is held
    // back by them. The temporary folder is deleted again at the end of the expression.
    const auto writable = [&] { return QTemporaryDir(modelsFolder() + u"/.probe-XXXXXX"_s).isValid(); };
    if (writable()) {
        // Permissions do not hold back the superuser; an immutable folder does.
        if (QProcess::execute(u"chattr"_s, {u"+i"_s, modelsFolder()}) == 0)
            immutable = modelsFolder();
    }
    // Reached when chattr is missing, is refused or has no effect on this file system. Without a
    // folder that rejects writes the failure cannot be produced.
    if (writable())
        GTEST_SKIP() << "no way to make a folder read-only here";

    TranscriptionSettingsPane* pane = open();
    pane->downloadButton(Size::base)->click();
    ASSERT_TRUE(waitIdle());
    EXPECT_TRUE(pane->errorLabel()->isVisible());
    // A missing message becomes an empty string here, and the next check rejects an empty label.
    // Together they require a message and require the pane to show it unchanged.
    EXPECT_EQ(pane->errorLabel()->text(), manager->errorMessage().value_or(QString()));
    EXPECT_FALSE(pane->errorLabel()->text().isEmpty());
    EXPECT_EQ(pane->errorLabel()->palette().color(QPalette::WindowText), SettingsControls::red());
    EXPECT_TRUE(pane->downloadStatusLabel()->isHidden());
    EXPECT_TRUE(pane->downloadProgressBar()->isHidden());
    EXPECT_EQ(pane->modelStateLabel(Size::base)->text(), u"Not Installed"_s);
    EXPECT_TRUE(pane->downloadButton(Size::base)->isVisible());

    // The flag has to go before the permissions are restored, because an immutable folder also
    // refuses a change of its mode.
    if (!immutable.isEmpty()) {
        QProcess::execute(u"chattr"_s, {u"-i"_s, immutable});
        immutable.clear();
    }
    QFile::setPermissions(modelsFolder(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    // The next start clears the error.
    pane->downloadButton(Size::base)->click();
    // Checked straight after the click, before the event loop runs, so the old error must
    // disappear at the start and not only once the download succeeds.
    EXPECT_TRUE(pane->errorLabel()->isHidden());
    ASSERT_TRUE(waitIdle());
    EXPECT_EQ(pane->modelStateLabel(Size::base)->text(), u"Installed"_s);
}

TEST_F(TranscriptionSettingsDownloadTest, ARefusedRemovalLeavesTheModelInstalledWithTheErrorInRed)
{
    // A link in the models folder that leads outside it is never followed by a removal.
    const QString outside = tempPath(u"elsewhere"_s);
    // The target stands outside the models folder, and its survival shows that the removal did not
    // follow the link.
    ASSERT_TRUE(QDir().mkpath(outside));
    ASSERT_TRUE(QDir().mkpath(modelsFolder()));
    // The link carries a model's folder name and leads to a folder, so medium is listed as
    // installed and its delete button is offered.
    ASSERT_TRUE(QFile::link(outside, modelsFolder() + u"/openai_whisper-medium"_s));
    TranscriptionSettingsPane* pane = open();
    ASSERT_TRUE(pane->deleteButton(Size::medium)->isVisible());
    pane->deleteButton(Size::medium)->click();
    EXPECT_TRUE(QFileInfo::exists(outside));
    // The link is still there, so the row must go on saying installed. Showing the model as gone
    // would contradict the folder.
    EXPECT_EQ(pane->modelStateLabel(Size::medium)->text(), u"Installed"_s);
    EXPECT_TRUE(pane->errorLabel()->isVisible());
    EXPECT_EQ(pane->errorLabel()->palette().color(QPalette::WindowText), SettingsControls::red());
}

// A missing model's row names the folder the download goes to, in the three languages, with the
// home folder written as "~".
TEST_F(TranscriptionSettingsPaneTest, AMissingModelNamesTheModelsFolder)
{
    // Reads HOME when it is constructed and puts it back in its destructor, which also runs when
    // an ASSERT leaves the test early.
    struct RestoreHome {
        QByteArray value = qgetenv("HOME");
        ~RestoreHome() { qputenv("HOME", value); }
    } restoreHome;
    const QString home = tempPath(u"home"_s);
    ASSERT_TRUE(QDir().mkpath(home));
    // Both variables are set before the pane is opened, because the models folder is worked out
    // from them. The data folder lies below the new home, which is what allows the path to be
    // shortened to "~".
    qputenv("HOME", QFile::encodeName(home));
    qputenv("XDG_DATA_HOME", QFile::encodeName(home + u"/.local/share"_s));
    // English, Korean and Japanese, in the order that the index in the loop relies on. The path
    // comes first in the last two, so the whole sentence has to be translated and not just a
    // prefix.
    const QStringList expected{u"Will be installed to ~/.local/share/Mirvanta/Whisper/Models."_s,
                               u"~/.local/share/Mirvanta/Whisper/Models에 설치됩니다."_s,
                               u"~/.local/share/Mirvanta/Whisper/Modelsにインストールされます。"_s};
    TranscriptionSettingsPane* pane = open();
    for (AppLanguage language : {AppLanguage::english, AppLanguage::korean, AppLanguage::japanese}) {
        LocalizationManager::shared().setCurrentLanguage(language);
        const QString text = expected[language == AppLanguage::english ? 0 : language == AppLanguage::korean ? 1 : 2];
        // The static text and the row of the open pane are compared with the same string, so the
        // pane must also have redrawn the row after the change of language.
        EXPECT_EQ(TranscriptionSettingsPane::missingModelLocationText(), text);
        EXPECT_EQ(pane->modelLocationText(Size::small), text);
    }
    LocalizationManager::shared().setCurrentLanguage(AppLanguage::english);
    // The folder named is the one a download creates and fills.
    EXPECT_TRUE(QFileInfo(home + u"/.local/share/Mirvanta/Whisper/Models"_s).isDir());
}

// One pane stays open through all the changes, so each check covers a redraw of existing widgets
// and not a new pane.
TEST_F(TranscriptionSettingsPaneTest, LanguageChangeRedrawsTheLabelsButNotTheLanguageNames)
{
    TranscriptionSettingsPane* pane = open();
    LocalizationManager::shared().setCurrentLanguage(AppLanguage::korean);
    EXPECT_EQ(pane->concurrencyPicker()->currentText(), u"3개"_s);
    EXPECT_EQ(pane->timeoutPicker()->currentText(), u"2분"_s);
    EXPECT_EQ(pane->chunkRow()->caption(), u"180초 (3분 0초)"_s);
    EXPECT_EQ(pane->enginePicker()->itemText(2), u"Whisper (로컬)"_s);
    // Each language is listed under its own name, so these entries stay the same whatever language
    // the interface uses.
    EXPECT_EQ(pane->languagePicker()->itemText(1), u"English"_s);
    EXPECT_EQ(pane->readinessTile(0)->status(), u"API 키 필요"_s);
    EXPECT_EQ(pane->modelStateLabel(Size::base)->text(), u"미설치"_s);
    LocalizationManager::shared().setCurrentLanguage(AppLanguage::japanese);
    EXPECT_EQ(pane->concurrencyPicker()->currentText(), u"3件"_s);
    EXPECT_EQ(pane->timeoutPicker()->currentText(), u"2分"_s);
    EXPECT_EQ(pane->chunkRow()->caption(), u"180秒 (3分0秒)"_s);
    EXPECT_EQ(pane->languagePicker()->itemText(0), u"한국어"_s);
    // This text comes from a static function, and it too follows the current language, including
    // the marker for an approximate size.
    EXPECT_EQ(TranscriptionSettingsPane::approximateDownloadSize(Size::medium), u"約1.5GB"_s);
    LocalizationManager::shared().setCurrentLanguage(AppLanguage::english);
    // The on-device engine is still stored under its English label.
    pane->enginePicker()->setCurrentIndex(2);
    EXPECT_EQ(Preferences::shared().stringValue(TS::defaultEngineKey), u"Whisper (Local)"_s);
}

}  // namespace
namespace {

// The room the picker's own style gives its text holds every entry, even at the narrowest width
// a layout may give the picker.
TEST_F(TranscriptionSettingsPaneTest, TheEnginePickerShowsItsLongestEntryWholeInEveryLanguage)
{
    TranscriptionSettingsPane* pane = open();
    QComboBox* picker = pane->enginePicker();
    for (AppLanguage language : AppLanguages::allCases) {
        LocalizationManager::shared().setCurrentLanguage(language);
        // Lets the pane handle the events of the language change, so that the size hints read next
        // belong to the new texts.
        QCoreApplication::processEvents();
        // The narrowest the row's layout can make the picker.
        const int narrowest = qMax(picker->minimumWidth(), picker->minimumSizeHint().width());
        // Each entry is measured, not only the current one, because the picker must have room for
        // whichever the user chooses.
        for (int i = 0; i < picker->count(); ++i) {
            SCOPED_TRACE(picker->itemText(i).toStdString());
            // Filled in by hand because the picker's own option would describe its current entry
            // at its current width, while this asks about any entry at the narrowest width.
            QStyleOptionComboBox option;
            option.initFrom(picker);
            option.rect = QRect(0, 0, narrowest, picker->height());
            option.currentText = picker->itemText(i);
            option.frame = true;
            option.subControls = QStyle::SC_All;
            // The style returns the part left for the text once the frame and the arrow have taken
            // their share. With one pixel lost on each side, an entry 100 pixels wide needs a
            // field of at least 102.
            const QRect field = picker->style()->subControlRect(QStyle::CC_ComboBox, &option,
                                                                QStyle::SC_ComboBoxEditField, picker);
            // The label is drawn one pixel inside the field on each side.
            EXPECT_GE(field.width() - 2, picker->fontMetrics().horizontalAdvance(picker->itemText(i)));
        }
    }
    // The language belongs to a shared object that outlives this test, so it is set back to
    // English for the tests that compare English texts.
    LocalizationManager::shared().setCurrentLanguage(AppLanguage::english);
}

}  // namespace
