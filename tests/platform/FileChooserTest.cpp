/*
 * Exercises the file chooser in two ways: with a test responder that answers instead of a panel,
 * and with real QFileDialog panels that the tests find, fill in and accept or reject. In both
 * cases the answer reaches the callback through the event loop, so tests wait for it before
 * looking at the result. The responder, the current media folder and the last folder used are
 * static state shared between tests, so tests reset what they rely on.
 */
#include "platform/FileChooser.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QPointer>
#include <QTemporaryDir>
#include <QTest>
#include <QWidget>

#include <QCoro/QCoroTask>

#include <optional>

namespace {

using Kind = FileChooser::Kind;
using Request = FileChooser::Request;

class FileChooserTest : public ::testing::Test {
protected:
    // The responder is static and would go on answering for later tests, and a panel left by a
    // failed assertion could be mistaken by openDialog for the next test's own.
    void TearDown() override
    {
        FileChooser::setTestResponder({});
        for (QWidget* widget : QApplication::topLevelWidgets())
            if (qobject_cast<QFileDialog*>(widget))
                delete widget;
    }

    // Runs the event loop until a visible file dialog turns up, or gives up after the default
    // timeout of qWaitFor and returns null. Hidden dialogs are skipped, so one that was just
    // closed is not picked up again.
    static QFileDialog* openDialog()
    {
        QFileDialog* found = nullptr;
        (void)QTest::qWaitFor([&] {
            for (QWidget* widget : QApplication::topLevelWidgets())
                if (auto* dialog = qobject_cast<QFileDialog*>(widget); dialog && dialog->isVisible())
                    found = dialog;
            return found != nullptr;
        });
        return found;
    }

    // Makes an empty file and returns its full path; the file is closed when the local QFile goes
    // out of scope.
    QString touch(const QString& name)
    {
        QFile file(m_dir.filePath(name));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        return file.fileName();
    }

