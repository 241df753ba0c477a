/*
 * Builds the sidebar's widgets once, in the constructor, and from then on only rewrites their
 * texts, values and visibility. A user's action goes from a widget signal straight to a call on
 * one of the two presenters; the effect comes back through their changed signals, which are
 * gathered into one queued refresh. That refresh reads every answer anew from the presenters, so
 * the widgets never serve as the source of a setting or a job state. Apart from the widgets, the
 * view remembers whether a refresh is queued, which saved file names it last listed and which
 * overwrite question is open. The build functions have to run before the first refresh, because
 * the refresh uses their widgets without checking them.
 */
#include "ui/jobs/TranscriptionSidebarView.h"

#include "core/LocalizationManager.h"
#include "jobs/SubtitleTranslationViewModel.h"
#include "jobs/TranscriptionViewModel.h"
#include "playback/PlayerViewModel.h"
#include "ui/jobs/JobSheetParts.h"
#include "ui/jobs/SubtitleCueListView.h"
#include "ui/jobs/TranscriptionSidebarPresenter.h"
#include "ui/jobs/TranslationSectionPresenter.h"
#include "ui/player/PlayerIcons.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QPainter>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QToolButton>
#include <QVBoxLayout>

#include <cmath>

using namespace JobSheetParts;
using namespace Qt::StringLiterals;

