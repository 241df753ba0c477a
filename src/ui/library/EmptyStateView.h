#pragma once

#include <QFrame>
#include <QList>

class PlayerViewModel;
class QLabel;
class QPushButton;

// The welcome card of the player area while nothing is loaded: a greeting, five things the
// application does and two ways to start (open files, or switch to the browser). Every text
// follows the interface language and is rebuilt when it changes.
class EmptyStateView : public QFrame {
    Q_OBJECT
public:
    explicit EmptyStateView(PlayerViewModel* vm, QWidget* parent = nullptr);

    QLabel* titleLabel() const { return m_title; }
    QLabel* subtitleLabel() const { return m_subtitle; }
    // The five rows' title and description labels, in order.
    QList<QLabel*> featureTitleLabels() const { return m_featureTitles; }
    QList<QLabel*> featureDescriptionLabels() const { return m_featureDescriptions; }
    QPushButton* openFileButton() const { return m_openFile; }
    QPushButton* openBrowserButton() const { return m_openBrowser; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void retranslate();

    PlayerViewModel* m_vm;
    QLabel* m_title = nullptr;
    QLabel* m_subtitle = nullptr;
    QList<QLabel*> m_featureTitles;
    QList<QLabel*> m_featureDescriptions;
    QPushButton* m_openFile = nullptr;
    QPushButton* m_openBrowser = nullptr;
};
