#include "app/TopBar.h"

#include "core/AppLanguage.h"
#include "core/LocalizationManager.h"
#include "playback/PlayerViewModel.h"
#include "ui/player/PlayerIcons.h"

#include <QAction>
#include <QHBoxLayout>
#include <QMenu>
#include <QPainter>
#include <QToolButton>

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

QString flagOf(AppLanguage language)
{
    // The label is "flag name"; the flag is everything before the one space.
    return AppLanguages::label(language).section(QLatin1Char(' '), 0, 0);
}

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

TopBar::TopBar(PlayerViewModel* vm, QWidget* parent) : QWidget(parent), m_vm(vm)
{
    initAppIconResources();
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(8, 4, 8, 4);
    row->setSpacing(2);

    const QColor ink = palette().color(QPalette::ButtonText);
    m_player = makeBarButton(this);
    m_player->setIcon(PlayerIcons::icon(QStringLiteral("play.rectangle"), ink));
    m_browser = makeBarButton(this);
    m_browser->setIcon(PlayerIcons::icon(QStringLiteral("globe"), ink));
    m_language = makeBarButton(this);
    m_language->setToolButtonStyle(Qt::ToolButtonTextOnly);
    m_language->setPopupMode(QToolButton::InstantPopup);
    m_language->setStyleSheet(QStringLiteral("QToolButton { padding: 4px 6px; border: none; }"
                                             "QToolButton::menu-indicator { image: none; width: 0; }"));
    m_languageMenu = new QMenu(m_language);
    for (AppLanguage language : AppLanguages::allCases) {
        QAction* entry = m_languageMenu->addAction(AppLanguages::label(language));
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
    // The browser model (and the page it loads when the active tab is empty) joins this button
    // when the browser exists; until then the button switches the mode only.
    connect(m_browser, &QToolButton::clicked, this, [this] { m_vm->setIsBrowserMode(true); });
    connect(m_settings, &QToolButton::clicked, this, [this] {
        if (m_openSettings)
            m_openSettings();
    });
    connect(m_vm, &PlayerViewModel::isBrowserModeChanged, this, &TopBar::updateModeButtons);
    connect(&LocalizationManager::shared(), &LocalizationManager::currentLanguageChanged, this, &TopBar::retranslate);
    retranslate();
    // As in the control bar: a click here leaves the keyboard with the video.
    for (QToolButton* button : {m_player, m_browser, m_language, m_settings})
        button->setFocusPolicy(Qt::NoFocus);
}

void TopBar::setOpenSettingsAction(std::function<void()> openSettings)
{
    m_openSettings = std::move(openSettings);
    m_settings->setVisible(bool(m_openSettings));
}

void TopBar::paintEvent(QPaintEvent*)
{
    // The bar's material: the window colour, a little lighter.
    QPainter painter(this);
    painter.fillRect(rect(), palette().color(QPalette::Window).lighter(104));
}

void TopBar::updateModeButtons()
{
    const QColor accent = palette().color(QPalette::Highlight);
    const QString highlight = QStringLiteral("rgba(%1,%2,%3,0.15)").arg(accent.red()).arg(accent.green()).arg(accent.blue());
    const auto style = [&](bool current) {
        return QStringLiteral("QToolButton { padding: 4px 10px; border: none; border-radius: 6px; background: %1; }")
            .arg(current ? highlight : QStringLiteral("transparent"));
    };
    const bool browser = m_vm->isBrowserMode();
    m_player->setStyleSheet(style(!browser));
    m_browser->setStyleSheet(style(browser));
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
    for (QAction* entry : m_languageMenu->actions())
        entry->setChecked(entry->data().toInt() == static_cast<int>(current));
    const QString settings = tr3(QStringLiteral("Settings"), QStringLiteral("환경설정"), QStringLiteral("設定"));
    m_settings->setText(settings);
    m_settings->setToolTip(settings);
    updateModeButtons();
}
