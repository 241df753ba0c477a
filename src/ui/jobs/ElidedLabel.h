#pragma once

#include <QLabel>
#include <QString>

// A one-line label whose text, when wider than the label, is cut at the end with "…". `text()`
// stays the whole text (the tooltip shows it too); only the drawing is shortened, again at
// every width, so a wider sheet shows more.
class ElidedLabel : public QLabel {
    Q_OBJECT
public:
    explicit ElidedLabel(const QString& text = {}, QWidget* parent = nullptr);

    // Sets the text and the tooltip; nothing when unchanged.
    void setFullText(const QString& text);
    // What is drawn at the current width.
    QString displayedText() const;
    bool isElided() const { return displayedText() != text(); }

    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
};
