/*
 * Keeps the list of downloads, the save folder and the segment limit, and passes the work on the
 * items to the engine it owns. The engine works on this same list and asks for the folder and the
 * limit through callbacks, so a change here reaches it without being copied over. Folder and limit
 * are also written to the preferences and read back when the object is made. Actions that need a
 * folder come in two forms: a plain one that goes straight to the engine, and a request form that
 * first asks the user for a folder.
 */
#include "downloads/DownloadManagerViewModel.h"

#include "core/LocalizationManager.h"
#include "downloads/DownloadEngine.h"
#include "downloads/DownloadWorkFolder.h"
#include "platform/FileBookmark.h"
#include "platform/FileChooser.h"
#include "platform/Preferences.h"

#include <QFileInfo>
#include <QPointer>

#include <algorithm>
#include <QtConcurrent>

// The two lambdas read the members at each call, so the engine sees a folder or limit set long
// after this point. They capture this, which holds because the engine is owned here and does not
// outlive the object.
DownloadManagerViewModel::DownloadManagerViewModel(QObject* parent)
    : QObject(parent)
    , m_engine(std::make_unique<DownloadEngine>(
          m_downloads, [this] { return m_directoryPath; }, [this] { return m_settings.maxConcurrentChunks; }))
{
    connect(m_engine.get(), &DownloadEngine::downloadChanged, this, &DownloadManagerViewModel::downloadChanged);
    // Clamped while still 64 bits wide: a stored 5000000000 becomes the maximum, where a cast to
    // int first would have changed the number.
    const qint64 stored = Preferences::shared().integerOr(QString::fromLatin1(kMaxConcurrentChunksKey),
                                                           DownloadSettings::kDefaultChunks);
    m_settings.maxConcurrentChunks = int(std::clamp<qint64>(stored, DownloadSettings::kMinimumChunks,
                                                            DownloadSettings::kMaximumChunks));
    // Has to run before the cleanup below, which needs the m_directoryPath it sets. The cleanup's
    // lambda takes a copy of the path, so the worker thread does not touch this object.
    restoreDirectory();
    // Work left by a run that was killed (a download of another running instance holds its
    // lock); removed off the main thread, since it may be thousands of files.
    if (m_directoryPath)
        static_cast<void>(QtConcurrent::run([folder = *m_directoryPath] { DownloadWorkFolder::removeStale(folder); }));
}

// The engine goes first (it is the last member): its runs stop while the list is still there.
DownloadManagerViewModel::~DownloadManagerViewModel() = default;

// Returns a copy that does not follow later changes, so an observer of downloadChanged has to call
// this again; an unknown id gives nullopt.
std::optional<DownloadItem> DownloadManagerViewModel::download(const QUuid& id) const
{
    for (const DownloadItem& item : m_downloads) {
        if (item.id == id)
            return item;
    }
    return std::nullopt;
}

void DownloadManagerViewModel::setWindowVisible(bool visible)
{
    // An unchanged value emits nothing, so addDownload can ask for the window every time, even
    // when it is already open.
    if (m_windowVisible == visible)
        return;
    m_windowVisible = visible;
    emit windowVisibleChanged(visible);
}

void DownloadManagerViewModel::setSettings(DownloadSettings settings)
{
    settings.maxConcurrentChunks = std::clamp(settings.maxConcurrentChunks, DownloadSettings::kMinimumChunks,
                                              DownloadSettings::kMaximumChunks);
    m_settings = settings;
    Preferences::shared().setInteger(QString::fromLatin1(kMaxConcurrentChunksKey), settings.maxConcurrentChunks);
    emit settingsChanged();
    // The engine has no timer, so without this call a raised limit would wait for the next segment
    // to finish. m_settings must already be assigned, since the engine reads the limit from it.
    m_engine->schedule();
}

QString DownloadManagerViewModel::noDownloadFolderText()
{
    return tr3("No download folder is set.", "다운로드 폴더가 설정되지 않았습니다.", "ダウンロードフォルダが設定されていません。");
}

