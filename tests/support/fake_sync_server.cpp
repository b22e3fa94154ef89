/*
 * Plays the sync service over real HTTP on the loopback address, from a thread of its own. A
 * connection's bytes are gathered into one request, which is recorded and then answered either by
 * the next scripted answer for its route or by the normal push and pull logic. Accepted pushes
 * raise entity versions and append to a log, and pulls page through that log without the caller's
 * own changes. The test reads and changes this state under a mutex, while work on sockets is
 * handed to the server thread.
 */
#include "support/fake_sync_server.h"

#include <QHostAddress>
#include <QMap>
#include <QPointer>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include <QTimer>

#include <deque>
#include <map>
#include <mutex>
#include <set>

namespace tavro::test {

// The target "/api/v1/sync/pull?limit=2" gives "/api/v1/sync/pull".
QByteArray RecordedRequest::path() const {
    const qsizetype query = target.indexOf('?');
    return query < 0 ? target : target.left(query);
}

QByteArray RecordedRequest::header(const QByteArray& name) const {
    // HTTP header names ignore case. The first match wins, and a missing header looks the same as
    // one with an empty value.
    for (const auto& [key, value] : headers)
        if (key.compare(name, Qt::CaseInsensitive) == 0) return value;
    return {};
}

namespace {

// Scripts and requests(route) name routes without this prefix, as in "/sync/push".
const QByteArray kPrefix = QByteArrayLiteral("/api/v1");

// What respond() writes to the socket. An absent content type leaves that header out altogether,
// and `headers` are added after the standard ones as they stand.
struct Answer {
    int status = 200;
    std::optional<QByteArray> contentType = QByteArrayLiteral("application/json");
    QByteArray body;
    std::vector<std::pair<QByteArray, QByteArray>> headers;
    // Without a length the client learns where the body ends from the closing of the connection.
    bool withoutLength = false;
    bool endless = false;
};

Answer jsonAnswer(int status, const Json& body) {
    Answer a;
    a.status = status;
    a.body = QByteArray::fromStdString(body.dump());
    return a;
}

// A status not listed here still gets a valid status line: 503 goes out as "503 Status".
QByteArray reason(int status) {
    switch (status) {
        case 200:
            return "OK";
        case 204:
            return "No Content";
        case 301:
            return "Moved Permanently";
        case 302:
            return "Found";
        case 400:
            return "Bad Request";
        case 401:
            return "Unauthorized";
        case 404:
            return "Not Found";
        case 409:
            return "Conflict";
        case 500:
            return "Internal Server Error";
        default:
            return "Status";
    }
}

// Query values as a typical server reads them: "+" is a blank, then percent-decoding.
QMap<QByteArray, QByteArray> queryOf(const QByteArray& target) {
    QMap<QByteArray, QByteArray> out;
    const qsizetype q = target.indexOf('?');
    if (q < 0) return out;
    for (const QByteArray& pair : target.mid(q + 1).split('&')) {
        const qsizetype eq = pair.indexOf('=');
        QByteArray key = eq < 0 ? pair : pair.left(eq);
        QByteArray value = eq < 0 ? QByteArray() : pair.mid(eq + 1);
        // This has to come before percent-decoding: "a%2Bb+c" becomes "a+b c", while the reverse
        // order would turn the encoded plus into a blank too.
        value.replace('+', ' ');
        // When a key is repeated, the last value replaces the earlier ones.
        out.insert(QByteArray::fromPercentEncoding(key), QByteArray::fromPercentEncoding(value));
    }
    return out;
}

// One change as pull hands it out, with the device it came from, so that this device does not get
// it back.
struct LogEntry {
    QString origin;
    Json change;
};

}  // namespace

class FakeSyncServer::Impl {
  public:
    // Everything below the mutex is shared between the test and the server thread.
    mutable std::mutex mutex;
    QString deviceId;
    QString deviceToken;
    std::map<QString, QString> moreDevices;  // id to token
    // Keyed by route without the prefix. Each request to a route uses up one answer from the
    // front, and once the queue is empty the normal logic takes over.
    std::map<QString, std::deque<FakeAnswer>> scripts;
    std::vector<RecordedRequest> requests;
    // The pointers turn null when a client disconnects and its socket is deleted, so test them
    // before use, on the server thread.
    std::vector<std::pair<QPointer<QTcpSocket>, RecordedRequest>> held;
    int pageSize = 3;
    std::function<Json(Json)> rewrite;
    // Keyed by entity type and id. An entity without an entry counts as version 0.
    std::map<std::pair<QString, QString>, int64_t> versions;
    // Holds the ids of accepted operations. A conflicting one is not entered, so it can be sent
    // again under the same id.
    std::set<QString> seenOperations;
    std::vector<Json> accepted;
    // A pull cursor is an index into this log, so entries may only be appended: removing or
    // reordering them would make cursors already handed out point elsewhere.
    std::vector<LogEntry> log;

