/*
 * Offers two actions on the player model from a tool button's menu: presenting the subtitle
 * importer and toggling the transcription view. Both work by setting flags on the model; nothing
 * is opened here directly. The items are created on aboutToShow, so their texts and enabled states
 * are current at each opening, and a language change has to renew just the tooltip.
 */
#include "ui/player/SubtitleFileMenuView.h"

#include "core/LocalizationManager.h"
#include "playback/PlayerViewModel.h"
#include "ui/player/PlayerIcons.h"

#include <QMenu>
#include <QPointer>
#include <QTimer>

SubtitleFileMenuView::SubtitleFileMenuView(PlayerViewModel* vm, QWidget* parent)
    : QToolButton(parent)
    , m_vm(vm)
{
    setAutoRaise(true);
    setPopupMode(QToolButton::InstantPopup);
    setIcon(PlayerIcons::icon(QStringLiteral("captions.bubble"), palette().color(QPalette::ButtonText)));
    m_menu = new QMenu(this);
    setMenu(m_menu);
    connect(m_menu, &QMenu::aboutToShow, this, &SubtitleFileMenuView::rebuildMenu);
    connect(&LocalizationManager::shared(), &LocalizationManager::currentLanguageChanged, this,
            &SubtitleFileMenuView::retranslate);
    retranslate();
}

void SubtitleFileMenuView::rebuildMenu()
{
    m_menu->clear();
    QAction* open = m_menu->addAction(tr3(QStringLiteral("Open Subtitle File…"), QStringLiteral("자막 파일 열기…"),
                                          QStringLiteral("字幕ファイルを開く…")));
    connect(open, &QAction::triggered, m_vm, [vm = QPointer<PlayerViewModel>(m_vm)] {
        // The importer opens only once the menu has closed.
        QTimer::singleShot(0, vm, [vm] {
            // The flag is read when the timer fires, not at the click, so an importer presented in
            // between is not requested again.
            if (vm && !vm->isSubtitleImporterPresented())
                vm->setIsSubtitleImporterPresented(true);
        });
    });
    QAction* generate =
        m_menu->addAction(tr3(QStringLiteral("Generate Subtitles"), QStringLiteral("자막 생성"), QStringLiteral("字幕生成")));
    // Evaluated at opening time; the item does not follow a change of the current item while the
    // menu stays open.
    generate->setEnabled(m_vm->hasCurrentItem());
    connect(generate, &QAction::triggered, m_vm,
            [vm = m_vm] { vm->setIsTranscriptionVisible(!vm->isTranscriptionVisible()); });
}

void SubtitleFileMenuView::retranslate()
{
    setToolTip(tr3(QStringLiteral("Subtitle File & Generation"), QStringLiteral("자막 파일 및 생성"),
                   QStringLiteral("字幕ファイルと生成")));
}
