#pragma once

#include <QColor>
#include <QString>
#include <QWidget>

class QLabel;

// A small rounded tile (radius 10, the window background) naming an engine or vendor, its
// state in green or orange and a secondary detail of at most three lines. Tiles in a row share
// its width equally.
class ReadinessTile : public QWidget {
    Q_OBJECT
public:
    static constexpr int kPadding = 12;
    static constexpr int kSpacing = 6;
    static constexpr double kCornerRadius = 10;
    static constexpr int kMaximumDetailLines = 3;

    explicit ReadinessTile(QWidget* parent = nullptr);

    void setName(const QString& name);
    void setStatus(const QString& status, bool isReady);
    void setDetail(const QString& detail);

    QString name() const;
    QString status() const;
    bool isReady() const { return m_ready; }
    QString detail() const;
    QColor statusColor() const;
    QLabel* detailLabel() const { return m_detail; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QLabel* m_name = nullptr;
    QLabel* m_status = nullptr;
    QLabel* m_detail = nullptr;
    bool m_ready = false;
};
