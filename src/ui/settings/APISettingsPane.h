#pragma once

#include "ai/AIModelOption.h"
#include "ai/AnthropicAPIClient.h"
#include "ai/GeminiAPIClient.h"
#include "ai/OpenAIAPIClient.h"

#include <QList>
#include <QString>
#include <QWidget>

#include <array>

#include <qcoro/qcorotask.h>

class QComboBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class SettingRow;
class SettingsPane;
class SettingsSectionCard;

// The API & Auth pane: one card per vendor (Gemini, OpenAI, Anthropic) with the API key, its
// verification and the default model.
//
// - The key field is masked on every visit (the pane is made anew for each one); Show/Hide
//   toggles it. Every edit stores the text untrimmed in the SecretStore (never the preferences
//   file) and sets the status back to "not yet verified".
// - Verify trims the key; a blank one fails at once with the "enter key" text and sends nothing.
//   Otherwise the vendor's model list is requested with a 30 s time-out. On success the list is
//   stored, the selection reconciled with it (kept when listed, else the first model) and
//   stored. Each verification remembers the trimmed key it checked: its outcome is shown only
//   while the field still holds that key (after an edit the status stays "not yet verified"),
//   and only while the pane exists; the list and selection are stored either way.
// - While the secret store is not persistent (no secret service), a line under each key says
//   that the keys last only until the app quits.
// - Each appearance reloads the lists and selections from the preferences store.
// - A failure message keeps the language it was made in; every other text follows the
//   interface language at once, with the typed keys kept.
class APISettingsPane : public QWidget {
    Q_OBJECT
public:
    enum class Vendor { gemini, openAI, anthropic };
    static constexpr double kVerificationTimeoutSeconds = 30;

    struct VerificationStatus {
        enum class Kind { failed, idle, validating, verified };
        Kind kind = Kind::idle;
        QString message;  // the failure's text
        bool operator==(const VerificationStatus&) const = default;
    };

    explicit APISettingsPane(QWidget* parent = nullptr);
    ~APISettingsPane() override;

    // Reads the lists and the selections from the preferences store again.
    void reloadModelLists();
    void verify(Vendor vendor);
    // The selection after a successful list: kept when an entry has that id, else the first
    // entry's id, "" for an empty list.
    static QString reconciledModelID(const QString& current, const QList<AIModelOption>& models);
    void retranslate();

    // State and parts, per vendor.
    QString apiKeyText(Vendor vendor) const;
    QList<AIModelOption> models(Vendor vendor) const { return section(vendor).models; }
    QString selectedModelID(Vendor vendor) const { return section(vendor).selectedModelID; }
    bool isKeyVisible(Vendor vendor) const { return section(vendor).keyVisible; }
    VerificationStatus status(Vendor vendor) const { return section(vendor).status; }
    QLineEdit* keyField(Vendor vendor) const { return section(vendor).keyField; }
    QPushButton* visibilityButton(Vendor vendor) const { return section(vendor).visibility; }
    QPushButton* verifyButton(Vendor vendor) const { return section(vendor).verify; }
    QLabel* statusLabel(Vendor vendor) const { return section(vendor).statusText; }
    QComboBox* modelPicker(Vendor vendor) const { return section(vendor).picker; }
    QLabel* memoryOnlyNote(Vendor vendor) const { return section(vendor).memoryOnlyNote; }
    SettingsSectionCard* card(Vendor vendor) const { return section(vendor).card; }
    SettingRow* keyRow(Vendor vendor) const { return section(vendor).keyRow; }
    SettingRow* modelRow(Vendor vendor) const { return section(vendor).modelRow; }
    SettingsPane* pane() const { return m_pane; }

signals:
    // A verification's outcome arrived while the pane existed (tests wait for it).
    void verificationFinished(Vendor vendor);

protected:
    void showEvent(QShowEvent* event) override;

private:
    struct Section {
        Vendor vendor = Vendor::gemini;
        QString keyName;
        QString listKey;
        QString selectionKey;
        QList<AIModelOption> models;
        QString selectedModelID;
        bool keyVisible = false;
        VerificationStatus status;
        SettingsSectionCard* card = nullptr;
        SettingRow* keyRow = nullptr;
        SettingRow* modelRow = nullptr;
        QLineEdit* keyField = nullptr;
        QPushButton* visibility = nullptr;
        QPushButton* verify = nullptr;
        QLabel* statusSymbol = nullptr;
        QProgressBar* spinner = nullptr;
        QLabel* statusText = nullptr;
        QComboBox* picker = nullptr;
        QLabel* memoryOnlyNote = nullptr;
    };
    Section& section(Vendor vendor) { return m_sections[static_cast<int>(vendor)]; }
    const Section& section(Vendor vendor) const { return m_sections[static_cast<int>(vendor)]; }

    void buildCard(Section& s);
    void showPersistence();
    void setStatus(Vendor vendor, const VerificationStatus& status);
    void showStatus(const Section& s);
    void setSelection(Vendor vendor, const QString& id, bool store);
    void fillPicker(const Section& s);
    void setKeyVisible(Vendor vendor, bool visible);
    QCoro::Task<QList<AIModelOption>> requestModels(Vendor vendor, QString key) const;
    static QCoro::Task<> runVerification(QPointer<APISettingsPane> pane, Vendor vendor, QString key,
                                         QCoro::Task<QList<AIModelOption>> request);

    std::array<Section, 3> m_sections;
    SettingsPane* m_pane = nullptr;
    GeminiAPIClient m_geminiClient;
    OpenAIAPIClient m_openAIClient;
    AnthropicAPIClient m_anthropicClient{QStringLiteral("2023-06-01")};
};
