/*
 * Shows a sidebar of the settings categories beside a single pane for the selected one. A click in
 * the sidebar, a change of the stored preference and each showing of the view all lead to select,
 * which updates the sidebar, replaces the pane and stores the choice. m_selection is set before
 * that write, so the change it causes compares equal and goes no further. A category's position in
 * allCases is also its index in the list, m_titles and m_summaries, so all of them must be filled
 * in the same order.
 */
#include "ui/settings/SettingsView.h"

#include "core/LocalizationManager.h"
#include "platform/Preferences.h"
#include "ui/settings/APISettingsPane.h"
#include "ui/settings/DownloadSettingsPane.h"
#include "ui/settings/PromptSettingsPane.h"
#include "ui/settings/SettingsStyle.h"
#include "ui/settings/SubtitleSettingsPane.h"
#include "ui/settings/TranscriptionSettingsPane.h"
#include "ui/settings/TranslationSettingsPane.h"
#include "ui/settings/VideoSettingsPane.h"
#include "ui/settings/WordWrapLabel.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QSplitter>
#include <QVBoxLayout>

// The view models and the factory may be absent; makePane checks each one before using it.
SettingsView::SettingsView(PlayerViewModel* playerVM, DownloadManagerViewModel* downloadVM,
                           BrowserPaneFactory browserPane, QWidget* parent)
    : QWidget(parent), m_playerVM(playerVM), m_downloadVM(downloadVM), m_browserPane(std::move(browserPane))
{
    // A split view: the sidebar at least 180 and first 200 points wide, with no maximum (its
    // divider can be dragged); the detail takes the rest.
    auto* outer = new QHBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* split = new QSplitter(Qt::Horizontal, this);
    split->setChildrenCollapsible(false);
    outer->addWidget(split);

    m_sidebar = new QListWidget(this);
    m_sidebar->setSelectionMode(QAbstractItemView::SingleSelection);
    m_sidebar->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_sidebar->setMinimumWidth(180);
    for (SettingsCategory category : SettingsCategories::allCases()) {
        auto* item = new QListWidgetItem(m_sidebar);
        item->setData(Qt::UserRole, SettingsCategories::rawValue(category));
        auto* row = new QWidget(m_sidebar);
        // The row widget lies over its list item; without this it would take the clicks that have
        // to reach the list to select the item.
        row->setAttribute(Qt::WA_TransparentForMouseEvents);
        auto* stack = new QVBoxLayout(row);
        stack->setContentsMargins(8, 4, 8, 4);
        stack->setSpacing(2);
        QLabel* title = SettingsStyle::label(SettingsStyle::body(), false, row);
        // At most two lines of the caption font, broken between words in every language.
        auto* summary = new WordWrapLabel(row);
        summary->setFont(SettingsStyle::caption());
        SettingsStyle::setSecondary(summary, true);
        summary->setMaximumLineCount(2);
        stack->addWidget(title);
        stack->addWidget(summary);
        m_titles.append(title);
        m_summaries.append(summary);
        m_sidebar->setItemWidget(item, row);
    }
    split->addWidget(m_sidebar);

    m_detail = new QWidget(this);
    m_detail->setAutoFillBackground(true);
    m_detail->setBackgroundRole(QPalette::Window);
    m_detailLayout = new QVBoxLayout(m_detail);
    m_detailLayout->setContentsMargins(0, 0, 0, 0);
    split->addWidget(m_detail);
    // When the window is resized the detail takes up the change and the sidebar keeps its width.
    split->setStretchFactor(0, 0);
    split->setStretchFactor(1, 1);
    split->setSizes({200, kWidth - 200});

    // Needs all labels and items, so it runs after the loop. The first row and pane are set before
    // the signals are connected, so building the view stores nothing; showEvent opens the stored
    // category.
    retranslate();
    m_sidebar->setCurrentRow(0);
    m_pane = makePane(m_selection);
    m_detailLayout->addWidget(m_pane);

    // The list reports -1 when it has no current row, and that must not be used as an index into
    // allCases.
    connect(m_sidebar, &QListWidget::currentRowChanged, this, [this](int row) {
        if (row >= 0 && row < SettingsCategories::allCases().size())
            select(SettingsCategories::allCases().at(row));
    });
    // The list never stays without a selection: a cleared one comes back to the shown pane.
    connect(m_sidebar, &QListWidget::itemSelectionChanged, this, [this] {
        if (m_sidebar->selectedItems().isEmpty()) {
            // Putting the selection back is not a new choice, so it is not reported. The row may
            // still be the current one although it is no longer selected, which is why
            // ClearAndSelect is passed.
            const QSignalBlocker blocker(m_sidebar);
            m_sidebar->setCurrentRow(SettingsCategories::allCases().indexOf(m_selection),
                                     QItemSelectionModel::ClearAndSelect);
        }
    });
    // Changes to other keys are passed over. This connection is what lets SettingsNavigationButton
    // switch the pane without knowing this view.
    connect(&Preferences::shared(), &Preferences::changed, this, [this](const QString& key) {
        if (key == SettingsCategories::preferenceKey())
            storedSelectionChanged();
    });
    connect(&LocalizationManager::shared(), &LocalizationManager::currentLanguageChanged, this,
            &SettingsView::retranslate);
}