namespace {

QColor secondaryColour(const QWidget* widget) { return widget->palette().color(QPalette::PlaceholderText); }

// Wraps a layout in a widget of its own, so that a block can be named, hidden or stretched as one.
// setLayout gives the box ownership of the layout and makes the box the parent of the widgets
// already in it, which is why callers may create those widgets without a parent.
QWidget* inset(QWidget* parent, QBoxLayout* layout, int horizontal, int top, int bottom)
{
    auto* box = new QWidget(parent);
    layout->setContentsMargins(horizontal, top, horizontal, bottom);
    box->setLayout(layout);
    return box;
}

// The label starts empty; the refresh functions give it its text, so that the text follows the
// current language.
QLabel* captionLabel(const QString& objectName, QWidget* parent)
{
    QLabel* l = label({}, TextStyle::caption, parent);
    l->setObjectName(objectName);
    return l;
}

// The small control size: the text a step below the interface's.
void setSmallControlSize(QWidget* control)
{
    QFont font = control->font();
    font.setPointSizeF(scaledPoints(11));
    control->setFont(font);
}

// A cap that gives way, not a fixed width: showOptions raises it for a picker whose entries need
// more room.
constexpr int kPickerWidth = 140;

// A picker in the small control size, with no label of its own: at most 140 points wide where
// its entries fit, else as wide as its widest entry, so that every entry reads whole.
QComboBox* picker(const QString& objectName, QWidget* parent)
{
    auto* box = new QComboBox(parent);
    box->setObjectName(objectName);
    setSmallControlSize(box);
    box->setMaximumWidth(kPickerWidth);
    box->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    return box;
}

// A row of the label (caption, secondary), a flexible space and the control.
QWidget* pickerRow(QLabel*& rowLabel, const QString& labelName, QWidget* control, QWidget* parent)
{
    auto* row = new QWidget(parent);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    // The label goes back through the reference parameter, so the caller's member is set here and
    // a refresh can write its text later.
    rowLabel = captionLabel(labelName, row);
    setSecondary(rowLabel);
    layout->addWidget(rowLabel);
    layout->addStretch();
    // fitPickers reaches the row through the picker's parentWidget(), so the control has to stay a
    // direct child of the row.
    control->setParent(row);
    layout->addWidget(control);
    return row;
}

// Shows `options` in the picker, rebuilding its entries only when they differ, and selects
// `selected` (no entry when it is not offered). Never reports the change as the user's.
template <typename Value>
void showOptions(QComboBox* box, const QList<PickerOption<Value>>& options, const Value& selected)
{
    // Clearing, filling and selecting would each make the combo box emit index changes; the
    // blocker silences them until the function returns.
    const QSignalBlocker blocker(box);
    // Labels are compared as well as values, so a change of language rebuilds the entries although
    // the values stay the same. The loop stops at the first difference.
    bool same = box->count() == options.size();
    for (qsizetype i = 0; same && i < options.size(); ++i)
        same = box->itemText(int(i)) == options[i].label && box->itemData(int(i)).toInt() == int(options[i].value);
    if (!same) {
        box->clear();
        for (const auto& option : options)
            box->addItem(option.label, int(option.value));
        // The cap is worked out from the constant each time, so it can shrink again: entries that
        // need 180 raise it to 180, and shorter ones that need 90 bring it back to 140.
        box->setMaximumWidth(std::max(kPickerWidth, box->minimumSizeHint().width()));
    }
    box->setCurrentIndex(int(indexOfValue(options, selected)));
}

// Listens to activated, which a combo box emits when the user picks an entry and not when code
// sets the index, so a refresh cannot call the handler. The entry's data is the int that
// showOptions stored, cast back to Value. Value cannot be deduced from the arguments, so each call
// names it, and it has to be the same type the picker is filled with.
template <typename Value, typename Handler>
void onChosen(QComboBox* box, QObject* context, Handler handler)
{
    QObject::connect(box, &QComboBox::activated, context, [box, handler](int index) {
        if (index >= 0)
            handler(Value(box->itemData(index).toInt()));
    });
}

// Made without a text, which the refresh supplies. The icon is drawn in the palette's button text
// colour so that it matches that text.
QPushButton* wideButton(const QString& objectName, const QString& symbol, QWidget* parent)
{
    auto* button = new QPushButton(parent);
    button->setObjectName(objectName);
    button->setIcon(PlayerIcons::icon(symbol, button->palette().color(QPalette::ButtonText)));
    // Auto-default buttons react to Enter inside a dialog; switching this off keeps a key press
    // from starting or applying something by accident.
    button->setAutoDefault(false);
    button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    return button;
}

QPushButton* smallButton(const QString& objectName, QWidget* parent)
{
    auto* button = new QPushButton(parent);
    button->setObjectName(objectName);
    setSmallControlSize(button);
    button->setAutoDefault(false);
    return button;
}

// The export pair at the leading edge.
QWidget* exportPair(QPushButton*& srt, QPushButton*& vtt, const QString& prefix, QWidget* parent)
{
    // Both buttons go back through the reference parameters. The prefix keeps the object names of
    // the two pairs apart: "results" gives "resultsExportSRT" and "resultsExportVTT". The parent
    // may be null when the caller puts the row into a layout that gets a widget later.
    auto* row = new QWidget(parent);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    srt = smallButton(prefix + u"ExportSRT"_s, row);
    vtt = smallButton(prefix + u"ExportVTT"_s, row);
    layout->addWidget(srt);
    layout->addWidget(vtt);
    layout->addStretch();
    return row;
}

// A borderless button whose face is its layout's children; as large as they need.
class RowButton : public QAbstractButton {
public:
    using QAbstractButton::QAbstractButton;
    // The button's size comes from the layout that runningRow installs; the base class answers as
    // long as there is none. The row has a fixed vertical policy, so this hint is also its exact
    // height.
    QSize sizeHint() const override { return layout() ? layout()->sizeHint() : QAbstractButton::sizeHint(); }
    QSize minimumSizeHint() const override { return layout() ? layout()->minimumSize() : QAbstractButton::minimumSizeHint(); }

protected:
    // Paints nothing but the highlight under the pointer, stronger while the button is pressed.
    // The labels are child widgets and draw themselves on top of it.
    void paintEvent(QPaintEvent*) override
    {
        if (!underMouse())
            return;
        QPainter painter(this);
        QColor hover = palette().color(QPalette::Highlight);
        hover.setAlphaF(isDown() ? 0.2 : 0.1);
        painter.fillRect(rect(), hover);
    }
    // The highlight depends on underMouse(), so entering and leaving each have to ask for a
    // repaint; without the one on leaving, the row could stay highlighted.
    void enterEvent(QEnterEvent* event) override
    {
        QAbstractButton::enterEvent(event);
        update();
    }
    void leaveEvent(QEvent* event) override
    {
        QAbstractButton::leaveEvent(event);
        update();
    }
};

// The running row: the percentage, a detail text and the chevron; a click opens the sheet.
QAbstractButton* runningRow(const QString& objectName, QLabel*& percent, QLabel*& detail, QWidget* parent)
{
    // The labels are named after the row, with "Percent" and "Detail" appended, and are returned
    // through the reference parameters. The caller sets the layout's margins and connects the
    // click.
    auto* button = new RowButton(parent);
    button->setObjectName(objectName);
    button->setCursor(Qt::PointingHandCursor);
    button->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    auto* layout = new QHBoxLayout(button);
    layout->setSpacing(6);
    percent = captionLabel(objectName + u"Percent"_s, button);
    detail = captionLabel(objectName + u"Detail"_s, button);
    setSecondary(detail);
    auto* chevron = new QLabel(button);
    const int size = int(std::round(scaledPoints(9)));
    // The pixmap is made for the device pixel ratio of the button, so that the chevron stays sharp
    // on high-density screens.
    chevron->setPixmap(PlayerIcons::pixmap(u"chevron.right"_s, QSize(size, size), secondaryColour(button),
                                           button->devicePixelRatioF()));
    layout->addWidget(percent);
    layout->addWidget(detail);
    layout->addStretch();
    layout->addWidget(chevron);
    // Mouse events pass through the labels and the chevron to the button, which makes the whole
    // row one click target.
    for (QWidget* child : {static_cast<QWidget*>(percent), static_cast<QWidget*>(detail), static_cast<QWidget*>(chevron)})
        child->setAttribute(Qt::WA_TransparentForMouseEvents);
    return button;
}

QProgressBar* progressBar(const QString& objectName, QWidget* parent)
{
    auto* bar = new QProgressBar(parent);
    bar->setObjectName(objectName);
    // The same scale that permille() returns, so the bar moves in tenths of a percent. A change to
    // one needs the same change to the other.
    bar->setRange(0, 1000);
    bar->setTextVisible(false);
    bar->setFixedHeight(6);
    return bar;
}

void setExportTexts(QPushButton* srt, QPushButton* vtt)
{
    srt->setText(tr3(u"Export SRT"_s, u"SRT 내보내기"_s, u"SRTエクスポート"_s));
    vtt->setText(tr3(u"Export VTT"_s, u"VTT 내보내기"_s, u"VTTエクスポート"_s));
}

// Clamping comes before scaling, so a fraction outside 0 to 1 still gives a value the bar accepts:
// 0.4567 becomes 457, 1.2 becomes 1000 and -0.1 becomes 0.
int permille(double fraction) { return int(std::round(std::clamp(fraction, 0.0, 1.0) * 1000)); }

}  // namespace

