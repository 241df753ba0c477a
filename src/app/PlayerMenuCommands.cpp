/*
 * Fills a menu bar with File, Playback, View and Help menus and keeps their titles and the
 * recent-files submenu current. A command item holds only a pointer to a `PlayerActions` field;
 * when chosen it asks the resolver for the current target and calls that field's function. A
 * window item holds its function directly and asks no resolver. Items are created without text and
 * recorded in one title table, which the constructor's last step, and each language change after
 * it, writes out. That same pass rebuilds the recent-files submenu, as do opening the File menu, a
 * change of focus window and a change of the tracked list.
 */
#include "app/PlayerMenuCommands.h"

#include "app/LinkOpener.h"
#include "core/LocalizationManager.h"
#include "core/RecentFilesManager.h"
#include "ui/player/MenuText.h"

#include <QAction>
#include <QGuiApplication>
#include <QWindow>
#include <QMenu>
#include <QMenuBar>

namespace {

const QString kHelpHost = QStringLiteral("https://mirvanta.app");

QString pick(const QString& english, const QString& korean, const QString& japanese)
{
    return tr3(english, korean, japanese);
}

}  // namespace

// The list is built on the first call and then shared. The constructor pairs these addresses with
// its help items by position, so adding, removing or moving one here needs the same change in
// `linkItems`.
QList<QUrl> PlayerMenuCommands::helpLinks()
{
    static const QList<QUrl> links{
        QUrl(kHelpHost + QStringLiteral("/help")),
        QUrl(kHelpHost + QStringLiteral("/qa")),
        QUrl(kHelpHost + QStringLiteral("/bug-report")),
        QUrl(kHelpHost + QStringLiteral("/feature-request")),
        QUrl(kHelpHost + QStringLiteral("/privacy")),
        QUrl(kHelpHost),
    };
    return links;
}