QLabel* SettingsView::rowTitle(SettingsCategory category) const
{
    // For a category that is not in allCases the index is -1, and value() then gives a null
    // pointer instead of failing.
    return m_titles.value(SettingsCategories::allCases().indexOf(category));
}

WordWrapLabel* SettingsView::rowSummary(SettingsCategory category) const
{
    return m_summaries.value(SettingsCategories::allCases().indexOf(category));
}

void SettingsView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Each appearance opens the stored category; this writes nothing by itself.
    select(SettingsCategories::parse(
        Preferences::shared().stringOr(SettingsCategories::preferenceKey(), QStringLiteral("subtitles"))));
}

void SettingsView::select(SettingsCategory category)
{
    // Selecting the shown category again keeps its pane, with its scroll position and any
    // unfinished input. Without a pane the call goes on, so that one gets built.
    if (category == m_selection && m_pane)
        return;
    m_selection = category;
    {
        // Moving the current row would otherwise emit currentRowChanged and enter select a second
        // time before the pane is replaced.
        const QSignalBlocker blocker(m_sidebar);
        m_sidebar->setCurrentRow(SettingsCategories::allCases().indexOf(category), QItemSelectionModel::ClearAndSelect);
    }
    if (m_pane)
        delete m_pane.data();
    m_pane = makePane(category);
    m_detailLayout->addWidget(m_pane);
    // Storing the selection reaches storedSelectionChanged, which finds it already selected.
    Preferences::shared().setString(SettingsCategories::preferenceKey(), SettingsCategories::rawValue(category));
}

void SettingsView::storedSelectionChanged()
{
    // Reads the preference again and passes it through parse, so unknown text leads to subtitles.
    // If "api" is stored while subtitles are shown, the API pane opens; if it is stored again,
    // nothing changes.
    const SettingsCategory target = SettingsCategories::parse(
        Preferences::shared().stringOr(SettingsCategories::preferenceKey(), QStringLiteral("subtitles")));
    if (target != m_selection)
        select(target);
}

// Creates the pane as a child of m_detail, which owns it. Cases that lack what they need break out
// of the switch to the empty page, so the caller gets a widget to add to the layout in every case.
QWidget* SettingsView::makePane(SettingsCategory category)
{
    switch (category) {
    case SettingsCategory::subtitles:
        if (m_playerVM)
            return new SubtitleSettingsPane(m_playerVM, m_detail);
        break;
    case SettingsCategory::video:
        if (m_playerVM)
            return new VideoSettingsPane(m_playerVM, m_detail);
        break;
    case SettingsCategory::browser:
        // Two things can be missing here: the factory itself, or the pane it returns. Both end in
        // the empty page.
        if (m_browserPane) {
            if (QWidget* pane = m_browserPane(m_detail))
                return pane;
        }
        break;
    case SettingsCategory::downloads:
        if (m_downloadVM)
            return new DownloadSettingsPane(m_downloadVM, m_detail);
        break;
    case SettingsCategory::api:
        return new APISettingsPane(m_detail);
    case SettingsCategory::transcription:
        return new TranscriptionSettingsPane(m_detail);
    case SettingsCategory::translation:
        return new TranslationSettingsPane(m_detail);
    case SettingsCategory::prompt:
        return new PromptSettingsPane(m_detail);
    }
    // A pane without its model: an empty page.
    auto* empty = new QWidget(m_detail);
    empty->setObjectName(QStringLiteral("emptyPane"));
    return empty;
}

// Called by the constructor and again after each language change. It updates only the sidebar; the
// open pane is not rebuilt.
void SettingsView::retranslate()
{
    for (int i = 0; i < SettingsCategories::allCases().size(); ++i) {
        const SettingsCategory category = SettingsCategories::allCases().at(i);
        // The text is set before the row is measured below, so that the height fits the new
        // language.
        m_titles[i]->setText(SettingsCategories::title(category));
        m_summaries[i]->setText(SettingsCategories::summary(category));
        // Room for the title and two lines of summary, whatever the summary's length, in the
        // fonts the language's glyphs come from.
        const int summaryLines = 2 * m_summaries[i]->lineHeight();
        m_summaries[i]->setFixedHeight(summaryLines);
        // Adds up the margins of 4, the spacing of 2 and 2 px to spare, so it must change along
        // with the row layout in the constructor. A title of 16 px and summary lines of 14 px give
        // 4 + 16 + 2 + 28 + 4 + 2 = 56. The width of 0 keeps a row from asking for more than the
        // list has.
        m_sidebar->item(i)->setSizeHint(QSize(0, 4 + m_titles[i]->sizeHint().height() + 2 + summaryLines + 4 + 2));
    }
}
