#pragma once

#include <QColor>
#include <QList>
#include <QStringList>
#include <QWidget>

#include <functional>

class AdaptiveGridLayout;
class QLabel;
class QLineEdit;
class QPushButton;

// The editor of one domain list: a field and "Add" (Return in the field does the same), then
// either "<title> is empty." or the entries as chips, each with a button that removes it.
// Adding hands the field's text exactly as typed to `addAction` and then empties the field,
// whatever the action made of it; the caller's model normalises and stores. The entries shown
// are the caller's (`setDomains`), in its order.
class DomainRuleEditor : public QWidget {
    Q_OBJECT
public:
    using Action = std::function<void(const QString&)>;

    DomainRuleEditor(const QString& title, const QString& placeholder, const QStringList& domains, Action addAction,
                     Action removeAction, const QColor& tint, QWidget* parent = nullptr);

    void setTitle(const QString& title);
    void setDomains(const QStringList& domains);
    QStringList domains() const { return m_domains; }
    void commit();

    QLineEdit* input() const { return m_input; }
    QPushButton* addButton() const { return m_add; }
    QLabel* emptyLabel() const { return m_empty; }
    // The chips now shown, in order; each chip's remove button.
    QList<QWidget*> chips() const { return m_chips; }
    QPushButton* removeButton(const QString& domain) const;

    void retranslate();

private:
    void rebuildChips();

    QString m_title;
    QStringList m_domains;
    Action m_addAction;
    Action m_removeAction;
    QColor m_tint;
    QLineEdit* m_input = nullptr;
    QPushButton* m_add = nullptr;
    QLabel* m_empty = nullptr;
    QWidget* m_grid = nullptr;
    AdaptiveGridLayout* m_gridLayout = nullptr;
    QList<QWidget*> m_chips;
};
