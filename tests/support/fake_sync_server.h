#pragma once

#include "core/json/payload.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace tavro::test {

// A request exactly as it reached the server.
struct RecordedRequest {
    QByteArray method;
    QByteArray target;  // path and query as sent, encoding untouched
    std::vector<std::pair<QByteArray, QByteArray>> headers;
    QByteArray body;

    // The first header of that name (case-insensitive); empty when none.
    QByteArray header(const QByteArray& name) const;
    QByteArray path() const;
};

// A scripted answer for one request of a route. Without `status` the server answers as it
// normally would, after the delay, the hold or neither.
struct FakeAnswer {
    std::optional<int> status;
    std::optional<QByteArray> contentType = QByteArrayLiteral("application/json");
    QByteArray body;
    std::vector<std::pair<QByteArray, QByteArray>> headers;
    int delayMs = 0;
    bool hold = false;  // kept open until release()
    // The server handles the request as usual and closes the connection without answering.
    // Qt's client sends a request once more when that happens, so a lost answer is scripted
    // twice.
    bool closeWithoutAnswer = false;
    // The body goes without Content-Length, ended by closing the connection.
    bool withoutLength = false;
    // After `body`, blanks without end (and without Content-Length) until the client goes.
    bool endless = false;

    static FakeAnswer json(int status, const QByteArray& body) {
        FakeAnswer a;
        a.status = status;
        a.body = body;
        return a;
    }
};

// A sync server in the test process, on 127.0.0.1 and a free port, speaking the sync protocol
// under "/api/v1": "/health", "/sync/push" and "/sync/pull". It checks the device id and
// token (401 otherwise), keeps a version per entity, answers a repeated operation id with
// "duplicate", and keeps an append-only change log that tests feed "from another device".
// Its cursors are opaque texts holding characters that need encoding in a query.
class FakeSyncServer {
  public:
    static inline const QString kDeviceId = QStringLiteral("device-7f3a");
    static inline const QString kDeviceToken = QStringLiteral("tok+en/=& secret");
    static inline const QString kOtherDevice = QStringLiteral("device-other");

    explicit FakeSyncServer(QString deviceId = kDeviceId, QString deviceToken = kDeviceToken);
    ~FakeSyncServer();
    FakeSyncServer(const FakeSyncServer&) = delete;
    FakeSyncServer& operator=(const FakeSyncServer&) = delete;

    // Another device that may push and pull; each device is served the others' changes.
    void addDevice(const QString& deviceId, const QString& deviceToken);

    quint16 port() const;
    // "http://127.0.0.1:<port>/api/v1"
    QString baseUrl() const;

    // The next request of `route` ("/health", "/sync/push", "/sync/pull") gets `answer`;
    // scripts of one route are used in the order given.
    void script(const QString& route, FakeAnswer answer);
    // Answers the held requests as the server normally would.
    void release();
    int heldCount() const;

    std::vector<RecordedRequest> requests() const;
    std::vector<RecordedRequest> requests(const QString& route) const;

    // Changes per pull page (below the 500 the device asks for).
    void setPageSize(int size);
    // Rewrites the results of every push answer before they are sent.
    void setResultRewriter(std::function<Json(Json results)> rewrite);

    // A change written by another device: the entity's version goes up by one and the change
    // joins the log. Returns the new version.
    int64_t feedChange(const QString& entityType, const QString& entityId, const Json& payload,
                       const QString& action = QStringLiteral("upsert"));
    // A change object exactly as it is to be served (for malformed changes).
    void feedRawChange(const Json& change);

    int64_t version(const QString& entityType, const QString& entityId) const;
    void setVersion(const QString& entityType, const QString& entityId, int64_t version);
    // The operations the server took (accepted), in arrival order.
    std::vector<Json> acceptedOperations() const;
    // The cursor text of log position `position`.
    static QString cursorAt(int64_t position);

  private:
    class Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace tavro::test
