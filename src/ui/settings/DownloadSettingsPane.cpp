/*
 * Builds two cards, one for the save folder and one for download behaviour, and binds them to the
 * download model. Clicks and steps go to the model, and the widgets follow when it signals back
 * through one of the three refresh methods. retranslate sets the fixed texts and ends with all
 * three refreshes, so the same call gives the pane its first state and handles a change of
 * language. The model is used without a null check, so it must be valid from construction on.
 */
#include "ui/settings/DownloadSettingsPane.h"

#include "core/LocalizationManager.h"
#include "core/LocalizedText.h"
#include "downloads/DownloadManagerViewModel.h"
#include "ui/settings/ElidedPathLabel.h"
#include "ui/settings/SettingRow.h"
#include "ui/settings/SettingsPane.h"
#include "ui/settings/SettingsSectionCard.h"
#include "ui/settings/SettingsStepper.h"
#include "ui/settings/SettingsStyle.h"

#include <QHBoxLayout>

#include <algorithm>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

using namespace Qt::Literals::StringLiterals;

namespace {

// Makes a container without a parent and returns its vertical layout through `layout`, so the
// caller can fill it. The SettingRow that later receives the container reparents it and thereby
// owns it.
QWidget* column(int spacing, QVBoxLayout** layout)
{
    auto* widget = new QWidget;
    *layout = new QVBoxLayout(widget);
    (*layout)->setContentsMargins(0, 0, 0, 0);
    (*layout)->setSpacing(spacing);
    return widget;
}

}  // namespace

DownloadSettingsPane::DownloadSettingsPane(DownloadManagerViewModel* vm, QWidget* parent) : QWidget(parent), m_vm(vm)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_pane = new SettingsPane(QString(), QString(), this);
    layout->addWidget(m_pane);

    // Titles and descriptions start empty here and in the rows below, because retranslate fills
    // them at the end of the constructor.
    m_location = new SettingsSectionCard(QString(), QString());
    QVBoxLayout* folderStack = nullptr;
    QWidget* folderControl = column(10, &folderStack);
    m_folder = new ElidedPathLabel(2, folderControl);
    m_folder->setFont(SettingsStyle::body());
    folderStack->addWidget(m_folder);
    auto* buttons = new QHBoxLayout;
    buttons->setContentsMargins(0, 0, 0, 0);
    buttons->setSpacing(8);
    m_choose = new QPushButton(folderControl);
    m_reset = new QPushButton(folderControl);
    for (QPushButton* button : {m_choose, m_reset}) {
        button->setFlat(true);
        // Keeps Return pressed elsewhere in an enclosing dialog from opening the chooser or
        // resetting the folder.
        button->setAutoDefault(false);
        buttons->addWidget(button, 0, Qt::AlignVCenter);
    }
    buttons->addStretch(1);
    folderStack->addLayout(buttons);
    m_error = SettingsStyle::label(SettingsStyle::caption(), false, folderControl);
    m_error->setWordWrap(true);
    QPalette red = m_error->palette();
    // A label draws its plain text in the WindowText role, so replacing this one colour is enough
    // to turn the message red.
    red.setColor(QPalette::WindowText, QColor(255, 59, 48));
    m_error->setPalette(red);
    folderStack->addWidget(m_error);
    m_folderRow = new SettingRow(QString(), std::nullopt, folderControl);
    m_location->addRow(m_folderRow);
    m_pane->addSection(m_location);

    m_behavior = new SettingsSectionCard(QString(), QString());
    QVBoxLayout* limitStack = nullptr;
    QWidget* limitControl = column(8, &limitStack);
    m_stepper = new SettingsStepper(DownloadSettings::kMinimumChunks, DownloadSettings::kMaximumChunks, limitControl);
    m_stepper->setLabelFormat([](int value) { return LocalizedText::count(value); });
    limitStack->addWidget(m_stepper);
    // The explanation sits under the stepper, in the wide control column, instead of being the
    // row's caption in the narrow label column.
    m_limitCaption = SettingsStyle::label(SettingsStyle::caption(), true, limitControl);
    m_limitCaption->setWordWrap(true);
    limitStack->addWidget(m_limitCaption);
    m_limitRow = new SettingRow(QString(), std::nullopt, limitControl);
    m_behavior->addRow(m_limitRow);
    m_behavior->addDivider();
    // Created without a parent; the row below takes the label over as its control.
    m_active = SettingsStyle::label(SettingsStyle::body(), true, nullptr);
    m_activeRow = new SettingRow(QString(), std::nullopt, m_active);
    m_behavior->addRow(m_activeRow);
    m_pane->addSection(m_behavior);

    // Both buttons call the model directly. The path, the error and the state of Reset change only
    // when the model emits one of the directory signals.
    connect(m_choose, &QPushButton::clicked, m_vm, &DownloadManagerViewModel::chooseDownloadDirectory);
    connect(m_reset, &QPushButton::clicked, m_vm, &DownloadManagerViewModel::clearDownloadDirectory);
    connect(m_stepper, &SettingsStepper::stepped, this, [this](int value) {
        // Starts from a copy of the model's current settings, so the other fields are written back
        // unchanged. The value is bounded once more before it is stored: with a range of 1 to 10,
        // an 11 would be stored as 10.
        DownloadSettings settings = m_vm->settings();
        settings.maxConcurrentChunks = qBound(DownloadSettings::kMinimumChunks, value, DownloadSettings::kMaximumChunks);
        m_vm->setSettings(settings);
    });
    connect(m_vm, &DownloadManagerViewModel::downloadDirectoryChanged, this, &DownloadSettingsPane::refreshFolder);
    connect(m_vm, &DownloadManagerViewModel::directoryErrorChanged, this, &DownloadSettingsPane::refreshFolder);
    connect(m_vm, &DownloadManagerViewModel::settingsChanged, this, &DownloadSettingsPane::refreshLimit);
    // Both the list signal and the signal for a single download lead to a look at the whole list,
    // since one download finishing does not tell whether another is still running.
    connect(m_vm, &DownloadManagerViewModel::downloadsChanged, this, &DownloadSettingsPane::refreshActive);
    connect(m_vm, &DownloadManagerViewModel::downloadChanged, this, &DownloadSettingsPane::refreshActive);
    connect(&LocalizationManager::shared(), &LocalizationManager::currentLanguageChanged, this,
            &DownloadSettingsPane::retranslate);
    retranslate();
}

