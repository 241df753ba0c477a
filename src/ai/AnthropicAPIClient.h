#pragma once

#include "ai/AIModelOption.h"
#include "ai/VendorEndpoint.h"
#include "platform/CancelToken.h"

#include <QList>
#include <QString>

#include <qcoro/qcorotask.h>

#include <memory>

// The Anthropic API: the model list and one Messages call. Follows the conventions of every
// vendor client (GeminiAPIClient.h); every request carries "x-api-key" and "anthropic-version".
class AnthropicAPIClient {
public:
    static inline const QString kDefaultAPIVersion = QStringLiteral("2023-06-01");

    explicit AnthropicAPIClient(QString apiVersion = kDefaultAPIVersion,
                                QString baseURL = VendorEndpoint::baseURL(VendorEndpoint::Vendor::anthropic));

    QString apiVersion() const { return m_apiVersion; }
    QString baseURL() const { return m_baseURL; }

    // GET /v1/models: every entry with a non-empty "id"; the name shown is "display_name" when it
    // is a string (even an empty one), else the id. Sorted by the name shown.
    QCoro::Task<QList<AIModelOption>> listModels(QString apiKey, double timeoutSeconds,
                                                 std::shared_ptr<CancelToken> cancelToken = {}) const;

    // POST /v1/messages with the model, the token maximum, the system text (also when empty) and
    // one user message of one text block. Returns the reply's text blocks joined by "\n" and
    // trimmed; the stop reason is not read.
    QCoro::Task<QString> createMessage(QString apiKey, QString model, QString system, QString userText, int maxTokens,
                                       double timeoutSeconds, std::shared_ptr<CancelToken> cancelToken = {}) const;

    static QJsonObject messageRequestBody(const QString& model, const QString& system, const QString& userText,
                                          int maxTokens);
    static QList<AIModelOption> readModelList(const QByteArray& body);
    static QString readMessageReply(const QByteArray& body);

private:
    QString m_apiVersion;
    QString m_baseURL;
};