// MARK: - Download folder

void DownloadManagerViewModel::setDirectoryError(const std::optional<QString>& error)
{
    if (m_directoryError == error)
        return;
    m_directoryError = error;
    emit directoryErrorChanged();
}

// On any failure the folder stays unset but the stored bookmark is kept, so a folder that is only
// absent for now can be found again at a later start. No signal is emitted: this runs in the
// constructor, before anyone can be connected.
void DownloadManagerViewModel::restoreDirectory()
{
    const auto data = Preferences::shared().dataValue(QString::fromLatin1(kBookmarkKey));
    if (!data)
        return;
    const auto resolved = FileBookmark::resolve(*data);
    if (!resolved || !QFileInfo(resolved->url.toLocalFile()).isDir())
        return;
    // Balanced by stopAccessing when another folder is chosen or the folder is cleared; both find
    // the URL in m_directoryURL, so it has to be the same one that was started.
    FileBookmark::startAccessing(resolved->url);
    m_directoryURL = resolved->url;
    m_directoryPath = resolved->url.toLocalFile();
}

void DownloadManagerViewModel::chooseDownloadDirectory() { chooseDownloadDirectoryThen({}); }

void DownloadManagerViewModel::requestStart(const QUuid& id)
{
    if (hasDownloadDirectory()) {
        startDownload(id);
        return;
    }
    // The question does not block, so the manager may be gone when the answer comes; the QPointer
    // is null then. The id is captured as a copy, because the caller's reference may have ended
    // too.
    QPointer<DownloadManagerViewModel> self(this);
    chooseDownloadDirectoryThen([self, id] {
        if (self)
            self->startDownload(id);
    });
}

void DownloadManagerViewModel::chooseDownloadDirectoryThen(std::function<void()> chosenThen)
{
    const auto request = FileChooser::Request::folder(
        tr3("Select a folder to save downloads", "다운로드 파일을 저장할 폴더를 선택하세요",
            "ダウンロードファイルを保存するフォルダを選択してください"),
        tr3("Select", "선택", "選択"));
    QPointer<DownloadManagerViewModel> self(this);
    FileChooser::choose(nullptr, request, [self, chosenThen](const QList<QUrl>& chosen) {
        // An empty list means the question was cancelled: folder, bookmark and error text stay as
        // they were, and chosenThen is not called.
        if (!self || chosen.isEmpty())
            return;
        if (self->m_directoryURL)
            FileBookmark::stopAccessing(*self->m_directoryURL);
        const auto bookmark = FileBookmark::create(chosen.first());
        if (!bookmark) {
            self->setDirectoryError(tr3("Cannot create folder bookmark.", "폴더 북마크를 생성할 수 없습니다.",
                                        "フォルダブックマークを作成できません。"));
            return;
        }
        Preferences::shared().setData(QString::fromLatin1(kBookmarkKey), *bookmark);
        const auto resolved = FileBookmark::resolve(*bookmark);
        if (!resolved || !QFileInfo(resolved->url.toLocalFile()).isDir()) {
            self->setDirectoryError(tr3("Cannot resolve folder bookmark.", "폴더 북마크를 확인할 수 없습니다.",
                                        "フォルダブックマークを確認できません。"));
            return;
        }
        FileBookmark::startAccessing(resolved->url);
        self->setDirectoryError(std::nullopt);
        // Both members are set before the signal and before chosenThen, which may start or retry a
        // download at once: the engine then asks for the folder and must get the new one.
        self->m_directoryURL = resolved->url;
        self->m_directoryPath = resolved->url.toLocalFile();
        emit self->downloadDirectoryChanged();
        if (chosenThen)
            chosenThen();
    });
}

