#pragma once

#include <QString>
#include <QWidget>

class QCheckBox;
class QLabel;
class QPlainTextEdit;
class SettingsPane;
class SettingsSectionCard;

// The Prompt pane: the user's own instructions appended to every translation prompt, and the
// switch that turns them on. Both are read once when the pane is made and stored at once on
// every change (the text exactly as typed, untrimmed, on every edit); nothing is written until
// the user changes something, so untouched keys stay absent. The editor stays editable while
// the switch is off; a text kept then is used again once it is turned on.
class PromptSettingsPane : public QWidget {
    Q_OBJECT
public:
    static constexpr int kEditorPointSize = 12;
    static constexpr int kEditorMinimumHeight = 140;

    explicit PromptSettingsPane(QWidget* parent = nullptr);

    bool isCustomPromptEnabled() const { return m_enabled; }
    QString customPrompt() const { return m_prompt; }

    QCheckBox* toggle() const { return m_toggle; }
    QPlainTextEdit* editor() const { return m_editor; }
    QLabel* exampleLabel() const { return m_example; }
    SettingsSectionCard* card() const { return m_card; }
    SettingsPane* pane() const { return m_pane; }

    void retranslate();

private:
    void setEnabledValue(bool enabled);
    void setPrompt(const QString& text);

    bool m_enabled = false;
    QString m_prompt;
    SettingsPane* m_pane = nullptr;
    SettingsSectionCard* m_card = nullptr;
    QCheckBox* m_toggle = nullptr;
    QPlainTextEdit* m_editor = nullptr;
    QLabel* m_example = nullptr;
};
