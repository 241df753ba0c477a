#pragma once

#include "ui/settings/SettingsCategory.h"

#include <QPointer>
#include <QWidget>

#include <functional>

class DownloadManagerViewModel;
class PlayerViewModel;
class QLabel;
class QListWidget;
class QVBoxLayout;
class WordWrapLabel;

// The content of the settings window: the sidebar of the eight categories (title and a
// two-line summary each) and the pane of the selected one.
//
// The selection follows "settings_selected_category" both ways: each time the view is shown
// it selects the stored category (Subtitles for anything that is not one, which then stays
// stored); a change of selection stores the category's raw value; a write of the key from
// anywhere in the process switches the view when it names another category.
//
// A pane is made anew each time its category is selected and dropped with its local state when
// another one is; the three models outlive the view and only reach the panes that edit them.
class SettingsView : public QWidget {
    Q_OBJECT
public:
    static constexpr int kWidth = 820;
    static constexpr int kHeight = 580;

    // Makes the Browser pane (the browser model's, built with the browser); null when it
    // cannot, which leaves the pane empty.
    using BrowserPaneFactory = std::function<QWidget*(QWidget* parent)>;

    SettingsView(PlayerViewModel* playerVM, DownloadManagerViewModel* downloadVM, BrowserPaneFactory browserPane,
                 QWidget* parent = nullptr);

    SettingsCategory selection() const { return m_selection; }
    QWidget* currentPane() const { return m_pane; }
    QListWidget* sidebar() const { return m_sidebar; }
    // The title and summary labels of a sidebar row.
    QLabel* rowTitle(SettingsCategory category) const;
    WordWrapLabel* rowSummary(SettingsCategory category) const;

    QSize sizeHint() const override { return {kWidth, kHeight}; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void select(SettingsCategory category);
    void storedSelectionChanged();
    QWidget* makePane(SettingsCategory category);
    void retranslate();

    PlayerViewModel* m_playerVM;
    DownloadManagerViewModel* m_downloadVM;
    BrowserPaneFactory m_browserPane;
    SettingsCategory m_selection = SettingsCategory::subtitles;
    QListWidget* m_sidebar = nullptr;
    QWidget* m_detail = nullptr;
    QVBoxLayout* m_detailLayout = nullptr;
    QPointer<QWidget> m_pane;
    QList<QLabel*> m_titles;
    QList<WordWrapLabel*> m_summaries;
};