bool DownloadSettingsPane::hasActiveDownload(const QList<DownloadItem>& downloads)
{
    using Status = DownloadItem::DownloadStatus;
    // The search stops at the first running item, and an empty list gives false. A status other
    // than these three counts as not running, so a new working status has to be added here.
    return std::any_of(downloads.begin(), downloads.end(), [](const DownloadItem& item) {
        return item.status == Status::parsing || item.status == Status::downloading || item.status == Status::merging;
    });
}

// Serves both directory signals, so the path and the error are read again together whichever of
// them changed.
void DownloadSettingsPane::refreshFolder()
{
    const auto path = m_vm->downloadDirectoryPath();
    m_folder->setFullText(path ? *path : tr3(u"Not Set"_s, u"설정되지 않음"_s, u"未設定"_s));
    // The placeholder takes the secondary colour to set it apart from a real path, and Reset is
    // disabled because there is no folder to clear.
    SettingsStyle::setSecondary(m_folder, !path);
    m_reset->setEnabled(path.has_value());
    const auto error = m_vm->directoryError();
    m_error->setText(error.value_or(QString()));
    // Hidden rather than just emptied, so that no blank line is left under the buttons when there
    // is no error.
    m_error->setVisible(error.has_value());
}

void DownloadSettingsPane::refreshLimit()
{
    // A step made in this pane can come back through settingsChanged, so the stepper ends up
    // showing the value the model holds.
    m_stepper->setValue(m_vm->settings().maxConcurrentChunks);
}

void DownloadSettingsPane::refreshActive()
{
    // Tells only whether something is running: three running downloads read the same as one.
    m_active->setText(hasActiveDownload(m_vm->downloads()) ? tr3(u"Active"_s, u"진행 중"_s, u"進行中"_s)
                                                           : tr3(u"None"_s, u"없음"_s, u"なし"_s));
}

// tr3 takes the English, Korean and Japanese texts in that order; since all are strings, swapped
// arguments would still compile and show the wrong language.
void DownloadSettingsPane::retranslate()
{
    m_pane->setTitle(tr3(u"Downloads"_s, u"다운로드"_s, u"ダウンロード"_s));
    m_pane->setDescription(tr3(u"Manage media save location and current download behavior settings."_s,
                               u"미디어 저장 위치와 현재 다운로드 동작 기준을 관리합니다."_s,
                               u"メディアの保存場所と現在のダウンロード動作基準を管理します。"_s));
    m_location->setTitle(tr3(u"Save Location"_s, u"저장 위치"_s, u"保存場所"_s));
    m_location->setDescription(tr3(u"A folder must be set before starting downloads."_s,
                                   u"다운로드 시작 전에 폴더가 설정되어 있어야 합니다."_s,
                                   u"ダウンロード開始前にフォルダを設定する必要があります。"_s));
    m_folderRow->setTitle(tr3(u"Download Folder"_s, u"다운로드 폴더"_s, u"ダウンロードフォルダ"_s));
    m_choose->setText(tr3(u"Choose Folder…"_s, u"폴더 선택…"_s, u"フォルダを選択…"_s));
    m_reset->setText(tr3(u"Reset"_s, u"초기화"_s, u"リセット"_s));
    m_behavior->setTitle(tr3(u"Download Behavior"_s, u"다운로드 동작"_s, u"ダウンロード動作"_s));
    m_behavior->setDescription(tr3(u"Same baseline values as the current download manager."_s,
                                   u"현재 다운로드 매니저와 동일한 기준값입니다."_s,
                                   u"現在のダウンロードマネージャーと同じ基準値です。"_s));
    m_limitRow->setTitle(tr3(u"Concurrent Downloads"_s, u"동시 다운로드"_s, u"同時ダウンロード"_s));
    m_limitCaption->setText(tr3(u"Number of chunks processed simultaneously during HLS segment download."_s,
                                u"HLS 세그먼트 다운로드 시 동시에 처리할 청크 수입니다."_s,
                                u"HLSセグメントダウンロード時に同時に処理するチャンク数です。"_s));
    m_activeRow->setTitle(tr3(u"Active Tasks"_s, u"활성 작업"_s, u"アクティブタスク"_s));
    // The refreshes also produce translated words, such as "Not Set" and "Active", which would
    // stay in the old language without these calls.
    refreshFolder();
    refreshLimit();
    refreshActive();
}
