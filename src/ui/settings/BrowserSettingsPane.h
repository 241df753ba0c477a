#pragma once

#include <QHash>
#include <QList>
#include <QWidget>

class BrowserDomainRow;
class DomainRuleEditor;
class QCheckBox;
class QLabel;
class QVBoxLayout;
class SettingRow;
class SettingsPane;
class SettingsSectionCard;
class WebBrowserViewModel;

// The Browser pane, over the application's one browser model, with no copy of its state:
// - the playlist extensions as fixed chips and the seven optional ones as checkboxes in a grid
//   whose columns follow the width; a switch changes the model's set and the pane stores the
//   whole set under "browser_enabled_optional_extensions" itself (an empty set as []);
// - how many detected items pass the filters out of all detected, and the three popup and list
//   switches, written through the model's setters;
// - the domains of the open tabs and of the detected media, each a BrowserDomainRow;
// - the allow and block lists, each a DomainRuleEditor whose field is the pane's only state.
// Everything is shown again whenever the model reports a change, from this window or the
// browser's own.
class BrowserSettingsPane : public QWidget {
    Q_OBJECT
public:
    static inline const QString kExtensionsKey = QStringLiteral("browser_enabled_optional_extensions");

    explicit BrowserSettingsPane(WebBrowserViewModel* vm, QWidget* parent = nullptr);

    void setOptionalExtension(const QString& extension, bool enabled);

    SettingsPane* pane() const { return m_pane; }
    QList<SettingsSectionCard*> cards() const { return m_cards; }
    QList<QLabel*> defaultExtensionChips() const { return m_defaultChips; }
    QCheckBox* extensionToggle(const QString& extension) const { return m_extensionToggles.value(extension); }
    QWidget* extensionGrid() const { return m_extensionGrid; }
    QLabel* detectedCountLabel() const { return m_count; }
    QCheckBox* popupBlockToggle() const { return m_popupBlock; }
    QCheckBox* autoCloseToggle() const { return m_autoClose; }
    QCheckBox* clearOnCloseToggle() const { return m_clearOnClose; }
    QLabel* noDomainsLabel() const { return m_noDomains; }
    QList<BrowserDomainRow*> domainRows() const { return m_rows; }
    DomainRuleEditor* allowedEditor() const { return m_allowed; }
    DomainRuleEditor* blockedEditor() const { return m_blocked; }

    void retranslate();

private:
    void refresh();
    void refreshDomainRows();

    WebBrowserViewModel* m_vm;
    SettingsPane* m_pane = nullptr;
    QList<SettingsSectionCard*> m_cards;
    SettingRow* m_defaultRow = nullptr;
    SettingRow* m_optionalRow = nullptr;
    QList<QLabel*> m_defaultChips;
    QWidget* m_extensionGrid = nullptr;
    QHash<QString, QCheckBox*> m_extensionToggles;
    SettingRow* m_countRow = nullptr;
    SettingRow* m_popupRow = nullptr;
    SettingRow* m_autoCloseRow = nullptr;
    SettingRow* m_clearRow = nullptr;
    QLabel* m_count = nullptr;
    QCheckBox* m_popupBlock = nullptr;
    QCheckBox* m_autoClose = nullptr;
    QCheckBox* m_clearOnClose = nullptr;
    QLabel* m_noDomains = nullptr;
    QVBoxLayout* m_rowsLayout = nullptr;
    QList<BrowserDomainRow*> m_rows;
    QList<QWidget*> m_rowDividers;
    DomainRuleEditor* m_allowed = nullptr;
    DomainRuleEditor* m_blocked = nullptr;
};