// Both presenters are children of the view, so they are destroyed with it and the lambdas below
// may use them for as long as the view exists.
TranscriptionSidebarView::TranscriptionSidebarView(TranscriptionViewModel* transcriptionVM,
                                                   SubtitleTranslationViewModel* translationVM,
                                                   PlayerViewModel* playerVM, QWidget* parent)
    : QWidget(parent),
      m_presenter(new TranscriptionSidebarPresenter(transcriptionVM, translationVM, playerVM, this)),
      m_translationPresenter(new TranslationSectionPresenter(translationVM, playerVM, this))
{
    setObjectName(u"transcriptionSidebar"_s);
    setMinimumWidth(minimumSidebarWidth);
    setMaximumWidth(maximumSidebarWidth);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Expanding);

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    // Everything scrolls when the window is shorter than the sections; otherwise the lists
    // take the height that is left.
    auto* scroll = new QScrollArea(this);
    scroll->setObjectName(u"sidebarScroll"_s);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    // With no horizontal scrolling, content wider than the view would be cut off; fitPickers
    // prevents that for the picker rows by raising the minimum width.
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    outer->addWidget(scroll);
    auto* content = new QWidget;
    content->setObjectName(u"sidebarContent"_s);
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    // The content widget was created without a parent; the scroll area takes ownership of it here.
    scroll->setWidget(content);

    auto* header = new QHBoxLayout;
    m_title = label({}, TextStyle::headline);
    m_title->setObjectName(u"sidebarTitle"_s);
    header->addWidget(m_title);
    header->addStretch();
    m_close = new QToolButton;
    m_close->setObjectName(u"closeButton"_s);
    m_close->setAutoRaise(true);
    m_close->setIcon(PlayerIcons::icon(u"xmark.circle.fill"_s, secondaryColour(this)));
    header->addWidget(m_close);
    column->addWidget(inset(content, header, 12, 8, 8));
    column->addWidget(divider(content));
    connect(m_close, &QToolButton::clicked, this, [this] { m_presenter->close(); });

    // Each build function appends to the column, so the order of these calls is the order of the
    // sections from top to bottom.
    buildGenerationControls(column);
    buildJobSections(column);
    column->addWidget(divider(content));
    buildTranslationSection(column);
    buildFoot(column);

    // Both presenters lead to the same queued refresh, so one action that makes both of them
    // report a change still redraws once.
    connect(m_presenter, &TranscriptionSidebarPresenter::changed, this, &TranscriptionSidebarView::scheduleRefresh);
    connect(m_translationPresenter, &TranslationSectionPresenter::changed, this,
            &TranscriptionSidebarView::scheduleRefresh);
    // Called directly rather than queued, so that texts and visibility are right before the
    // sidebar is first shown.
    refresh();
}

TranscriptionSidebarView::~TranscriptionSidebarView()
{
    // The question goes with the sidebar; the request stays pending until it is asked again.
    if (m_alert) {
        // The alert is a child of the window, not of this view, so it would outlive the view if it
        // were not deleted here. Disconnecting first keeps its finished handler from running on a
        // view that is being destroyed and from answering the request as cancelled.
        m_alert->disconnect(this);
        delete m_alert;
    }
}

QSize TranscriptionSidebarView::sizeHint() const
{
    // fitPickers may have raised the minimum above the ideal width, and the hint must not be
    // smaller than the minimum.
    return {std::max(int(idealSidebarWidth), minimumWidth()), QWidget::sizeHint().height()};
}

// Lays out the pickers, the Start button and the local-files notice. The pickers stay empty here;
// refreshGeneration fills them and selects the current values.
void TranscriptionSidebarView::buildGenerationControls(QVBoxLayout* column)
{
    // The column was constructed on the scroll area's content widget, so this is the widget that
    // all sections are placed in.
    QWidget* content = column->parentWidget();
    auto* controls = new QVBoxLayout;
    controls->setSpacing(8);
    m_enginePicker = picker(u"enginePicker"_s, nullptr);
    controls->addWidget(pickerRow(m_engineLabel, u"engineLabel"_s, m_enginePicker, content));
    m_languagePicker = picker(u"languagePicker"_s, nullptr);
    controls->addWidget(pickerRow(m_languageLabel, u"languageLabel"_s, m_languagePicker, content));
    m_chunkPicker = picker(u"chunkPicker"_s, nullptr);
    controls->addWidget(pickerRow(m_chunkLabel, u"chunkLabel"_s, m_chunkPicker, content));
    m_modelPicker = picker(u"modelPicker"_s, nullptr);
    m_modelRow = pickerRow(m_modelLabel, u"modelLabel"_s, m_modelPicker, content);
    m_modelRow->setObjectName(u"modelRow"_s);
    controls->addWidget(m_modelRow);
    m_noModelNotice = captionLabel(u"noModelNotice"_s, content);
    m_noModelNotice->setWordWrap(true);
    setColour(m_noModelNotice, kOrange);
    controls->addWidget(m_noModelNotice);
    column->addWidget(inset(content, controls, 12, 8, 8));
    column->addWidget(divider(content));

    // The handlers pass the choice on and change no widget themselves; the next refresh sets the
    // picker from the model, so it shows what the model really holds.
    onChosen<TranscriptionEngineType>(m_enginePicker, this, [this](auto v) { m_presenter->selectEngine(v); });
    onChosen<TranscriptionLanguage>(m_languagePicker, this, [this](auto v) { m_presenter->selectLanguage(v); });
    onChosen<TranscriptionViewModel::ChunkSelectionOption>(m_chunkPicker, this,
                                                           [this](auto v) { m_presenter->selectChunkOption(v); });
    // selectModelSize is static and has no presenter object from which to emit changed, so the
    // refresh is queued here.
    onChosen<WhisperModelSize>(m_modelPicker, this, [this](auto v) {
        TranscriptionSidebarPresenter::selectModelSize(v);
        scheduleRefresh();
    });

    auto* startRow = new QVBoxLayout;
    m_start = wideButton(u"startButton"_s, u"waveform"_s, content);
    startRow->addWidget(m_start);
    column->addWidget(inset(content, startRow, 12, 6, 6));
    connect(m_start, &QPushButton::clicked, this, [this] { m_presenter->start(); });

    auto* notice = new QVBoxLayout;
    m_localFilesText = captionLabel(u"localFilesNoticeText"_s, content);
    setColour(m_localFilesText, kOrange);
    notice->addWidget(m_localFilesText);
    // The wrapper is kept as the member to hide, not the label alone, so that the bottom margin of
    // 4 goes away together with the text.
    m_localFilesNotice = inset(content, notice, 12, 0, 4);
    m_localFilesNotice->setObjectName(u"localFilesNotice"_s);
    column->addWidget(m_localFilesNotice);
}

