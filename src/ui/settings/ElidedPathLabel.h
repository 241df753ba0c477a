#pragma once

#include <QLabel>
#include <QString>

// A label for a file-system path: the whole path on as many lines as it needs up to
// `maximumLines`, broken anywhere (paths have few spaces); a longer one loses its middle, so
// the start and the end stay visible. Re-laid out whenever its width changes.
class ElidedPathLabel : public QLabel {
    Q_OBJECT
public:
    explicit ElidedPathLabel(int maximumLines = 2, QWidget* parent = nullptr);

    void setFullText(const QString& text);
    QString fullText() const { return m_fullText; }

    // The lines shown for `text` in `width` pixels of `metrics`.
    static QStringList layoutLines(const QString& text, const QFontMetrics& metrics, int width, int maximumLines);

    QSize minimumSizeHint() const override;
    QSize sizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void relayout();

    int m_maximumLines;
    QString m_fullText;
};
