#pragma once

// A real player model (libmpv with null outputs) on a fresh preferences file, its real stores,
// and copies of the generated clip under names of the test's choosing in a folder of its own.
#include "core/LocalizationManager.h"
#include "playback/PlayerViewModel.h"
#include "support/MediaFixtures.h"
#include "support/MenuPixels.h"
#include "support/TempPreferences.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMenu>
#include <QTest>

#include <memory>

class LibraryTest : public TempPreferencesTest {
protected:
    void SetUp() override
    {
        TempPreferencesTest::SetUp();
        LocalizationManager::shared().setCurrentLanguage(AppLanguage::english);
        vm = std::make_unique<PlayerViewModel>(MediaPlayer::Config{"null", "null", 5});
    }
    void TearDown() override
    {
        vm.reset();
        TempPreferencesTest::TearDown();
    }

    // A copy of the 2.5 s clip at `relative` (folders made as needed) below the test's folder,
    // `padding` bytes larger: a "free" box of that size (at least 8) is appended, which players
    // skip, so copies can differ in size and still play.
    QUrl clip(const QString& relative, int padding = 0)
    {
        const QString path = tempPath(relative);
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile::remove(path);
        EXPECT_TRUE(QFile::copy(MediaFixtures::clip(), path)) << qPrintable(path);
        if (padding > 0) {
            padding = qMax(padding, 8);
            QByteArray box(padding, '\0');
            for (int i = 0; i < 4; ++i)
                box[i] = char((quint32(padding) >> (24 - 8 * i)) & 0xff);
            box.replace(4, 4, "free");
            QFile file(path);
            EXPECT_TRUE(file.open(QIODevice::Append));
            EXPECT_EQ(file.write(box), padding);
        }
        return QUrl::fromLocalFile(path);
    }
    QUrl folder(const QString& relative)
    {
        const QString path = tempPath(relative);
        QDir().mkpath(path);
        return QUrl::fromLocalFile(path);
    }
    // Lets queued work (the selection following the media) run.
    static void settle() { QTest::qWait(20); }

    std::optional<QUrl> currentQueueURL() const
    {
        const Playlist& queue = vm->playlist();
        if (!queue.currentIndex)
            return std::nullopt;
        return queue.items.value(*queue.currentIndex).url;
    }
    QList<QUrl> queueURLs() const
    {
        QList<QUrl> urls;
        for (const MediaItem& item : vm->playlist().items)
            urls.append(item.url);
        return urls;
    }

    std::unique_ptr<PlayerViewModel> vm;
};

// The pixels of the entry titled `title` in the menu, drawn in a strong red (the destructive
// colour), once the menu has opened.
inline int redPixelsOf(QMenu* menu, const QString& title)
{
    return menuEntryPixels(
        menu, title, [](const QRect& entry) { return entry; },
        [](const QColor& pixel) { return pixel.red() > 180 && pixel.green() < 140 && pixel.blue() < 140; });
}