// Builds the running-job, error and results blocks. Each is a widget with its own divider inside,
// so hiding the block hides its line as well.
void TranscriptionSidebarView::buildJobSections(QVBoxLayout* column)
{
    QWidget* content = column->parentWidget();

    m_runningBlock = new QWidget(content);
    m_runningBlock->setObjectName(u"runningJobBlock"_s);
    auto* running = new QVBoxLayout(m_runningBlock);
    running->setContentsMargins(0, 0, 0, 0);
    running->setSpacing(0);
    running->addWidget(divider(m_runningBlock));
    QAbstractButton* row = runningRow(u"runningJobRow"_s, m_runningPercent, m_runningDetail, m_runningBlock);
    // The margins belong to the button's own layout instead of an inset around it, so the hover
    // colour, which fills the button's whole rectangle, reaches both edges of the sidebar.
    row->layout()->setContentsMargins(12, 6, 12, 6);
    running->addWidget(row);
    auto* barBox = new QVBoxLayout;
    m_runningProgress = progressBar(u"runningJobProgress"_s, nullptr);
    barBox->addWidget(m_runningProgress);
    running->addWidget(inset(m_runningBlock, barBox, 12, 0, 4));
    column->addWidget(m_runningBlock);
    connect(row, &QAbstractButton::clicked, this, [this] { m_presenter->openProgressSheet(); });

    m_errorBlock = new QWidget(content);
    m_errorBlock->setObjectName(u"errorBlock"_s);
    auto* errorColumn = new QVBoxLayout(m_errorBlock);
    errorColumn->setContentsMargins(0, 0, 0, 0);
    errorColumn->setSpacing(0);
    errorColumn->addWidget(divider(m_errorBlock));
    auto* errorBody = new QVBoxLayout;
    errorBody->setSpacing(8);
    auto* errorTitle = new QHBoxLayout;
    errorTitle->setSpacing(4);
    auto* triangle = new QLabel;
    const int size = int(std::round(scaledPoints(11)));
    triangle->setPixmap(PlayerIcons::pixmap(u"exclamationmark.triangle.fill"_s, QSize(size, size), kRed, devicePixelRatioF()));
    errorTitle->addWidget(triangle);
    m_errorLabel = captionLabel(u"errorLabel"_s, nullptr);
    setBold(m_errorLabel);
    setColour(m_errorLabel, kRed);
    errorTitle->addWidget(m_errorLabel);
    errorTitle->addStretch();
    errorBody->addLayout(errorTitle);
    m_errorMessage = captionLabel(u"errorMessage"_s, nullptr);
    m_errorMessage->setWordWrap(true);
    // Lets the user select and copy the message with the mouse.
    m_errorMessage->setTextInteractionFlags(Qt::TextSelectableByMouse);
    setSecondary(m_errorMessage);
    errorBody->addWidget(m_errorMessage);
    m_console = consoleBox({}, 10, 8, 120);
    // The label inside the console box is found by its object name. refreshGeneration uses the
    // pointer unchecked, so the name here has to match the one that consoleBox gives the label.
    m_consoleText = m_console->findChild<QLabel*>(u"consoleText"_s);
    errorBody->addWidget(m_console);
    errorColumn->addWidget(inset(m_errorBlock, errorBody, 12, 8, 8));
    column->addWidget(m_errorBlock);

    // This divider sits in the column itself, outside the blocks, and therefore stays when all of
    // them are hidden.
    column->addWidget(divider(content));

    m_resultsBlock = new QWidget(content);
    m_resultsBlock->setObjectName(u"resultsBlock"_s);
    auto* results = new QVBoxLayout(m_resultsBlock);
    results->setContentsMargins(0, 0, 0, 0);
    results->setSpacing(0);
    auto* headerRow = new QHBoxLayout;
    m_resultsHeader = captionLabel(u"resultsHeader"_s, nullptr);
    setBold(m_resultsHeader);
    setSecondary(m_resultsHeader);
    headerRow->addWidget(m_resultsHeader);
    headerRow->addStretch();
    results->addWidget(inset(m_resultsBlock, headerRow, 12, 6, 0));
    m_resultList = new SubtitleCueListView(m_resultsBlock);
    m_resultList->setObjectName(u"resultList"_s);
    // Keeps part of the list visible when the sections fill the window; beyond that the sidebar
    // scrolls instead of squeezing the list away.
    m_resultList->setMinimumHeight(56);
    results->addWidget(m_resultList, 1);
    results->addWidget(divider(m_resultsBlock));
    auto* actions = new QVBoxLayout;
    actions->setSpacing(6);
    m_autoSave = new QWidget;
    m_autoSave->setObjectName(u"autoSaveBlock"_s);
    m_autoSaveFiles = new QVBoxLayout(m_autoSave);
    m_autoSaveFiles->setContentsMargins(0, 0, 0, 0);
    m_autoSaveFiles->setSpacing(2);
    m_autoSaveTitle = captionLabel(u"autoSaveTitle"_s, m_autoSave);
    setBold(m_autoSaveTitle);
    setSecondary(m_autoSaveTitle);
    // The title has to remain the first item of this layout and the file names the only ones after
    // it: refreshGeneration deletes everything from index 1 on when the names change.
    m_autoSaveFiles->addWidget(m_autoSaveTitle);
    actions->addWidget(m_autoSave);
    actions->addWidget(exportPair(m_exportSRT, m_exportVTT, u"results"_s, nullptr));
    m_apply = wideButton(u"applyButton"_s, u"captions.bubble"_s, nullptr);
    actions->addWidget(m_apply);
    results->addWidget(inset(m_resultsBlock, actions, 12, 8, 8));
    // The block takes the height that is left over. The translation results have the same stretch
    // factor, so when both are shown they share that height.
    column->addWidget(m_resultsBlock, 1);
    connect(m_resultList, &SubtitleCueListView::cueClicked, this, [this](const SubtitleCue& cue) { m_presenter->seek(cue); });
    connect(m_exportSRT, &QPushButton::clicked, this, [this] { m_presenter->exportSRT(); });
    connect(m_exportVTT, &QPushButton::clicked, this, [this] { m_presenter->exportWebVTT(); });
    connect(m_apply, &QPushButton::clicked, this, [this] { m_presenter->applyResults(); });
}