    QThread thread;
    QTcpServer* server = nullptr;  // lives on `thread`
    // Written once on the server thread before the constructor returns and not changed after that,
    // so it is read without the mutex.
    quint16 port = 0;

    void onConnection(QTcpSocket* socket) {
        // A request may arrive in several pieces. The lambda shares ownership of the buffer, which
        // therefore lasts from one readyRead to the next.
        auto buffer = std::make_shared<QByteArray>();
        QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket, buffer] {
            buffer->append(socket->readAll());
            const qsizetype end = buffer->indexOf("\r\n\r\n");
            if (end < 0) return;
            // Splitting at the line feed leaves a carriage return on each line, which trimmed()
            // takes off.
            const QList<QByteArray> lines = buffer->left(end).split('\n');
            RecordedRequest request;
            const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
            request.method = first.value(0);
            request.target = first.value(1);
            qsizetype length = 0;
            for (qsizetype i = 1; i < lines.size(); ++i) {
                const QByteArray line = lines[i].trimmed();
                const qsizetype colon = line.indexOf(':');
                if (colon < 0) continue;
                const QByteArray name = line.left(colon).trimmed();
                const QByteArray value = line.mid(colon + 1).trimmed();
                request.headers.emplace_back(name, value);
                if (name.compare("Content-Length", Qt::CaseInsensitive) == 0)
                    length = value.toLongLong();
            }
            // The body starts 4 bytes after `end`, past the blank line. With the head ending at
            // 100 and a length of 20, at least 124 bytes must be there. Without a Content-Length
            // the body counts as empty.
            if (buffer->size() < end + 4 + length) return;
            request.body = buffer->mid(end + 4, length);
            buffer->clear();
            // A connection serves one request, in line with the "Connection: close" of the answer,
            // so later bytes are not read.
            QObject::disconnect(socket, &QTcpSocket::readyRead, nullptr, nullptr);
            handle(socket, std::move(request));
        });
        QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    }

    void handle(QTcpSocket* socket, RecordedRequest request) {
        const QByteArray path = request.path();
        const QString route =
            QString::fromUtf8(path.startsWith(kPrefix) ? path.mid(kPrefix.size()) : path);
        std::optional<FakeAnswer> scripted;
        {
            // The lock ends with this block, since normalAnswer() takes the same mutex, which is
            // not recursive: holding it further down would deadlock.
            std::lock_guard lock(mutex);
            requests.push_back(request);
            auto it = scripts.find(route);
            if (it != scripts.end() && !it->second.empty()) {
                scripted = it->second.front();
                it->second.pop_front();
            }
        }
        if (!scripted) return respond(socket, normalAnswer(request));
        if (scripted->closeWithoutAnswer) {
            normalAnswer(request);  // the server did its work; only the answer is lost
            socket->abort();
            return;
        }
        // The request is parked before any processing. Its effects and its answer come about in
        // release(), from the state at that time.
        if (scripted->hold) {
            std::lock_guard lock(mutex);
            held.emplace_back(socket, request);
            return;
        }
        Answer answer;
        // A script without a status keeps the normal answer, which allows a delay to be put on an
        // otherwise ordinary exchange.
        if (scripted->status) {
            answer.status = *scripted->status;
            answer.contentType = scripted->contentType;
            answer.body = scripted->body;
            answer.headers = scripted->headers;
            // An endless body cannot announce its size, so `endless` implies no Content-Length
            // even if the script does not ask for it.
            answer.withoutLength = scripted->withoutLength || scripted->endless;
            answer.endless = scripted->endless;
        } else {
            answer = normalAnswer(request);
        }
        // The answer is worked out before the wait, so a delayed push without a scripted status
        // has already taken effect while the client is still waiting. The timer leaves the event
        // loop free for other connections.
        if (scripted->delayMs > 0) {
            QPointer<QTcpSocket> guard(socket);
            QTimer::singleShot(scripted->delayMs, socket, [this, guard, answer] {
                if (guard) respond(guard, answer);
            });
            return;
        }
        respond(socket, answer);
    }

    void respond(QTcpSocket* socket, const Answer& answer) {
        // The client may have given up in the meantime, as after a delay or a hold.
        if (socket->state() != QAbstractSocket::ConnectedState) return;
        QByteArray out =
            "HTTP/1.1 " + QByteArray::number(answer.status) + ' ' + reason(answer.status) + "\r\n";
        if (answer.contentType) out += "Content-Type: " + *answer.contentType + "\r\n";
        if (!answer.withoutLength)
            out += "Content-Length: " + QByteArray::number(answer.body.size()) + "\r\n";
        for (const auto& [name, value] : answer.headers) out += name + ": " + value + "\r\n";
        out += "Connection: close\r\n\r\n";
        out += answer.body;
        socket->write(out);
        // disconnectFromHost() first sends what is still queued, so the body is not cut short.
        if (!answer.endless) return socket->disconnectFromHost();
        // More as soon as the last part has left, while the client listens.
        const QByteArray blanks(64 * 1024, ' ');
        // Each written part triggers the next. Waiting for an empty queue keeps at most one block
        // of 64 KiB pending, so a slow client does not make memory grow.
        QObject::connect(socket, &QTcpSocket::bytesWritten, socket, [socket, blanks] {
            if (socket->state() == QAbstractSocket::ConnectedState && socket->bytesToWrite() == 0)
                socket->write(blanks);
        });
    }

    Answer normalAnswer(const RecordedRequest& request) {
        // Held through the whole exchange: isKnownDevice(), pushAnswer() and pullAnswer() rely on
        // it and must not lock again.
        std::lock_guard lock(mutex);
        const QByteArray path = request.path();
        if (!path.startsWith(kPrefix)) return jsonAnswer(404, {{"message", "no such route"}});
        const QByteArray route = path.mid(kPrefix.size());
        // The device is checked ahead of the route, so an unknown device asking for an unknown
        // route under the prefix gets 401 rather than 404.
        if (!isKnownDevice(request)) return jsonAnswer(401, {{"message", "unknown device"}});
        if (route == "/health" && request.method == "GET")
            return jsonAnswer(200, {{"status", "ok"}});
        if (route == "/sync/push" && request.method == "POST") return pushAnswer(request);
        if (route == "/sync/pull" && request.method == "GET") return pullAnswer(request);
        return jsonAnswer(404, {{"message", "no such route"}});
    }

    bool isKnownDevice(const RecordedRequest& request) const {
        const QString id = QString::fromUtf8(request.header("X-Device-ID"));
        const QByteArray token = request.header("X-Device-Token");
        // The main device is decided here alone. An entry added for the same id in `moreDevices`
        // has no effect.
        if (id == deviceId) return token == deviceToken.toUtf8();
        const auto it = moreDevices.find(id);
        return it != moreDevices.end() && token == it->second.toUtf8();
    }

    // For these types a push based on an outdated version is a conflict. Other types are accepted
    // whatever their base version.
    static bool isVersionChecked(const QString& type) {
        static const std::set<QString> types{"product", "category", "party", "app_user", "role"};
        return types.count(type) > 0;
    }

    Answer pushAnswer(const RecordedRequest& request) {
        Json body;
        try {
            body = Json::parse(request.body.toStdString());
        } catch (...) {
            return jsonAnswer(400, {{"message", "body is no JSON"}});
        }
        if (!body.is_object() || !body.contains("operations") || !body["operations"].is_array())
            return jsonAnswer(400, {{"message", "operations missing"}});
        Json results = Json::array();
        for (const Json& op : body["operations"]) {
            const QString id = QString::fromStdString(op.value("operation_id", ""));
            const QString type = QString::fromStdString(op.value("entity_type", ""));
            const QString entityId = QString::fromStdString(op.value("entity_id", ""));
            // A reference into the map, created as 0 for a new entity, so the increment below is
            // stored at once.
            int64_t& version = versions[{type, entityId}];
            // A repeated operation changes nothing and reports the entity's current version, which
            // may be higher than the one the operation produced.
            if (seenOperations.count(id)) {
                results.push_back(
                    {{"operation_id", id}, {"status", "duplicate"}, {"server_version", version}});
                continue;
            }
            // With version 3 stored, a base of 2 conflicts, while a base of 3 is accepted and
            // makes version 4. A missing base counts as 0 and passes only for an entity still at
            // version 0.
            if (isVersionChecked(type) && op.value("base_version", int64_t{0}) < version) {
                results.push_back(
                    {{"operation_id", id}, {"status", "conflict"}, {"server_version", version}});
                continue;
            }
            seenOperations.insert(id);
            ++version;
            accepted.push_back(op);
            log.push_back({QString::fromUtf8(request.header("X-Device-ID")),
                           {{"entity_type", type},
                            {"entity_id", entityId},
                            {"version", version},
                            {"action", op.value("action", "upsert")},
                            {"payload", op.value("payload", Json::object())}}});
            results.push_back(
                {{"operation_id", id}, {"status", "accepted"}, {"server_version", version}});
        }
        // Alters the reply alone, since versions, log and accepted operations are already updated.
        // It runs under the mutex, so the function must not call back into the server's locking
        // methods.
        if (rewrite) results = rewrite(std::move(results));
        return jsonAnswer(200, {{"results", results}});
    }

    Answer pullAnswer(const RecordedRequest& request) {
        const auto query = queryOf(request.target);
        int64_t position = 0;
        // A missing or empty cursor starts at the beginning of the log.
        if (query.contains("cursor") && !query.value("cursor").isEmpty()) {
            // The cursor contains characters that have a meaning in a query, so it must be
            // percent-encoded. Sent raw, "p=2+/=& x" is cut at the "&", arrives as "p=2 /=" and is
            // answered with 400.
            static const QRegularExpression pattern(QStringLiteral("^p=(\\d+)\\+/=& x$"));
            const auto m = pattern.match(QString::fromUtf8(query.value("cursor")));
            if (!m.hasMatch()) return jsonAnswer(400, {{"message", "bad cursor"}});
            position = m.captured(1).toLongLong();
        }
        // The smaller of the two counts: a limit of 100 with a page size of 3 gives 3. A missing
        // limit reads as 0 and yields an empty page that does not advance.
        const int64_t limit = std::min<int64_t>(query.value("limit").toLongLong(), pageSize);
        Json changes = Json::array();
        // Skipped entries move the position but do not count towards the limit. If A pulls with
        // limit 1 from a log written by A, B, B, A, the first page holds the second entry and its
        // cursor stands at 2.
        while (position < static_cast<int64_t>(log.size()) &&
               static_cast<int64_t>(changes.size()) < limit) {
            const LogEntry& entry = log[position++];
            if (entry.origin != QString::fromUtf8(request.header("X-Device-ID")))
                changes.push_back(entry.change);
        }
        Json page = Json::object();
        page["changes"] = changes;
        page["next_cursor"] = cursorAt(position).toStdString();
        // Counts the caller's own entries as well, so the last page can be empty: in that example
        // the third pull returns no changes, cursor 4 and false.
        page["has_more"] = position < static_cast<int64_t>(log.size());
        return jsonAnswer(200, page);
    }
};