    QTemporaryDir m_dir;
};

TEST_F(FileChooserTest, ResponderSeesTheRequestAndAnswersLater)
{
    QList<Request> asked;
    const QUrl answer = QUrl::fromLocalFile(QStringLiteral("/media/a.mp4"));
    FileChooser::setTestResponder([&](const Request& request) {
        asked << request;
        return QList<QUrl>{answer};
    });

    std::optional<QList<QUrl>> received;
    // The callback writes to a local variable by reference, so the test has to wait for the answer
    // before that variable goes away.
    FileChooser::choose(nullptr, Request::mediaFiles(QStringLiteral("Open File…"), QStringLiteral("Open")),
                        [&](const QList<QUrl>& urls) { received = urls; });
    EXPECT_FALSE(received.has_value()) << "answered before choose returned";
    ASSERT_TRUE(QTest::qWaitFor([&] { return received.has_value(); }));
    EXPECT_EQ(*received, QList<QUrl>{answer});

    ASSERT_EQ(asked.size(), 1);
    EXPECT_EQ(asked[0].kind, Kind::OpenFiles);
    EXPECT_TRUE(asked[0].allowsMultiple);
    EXPECT_EQ(asked[0].message, QStringLiteral("Open File…"));
    EXPECT_EQ(asked[0].acceptLabel, QStringLiteral("Open"));
    for (const char* suffix : {"mp4", "mov", "m4v", "mp3", "wav", "aiff"})
        EXPECT_TRUE(asked[0].allowedSuffixes.contains(QLatin1String(suffix))) << suffix;
}

TEST_F(FileChooserTest, AwaitableFormGivesTheAnswer)
{
    QList<Request> asked;
    FileChooser::setTestResponder([&](const Request& request) {
        asked << request;
        // The answer leaves the extension out on purpose: the result below must carry .png
        // although the responder did not give it.
        return QList<QUrl>{QUrl::fromLocalFile(QStringLiteral("/shots/clip_01:05"))};
    });
    const QList<QUrl> urls = QCoro::waitFor(FileChooser::chooseAsync(nullptr, Request::savePng(QStringLiteral("clip_01:05.png"))));
    ASSERT_EQ(asked.size(), 1);
    EXPECT_EQ(asked[0].kind, Kind::SaveFile);
    EXPECT_EQ(asked[0].proposedName, QStringLiteral("clip_01:05.png"));
    EXPECT_EQ(asked[0].allowedSuffixes, QStringList{QStringLiteral("png")});
    // A saved picture always carries the PNG extension.
    EXPECT_EQ(urls, QList<QUrl>{QUrl::fromLocalFile(QStringLiteral("/shots/clip_01:05.png"))});

    // An empty list stands for a cancelled choice and must come through the awaitable form as an
    // empty list, not as an error.
    FileChooser::setTestResponder([](const Request&) { return QList<QUrl>(); });
    EXPECT_TRUE(QCoro::waitFor(FileChooser::chooseAsync(nullptr, Request::subtitleFile())).isEmpty());
}

TEST_F(FileChooserTest, OpenPanelIsSetUpAndReturnsTheChosenFiles)
{
    const QString first = touch(QStringLiteral("one.mp4"));
    const QString second = touch(QStringLiteral("two.mkv"));
    Request request = Request::mediaFiles(QStringLiteral("Open File…"), QStringLiteral("Open"));
    // Opens the panel in the temporary folder, so the bare names selected below resolve to the
    // files made above.
    request.directory = m_dir.path();

    std::optional<QList<QUrl>> received;
    FileChooser::choose(nullptr, request, [&](const QList<QUrl>& urls) { received = urls; });
    QFileDialog* dialog = openDialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->fileMode(), QFileDialog::ExistingFiles);
    EXPECT_EQ(dialog->acceptMode(), QFileDialog::AcceptOpen);
    EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Open File…"));
    EXPECT_EQ(dialog->labelText(QFileDialog::Accept), QStringLiteral("Open"));
    ASSERT_EQ(dialog->nameFilters().size(), 1);
    EXPECT_TRUE(dialog->nameFilters().first().contains(QStringLiteral("*.mp4")));

    // Several files are given to the dialog as quoted names in one string, the form its name field
    // uses for a multiple selection.
    dialog->selectFile(QStringLiteral("\"one.mp4\" \"two.mkv\""));
    // QFileDialog::accept is protected, but the one it overrides in QDialog is public and virtual,
    // so calling through the base still runs the dialog's own version.
    static_cast<QDialog*>(dialog)->accept();  // QFileDialog::accept, as the button does
    ASSERT_TRUE(QTest::qWaitFor([&] { return received.has_value(); }));
    EXPECT_EQ(*received, (QList<QUrl>{QUrl::fromLocalFile(first), QUrl::fromLocalFile(second)}));
}

