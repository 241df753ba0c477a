#pragma once

#include "jobcontracts/SubtitleTranslationLanguage.h"
#include "jobcontracts/SubtitleTranslationVendor.h"

#include <QWidget>

#include <array>

class QCheckBox;
class QComboBox;
class QLabel;
class ReadinessTile;
class SettingRow;
class SettingsNavigationButton;
class SettingsPane;
class SettingsSectionCard;
class SteppedSlider;

// The Translation pane: the defaults a new translation job starts with, and each vendor's key
// state and selected model.
//
// The five defaults are a local copy read once when the pane is made, with the readers'
// fallbacks (vendor Gemini, target English, concurrency 2 below 1, chunk length 240 outside
// 60...600, line breaks kept); a stored concurrency above 10 is kept and matches no choice.
// A key is written only when its value changes, so keys never touched stay absent. The chunk
// length is stored as a multiple of 10 in 60...600 and shown as stored.
//
// The vendor cards read the keys and models when the pane is shown or re-rendered and do not
// follow later changes; "Open API & Auth Menu" switches the window to API & Auth.
class TranslationSettingsPane : public QWidget {
    Q_OBJECT
public:
    static constexpr int kMaximumConcurrent = 10;

    explicit TranslationSettingsPane(QWidget* parent = nullptr);

    SubtitleTranslationVendor defaultVendor() const { return m_vendor; }
    SubtitleTranslationLanguage defaultLanguage() const { return m_language; }
    int maxConcurrent() const { return m_maxConcurrent; }
    double chunkDurationSeconds() const { return m_chunkDurationSeconds; }
    bool preserveLineBreaks() const { return m_preserveLineBreaks; }

    QComboBox* vendorPicker() const { return m_vendorPicker; }
    QComboBox* languagePicker() const { return m_languagePicker; }
    QComboBox* concurrencyPicker() const { return m_concurrencyPicker; }
    SteppedSlider* chunkSlider() const { return m_chunkSlider; }
    QCheckBox* lineBreakToggle() const { return m_lineBreaks; }
    SettingRow* chunkRow() const { return m_rows[3]; }
    // Gemini, OpenAI, Anthropic.
    ReadinessTile* vendorCard(SubtitleTranslationVendor vendor) const { return m_vendorCards[size_t(vendor)]; }
    SettingsNavigationButton* navigationButton() const { return m_navigation; }
    SettingsPane* pane() const { return m_pane; }

    // Reads the keys and models again and redraws every text.
    void retranslate();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void setVendor(SubtitleTranslationVendor vendor);
    void setLanguage(SubtitleTranslationLanguage language);
    void setMaxConcurrent(int value);
    void setChunkDuration(double value);
    void setPreserveLineBreaks(bool on);
    void fillConcurrencyLabels();
    void showChunkDuration();
    void showVendorCards();

    SubtitleTranslationVendor m_vendor;
    SubtitleTranslationLanguage m_language;
    int m_maxConcurrent = 2;
    double m_chunkDurationSeconds = 240;
    bool m_preserveLineBreaks = true;

    SettingsPane* m_pane = nullptr;
    SettingsSectionCard* m_defaults = nullptr;
    SettingsSectionCard* m_vendors = nullptr;
    std::array<SettingRow*, 5> m_rows{};
    QComboBox* m_vendorPicker = nullptr;
    QComboBox* m_languagePicker = nullptr;
    QComboBox* m_concurrencyPicker = nullptr;
    SteppedSlider* m_chunkSlider = nullptr;
    QLabel* m_sliderCaption = nullptr;
    QCheckBox* m_lineBreaks = nullptr;
    std::array<ReadinessTile*, 3> m_vendorCards{};
    SettingsNavigationButton* m_navigation = nullptr;
};
