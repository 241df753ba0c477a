#pragma once

#include "core/WebPlaybackContext.h"
#include "playback/PlayerViewModel.h"
#include "playback/WebContextFetch.h"

#include <QMap>
#include <QObject>
#include <QString>
#include <QUrl>

#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>

class QNetworkAccessManager;

// Asks the server of a web stream what lies behind its address, for the player's HLS
// recovery: a HEAD request and, only when the server answers HEAD with 405 or 501, a GET of
// the first 1024 bytes. Each request leaves one record (`recorded`), above all the start of the
// body; the recovery looks for a playlist header there.
//
// One object per opened address: `start` once, then `recorded` once or twice and `finished`
// once. `cancel` aborts the request in flight; a cancelled probe records nothing more and
// finishes at once. Main thread only; the object may be deleted at any time after `cancel`.
class WebPlaybackProbe : public QObject {
    Q_OBJECT
public:
    using Result = PlayerViewModel::WebPlaybackProbeResult;

    explicit WebPlaybackProbe(QNetworkAccessManager& manager, QObject* parent = nullptr);
    ~WebPlaybackProbe() override;

    void start(const QUrl& url, const std::optional<WebPlaybackContext>& context);
    void cancel();
    bool isFinished() const { return m_finished; }

    // One request (HEAD or GET, the GET with "Range: bytes=0-1023" after the context's
    // fields), 15 s time-out, never fails: a failed request is a record with its error's
    // description. `requestHeaders` is recorded as given.
    static QCoro::Task<Result> performWebProbe(QNetworkAccessManager& manager, QUrl url,
                                               std::optional<WebPlaybackContext> context, QString method,
                                               QMap<QString, QString> requestHeaders,
                                               std::shared_ptr<WebContextFetch::Cancellation> cancellation = {});

    // The first 256 bytes of a body as UTF-8, trimmed, line feeds written as "\n"; none for
    // an empty body or bytes that are not UTF-8 (also a cut inside a character).
    static std::optional<QString> bodyPreview(const QByteArray& body);

signals:
    void recorded(const PlayerViewModel::WebPlaybackProbeResult& result);
    void finished();

private:
    QCoro::Task<> probeWebPlayback(QUrl url, std::optional<WebPlaybackContext> context);

    QNetworkAccessManager& m_manager;
    std::shared_ptr<WebContextFetch::Cancellation> m_cancellation = std::make_shared<WebContextFetch::Cancellation>();
    bool m_finished = false;
};
