// The Downloads pane over the real download model: the folder, its error, the segment limit and
// the running-download summary.
#include "ui/settings/DownloadSettingsPane.h"

#include "core/LocalizationManager.h"
#include "downloads/DownloadManagerViewModel.h"
#include "platform/FileChooser.h"
#include "platform/Preferences.h"
#include "support/HttpTestServer.h"
#include "support/TempPreferences.h"
#include "ui/settings/ElidedPathLabel.h"
#include "ui/settings/SettingsStepper.h"

#include <QDir>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include <memory>

using namespace Qt::Literals::StringLiterals;
using Status = DownloadItem::DownloadStatus;

namespace {

// Checks the Downloads settings pane against a real download model and a temporary preferences
// store. Folders enter through a scripted file chooser: the helper installs the answer, presses
// the button and waits for the model to report a new folder or an error. The stepper and the
// folder are then compared in the widgets, the model and the store, and a second open() stands for
// the next start. The running-download summary is tested twice, first as a pure function over
// status lists and then along a real download from a local server.
const QString kLimitKey = u"download_max_concurrent_chunks"_s;

// Holds one model and one pane per test; both are empty until open() is called.
class DownloadSettingsPaneTest : public TempPreferencesTest {
protected:
    void SetUp() override
    {
        TempPreferencesTest::SetUp();
        LocalizationManager::shared().setCurrentLanguage(AppLanguage::english);
        // A fatal failure during set-up keeps the test body from running without a usable folder.
        ASSERT_TRUE(folder.isValid());
    }
    // The pane goes before the model it points to. The chooser's responder is static, so it is
    // cleared here or it would answer in later tests too.
    void TearDown() override
    {
        pane.reset();
        vm.reset();
        FileChooser::setTestResponder({});
        TempPreferencesTest::TearDown();
    }
    // Replaces the model first, so a pane from an earlier call must already be gone; a test that
    // opens twice resets pane and then vm beforehand.
    void open()
    {
        vm = std::make_unique<DownloadManagerViewModel>();
        pane = std::make_unique<DownloadSettingsPane>(vm.get());
        pane->resize(640, 600);
        pane->show();
    }
    // Presses "Choose Folder…" with the chooser answering `path` (none: cancelled).
    void choose(const std::optional<QString>& path)
    {
        // The lambda copies path, since the responder stays installed after this function returns.
        // An empty list stands for a cancelled dialog.
        FileChooser::setTestResponder([path](const FileChooser::Request&) {
            return path ? QList<QUrl>{QUrl::fromLocalFile(*path)} : QList<QUrl>{};
        });
        // Both spies exist before the click, because the signal may come while the click is still
        // being handled.
        QSignalSpy folderSpy(vm.get(), &DownloadManagerViewModel::downloadDirectoryChanged);
        QSignalSpy errorSpy(vm.get(), &DownloadManagerViewModel::directoryErrorChanged);
        // A chosen path gets up to 3000 ms for either signal. A cancelled choice is expected to
        // emit neither, so it just waits out 200 ms; the outcome is left to the caller's checks.
        QTest::mouseClick(pane->chooseButton(), Qt::LeftButton);
        (void)QTest::qWaitFor([&] { return folderSpy.count() + errorSpy.count() > 0; }, path ? 3000 : 200);
    }