TEST_F(FileChooserTest, PanelsByKind)
{
    struct Case {
        Request request;
        QFileDialog::FileMode mode;
        QFileDialog::AcceptMode accept;
        QString filter;
    };
    // An empty filter marks a panel whose name filters are not checked: a folder choice has no
    // suffixes to offer.
    const Case cases[] = {
        {Request::subtitleFile(), QFileDialog::ExistingFile, QFileDialog::AcceptOpen, QStringLiteral("*.srt *.vtt")},
        {Request::folder(QStringLiteral("Select a folder containing media files"), QStringLiteral("Select")),
         QFileDialog::Directory, QFileDialog::AcceptOpen, QString()},
        {Request::savePng(QStringLiteral("clip_1:02:05.png")), QFileDialog::AnyFile, QFileDialog::AcceptSave,
         QStringLiteral("*.png")},
    };
    for (const Case& c : cases) {
        bool answered = false;
        FileChooser::choose(nullptr, c.request, [&](const QList<QUrl>& urls) {
            answered = true;
            EXPECT_TRUE(urls.isEmpty());
        });
        QFileDialog* dialog = openDialog();
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(dialog->fileMode(), c.mode);
        EXPECT_EQ(dialog->acceptMode(), c.accept);
        if (!c.filter.isEmpty()) {
            EXPECT_EQ(dialog->nameFilters(), QStringList{c.filter});
        }
        if (c.request.kind == Kind::ChooseFolder) {
            EXPECT_TRUE(dialog->testOption(QFileDialog::ShowDirsOnly));
        }
        if (c.request.kind == Kind::SaveFile) {
            // A read-only dialog would not let the user create a folder while saving.
            EXPECT_FALSE(dialog->testOption(QFileDialog::ReadOnly));
            EXPECT_EQ(dialog->defaultSuffix(), QStringLiteral("png"));
        }
        // Rejecting hides the dialog, so openDialog finds the next case's panel. The wait that
        // follows also keeps the answered flag alive until the callback has run.
        dialog->reject();  // cancelling answers with nothing
        ASSERT_TRUE(QTest::qWaitFor([&] { return answered; }));
    }
}

TEST_F(FileChooserTest, SavePanelProposesTheNameAndKeepsThePngSuffix)
{
    struct Case {
        QString typed;  // empty: keep the proposed name
        QString saved;
    };
    // The extension is appended, not swapped: shot.jpg becomes shot.jpg.png. The dialog's default
    // suffix would not do this by itself, since Qt adds it only to names that have no suffix yet.
    const Case cases[] = {
        {QString(), QStringLiteral("clip_01:05.png")},
        {QStringLiteral("shot"), QStringLiteral("shot.png")},
        {QStringLiteral("shot.jpg"), QStringLiteral("shot.jpg.png")},
    };
    for (const Case& c : cases) {
        Request request = Request::savePng(QStringLiteral("clip_01:05.png"));
        request.directory = m_dir.path();
        std::optional<QList<QUrl>> received;
        // A real parent window is needed here, because the panel is expected to block just that
        // window and not the whole application.
        QWidget window;
        window.show();
        FileChooser::choose(&window, request, [&](const QList<QUrl>& urls) { received = urls; });
        QFileDialog* dialog = openDialog();
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(dialog->windowModality(), Qt::WindowModal);
        ASSERT_EQ(dialog->selectedFiles().size(), 1);
        EXPECT_EQ(QFileInfo(dialog->selectedFiles().first()).fileName(), QStringLiteral("clip_01:05.png"));
        // With nothing typed, the proposed name has to survive as it stands, colon included.
        if (!c.typed.isEmpty())
            dialog->selectFile(c.typed);
        static_cast<QDialog*>(dialog)->accept();  // QFileDialog::accept, as the button does
        ASSERT_TRUE(QTest::qWaitFor([&] { return received.has_value(); }));
        EXPECT_EQ(*received, QList<QUrl>{QUrl::fromLocalFile(m_dir.filePath(c.saved))}) << c.typed.toStdString();
    }
}

// Deleting the parent destroys the panel without an accept or reject. The callback must still run,
// with an empty list, or a caller waiting for the answer would wait for ever.
TEST_F(FileChooserTest, PanelGoneWithItsParentAnswersEmpty)
{
    auto* window = new QWidget;
    window->show();
    std::optional<QList<QUrl>> received;
    FileChooser::choose(window, Request::subtitleFile(), [&](const QList<QUrl>& urls) { received = urls; });
    // The panel has to be on screen before its parent is deleted; otherwise the test would not
    // cover the loss of an open panel.
    ASSERT_NE(openDialog(), nullptr);
    delete window;
    ASSERT_TRUE(QTest::qWaitFor([&] { return received.has_value(); }));
    EXPECT_TRUE(received->isEmpty());
}

