#pragma once

#include "core/errors.h"
#include "core/json/payload.h"

#include <QFuture>
#include <QObject>
#include <QSet>
#include <QString>

#include <chrono>
#include <optional>

class QNetworkAccessManager;
class QNetworkReply;
class QNetworkRequest;

namespace tavro {

// A request that never got an answer: refused or broken connection, or a time limit ran out.
class SyncTransportException : public Error {
  public:
    explicit SyncTransportException(const QString& message) : Error(message) {}
};

// An answer outside 200..299 whose body is no JSON object (an HTML error page, say): a format
// error that still tells the status, so a push can tell a refused batch from a broken answer.
class SyncErrorPageException : public FormatException {
  public:
    SyncErrorPageException(const QString& message, int64_t statusCode)
        : FormatException(message), statusCode_(statusCode) {}
    int64_t statusCode() const { return statusCode_; }

  private:
    int64_t statusCode_;
};

// The HTTP status of a failed push or pull whose answer came with an error status, or none
// (a transport failure, a malformed success).
std::optional<int64_t> errorStatusOf(const std::exception_ptr& error);

// How long the requests may take and how large an answer may be. A held connection or an
// endless body must never hold up synchronisation or exhaust memory.
struct SyncApiLimits {
    std::chrono::milliseconds health{3000};   // the whole health exchange
    std::chrono::milliseconds idle{30000};    // push and pull: longest time without a byte
    std::chrono::milliseconds total{120000};  // push and pull: the whole exchange
    // Any answer's body: past it (by Content-Length or by the bytes read) the request is
    // given up. Room for a page carrying the largest attachment a document may hold.
    int64_t body = int64_t{64} * 1024 * 1024;
};

// The HTTP client of the sync server: the health check, the push of outbox operations and the
// paged pull. It knows nothing of the database. One instance is used from one thread: its
// connection is made on the thread of its first request.
class SyncApi : public QObject {
    Q_OBJECT

  public:
    // Throws InvalidArgument for a base address that is not https, unless it points at this
    // machine (127.0.0.1, ::1, localhost): the device token must not travel in the clear.
    SyncApi(QString baseUrl, QString deviceId, QString deviceToken, SyncApiLimits limits = {},
            QObject* parent = nullptr);
    ~SyncApi() override;

    static void checkBaseUrl(const QString& baseUrl);

    // Whether the server answers 200 with a JSON object whose "status" is "ok" within the
    // health limit. Never fails.
    QFuture<bool> health();
    // Sends the operation objects in the given order; the decoded answer. Fails with
    // SyncApiException, SyncTransportException or FormatException.
    QFuture<Json> push(const Json& operations);
    // One page of changes from `cursor` (none: from the start). Fails like push.
    QFuture<Json> pull(const std::optional<QString>& cursor);

    const QString& baseUrl() const { return baseUrl_; }
    // `text` with the device token blanked out: for every error text, log line or status.
    QString redact(const QString& text) const;

  private:
    QNetworkRequest request(const QString& path, const QByteArray& query = {}) const;
    QNetworkAccessManager& network();
    QFuture<Json> exchange(QNetworkReply* reply);
    void track(QNetworkReply* reply);
    // The answer's body as a JSON object, or the error.
    Json decode(int status, const QByteArray& contentType, const QByteArray& body) const;

    QString baseUrl_;
    QString deviceId_;
    QString deviceToken_;
    SyncApiLimits limits_;
    QNetworkAccessManager* network_ = nullptr;
    QSet<QNetworkReply*> replies_;  // in flight, dropped unanswered when this object goes
};

}  // namespace tavro
