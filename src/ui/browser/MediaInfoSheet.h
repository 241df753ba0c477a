#pragma once

#include "browser/BrowserValueTypes.h"

#include <QDialog>

class QFormLayout;
class QLabel;
class QPushButton;

// The media-information sheet of a detected-media row: what is known of the stream (its
// address, host, reported type, how and when it was found, its poster), every text in the
// interface language and redrawn when that changes.
class MediaInfoSheet : public QDialog {
    Q_OBJECT
public:
    explicit MediaInfoSheet(const DetectedMediaItem& item, QWidget* parent = nullptr);

    const DetectedMediaItem& item() const { return m_item; }
    // The value shown for the detection source (the tests read it).
    QLabel* sourceValue() const { return m_source; }
    // Label texts and value texts, in the order shown.
    QList<QPair<QString, QString>> lines() const;

private:
    void retranslate();

    DetectedMediaItem m_item;
    QLabel* m_title = nullptr;
    QFormLayout* m_form = nullptr;
    QLabel* m_source = nullptr;
    QPushButton* m_close = nullptr;
};