TEST_F(FileChooserTest, PanelsOpenBesideTheMediaElseTheLastFolderElseVideosElseHome)
{
    // A home of our own, with the XDG defaults (no user-dirs file: Videos is ~/Videos).
    const QByteArray oldHome = qgetenv("HOME");
    const QByteArray oldConfig = qgetenv("XDG_CONFIG_HOME");
    QTemporaryDir home;
    // QDir::homePath reads HOME at each call, so from here on home means the temporary folder,
    // also for the last case of the table below.
    qputenv("HOME", home.path().toUtf8());
    qputenv("XDG_CONFIG_HOME", home.filePath(QStringLiteral(".config")).toUtf8());
    QDir(home.path()).mkpath(QStringLiteral("Videos"));
    QDir(home.path()).mkpath(QStringLiteral("media"));
    QDir(home.path()).mkpath(QStringLiteral("used"));
    const QString media = home.filePath(QStringLiteral("media"));
    const QString used = home.filePath(QStringLiteral("used"));
    const QString videos = home.filePath(QStringLiteral("Videos"));
    const Request open = Request::mediaFiles(QString(), QString());

    // Clears what an earlier test may have left in the static media folder, so that only the
    // answer below matters.
    FileChooser::setCurrentMediaFolder({});
    // An answer makes its folder the last one used.
    FileChooser::setTestResponder(
        [&](const Request&) { return QList<QUrl>{QUrl::fromLocalFile(used + QStringLiteral("/clip.mp4"))}; });
    bool answered = false;
    // The answer is a file, so its parent folder is what gets remembered. The clip itself does not
    // exist; only its folder has to.
    FileChooser::choose(nullptr, open, [&](const QList<QUrl>&) { answered = true; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return answered; }));
    EXPECT_EQ(FileChooser::lastFolder(), used);

    struct Case {
        const char* name;
        QString mediaFolder;
        bool removeUsed;
        bool removeVideos;
        QString expected;
    };
    // The order of the rows matters, since folders removed for one case stay gone for the next.
    // Each row takes away the preferred choice of an earlier one: first the media folder is unset
    // or missing, then the last folder is deleted, then Videos, until only home is left.
    const Case cases[] = {
        {"the current media's folder first", media, false, false, media},
        {"no local media: the last folder used", QString(), false, false, used},
        {"a vanished media folder is passed over", home.filePath(QStringLiteral("gone")), false, false, used},
        {"no last folder: Videos", QString(), true, false, videos},
        {"no Videos folder: home", QString(), true, true, QDir::homePath()},
    };
    for (const Case& c : cases) {
        if (c.removeUsed)
            QDir(used).removeRecursively();
        if (c.removeVideos)
            QDir(videos).removeRecursively();
        FileChooser::setCurrentMediaFolder(c.mediaFolder);
        EXPECT_EQ(FileChooser::startingFolder(open), c.expected) << c.name;
    }
    // A request that names its folder keeps it.
    Request named = open;
    // The used and Videos folders are gone by now and no media folder is set, so without a folder
    // of its own this request would start in home.
    named.directory = media;
    EXPECT_EQ(FileChooser::startingFolder(named), media);
    // A chosen folder is itself the last folder used.
    FileChooser::setTestResponder([&](const Request&) { return QList<QUrl>{QUrl::fromLocalFile(media)}; });
    answered = false;
    // For a folder request the chosen folder itself is remembered, not its parent as with a file.
    FileChooser::choose(nullptr, Request::folder(QString(), QString()), [&](const QList<QUrl>&) { answered = true; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return answered; }));
    EXPECT_EQ(FileChooser::lastFolder(), media);

    FileChooser::setCurrentMediaFolder({});
    qputenv("HOME", oldHome);
    // A null value means the variable was not set before, so it is removed again instead of being
    // left behind as an empty one.
    if (oldConfig.isNull())
        qunsetenv("XDG_CONFIG_HOME");
    else
        qputenv("XDG_CONFIG_HOME", oldConfig);
}

}  // namespace