// Builds the translation controls, from the vendor picker to the error text. Job state and errors
// appear within this section, while finished translations are shown in the foot below it.
void TranscriptionSidebarView::buildTranslationSection(QVBoxLayout* column)
{
    QWidget* content = column->parentWidget();
    auto* section = new QVBoxLayout;
    section->setSpacing(8);
    m_translationHeader = captionLabel(u"translationHeader"_s, nullptr);
    setBold(m_translationHeader);
    setSecondary(m_translationHeader);
    section->addWidget(m_translationHeader);
    m_vendorPicker = picker(u"vendorPicker"_s, nullptr);
    section->addWidget(pickerRow(m_vendorLabel, u"vendorLabel"_s, m_vendorPicker, content));
    m_targetPicker = picker(u"targetPicker"_s, nullptr);
    section->addWidget(pickerRow(m_targetLabel, u"targetLabel"_s, m_targetPicker, content));
    m_translationModelName = captionLabel(u"translationModelName"_s, nullptr);
    setSecondary(m_translationModelName);
    // The model cannot be chosen here, so the row that otherwise holds a picker holds a plain
    // label.
    section->addWidget(pickerRow(m_translationModelLabel, u"translationModelLabel"_s, m_translationModelName, content));
    m_translationStart = wideButton(u"translationStartButton"_s, u"globe"_s, nullptr);
    section->addWidget(m_translationStart);
    m_translationStatus = captionLabel(u"translationStatus"_s, nullptr);
    m_translationStatus->setWordWrap(true);
    section->addWidget(m_translationStatus);

    m_translationRunning = new QWidget;
    m_translationRunning->setObjectName(u"translationRunningBlock"_s);
    auto* running = new QVBoxLayout(m_translationRunning);
    running->setContentsMargins(0, 0, 0, 0);
    running->setSpacing(4);
    QAbstractButton* row = runningRow(u"translationRunningRow"_s, m_translationPercent, m_translationCounts, m_translationRunning);
    // The section's inset already supplies the side margins; margins here would indent the row
    // against the bar below it.
    row->layout()->setContentsMargins(0, 0, 0, 0);
    running->addWidget(row);
    m_translationProgress = progressBar(u"translationProgress"_s, m_translationRunning);
    running->addWidget(m_translationProgress);
    section->addWidget(m_translationRunning);
    m_translationError = captionLabel(u"translationError"_s, nullptr);
    m_translationError->setWordWrap(true);
    m_translationError->setTextInteractionFlags(Qt::TextSelectableByMouse);
    setColour(m_translationError, kRed);
    section->addWidget(m_translationError);
    QWidget* box = inset(content, section, 12, 8, 8);
    box->setObjectName(u"translationSection"_s);
    column->addWidget(box);

    onChosen<SubtitleTranslationVendor>(m_vendorPicker, this, [this](auto v) { m_translationPresenter->selectVendor(v); });
    onChosen<SubtitleTranslationLanguage>(m_targetPicker, this,
                                          [this](auto v) { m_translationPresenter->selectTargetLanguage(v); });
    connect(m_translationStart, &QPushButton::clicked, this, [this] { m_translationPresenter->start(); });
    connect(row, &QAbstractButton::clicked, this,
            [this] { m_translationPresenter->openProgressSheet(); });
}