FakeSyncServer::FakeSyncServer(QString deviceId, QString deviceToken)
    : impl_(std::make_unique<Impl>()) {
    impl_->deviceId = std::move(deviceId);
    impl_->deviceToken = std::move(deviceToken);
    impl_->thread.setObjectName(QStringLiteral("fake sync server"));
    impl_->thread.start();
    // A QTcpServer has to be created on the thread that runs it. This plain object, moved to that
    // thread, gives invokeMethod() a target there.
    auto* anchor = new QObject;
    anchor->moveToThread(&impl_->thread);
    QMetaObject::invokeMethod(
        anchor,
        [this, anchor] {
            impl_->server = new QTcpServer;
            QObject::connect(impl_->server, &QTcpServer::newConnection, impl_->server, [this] {
                // One signal can stand for several waiting connections, so all of them are taken.
                while (QTcpSocket* socket = impl_->server->nextPendingConnection())
                    impl_->onConnection(socket);
            });
            // Port 0 lets the system pick a free one, so several servers can run side by side.
            impl_->server->listen(QHostAddress::LocalHost, 0);
            impl_->port = impl_->server->serverPort();
            // Deleted on the thread it now belongs to. The blocking call returns after this, so
            // the port is known once the constructor is done.
            delete anchor;
        },
        Qt::BlockingQueuedConnection);
}