// The menus belong to `bar`, while this object keeps plain pointers to their actions and writes to
// them on language and focus changes, so `bar` must stay alive as long as those signals can
// arrive. The order of the calls below is the order of the items on screen.
PlayerMenuCommands::PlayerMenuCommands(QMenuBar* bar, Resolver resolver, WindowCommands windowCommands, QObject* parent)
    : QObject(parent), m_resolver(std::move(resolver))
{
    using PA = PlayerActions;
    // Key sequences must stay distinct across the whole bar: when two enabled actions share one,
    // Qt reports it as ambiguous and triggers neither. Ctrl+W and Ctrl+Shift+W, or B and Ctrl+B,
    // are different sequences and can stand side by side.
    const auto ctrl = [](int key) { return QKeySequence(Qt::CTRL | key); };
    const auto ctrlShift = [](int key) { return QKeySequence(Qt::CTRL | Qt::SHIFT | key); };

    m_file = bar->addMenu(QString());
    // A menu's title is the text of its `menuAction`, so storing that action lets `retranslate`
    // handle menus and items in the same loop.
    m_titles.insert(m_file->menuAction(), {QStringLiteral("File"), QStringLiteral("파일"), QStringLiteral("ファイル")});
    addWindowItem(m_file, QStringLiteral("newWindow"),
                  {QStringLiteral("New Window"), QStringLiteral("새로운 윈도우"), QStringLiteral("新規ウインドウ")},
                  ctrl(Qt::Key_N), windowCommands.newWindow);
    m_file->addSeparator();
    addCommand(m_file, QStringLiteral("openFile"), {QStringLiteral("Open…"), QStringLiteral("열기…"), QStringLiteral("開く…")},
               ctrl(Qt::Key_O), &PA::openFile);
    addCommand(m_file, QStringLiteral("openURL"),
               {QStringLiteral("Open URL…"), QStringLiteral("URL 열기…"), QStringLiteral("URLを開く…")}, ctrl(Qt::Key_U),
               &PA::openURL);
    // Only the submenu's own title goes into the table. Its entries are deleted and made again by
    // `refreshRecentFiles`, so they must never be recorded there.
    m_recent = m_file->addMenu(QString());
    m_titles.insert(m_recent->menuAction(),
                    {QStringLiteral("Recent Files"), QStringLiteral("최근 파일"), QStringLiteral("最近のファイル")});
    // `addWindowItem` would leave out the item by itself when the function is empty, but the
    // separator would still be added; the check keeps the two together.
    if (windowCommands.openSettings) {
        m_file->addSeparator();
        addWindowItem(m_file, QStringLiteral("openSettings"),
                      {QStringLiteral("Settings…"), QStringLiteral("환경설정…"), QStringLiteral("設定…")},
                      ctrl(Qt::Key_Comma), windowCommands.openSettings);
    }
    m_file->addSeparator();
    addWindowItem(m_file, QStringLiteral("closeWindow"),
                  {QStringLiteral("Close Window"), QStringLiteral("윈도우 닫기"), QStringLiteral("ウインドウを閉じる")},
                  ctrl(Qt::Key_W), windowCommands.closeWindow);
    addWindowItem(m_file, QStringLiteral("quit"),
                  {QStringLiteral("Quit Mirvanta"), QStringLiteral("Mirvanta 종료"), QStringLiteral("Mirvanta を終了")},
                  ctrl(Qt::Key_Q), windowCommands.quit);

    m_playback = bar->addMenu(QString());
    m_titles.insert(m_playback->menuAction(), {QStringLiteral("Playback"), QStringLiteral("재생"), QStringLiteral("再生")});
    // Space, like M, R and B further down, is bound without a modifier. Qt first offers such a key
    // to the focused widget, so a text field that claims it still receives the character.
    addCommand(m_playback, QStringLiteral("togglePlayPause"),
               {QStringLiteral("Play/Pause"), QStringLiteral("재생/일시정지"), QStringLiteral("再生/一時停止")},
               QKeySequence(Qt::Key_Space), &PA::togglePlayPause);
    m_playback->addSeparator();
    // The six skip items and the two volume items pass an empty key sequence, so this menu binds
    // no key to them.
    addCommand(m_playback, QStringLiteral("skipForward"),
               {QStringLiteral("Skip Forward 10s"), QStringLiteral("10초 앞으로"), QStringLiteral("10秒進む")}, {},
               &PA::skipForward);
    addCommand(m_playback, QStringLiteral("skipBackward"),
               {QStringLiteral("Skip Back 10s"), QStringLiteral("10초 뒤로"), QStringLiteral("10秒戻る")}, {},
               &PA::skipBackward);
    addCommand(m_playback, QStringLiteral("skipForward3"),
               {QStringLiteral("Skip Forward 3s"), QStringLiteral("3초 앞으로"), QStringLiteral("3秒進む")}, {},
               &PA::skipForward3);
    addCommand(m_playback, QStringLiteral("skipBackward3"),
               {QStringLiteral("Skip Back 3s"), QStringLiteral("3초 뒤로"), QStringLiteral("3秒戻る")}, {},
               &PA::skipBackward3);
    addCommand(m_playback, QStringLiteral("skipForward30"),
               {QStringLiteral("Skip Forward 30s"), QStringLiteral("30초 앞으로"), QStringLiteral("30秒進む")}, {},
               &PA::skipForward30);
    addCommand(m_playback, QStringLiteral("skipBackward30"),
               {QStringLiteral("Skip Back 30s"), QStringLiteral("30초 뒤로"), QStringLiteral("30秒戻る")}, {},
               &PA::skipBackward30);
    m_playback->addSeparator();
    addCommand(m_playback, QStringLiteral("playNext"),
               {QStringLiteral("Next Track"), QStringLiteral("다음 트랙"), QStringLiteral("次のトラック")},
               QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_Right), &PA::playNext);
    addCommand(m_playback, QStringLiteral("playPrevious"),
               {QStringLiteral("Previous Track"), QStringLiteral("이전 트랙"), QStringLiteral("前のトラック")},
               QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_Left), &PA::playPrevious);
    m_playback->addSeparator();
    addCommand(m_playback, QStringLiteral("volumeUp"),
               {QStringLiteral("Volume Up"), QStringLiteral("음량 올리기"), QStringLiteral("音量を上げる")}, {},
               &PA::volumeUp);
    addCommand(m_playback, QStringLiteral("volumeDown"),
               {QStringLiteral("Volume Down"), QStringLiteral("음량 내리기"), QStringLiteral("音量を下げる")}, {},
               &PA::volumeDown);
    addCommand(m_playback, QStringLiteral("toggleMute"),
               {QStringLiteral("Mute"), QStringLiteral("음소거"), QStringLiteral("ミュート")}, QKeySequence(Qt::Key_M),
               &PA::toggleMute);
    m_playback->addSeparator();
    addCommand(m_playback, QStringLiteral("setABRepeatPoint"),
               {QStringLiteral("Set A-B Repeat"), QStringLiteral("A-B 구간 설정"), QStringLiteral("A-Bリピートを設定")},
               QKeySequence(Qt::Key_R), &PA::setABRepeatPoint);
    addCommand(m_playback, QStringLiteral("addBookmark"),
               {QStringLiteral("Add Bookmark"), QStringLiteral("북마크 추가"), QStringLiteral("ブックマーク追加")},
               QKeySequence(Qt::Key_B), &PA::addBookmark);
    m_playback->addSeparator();
    addCommand(m_playback, QStringLiteral("captureScreenshot"),
               {QStringLiteral("Save Screenshot"), QStringLiteral("스크린샷 저장"), QStringLiteral("スクリーンショット保存")},
               ctrlShift(Qt::Key_S), &PA::captureScreenshot);

    m_view = bar->addMenu(QString());
    m_titles.insert(m_view->menuAction(), {QStringLiteral("View"), QStringLiteral("보기"), QStringLiteral("表示")});
    addCommand(m_view, QStringLiteral("toggleFullScreen"),
               {QStringLiteral("Fullscreen"), QStringLiteral("전체 화면"), QStringLiteral("フルスクリーン")}, ctrl(Qt::Key_F),
               &PA::toggleFullScreen);
    m_view->addSeparator();
    addCommand(m_view, QStringLiteral("toggleBrowser"),
               {QStringLiteral("Web Browser"), QStringLiteral("웹 브라우저"), QStringLiteral("ウェブブラウザ")},
               ctrlShift(Qt::Key_W), &PA::toggleBrowser);
    addCommand(m_view, QStringLiteral("showDownloads"),
               {QStringLiteral("Downloads"), QStringLiteral("다운로드"), QStringLiteral("ダウンロード")}, ctrlShift(Qt::Key_D),
               &PA::showDownloads);
    m_view->addSeparator();
    addCommand(m_view, QStringLiteral("toggleLibrary"),
               {QStringLiteral("Library"), QStringLiteral("라이브러리"), QStringLiteral("ライブラリ")}, ctrl(Qt::Key_B),
               &PA::toggleLibrary);
    addCommand(m_view, QStringLiteral("togglePlaylist"),
               {QStringLiteral("Playlist"), QStringLiteral("재생목록"), QStringLiteral("プレイリスト")}, ctrl(Qt::Key_L),
               &PA::togglePlaylist);
    addCommand(m_view, QStringLiteral("toggleTranscription"),
               {QStringLiteral("Subtitle Generation"), QStringLiteral("자막 생성"), QStringLiteral("字幕生成")},
               ctrlShift(Qt::Key_T), &PA::toggleTranscription);
    m_view->addSeparator();
    addCommand(m_view, QStringLiteral("toggleCurrentFavorite"),
               {QStringLiteral("Add to Favorites"), QStringLiteral("즐겨찾기에 추가"), QStringLiteral("お気に入りに追加")},
               ctrl(Qt::Key_D), &PA::toggleCurrentFavorite);

    m_help = bar->addMenu(QString());
    m_titles.insert(m_help->menuAction(), {QStringLiteral("Help"), QStringLiteral("도움말"), QStringLiteral("ヘルプ")});
    const QList<QUrl> links = helpLinks();
    const QList<std::pair<QString, Title>> linkItems{
        {QStringLiteral("help.help"), {QStringLiteral("Help Center"), QStringLiteral("고객센터"), QStringLiteral("ヘルプセンター")}},
        {QStringLiteral("help.faq"), {QStringLiteral("FAQ"), QStringLiteral("자주 묻는 질문"), QStringLiteral("よくある質問")}},
        {QStringLiteral("help.bugReport"), {QStringLiteral("Report a Bug"), QStringLiteral("버그 신고"), QStringLiteral("バグを報告")}},
        {QStringLiteral("help.featureRequest"),
         {QStringLiteral("Request a Feature"), QStringLiteral("기능 요청"), QStringLiteral("機能リクエスト")}},
        {QStringLiteral("help.privacy"),
         {QStringLiteral("Privacy Policy"), QStringLiteral("개인정보 처리방침"), QStringLiteral("プライバシーポリシー")}},
        {QStringLiteral("help.website"),
         {QStringLiteral("Mirvanta Website"), QStringLiteral("Mirvanta 웹사이트"), QStringLiteral("Mirvanta ウェブサイト")}},
    };
    // Separators go before indexes 2 and 4, which gives three pairs: help center and FAQ, bug
    // report and feature request, privacy policy and website. Inserting an item shifts these
    // positions too.
    for (int i = 0; i < linkItems.size(); ++i) {
        if (i == 2 || i == 4)
            m_help->addSeparator();
        // Copied for the lambda, which runs long after this loop and the local `links` are gone.
        const QUrl url = links.at(i);
        addWindowItem(m_help, linkItems.at(i).first, linkItems.at(i).second, {}, [url] { LinkOpener::open(url); });
    }

    connect(m_file, &QMenu::aboutToShow, this, &PlayerMenuCommands::refreshRecentFiles);
    // The resolver may name another window after a focus change, so the submenu's content and
    // visibility are worked out again even if the File menu is never opened.
    connect(qGuiApp, &QGuiApplication::focusWindowChanged, this, &PlayerMenuCommands::refreshRecentFiles);
    connect(&LocalizationManager::shared(), &LocalizationManager::currentLanguageChanged, this,
            &PlayerMenuCommands::retranslate);
    // Must come last: it gives text only to actions already in the table, and it fills or hides
    // the recent-files submenu for the first time.
    retranslate();
}