// Builds the three alternatives for the foot of the sidebar. All of them stay in the column, each
// with stretch 1, and refresh() shows at most one of them at a time.
void TranscriptionSidebarView::buildFoot(QVBoxLayout* column)
{
    QWidget* content = column->parentWidget();

    m_translationResults = new QWidget(content);
    m_translationResults->setObjectName(u"translationResultsBlock"_s);
    auto* outer = new QVBoxLayout(m_translationResults);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    outer->addWidget(divider(m_translationResults));
    auto* block = new QVBoxLayout;
    block->setSpacing(6);
    auto* headerRow = new QHBoxLayout;
    m_translationResultsHeader = captionLabel(u"translationResultsHeader"_s, nullptr);
    setBold(m_translationResultsHeader);
    setSecondary(m_translationResultsHeader);
    headerRow->addWidget(m_translationResultsHeader);
    headerRow->addStretch();
    block->addLayout(headerRow);
    m_translationResultList = new SubtitleCueListView;
    m_translationResultList->setObjectName(u"translationResultList"_s);
    m_translationResultList->setMinimumHeight(56);
    block->addWidget(m_translationResultList, 1);
    block->addWidget(exportPair(m_translationExportSRT, m_translationExportVTT, u"translation"_s, nullptr));
    m_translationApply = wideButton(u"translationApplyButton"_s, u"globe"_s, nullptr);
    block->addWidget(m_translationApply);
    outer->addWidget(inset(m_translationResults, block, 12, 8, 8), 1);
    column->addWidget(m_translationResults, 1);
    connect(m_translationResultList, &SubtitleCueListView::cueClicked, this,
            [this](const SubtitleCue& cue) { m_translationPresenter->seek(cue); });
    connect(m_translationExportSRT, &QPushButton::clicked, this, [this] { m_translationPresenter->exportSRT(); });
    connect(m_translationExportVTT, &QPushButton::clicked, this, [this] { m_translationPresenter->exportWebVTT(); });
    connect(m_translationApply, &QPushButton::clicked, this, [this] { m_translationPresenter->applyResults(); });

    m_emptyState = new QWidget(content);
    m_emptyState->setObjectName(u"emptyState"_s);
    auto* empty = new QVBoxLayout(m_emptyState);
    const int margin = style()->pixelMetric(QStyle::PM_LayoutTopMargin);
    empty->setContentsMargins(margin, margin, margin, margin);
    empty->setSpacing(8);
    // Together with the stretch after the text, this centres the symbol and the text vertically in
    // the free height.
    empty->addStretch();
    auto* symbol = new QLabel(m_emptyState);
    const int size = int(std::round(scaledPoints(28)));
    symbol->setPixmap(PlayerIcons::pixmap(u"waveform"_s, QSize(size, size), secondaryColour(this), devicePixelRatioF()));
    symbol->setAlignment(Qt::AlignHCenter);
    empty->addWidget(symbol);
    m_emptyStateText = captionLabel(u"emptyStateText"_s, m_emptyState);
    m_emptyStateText->setAlignment(Qt::AlignHCenter);
    m_emptyStateText->setWordWrap(true);
    setSecondary(m_emptyStateText);
    empty->addWidget(m_emptyStateText);
    empty->addStretch();
    column->addWidget(m_emptyState, 1);

    m_filler = new QWidget(content);
    m_filler->setObjectName(u"footFiller"_s);
    m_filler->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Expanding);
    column->addWidget(m_filler, 1);
}

// Folds a burst of changes into one refresh: the first call queues it and later calls return until
// it has run. Queuing also lets the code that reported the change finish first, so the refresh
// does not read a model halfway through an update. Qt drops the queued call if the view is
// destroyed before it is delivered.
void TranscriptionSidebarView::scheduleRefresh()
{
    if (m_refreshQueued)
        return;
    m_refreshQueued = true;
    QMetaObject::invokeMethod(this, &TranscriptionSidebarView::refresh, Qt::QueuedConnection);
}

void TranscriptionSidebarView::refresh()
{
    // Reset before anything is read, so a change reported during the refresh queues another one
    // instead of being lost.
    m_refreshQueued = false;
    // Texts are set on each refresh and not when the widgets are built, so the next refresh after
    // a change of language shows the new one.
    m_title->setText(tr3(u"Subtitle AI"_s, u"자막 AI"_s, u"字幕AI"_s));
    // Has to run before the foot is chosen, because it shows or hides the results block, whose
    // state decides about the filler. That test uses isHidden(), which is also right while the
    // sidebar itself is not on screen; isVisible() would then be false for every block.
    refreshGeneration();
    refreshTranslation();

    const auto foot = m_presenter->foot();
    m_translationResults->setVisible(foot == TranscriptionSidebarPresenter::Foot::translationResults);
    m_emptyState->setVisible(foot == TranscriptionSidebarPresenter::Foot::emptyState);
    // A flexible space only where no list already takes the height that is left.
    m_filler->setVisible(foot == TranscriptionSidebarPresenter::Foot::filler && m_resultsBlock->isHidden());
    m_emptyStateText->setText(tr3(u"Open a media file and\nstart subtitle generation or translation"_s,
                                  u"미디어 파일을 열고\n자막 생성 또는 번역을 시작하세요"_s,
                                  u"メディアファイルを開いて\n字幕生成または翻訳を開始してください"_s));
    updateOverwriteAlert();
    // Comes last because it measures the pickers, whose entries and width caps may have just
    // changed.
    fitPickers();
}

void TranscriptionSidebarView::fitPickers()
{
    // The sidebar is at least as wide as its widest picker row needs in the current language
    // (the window grows rather than cut an entry), beside the scroll bar that may come.
    int needed = 0;
    // Each picker's parent is the row that pickerRow made, so this measures the label and the
    // picker together.
    for (QComboBox* box : {m_enginePicker, m_languagePicker, m_chunkPicker, m_modelPicker, m_vendorPicker, m_targetPicker})
        needed = std::max(needed, box->parentWidget()->minimumSizeHint().width());
    const auto* scroll = findChild<QScrollArea*>(u"sidebarScroll"_s);
    // Adds the inset's margin of 12 on both sides, room for a vertical scroll bar and the scroll
    // area's frame. A widest row of 290 with a scroll bar of 15 and no frame needs 290 + 24 + 15 =
    // 329.
    needed += 2 * 12 + scroll->verticalScrollBar()->sizeHint().width() + 2 * scroll->frameWidth();
    const int minimum = std::max(int(minimumSidebarWidth), needed);
    // The minimum can go down again as well as up, for instance after a switch to a language with
    // shorter labels. The maximum is lifted along with it, so it never falls below the minimum.
    // Nothing is set when the width is unchanged, which spares a new layout on ordinary refreshes.
    if (minimum != minimumWidth()) {
        setMinimumWidth(minimum);
        setMaximumWidth(std::max(int(maximumSidebarWidth), minimum));
    }
}

