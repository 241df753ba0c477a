/*
 * Talks to the Anthropic API in two coroutines, one fetching the model list and one sending a
 * message. Each builds a request with the key headers, awaits VendorHttp for the body of a
 * successful response and hands that to a static reader. The readers and the request builder use
 * no object state, so they can be called without a client or a network. A reply without a usable
 * result ends in a parse error rather than an empty value.
 */
#include "ai/AnthropicAPIClient.h"

#include "ai/VendorHttp.h"
#include "ai/VendorModelSort.h"
#include "core/TranscriptionError.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStringList>
#include <QUrl>

using namespace Qt::Literals::StringLiterals;

namespace {

const QString kErrorPrefix = u"Anthropic API 오류 ("_s;
const QString kModelListShape = u"Anthropic 모델 목록을 파싱할 수 없습니다"_s;
const QString kMessageShape = u"Anthropic 응답을 파싱할 수 없습니다"_s;

QList<QPair<QByteArray, QByteArray>> keyHeaders(const QString& apiKey, const QString& apiVersion)
{
    return {{"x-api-key", apiKey.toUtf8()}, {"anthropic-version", apiVersion.toUtf8()}};
}

}  // namespace

AnthropicAPIClient::AnthropicAPIClient(QString apiVersion, QString baseURL)
    : m_apiVersion(std::move(apiVersion)), m_baseURL(std::move(baseURL))
{
}

// The parameters are taken by value because the coroutine frame must own them while it is
// suspended; references could outlive the caller's arguments. Members are read only before the
// co_await, here and in createMessage, and the readers that run after it are static.
QCoro::Task<QList<AIModelOption>> AnthropicAPIClient::listModels(QString apiKey, double timeoutSeconds,
                                                                 std::shared_ptr<CancelToken> cancelToken) const
{
    VendorHttp::Request request = VendorHttp::keyedRequest(m_baseURL + u"/v1/models"_s, u"Anthropic"_s,
                                                           keyHeaders(apiKey, m_apiVersion), apiKey, timeoutSeconds,
                                                           std::move(cancelToken));
    const QByteArray body = co_await VendorHttp::sendRequiringSuccess(std::move(request), kErrorPrefix);
    co_return readModelList(body);
}

QList<AIModelOption> AnthropicAPIClient::readModelList(const QByteArray& body)
{
    const QJsonArray entries = VendorHttp::requireArrayOfObjects(body, "data"_L1, kModelListShape);
    QList<AIModelOption> options;
    for (const QJsonValue& element : entries) {
        // An element that is not an object would become an empty one here, and the id check would
        // then skip it.
        const QJsonObject entry = element.toObject();
        const QJsonValue id = entry.value("id"_L1);
        // An entry without a usable id is dropped on its own and does not fail the whole list,
        // unlike in AIModelOption::listFromJson.
        if (!id.isString() || id.toString().isEmpty())
            continue;
        const QJsonValue name = entry.value("display_name"_L1);
        options.append({id.toString(), name.isString() ? name.toString() : id.toString()});
    }
    // Also reached when the array had entries but none of them had a usable id. Callers therefore
    // get at least one model or an exception.
    if (options.isEmpty())
        throw TranscriptionError::parseError(u"Anthropic에서 사용 가능한 모델을 찾지 못했습니다"_s);
    VendorModelSort::byDisplayName(options);
    return options;
}

QJsonObject AnthropicAPIClient::messageRequestBody(const QString& model, const QString& system,
                                                   const QString& userText, int maxTokens)
{
    // The user text ends up as {"role": "user", "content": [{"type": "text", "text": ...}]}, the
    // single element of "messages". The system text is a field beside "messages", not a message
    // with a role of its own.
    const QJsonObject block{{"type"_L1, u"text"_s}, {"text"_L1, userText}};
    const QJsonObject message{{"role"_L1, u"user"_s}, {"content"_L1, QJsonArray{block}}};
    return QJsonObject{{"model"_L1, model},
                       {"max_tokens"_L1, maxTokens},
                       {"system"_L1, system},
                       {"messages"_L1, QJsonArray{message}}};
}

QCoro::Task<QString> AnthropicAPIClient::createMessage(QString apiKey, QString model, QString system,
                                                       QString userText, int maxTokens, double timeoutSeconds,
                                                       std::shared_ptr<CancelToken> cancelToken) const
{
    QList<QPair<QByteArray, QByteArray>> headers = keyHeaders(apiKey, m_apiVersion);
    // Only this call sends a body, so the content type is added here and not in keyHeaders.
    headers.append(qMakePair(QByteArray("content-type"), QByteArray("application/json")));
    VendorHttp::Request request = VendorHttp::keyedRequest(m_baseURL + u"/v1/messages"_s, u"Anthropic"_s,
                                                           std::move(headers), apiKey, timeoutSeconds,
                                                           std::move(cancelToken));
    // Method and body must be set before the request is moved into the send call. listModels
    // leaves both as keyedRequest returns them.
    request.method = "POST";
    request.body = QJsonDocument(messageRequestBody(model, system, userText, maxTokens)).toJson(QJsonDocument::Compact);
    const QByteArray body = co_await VendorHttp::sendRequiringSuccess(std::move(request), kErrorPrefix);
    co_return readMessageReply(body);
}

QString AnthropicAPIClient::readMessageReply(const QByteArray& body)
{
    const QJsonArray blocks = VendorHttp::requireArrayOfObjects(body, "content"_L1, kMessageShape);
    QStringList texts;
    for (const QJsonValue& element : blocks) {
        const QJsonObject block = element.toObject();
        const QJsonValue text = block.value("text"_L1);
        // Blocks of other types are passed over without an error. Trimming happens after the join
        // and so touches only the outer ends: the text blocks "a " and "b\n" with another block
        // between them give "a \nb".
        if (block.value("type"_L1) == u"text"_s && text.isString())
            texts.append(text.toString());
    }
    const QString joined = texts.join(u'\n').trimmed();
    // True for a reply without text blocks and for one that holds only white space.
    if (joined.isEmpty())
        throw TranscriptionError::parseError(u"Anthropic 응답 텍스트가 비어 있습니다"_s);
    return joined;
}