FakeSyncServer::~FakeSyncServer() {
    // The server goes on its own thread and takes its child sockets with it, whose handlers use
    // Impl. The thread must then have finished before Impl is destroyed, as destroying a running
    // QThread is fatal.
    QMetaObject::invokeMethod(
        impl_->server, [this] { delete impl_->server; }, Qt::BlockingQueuedConnection);
    impl_->thread.quit();
    impl_->thread.wait();
}

quint16 FakeSyncServer::port() const {
    return impl_->port;
}

QString FakeSyncServer::baseUrl() const {
    return QStringLiteral("http://127.0.0.1:%1/api/v1").arg(impl_->port);
}

void FakeSyncServer::addDevice(const QString& deviceId, const QString& deviceToken) {
    std::lock_guard lock(impl_->mutex);
    impl_->moreDevices[deviceId] = deviceToken;
}

void FakeSyncServer::script(const QString& route, FakeAnswer answer) {
    std::lock_guard lock(impl_->mutex);
    // Answers for one route are used in the order they were added.
    impl_->scripts[route].push_back(std::move(answer));
}

void FakeSyncServer::release() {
    QMetaObject::invokeMethod(
        impl_->server,
        [this] {
            std::vector<std::pair<QPointer<QTcpSocket>, RecordedRequest>> held;
            {
                std::lock_guard lock(impl_->mutex);
                // Swapped out so that the lock is free again when normalAnswer() takes it below.
                held.swap(impl_->held);
            }
            // A request whose client has gone is dropped without being processed, so a held push
            // of that kind leaves no trace in the versions or the log.
            for (auto& [socket, request] : held)
                if (socket) impl_->respond(socket, impl_->normalAnswer(request));
        },
        Qt::BlockingQueuedConnection);
}