// Brings the generation half up to date. Blocks that are hidden mostly keep their old contents;
// they are rewritten in the same pass that shows them again, so stale values are not seen.
void TranscriptionSidebarView::refreshGeneration()
{
    TranscriptionViewModel* model = m_presenter->transcriptionModel();
    m_engineLabel->setText(tr3(u"Engine"_s, u"엔진"_s, u"エンジン"_s));
    m_languageLabel->setText(tr3(u"Language"_s, u"언어"_s, u"言語"_s));
    m_chunkLabel->setText(tr3(u"Chunks"_s, u"청크"_s, u"チャンク"_s));
    m_modelLabel->setText(tr3(u"Model"_s, u"모델"_s, u"モデル"_s));
    showOptions(m_enginePicker, TranscriptionSidebarPresenter::engineOptions(), model->selectedEngine());
    showOptions(m_languagePicker, TranscriptionSidebarPresenter::languageOptions(), model->selectedLanguage());
    showOptions(m_chunkPicker, TranscriptionSidebarPresenter::chunkOptions(), model->selectedChunkSelectionOption());

    const bool modelRow = m_presenter->isModelRowVisible();
    m_modelRow->setVisible(modelRow);
    // The available sizes are looked up just for a visible row; the pass that makes the row
    // visible also fills it.
    if (modelRow) {
        const auto options = TranscriptionSidebarPresenter::modelOptions();
        showOptions(m_modelPicker, options, TranscriptionSidebarPresenter::selectedModelSize());
        m_modelPicker->setEnabled(!options.isEmpty());
    }
    m_noModelNotice->setVisible(m_presenter->showsNoModelNotice());
    m_noModelNotice->setText(TranscriptionSidebarPresenter::noModelNoticeText());

    m_start->setText(tr3(u"Start Subtitle Generation"_s, u"자막 생성 시작"_s, u"字幕生成を開始"_s));
    m_start->setEnabled(m_presenter->isStartEnabled());
    m_localFilesNotice->setVisible(m_presenter->showsLocalFilesNotice());
    m_localFilesText->setText(tr3(u"Local files only"_s, u"로컬 파일만 지원됩니다"_s, u"ローカルファイルのみ対応"_s));

    m_runningBlock->setVisible(m_presenter->showsRunningJob());
    if (m_presenter->showsRunningJob()) {
        m_runningPercent->setText(m_presenter->runningPercentText());
        m_runningDetail->setText(m_presenter->runningDetailText());
        m_runningProgress->setValue(permille(m_presenter->runningProgress()));
    }

    const std::optional<QString> error = m_presenter->errorMessage();
    m_errorBlock->setVisible(error.has_value());
    if (error) {
        m_errorLabel->setText(tr3(u"Error"_s, u"오류 발생"_s, u"エラー発生"_s));
        m_errorMessage->setText(*error);
        const QString log = m_presenter->consoleLogText();
        m_console->setVisible(!log.isEmpty());
        // An unchanged log is not set again, which spares laying out a text that may be long each
        // time something else changes.
        if (m_consoleText->text() != log)
            m_consoleText->setText(log);
        // As tall as the log, up to 120 points; longer logs scroll.
        const int width = std::max(60, m_errorMessage->width() - m_console->verticalScrollBar()->sizeHint().width());
        // The height is measured for the width of the message above, less a scroll bar, with a
        // floor of 60 for when the label has hardly any width yet. A log that is 46 high gives 48;
        // one that is 300 high gives 120 and scrolls.
        m_console->setFixedHeight(std::min(120, m_consoleText->heightForWidth(width) + 2));
    }

    const QList<SubtitleCue>& cues = m_presenter->resultCues();
    m_resultsBlock->setVisible(!cues.isEmpty());
    if (!cues.isEmpty()) {
        m_resultsHeader->setText(m_presenter->resultsHeaderText());
        m_resultList->setCues(cues);
        const QStringList names = m_presenter->generatedFileNames();
        m_autoSave->setVisible(!names.isEmpty());
        m_autoSaveTitle->setText(tr3(u"Auto-save Complete"_s, u"자동 저장 완료"_s, u"自動保存完了"_s));
        // Refreshes also come for unrelated changes, so the labels are rebuilt only when the names
        // differ from those last listed. The list is left alone while there are no results; should
        // the same names come back, the labels kept are still the right ones.
        if (names != m_shownFileNames) {
            // Index 0 is the title, so the loop removes index 1 until one item is left: with two
            // files the count goes from 3 to 2 to 1. takeAt hands over the layout item but does
            // not delete its widget, so both are deleted here.
            while (m_autoSaveFiles->count() > 1) {
                QLayoutItem* item = m_autoSaveFiles->takeAt(1);
                delete item->widget();
                delete item;
            }
            for (const QString& name : names) {
                QLabel* line = monoLabel(name, 10, m_autoSave);
                line->setObjectName(u"autoSaveFile"_s);
                setSecondary(line);
                setSingleLine(line);
                m_autoSaveFiles->addWidget(line);
            }
            m_shownFileNames = names;
        }
        setExportTexts(m_exportSRT, m_exportVTT);
        m_apply->setText(tr3(u"Apply as Subtitles"_s, u"자막으로 적용"_s, u"字幕として適用"_s));
    } else {
        // Empties the hidden list, so it does not hold on to the cues of an earlier job.
        m_resultList->setCues({});
    }
}

