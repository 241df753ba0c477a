/*
 * Builds the strip's buttons and keeps them in step with three sources: the player model's browser
 * mode, the interface language and the browser model's count of detected media. Both updateBadge()
 * and retranslate() end in updateModeButtons(), because the Browser button's padding depends on
 * the badge. A click on a mode button writes to the model, and the highlight moves when the model
 * reports the change. Until setBrowser() has been given a model, the count is zero and the Browser
 * button just switches the mode.
 */
#include "app/TopBar.h"

#include "browser/loader/BrowserModule.h"
#include "browser/loader/BrowserModuleLoader.h"
#include "core/AppLanguage.h"
#include "core/LocalizationManager.h"
#include "playback/PlayerViewModel.h"
#include "ui/player/PlayerIcons.h"

#include <QAction>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QToolButton>

// Stands outside the unnamed namespace because Q_INIT_RESOURCE declares a function where it is
// used, and inside a namespace the linker would look for the wrong name. The static constant lets
// it run once, however many bars are made.
static void initAppIconResources()
{
    // Resources of a static library are registered only when asked for by name.
    static const bool done = [] {
        Q_INIT_RESOURCE(AppIcons);
        return true;
    }();
    (void)done;
}

namespace {

// A label without a space would come back whole.
QString flagOf(AppLanguage language)
{
    // The label is "flag name"; the flag is everything before the one space.
    return AppLanguages::label(language).section(QLatin1Char(' '), 0, 0);
}

// Sets only what the buttons share; icons and style sheets follow in the constructor, texts in
// retranslate(). The parent owns the button.
QToolButton* makeBarButton(QWidget* parent)
{
    auto* button = new QToolButton(parent);
    button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    button->setAutoRaise(true);
    button->setCursor(Qt::PointingHandCursor);
    button->setIconSize(QSize(16, 16));
    return button;
}

}  // namespace

// The order counts: resources before the first icon, and the badge, the menu and all four buttons
// before retranslate(), which touches each of them. The model is not owned and is used without a
// null check.
TopBar::TopBar(PlayerViewModel* vm, QWidget* parent) : QWidget(parent), m_vm(vm)
{
    initAppIconResources();
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(8, 4, 8, 4);
    row->setSpacing(2);

    // Read once for the icons, whereas updateModeButtons() reads the highlight colour from the
    // palette on each call.
    const QColor ink = palette().color(QPalette::ButtonText);
    m_player = makeBarButton(this);
    m_player->setIcon(PlayerIcons::icon(QStringLiteral("play.rectangle"), ink));
    m_browser = makeBarButton(this);
    m_browser->setIcon(PlayerIcons::icon(QStringLiteral("globe"), ink));
    // The badge sits inside the button, right of its text, so the highlight covers both; the
    // button's right padding makes room for it (updateModeButtons).
    m_badge = new QLabel(m_browser);
    m_badge->setObjectName(QStringLiteral("browserBadge"));
    m_badge->setAlignment(Qt::AlignCenter);
    // Clicks on the number go straight to the button underneath.
    m_badge->setAttribute(Qt::WA_TransparentForMouseEvents);
    QFont caption2 = m_badge->font();
    caption2.setPixelSize(10);
    caption2.setBold(true);
    m_badge->setFont(caption2);
    m_badge->setStyleSheet(QStringLiteral("QLabel { color: white; background: #ff3b30; border-radius: 7px; padding: 1px 5px; }"));
    auto* badgeRow = new QHBoxLayout(m_browser);
    badgeRow->setContentsMargins(0, 0, 10, 0);
    badgeRow->addStretch(1);
    badgeRow->addWidget(m_badge, 0, Qt::AlignVCenter);
    // Hidden explicitly, as a child that is merely not shown yet would appear together with the
    // bar.
    m_badge->hide();
    m_language = makeBarButton(this);
    m_language->setToolButtonStyle(Qt::ToolButtonTextOnly);
    m_language->setPopupMode(QToolButton::InstantPopup);
    m_language->setStyleSheet(QStringLiteral("QToolButton { padding: 4px 6px; border: none; }"
                                             "QToolButton::menu-indicator { image: none; width: 0; }"));
    // setMenu() does not take ownership, so the button is made the menu's parent and deletes it.
    m_languageMenu = new QMenu(m_language);
    for (AppLanguage language : AppLanguages::allCases) {
        QAction* entry = m_languageMenu->addAction(AppLanguages::label(language));
        // Triggering a checkable entry flips its mark first, so a click on the ticked language has
        // already unticked it.
        entry->setCheckable(true);
        entry->setData(static_cast<int>(language));
        connect(entry, &QAction::triggered, this, [this, language] {
            LocalizationManager::shared().setCurrentLanguage(language);
            // Choosing the current language changes nothing, so its check mark is put back here.
            retranslate();
        });
    }
    m_language->setMenu(m_languageMenu);
    m_settings = makeBarButton(this);
    m_settings->setIcon(PlayerIcons::icon(QStringLiteral("gearshape"), ink));
    m_settings->setStyleSheet(QStringLiteral("QToolButton { padding: 4px 10px; border: none; }"));
    m_settings->setVisible(false);

    row->addWidget(m_player);
    row->addWidget(m_browser);
    row->addStretch();
    row->addWidget(m_language);
    row->addWidget(m_settings);

    connect(m_player, &QToolButton::clicked, this, [this] { m_vm->setIsBrowserMode(false); });
    connect(m_browser, &QToolButton::clicked, this, [this] {
        m_vm->setIsBrowserMode(true);
        // Only this button loads the address field, and only into a tab that shows no page.
        // (The first entry into the mode has just made the model.)
        if (m_browserModel)
            m_browserModule->loadAddressIfActiveTabShowsNoPage(m_browserModel);
    });
    connect(m_settings, &QToolButton::clicked, this, [this] {
        if (m_openSettings)
            m_openSettings();
    });
    // With the bar as receiver, these connections end when it is destroyed, and the shared manager
    // cannot call a deleted bar.
    connect(m_vm, &PlayerViewModel::isBrowserModeChanged, this, &TopBar::updateModeButtons);
    connect(&LocalizationManager::shared(), &LocalizationManager::currentLanguageChanged, this, &TopBar::retranslate);
    retranslate();
    // As in the control bar: a click here leaves the keyboard with the video.
    for (QToolButton* button : {m_player, m_browser, m_language, m_settings})
        button->setFocusPolicy(Qt::NoFocus);
}