int FakeSyncServer::heldCount() const {
    std::lock_guard lock(impl_->mutex);
    // Clients that have disconnected since are still counted, until release() empties the list.
    return static_cast<int>(impl_->held.size());
}

std::vector<RecordedRequest> FakeSyncServer::requests() const {
    std::lock_guard lock(impl_->mutex);
    // Returns a copy, which stays as it is while the server goes on recording.
    return impl_->requests;
}

std::vector<RecordedRequest> FakeSyncServer::requests(const QString& route) const {
    std::vector<RecordedRequest> out;
    for (auto& r : requests())
        if (r.path() == kPrefix + route.toUtf8()) out.push_back(r);
    return out;
}

void FakeSyncServer::setPageSize(int size) {
    std::lock_guard lock(impl_->mutex);
    impl_->pageSize = size;
}

void FakeSyncServer::setResultRewriter(std::function<Json(Json)> rewrite) {
    std::lock_guard lock(impl_->mutex);
    impl_->rewrite = std::move(rewrite);
}

int64_t FakeSyncServer::feedChange(const QString& entityType, const QString& entityId,
                                   const Json& payload, const QString& action) {
    std::lock_guard lock(impl_->mutex);
    // Raises the version as a push from another device would, so a client still on the old version
    // gets a conflict for a version-checked type.
    const int64_t version = ++impl_->versions[{entityType, entityId}];
    impl_->log.push_back({kOtherDevice,
                          {{"entity_type", entityType},
                           {"entity_id", entityId},
                           {"version", version},
                           {"action", action},
                           {"payload", payload}}});
    return version;
}

void FakeSyncServer::feedRawChange(const Json& change) {
    std::lock_guard lock(impl_->mutex);
    // Goes into the log as it stands and leaves the versions alone, so a test can serve changes of
    // any shape.
    impl_->log.push_back({kOtherDevice, change});
}

int64_t FakeSyncServer::version(const QString& entityType, const QString& entityId) const {
    std::lock_guard lock(impl_->mutex);
    // Uses find() because operator[] would add an entry just by asking.
    const auto it = impl_->versions.find({entityType, entityId});
    return it == impl_->versions.end() ? 0 : it->second;
}

void FakeSyncServer::setVersion(const QString& entityType, const QString& entityId,
                                int64_t version) {
    std::lock_guard lock(impl_->mutex);
    // Nothing is logged, so a pull does not reveal the new version. A client meets it through its
    // next push.
    impl_->versions[{entityType, entityId}] = version;
}

std::vector<Json> FakeSyncServer::acceptedOperations() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->accepted;
}

QString FakeSyncServer::cursorAt(int64_t position) {
    // Must stay in step with the pattern in pullAnswer(), which takes the position back out.
    return QStringLiteral("p=%1+/=& x").arg(position);
}

}  // namespace tavro::test