// Brings the translation section and the contents of its results block up to date. Whether that
// block is shown is not decided here but by foot() in refresh().
void TranscriptionSidebarView::refreshTranslation()
{
    TranslationSectionPresenter* p = m_translationPresenter;
    m_translationHeader->setText(tr3(u"Subtitle Translation"_s, u"자막 번역"_s, u"字幕翻訳"_s));
    m_vendorLabel->setText(tr3(u"Vendor"_s, u"벤더"_s, u"ベンダー"_s));
    m_targetLabel->setText(tr3(u"Target"_s, u"타겟"_s, u"ターゲット"_s));
    m_translationModelLabel->setText(tr3(u"Model"_s, u"모델"_s, u"モデル"_s));
    showOptions(m_vendorPicker, TranslationSectionPresenter::vendorOptions(), p->selectedVendor());
    showOptions(m_targetPicker, TranslationSectionPresenter::targetOptions(), p->selectedTargetLanguage());
    m_translationModelName->setText(p->modelName());
    m_translationStart->setText(tr3(u"Start Translation"_s, u"자막 번역 시작"_s, u"字幕翻訳を開始"_s));
    m_translationStart->setEnabled(p->isStartEnabled());
    m_translationStatus->setText(p->statusText());
    if (p->status() == TranslationSectionPresenter::Status::ready)
        setSecondary(m_translationStatus);
    else {
        // The same label serves both looks, so the foreground role is set back before the orange
        // is applied; an earlier ready state may have left it styled as secondary.
        m_translationStatus->setForegroundRole(QPalette::WindowText);
        setColour(m_translationStatus, kOrange);
    }

    m_translationRunning->setVisible(p->showsRunningJob());
    if (p->showsRunningJob()) {
        m_translationPercent->setText(p->percentText());
        m_translationCounts->setText(p->countsText());
        m_translationProgress->setValue(permille(p->completedFraction()));
    }
    const std::optional<QString> error = p->errorMessage();
    m_translationError->setVisible(error.has_value());
    if (error)
        m_translationError->setText(*error);

    const QList<SubtitleCue>& cues = p->resultCues();
    // Set even when empty, which clears the cues of an earlier translation from the list.
    m_translationResultList->setCues(cues);
    if (!cues.isEmpty()) {
        m_translationResultsHeader->setText(p->resultsHeaderText());
        setExportTexts(m_translationExportSRT, m_translationExportVTT);
        m_translationApply->setText(tr3(u"Apply Translation as Subtitles"_s, u"번역 자막으로 적용"_s, u"翻訳字幕として適用"_s));
    }
}

// Matches the message box to the presenter's question on each refresh: closes it when the question
// is gone, leaves it alone when it is already open and creates it otherwise. At most one is
// therefore open at a time.
void TranscriptionSidebarView::updateOverwriteAlert()
{
    if (!m_presenter->isOverwriteConfirmationVisible()) {
        if (m_alert) {
            // Must come before close(), which ends the dialog and emits finished; the handler
            // would otherwise cancel a request that has already been settled elsewhere.
            m_alert->disconnect(this);
            m_alert->close();
            m_alert->deleteLater();
            m_alert = nullptr;
        }
        return;
    }
    // An open question keeps the text it was created with; later refreshes neither replace nor
    // reopen it.
    if (m_alert)
        return;
    // The whole window is the parent, so the window-modal alert blocks the window and not just the
    // sidebar. The view's destructor has to delete it for the same reason.
    m_alert = new QMessageBox(window());
    m_alert->setObjectName(u"overwriteAlert"_s);
    m_alert->setIcon(QMessageBox::Warning);
    m_alert->setWindowModality(Qt::WindowModal);
    m_alert->setText(tr3(u"Existing Subtitle File Found"_s, u"기존 자막 파일 발견"_s, u"既存の字幕ファイルが見つかりました"_s));
    m_alert->setInformativeText(m_presenter->overwriteMessage());
    QPushButton* overwrite = m_alert->addButton(tr3(u"Overwrite"_s, u"덮어쓰기"_s, u"上書き"_s), QMessageBox::DestructiveRole);
    overwrite->setObjectName(u"overwriteButton"_s);
    QPushButton* cancel = m_alert->addButton(tr3(u"Cancel"_s, u"취소"_s, u"キャンセル"_s), QMessageBox::RejectRole);
    cancel->setObjectName(u"cancelOverwriteButton"_s);
    // Enter and Escape both lead to Cancel, so files are overwritten only after a deliberate
    // choice of the other button.
    m_alert->setDefaultButton(cancel);
    m_alert->setEscapeButton(cancel);
    // The handler captures this local pointer because it clears m_alert before it is done with the
    // box.
    QMessageBox* alert = m_alert;
    connect(alert, &QMessageBox::finished, this, [this, alert, overwrite] {
        // Anything but a click on Overwrite counts as cancelling, including closing the box with
        // Escape.
        const bool confirmed = alert->clickedButton() == overwrite;
        alert->disconnect(this);
        // The box is still emitting its own signal here, so it must not be deleted at once;
        // deleteLater waits until control is back in the event loop.
        alert->deleteLater();
        // Cleared before the presenter is told, so a refresh that follows from the answer finds no
        // open alert and can put up a new question.
        m_alert = nullptr;
        if (confirmed)
            m_presenter->confirmOverwrite();
        else
            m_presenter->cancelOverwrite();
    });
    // open() returns at once and the answer arrives through finished, so the refresh that called
    // this function is not held up while the user decides.
    m_alert->open();
}