// Adds an item whose target is decided at click time. `field` selects one function of
// `PlayerActions`, for example `&PA::openFile`, and is applied to whatever value the resolver
// returns then. The name is also appended to `m_commandNames`, which therefore follows menu order
// and holds no window items.
QAction* PlayerMenuCommands::addCommand(QMenu* menu, const QString& name, const Title& title,
                                        const QKeySequence& shortcut, PlayerActions::Action PlayerActions::*field)
{
    QAction* action = menu->addAction(QString());
    action->setObjectName(name);
    action->setShortcut(shortcut);
    m_titles.insert(action, title);
    m_actions.insert(name, action);
    m_commandNames.append(name);
    // The target is looked up when the item is chosen, never when the menu is built.
    connect(action, &QAction::triggered, this, [this, field] {
        // Without a resolver or a target window the click does nothing.
        const std::optional<PlayerActions> actions = m_resolver ? m_resolver() : std::nullopt;
        if (!actions)
            return;
        // A reference into the local `actions`, which keeps the function alive until the call
        // returns.
        const PlayerActions::Action& call = (*actions).*field;
        if (call)
            call();
    });
    return action;
}

// Adds an item bound to one fixed function. With an empty `call` nothing is added or recorded and
// the result is null, so a caller that uses the result must check it.
QAction* PlayerMenuCommands::addWindowItem(QMenu* menu, const QString& name, const Title& title,
                                           const QKeySequence& shortcut, const std::function<void()>& call)
{
    if (!call)
        return nullptr;
    QAction* action = menu->addAction(QString());
    action->setObjectName(name);
    action->setShortcut(shortcut);
    m_titles.insert(action, title);
    m_actions.insert(name, action);
    // The function is captured by copy, because the constructor's `windowCommands` ends with the
    // constructor.
    connect(action, &QAction::triggered, this, [call] { call(); });
    return action;
}