void DownloadManagerViewModel::clearDownloadDirectory()
{
    if (m_directoryURL)
        FileBookmark::stopAccessing(*m_directoryURL);
    // Read before the resets below, so that observers are told only when a folder was really set.
    const bool had = m_directoryPath.has_value();
    m_directoryURL.reset();
    m_directoryPath.reset();
    // Done even when no folder is in use, since restoreDirectory leaves a bookmark in place when
    // it cannot resolve it.
    Preferences::shared().remove(QString::fromLatin1(kBookmarkKey));
    if (had)
        emit downloadDirectoryChanged();
}

// MARK: - Items

QCoro::Task<> DownloadManagerViewModel::addDownload(QUrl url, QString title, std::optional<WebPlaybackContext> context)
{
    DownloadItem item;
    item.id = QUuid::createUuid();
    item.sourceURL = url;
    item.title = title;
    item.mediaType = DownloadItem::mediaTypeOf(url);
    item.context = std::move(context);
    item.status = DownloadItem::DownloadStatus::pending;
    item.createdAt = QDateTime::currentDateTimeUtc();
    const QUuid id = item.id;
    // The item joins the list before the engine is given its id, because the engine works on that
    // list.
    m_downloads.append(item);
    m_engine->track(id);
    emit downloadsChanged();
    setWindowVisible(true);
    // A QCoro task runs at once up to its first wait, so the item is listed and the window asked
    // for before the caller gets the task back.
    co_await m_engine->prepare(id);
}

void DownloadManagerViewModel::removeDownload(const QUuid& id)
{
    const auto same = [&](const DownloadItem& item) { return item.id == id; };
    if (std::none_of(m_downloads.cbegin(), m_downloads.cend(), same))
        return;
    // Comes before the erase, so that the engine lets go of the item while it is still in the
    // list.
    m_engine->forget(id);
    m_downloads.erase(std::remove_if(m_downloads.begin(), m_downloads.end(), same), m_downloads.end());
    emit downloadsChanged();
    // Segments of other downloads may have been waiting for the places this one held, and no timer
    // would start them.
    m_engine->schedule();
}

// MARK: - The engine's part

bool DownloadManagerViewModel::startDownload(const QUuid& id) { return m_engine->startDownload(id); }

void DownloadManagerViewModel::cancelDownload(const QUuid& id) { m_engine->cancelDownload(id); }

void DownloadManagerViewModel::retryDownload(const QUuid& id) { m_engine->retryDownload(id); }

void DownloadManagerViewModel::requestRetry(const QUuid& id)
{
    const QList<DownloadItem>& items = downloads();
    // An id that is not in the list also takes the direct way below, so the user is not asked for
    // a folder on behalf of an item that is gone.
    const auto item = std::find_if(items.cbegin(), items.cend(), [&id](const DownloadItem& i) { return i.id == id; });
    // Only an item with chunks goes on into the folder; one never prepared is prepared anew.
    if (hasDownloadDirectory() || item == items.cend() || item->chunks.isEmpty()) {
        retryDownload(id);
        return;
    }
    QPointer<DownloadManagerViewModel> self(this);
    chooseDownloadDirectoryThen([self, id] {
        if (self)
            self->retryDownload(id);
    });
}

void DownloadManagerViewModel::setVariantChooser(DownloadVariantChooser* chooser) { m_engine->setVariantChooser(chooser); }

void DownloadManagerViewModel::setRetryDelays(std::chrono::milliseconds first, std::chrono::milliseconds second)
{
    m_engine->setRetryDelays(first, second);
}

void DownloadManagerViewModel::setSegmentTimeout(std::chrono::milliseconds timeout) { m_engine->setSegmentTimeout(timeout); }

void DownloadManagerViewModel::setSegmentDeadline(std::chrono::milliseconds base, qint64 bytesPerSecond)
{
    m_engine->setSegmentDeadline(base, bytesPerSecond);
}

int DownloadManagerViewModel::runningChunkCount() const { return m_engine->runningChunkCount(); }

int DownloadManagerViewModel::peakRunningChunkCount() const { return m_engine->peakRunningChunkCount(); }

QString DownloadManagerViewModel::workFolder(const QUuid& id) const { return m_engine->workFolder(id); }
