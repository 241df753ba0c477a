#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariant>
#include <QWebEngineScript>

#include <qcoro/qcorotask.h>

#include <chrono>
#include <optional>

class QWebEnginePage;

// One evaluation of a script in a page, awaited: the script's value, or none when the page
// went away, gave no value or did not answer within `timeout`.
class PageEvaluation : public QObject {
    Q_OBJECT
public:
    static QCoro::Task<std::optional<QVariant>> evaluate(QWebEnginePage* page, QString script, quint32 worldId,
                                                         std::chrono::milliseconds timeout);

signals:
    void finished();

private:
    std::optional<QVariant> m_result;
    bool m_done = false;
};
