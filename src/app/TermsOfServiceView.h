#pragma once

#include <QList>
#include <QPointer>
#include <QWidget>

class QLabel;
#include <QMessageBox>
#include <QPushButton>
class QVBoxLayout;

// The first-start gate: five sections of terms in a 520 × 640 panel, a row of language
// buttons, and Decline / Agree and Continue. Agreeing is reported through `agreed()` (the
// application stores it); declining asks first, and only Quit App reports `quitRequested()`.
// Every text follows the interface language at once, the open alert included.
class TermsOfServiceView : public QWidget {
    Q_OBJECT
public:
    explicit TermsOfServiceView(QWidget* parent = nullptr);

    // Whether the decline confirmation is showing.
    bool showDeclineAlert() const;
    QMessageBox* declineAlert() const { return m_alert; }
    QPushButton* goBackButton() const { return m_goBack.data(); }
    QPushButton* quitButton() const { return m_quit.data(); }

    QLabel* titleLabel() const { return m_title; }
    QLabel* introductionLabel() const { return m_introduction; }
    QList<QPushButton*> languageButtons() const { return m_languageButtons; }
    QList<QLabel*> sectionTitleLabels() const { return m_sectionTitles; }
    QList<QLabel*> sectionTextLabels() const { return m_sectionTexts; }
    QPushButton* declineButton() const { return m_decline; }
    QPushButton* agreeButton() const { return m_agree; }

signals:
    void agreed();
    void quitRequested();

private:
    void decline();
    void retranslate();

    QLabel* m_title = nullptr;
    QLabel* m_introduction = nullptr;
    QList<QPushButton*> m_languageButtons;
    QList<QLabel*> m_sectionTitles;
    QList<QLabel*> m_sectionTexts;
    QPushButton* m_decline = nullptr;
    QPushButton* m_agree = nullptr;
    // The alert and its buttons belong to the alert, which deletes itself on close (or goes
    // with this view): guarded pointers, never written from their destruction.
    QPointer<QMessageBox> m_alert;
    QPointer<QPushButton> m_goBack;
    QPointer<QPushButton> m_quit;
};