QStringList PlayerMenuCommands::commandNames() const
{
    return m_commandNames;
}

// Reports the state left by the last refresh; it doesn't look at the list again.
bool PlayerMenuCommands::isRecentFilesPresent() const
{
    return m_recent->menuAction()->isVisible();
}

// Rebuilds the submenu from the list of the window the resolver names now. It can run at any time
// and any number of times, since it starts from an empty submenu.
void PlayerMenuCommands::refreshRecentFiles()
{
    const std::optional<PlayerActions> actions = m_resolver ? m_resolver() : std::nullopt;
    RecentFilesManager* manager = actions ? actions->recentFilesManager.data() : nullptr;
    // The connection moves only when the manager differs. Connecting on every refresh would pile
    // up connections, and one list change would then cause several rebuilds.
    if (manager != m_trackedManager) {
        disconnect(m_trackedConnection);
        m_trackedManager = manager;
        if (manager)
            // Queued: the list also changes from inside one of the submenu's own items.
            m_trackedConnection = connect(manager, &RecentFilesManager::recentItemsChanged, this,
                                          &PlayerMenuCommands::refreshRecentFiles, Qt::QueuedConnection);
    }

    // This deletes the old entries and the old clear item. Done directly from an entry's own
    // click, it would destroy the action still emitting `triggered`, which the queued connection
    // above prevents.
    m_recent->clear();
    // The pointer would otherwise dangle when the function returns early below.
    m_clearRecent = nullptr;
    const bool present = manager && !manager->recentItems().isEmpty();
    // With no target, no manager or an empty list the submenu is hidden; the first stored item
    // brings it back at the next refresh.
    m_recent->menuAction()->setVisible(present);
    if (!present)
        return;
    // Stored order, oldest first; equal titles stay separate items.
    for (const MediaItem& item : manager->recentItems()) {
        QAction* entry = m_recent->addAction(literalMenuText(item.title));
        // The entry keeps its own copy of the item, so later list changes don't affect it. The
        // target is resolved again on the click and may differ from the window whose list was
        // shown.
        connect(entry, &QAction::triggered, this, [this, item] {
            const std::optional<PlayerActions> now = m_resolver ? m_resolver() : std::nullopt;
            if (now && now->loadAndPlay)
                now->loadAndPlay(item);
        });
    }
    m_recent->addSeparator();
    // The title is chosen here instead of through the table, because the next `clear()` deletes
    // this action. A language change still reaches it, since `retranslate` ends with a refresh.
    m_clearRecent = m_recent->addAction(
        pick(QStringLiteral("Clear Recent Files"), QStringLiteral("최근 파일 지우기"), QStringLiteral("最近のファイルをクリア")));
    m_clearRecent->setObjectName(QStringLiteral("clearRecentFiles"));
    connect(m_clearRecent, &QAction::triggered, this, [this] {
        const std::optional<PlayerActions> now = m_resolver ? m_resolver() : std::nullopt;
        if (now && now->clearRecentFiles)
            now->clearRecentFiles();
    });
}

void PlayerMenuCommands::retranslate()
{
    // Each key must still be a live action, which holds because recorded actions are never removed
    // from their menus here.
    for (auto it = m_titles.cbegin(); it != m_titles.cend(); ++it)
        it.key()->setText(pick(it.value().english, it.value().korean, it.value().japanese));
    refreshRecentFiles();
}