    // Removed from disk along with the fixture. Paths below it that do not exist serve as failing
    // choices.
    QTemporaryDir folder;
    std::unique_ptr<DownloadManagerViewModel> vm;
    std::unique_ptr<DownloadSettingsPane> pane;
};

// The error and the folder are separate states: a failed choice keeps the folder, Reset clears the
// folder but keeps the error, and a successful choice clears the error.
TEST_F(DownloadSettingsPaneTest, AFailedChoiceShowsTheErrorWhichResetKeepsUntilAChoiceSucceeds)
{
    open();
    EXPECT_EQ(pane->folderLabel()->text(), u"Not Set"_s);
    EXPECT_FALSE(pane->resetButton()->isEnabled());
    EXPECT_TRUE(pane->errorLabel()->isHidden());
    EXPECT_EQ(pane->chooseButton()->text(), u"Choose Folder…"_s);

    choose(folder.path());
    // fullText() is the whole path; text() may be shortened or split over lines.
    EXPECT_EQ(pane->folderLabel()->fullText(), folder.path());
    EXPECT_TRUE(pane->resetButton()->isEnabled());

    choose(std::nullopt);  // cancelled: nothing changes
    EXPECT_EQ(pane->folderLabel()->fullText(), folder.path());
    EXPECT_TRUE(pane->errorLabel()->isHidden());

    // The path lies inside a real folder but was never created, so the choice fails.
    choose(folder.filePath(u"missing"_s));
    EXPECT_FALSE(pane->errorLabel()->isHidden());
    EXPECT_EQ(pane->errorLabel()->text(), u"Cannot create folder bookmark."_s);
    EXPECT_EQ(pane->folderLabel()->fullText(), folder.path());  // the folder held stays shown

    QTest::mouseClick(pane->resetButton(), Qt::LeftButton);
    EXPECT_EQ(pane->folderLabel()->text(), u"Not Set"_s);
    EXPECT_FALSE(pane->resetButton()->isEnabled());
    // Reset removes the key itself instead of storing an empty value.
    EXPECT_FALSE(Preferences::shared().contains(u"downloadDirectoryBookmark"_s));
    EXPECT_FALSE(pane->errorLabel()->isHidden());  // the error outlives the reset

    choose(folder.path());
    EXPECT_TRUE(pane->errorLabel()->isHidden());
    EXPECT_EQ(pane->folderLabel()->fullText(), folder.path());

    LocalizationManager::shared().setCurrentLanguage(AppLanguage::korean);
    QTest::mouseClick(pane->resetButton(), Qt::LeftButton);
    EXPECT_EQ(pane->folderLabel()->text(), u"설정되지 않음"_s);
    EXPECT_EQ(pane->chooseButton()->text(), u"폴더 선택…"_s);
}

TEST_F(DownloadSettingsPaneTest, ALongPathKeepsItsStartAndEndOnTwoLines)
{
    const QString deep = folder.filePath(u"Lectures/2026/Spring term/Distributed systems/Week 12 — consensus/recordings"_s);
    ASSERT_TRUE(QDir().mkpath(deep));
    open();
    // Narrowed before the choice so that the path cannot fit on two lines uncut.
    pane->resize(420, 600);
    choose(deep);
    ASSERT_EQ(pane->folderLabel()->fullText(), deep);
    const QStringList lines = pane->folderLabel()->text().split(u'\n');
    ASSERT_EQ(lines.size(), 2);
    // The first line is an untouched prefix of the path; the cut mark and the final folder name
    // are on the second.
    EXPECT_TRUE(deep.startsWith(lines[0])) << lines[0].toStdString();
    EXPECT_TRUE(lines[1].contains(u'…'));
    EXPECT_TRUE(lines[1].endsWith(u"recordings"_s));
    // Measured with the label's own font, so the widths are comparable with its content area.
    const QFontMetrics metrics(pane->folderLabel()->font());
    for (const QString& line : lines)
        EXPECT_LE(metrics.horizontalAdvance(line), pane->folderLabel()->contentsRect().width());

    // A short path is one whole line.
    EXPECT_EQ(ElidedPathLabel::layoutLines(u"/tmp/a"_s, metrics, 400, 2), QStringList{u"/tmp/a"_s});
}

TEST_F(DownloadSettingsPaneTest, TheStepperStaysWithinOneToTenAndStoresEveryStep)
{
    // Written before open(), because the model reads the limit when it is made.
    Preferences::shared().setInteger(kLimitKey, 42);  // from an earlier run: shown clamped
    open();
    SettingsStepper* stepper = pane->stepper();
    EXPECT_EQ(stepper->value(), 10);
    EXPECT_EQ(stepper->label()->text(), u"10"_s);
    EXPECT_FALSE(stepper->upButton()->isEnabled());
    stepper->setFocus();
    // Already at the upper bound, so the key must change nothing.
    QTest::keyClick(stepper, Qt::Key_Up);
    EXPECT_EQ(vm->settings().maxConcurrentChunks, 10);

    QTest::keyClick(stepper, Qt::Key_Down);
    EXPECT_EQ(Preferences::shared().integerOr(kLimitKey, 0), 9);
    // From 9, eight clicks reach 1 and the other four must have no effect.
    for (int i = 0; i < 12; ++i)
        QTest::mouseClick(stepper->downButton(), Qt::LeftButton);
    EXPECT_EQ(stepper->value(), 1);
    EXPECT_EQ(vm->settings().maxConcurrentChunks, 1);
    EXPECT_EQ(Preferences::shared().integerOr(kLimitKey, 0), 1);
    EXPECT_FALSE(stepper->downButton()->isEnabled());
    QTest::mouseClick(stepper->upButton(), Qt::LeftButton);
    QTest::mouseClick(stepper->upButton(), Qt::LeftButton);
    EXPECT_EQ(Preferences::shared().integerOr(kLimitKey, 0), 3);

    LocalizationManager::shared().setCurrentLanguage(AppLanguage::japanese);
    EXPECT_EQ(stepper->label()->text(), u"3件"_s);
    LocalizationManager::shared().setCurrentLanguage(AppLanguage::korean);
    EXPECT_EQ(stepper->label()->text(), u"3개"_s);

    // The next start shows the stored value.
    pane.reset();
    vm.reset();
    open();
    EXPECT_EQ(pane->stepper()->value(), 3);
}

// Parsing, downloading and merging count as active. Pending does not, and one active item among
// finished ones is enough.
TEST_F(DownloadSettingsPaneTest, TheSummaryIsActiveExactlyWhileADownloadRuns)
{
    struct Case {
        QList<Status> statuses;
        bool active;
    };
    const QList<Case> cases{
        {{}, false},
        {{Status::pending, Status::pending}, false},
        {{Status::completed, Status::failed, Status::cancelled, Status::pending}, false},
        {{Status::parsing}, true},
        {{Status::downloading}, true},
        {{Status::merging}, true},
        {{Status::completed, Status::failed, Status::merging}, true},
    };
    for (const Case& c : cases) {
        QList<DownloadItem> items;
        for (Status status : c.statuses) {
            // Default-built apart from the status, the one thing these cases vary.
            DownloadItem item;
            item.status = status;
            items.append(item);
        }
        EXPECT_EQ(DownloadSettingsPane::hasActiveDownload(items), c.active) << c.statuses.size();
    }
}

TEST_F(DownloadSettingsPaneTest, TheSummaryFollowsARealDownloadThroughItsStates)
{
    HttpTestServer server;
    ASSERT_TRUE(server.listen());
    // 40 transport stream packets of 188 bytes, 7520 in all; the loop gives each one its sync
    // byte, 0x47, and leaves the rest zero.
    QByteArray segment(40 * 188, '\0');
    for (int p = 0; p < 40; ++p)
        segment[p * 188] = char(0x47);
    HttpTestServer::Response playlist = HttpTestServer::Response::text(
        "#EXTM3U\n#EXT-X-TARGETDURATION:4\n#EXTINF:4,\nseg0.ts\n#EXTINF:4,\nseg1.ts\n#EXT-X-ENDLIST\n",
        "application/vnd.apple.mpegurl");
    // Keeps the playlist fetch going long enough for the "Active" check right after addDownload();
    // the delay on the segments does the same for the download itself.
    playlist.delayMs = 300;
    server.route("/live/index.m3u8", playlist);
    HttpTestServer::Response slow = HttpTestServer::Response::text(segment, "video/mp2t");
    slow.delayMs = 300;
    server.route("/live/seg0.ts", slow);
    server.route("/live/seg1.ts", slow);
    open();
    choose(folder.path());
    EXPECT_EQ(pane->activeTasksLabel()->text(), u"None"_s);

    // What the pane shows at each state the item passes, read when the model reports it.
    QList<QPair<Status, QString>> seen;
    // Connected after the pane was built: Qt calls slots in the order of connection, so the label
    // is read after the pane's own update. Repeated reports of one status, such as progress, are
    // recorded once.
    QObject::connect(vm.get(), &DownloadManagerViewModel::downloadChanged, pane.get(), [&](const QUuid& id) {
        const Status status = vm->download(id)->status;
        if (seen.isEmpty() || seen.last().first != status)
            seen.append({status, pane->activeTasksLabel()->text()});
    });
    vm->addDownload(server.url(u"/live/index.m3u8"_s), u"Lecture"_s, std::nullopt);
    const QUuid id = vm->downloads().first().id;
    EXPECT_EQ(pane->activeTasksLabel()->text(), u"Active"_s);  // fetching its playlist
    // Chunks appear once the playlist has been read, which marks the end of the parsing state.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !vm->download(id)->chunks.isEmpty(); }, 10000));
    EXPECT_EQ(pane->activeTasksLabel()->text(), u"None"_s);  // prepared, waiting for its start
    // A prepared item does not start by itself.
    ASSERT_TRUE(vm->startDownload(id));
    ASSERT_TRUE(QTest::qWaitFor([&] { return vm->download(id)->status == Status::completed; }, 15000));
    EXPECT_EQ(pane->activeTasksLabel()->text(), u"None"_s);
    const QList<QPair<Status, QString>> expected{{Status::pending, u"None"_s},
                                                 {Status::downloading, u"Active"_s},
                                                 {Status::merging, u"Active"_s},
                                                 {Status::completed, u"None"_s}};
    // Compares only the last four states, so whatever was recorded while the playlist was being
    // fetched does not matter.
    EXPECT_EQ(seen.mid(seen.size() - expected.size()), expected);
}

}  // namespace