// Can be called again; an empty function hides the button.
void TopBar::setOpenSettingsAction(std::function<void()> openSettings)
{
    m_openSettings = std::move(openSettings);
    // Tests the member, since the parameter has just been moved from.
    m_settings->setVisible(bool(m_openSettings));
}

// Takes effect once: a null or second model is ignored, so the watch is not set up twice. The
// model is stored only after the module is found, which is why testing m_browserModel alone is
// enough before using m_browserModule. Without a module nothing is kept, and a later call can try
// again.
void TopBar::setBrowser(WebBrowserViewModel* browser)
{
    if (m_browserModel || !browser)
        return;
    // A model exists only with its module loaded.
    m_browserModule = BrowserModuleLoader::module();
    if (!m_browserModule)
        return;
    m_browserModel = browser;
    m_browserModule->watchVisibleDetectedMedia(browser, this, [this] { updateBadge(); });
    updateBadge();
}

void TopBar::updateBadge()
{
    const qsizetype count = m_browserModel ? m_browserModule->visibleDetectedMediaCount(m_browserModel) : 0;
    m_badge->setText(QString::number(count));
    // isVisibleTo() asks whether the badge would show along with its button; isVisible() would be
    // false whenever the window itself is hidden.
    if ((count > 0) != m_badge->isVisibleTo(m_browser))
        m_badge->setVisible(count > 0);
    // Needed even when the badge stays visible: going from 9 to 10 makes it wider, and the padding
    // must grow with it.
    updateModeButtons();
}

void TopBar::paintEvent(QPaintEvent*)
{
    // The bar's material: the window colour, a little lighter.
    QPainter painter(this);
    // A factor of 104 raises the brightness by 4 percent; 100 would leave the colour as it is.
    painter.fillRect(rect(), palette().color(QPalette::Window).lighter(104));
}

void TopBar::updateModeButtons()
{
    const QColor accent = palette().color(QPalette::Highlight);
    const QString highlight = QStringLiteral("rgba(%1,%2,%3,0.15)").arg(accent.red()).arg(accent.green()).arg(accent.blue());
    const auto style = [&](bool current, int rightPadding) {
        // arg() fills the lowest number first, so the colour goes to %1 and the padding to %2,
        // although %2 stands earlier in the text.
        return QStringLiteral("QToolButton { padding: 4px %2px 4px 10px; border: none; border-radius: 6px; background: %1; }")
            .arg(current ? highlight : QStringLiteral("transparent"))
            .arg(rightPadding);
    };
    const bool browser = m_vm->isBrowserMode();
    m_player->setStyleSheet(style(!browser, 10));
    // Room for the badge: 4 points of spacing, the badge, the usual 10.
    const int badge = m_badge->isVisibleTo(m_browser) ? 4 + m_badge->sizeHint().width() : 0;
    // A badge 20 wide gives 10 + 4 + 20 = 34 on the right; without a badge it is 10, as on the
    // Player button.
    m_browser->setStyleSheet(style(browser, 10 + badge));
    m_player->setProperty("isCurrent", !browser);
    m_browser->setProperty("isCurrent", browser);
}

void TopBar::retranslate()
{
    m_player->setText(tr3(QStringLiteral("Player"), QStringLiteral("플레이어"), QStringLiteral("プレーヤー")));
    m_browser->setText(tr3(QStringLiteral("Browser"), QStringLiteral("브라우저"), QStringLiteral("ブラウザ")));
    const AppLanguage current = LocalizationManager::shared().currentLanguage();
    m_language->setText(flagOf(current));
    m_language->setToolTip(tr3(QStringLiteral("Select Language"), QStringLiteral("언어 선택"), QStringLiteral("言語選択")));
    // The marks are set from the current language, not from the click, so exactly the entries that
    // match it are ticked.
    for (QAction* entry : m_languageMenu->actions())
        entry->setChecked(entry->data().toInt() == static_cast<int>(current));
    const QString settings = tr3(QStringLiteral("Settings"), QStringLiteral("환경설정"), QStringLiteral("設定"));
    m_settings->setText(settings);
    m_settings->setToolTip(settings);
    updateModeButtons();
}
