/*
 * Talks to the sync server over HTTP and hands each answer back as a future. push and pull build a
 * request and give its reply to exchange, which reads the body under a size cap and two timers and
 * lets decode turn it into a JSON object or an exception. health takes a shorter path that ends in
 * true or false. A request given up leaves its reason in a shared CappedBody, and the reply's
 * finished handler settles the promise. Replies are tracked until destroyed so that the destructor
 * can abort them.
 */
#include "core/sync/sync_api.h"

#include <QHostAddress>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPromise>
#include <QStringDecoder>
#include <QTimer>
#include <QUrl>

#include <memory>

namespace tavro {

namespace {

const QByteArray kJson = QByteArrayLiteral("application/json");

bool isLoopbackHost(const QString& host) {
    if (host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0) return true;
    const QHostAddress address(host);
    return address == QHostAddress(QHostAddress::LocalHost) ||
           address == QHostAddress(QHostAddress::LocalHostIPv6);
}

// The media type and the charset parameter of a Content-Type value.
struct ContentType {
    // Trimmed and in lower case; empty when the header is missing.
    QByteArray mediaType;
    // None when no charset parameter was given, which lets parseBody choose a default.
    std::optional<QByteArray> charset;
};

// For example, Application/JSON; Charset="UTF-8" gives the media type application/json and the
// charset UTF-8, its case kept and its quotes removed. If the parameter is repeated, the last one
// counts.
ContentType parseContentType(const QByteArray& value) {
    ContentType out;
    const QList<QByteArray> parts = value.split(';');
    out.mediaType = parts.value(0).trimmed().toLower();
    for (qsizetype i = 1; i < parts.size(); ++i) {
        const QByteArray part = parts[i].trimmed();
        const qsizetype eq = part.indexOf('=');
        if (eq < 0 || part.left(eq).trimmed().toLower() != "charset") continue;
        QByteArray name = part.mid(eq + 1).trimmed();
        if (name.size() >= 2 && name.startsWith('"') && name.endsWith('"'))
            name = name.mid(1, name.size() - 2);
        out.charset = name;
    }
    return out;
}

bool isUtf8Name(const QByteArray& charset) {
    const QByteArray name = charset.toLower();
    return name == "utf-8" || name == "utf8";
}

// The body parsed as JSON, read in the named charset; without one, UTF-8 for JSON and Latin-1
// for the rest. A UTF-8 body is parsed where it lies, without a copy.
Json parseBody(const QByteArray& contentTypeValue, const QByteArray& body) {
    const ContentType type = parseContentType(contentTypeValue);
    // Latin-1 gives every byte a character, so this step cannot fail; the text is then turned into
    // the UTF-8 that the parser expects.
    if (!type.charset && type.mediaType != kJson)
        return Json::parse(QString::fromLatin1(body).toStdString());
    const QByteArray charset = type.charset.value_or(QByteArrayLiteral("utf-8"));
    if (isUtf8Name(charset)) {
        // Checked ahead of the parser so that bad bytes are reported as a charset problem and not
        // as a JSON syntax error.
        if (!body.isValidUtf8())
            throw FormatException(QStringLiteral("The sync server's answer is not valid %1 text.")
                                      .arg(QString::fromLatin1(charset)));
        return Json::parse(body.constData(), body.constData() + body.size());
    }
    // Stateless makes a sequence cut off at the end of the body an error; otherwise the decoder
    // would hold it back for a next call.
    QStringDecoder decoder(charset.constData(), QStringDecoder::Flag::Stateless);
    if (!decoder.isValid())
        throw FormatException(QStringLiteral("The sync server's answer names an unknown "
                                             "character set: %1.")
                                  .arg(QString::fromLatin1(charset)));
    // Has to be a QString and not auto: decode() returns a lazy object, and hasError() means
    // something only once the conversion has run.
    QString text = decoder.decode(body);
    if (decoder.hasError())
        throw FormatException(QStringLiteral("The sync server's answer is not valid %1 text.")
                                  .arg(QString::fromLatin1(charset)));
    return Json::parse(text.toStdString());
}

// A reply's body read as it arrives, given up past `cap` bytes: at once when Content-Length
// announces more, else when the bytes read pass it. Qt keeps at most kReadBuffer unread.
struct CappedBody {
    static constexpr qint64 kReadBuffer = 1024 * 1024;
    QByteArray bytes;
    QString failure;  // why the request was given up; empty while it runs

    // The first reason wins, so a timer that fires before the queued abort runs cannot replace it.
    // The bytes are released at once, as a body given up is not parsed.
    void giveUp(QNetworkReply* reply, const QString& why) {
        if (!failure.isEmpty()) return;
        failure = why;
        bytes = QByteArray();
        // Not from inside the reply's own signal.
        QMetaObject::invokeMethod(reply, &QNetworkReply::abort, Qt::QueuedConnection);
    }
    void drain(QNetworkReply* reply, qint64 cap) {
        while (failure.isEmpty() && reply->bytesAvailable() > 0) {
            // Reading may go one byte past the cap, which tells a body of exactly that size from a
            // larger one. With a cap of 100 and 98 bytes held, at most 3 are read, and reaching
            // 101 gives up. The extra byte also keeps the requested size above zero.
            bytes += reply->read(std::min(reply->bytesAvailable(), cap - bytes.size() + 1));
            if (bytes.size() > cap)
                giveUp(
                    reply,
                    QStringLiteral("The sync server's answer is larger than %1 bytes.").arg(cap));
        }
    }
};

// The result is shared between the signal handlers connected here and the caller's own, and lives
// as long as one of them holds it.
std::shared_ptr<CappedBody> readCapped(QNetworkReply* reply, qint64 cap) {
    auto body = std::make_shared<CappedBody>();
    reply->setReadBufferSize(CappedBody::kReadBuffer);
    QObject::connect(reply, &QNetworkReply::metaDataChanged, reply, [reply, body, cap] {
        const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
        // Without a Content-Length, drain alone enforces the cap.
        if (!length.isValid()) return;
        // The length is compared with the cap before memory is reserved, so an announced size
        // cannot reserve more than the cap.
        if (length.toLongLong() > cap)
            body->giveUp(reply, QStringLiteral("The sync server announced an answer of %1 bytes, "
                                               "above the limit of %2.")
                                    .arg(length.toLongLong())
                                    .arg(cap));
        else if (length.toLongLong() > 0)
            body->bytes.reserve(length.toLongLong());
    });
    // Bytes may still be unread when the reply finishes, so the finished handlers call drain once
    // more.
    QObject::connect(reply, &QIODevice::readyRead, reply,
                     [reply, body, cap] { body->drain(reply, cap); });
    return body;
}

}  // namespace

// Rethrowing is how the type inside an exception_ptr is found, so `error` must not be null.
// Exceptions that match neither type give none.
std::optional<int64_t> errorStatusOf(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const SyncApiException& e) {
        return e.statusCode();
    } catch (const SyncErrorPageException& e) {
        return e.statusCode();
    } catch (...) {
        return std::nullopt;
    }
}

SyncApi::SyncApi(QString baseUrl, QString deviceId, QString deviceToken, SyncApiLimits limits,
                 QObject* parent)
    : QObject(parent),
      baseUrl_(std::move(baseUrl)),
      deviceId_(std::move(deviceId)),
      deviceToken_(std::move(deviceToken)),
      limits_(limits) {
    // Checks the member, since the parameter has been moved from. A refused address throws, and no
    // object comes into being.
    checkBaseUrl(baseUrl_);
}

SyncApi::~SyncApi() {
    // Unanswered requests are dropped without reaching their futures' continuations twice.
    for (QNetworkReply* reply : std::as_const(replies_)) {
        // Disconnecting comes first because abort() emits finished, whose handler would then run
        // on an object being destroyed. It also drops the handler's hold on the promise, and a
        // QPromise destroyed unfinished cancels its future.
        reply->disconnect(this);
        reply->abort();
    }
}

// Plain http is accepted only for this machine, because each request carries the device token in a
// header.
void SyncApi::checkBaseUrl(const QString& baseUrl) {
    const QUrl url(baseUrl, QUrl::StrictMode);
    const bool https =
        url.isValid() && url.scheme() == QLatin1String("https") && !url.host().isEmpty();
    const bool loopback =
        url.isValid() && url.scheme() == QLatin1String("http") && isLoopbackHost(url.host());
    if (!https && !loopback)
        throw InvalidArgument(
            QStringLiteral("The sync server address must be an https address: \"%1\".")
                .arg(baseUrl));
}

QString SyncApi::redact(const QString& text) const {
    // Replacing an empty string would insert the marker between all the characters.
    if (deviceToken_.isEmpty()) return text;
    QString out = text;
    out.replace(deviceToken_, QStringLiteral("[device token]"));
    return out;
}

// Created at the first request and owned by this object as its parent.
QNetworkAccessManager& SyncApi::network() {
    if (!network_) network_ = new QNetworkAccessManager(this);
    return *network_;
}

// `query` must already be percent-encoded, since the address is parsed as encoded text.
QNetworkRequest SyncApi::request(const QString& path, const QByteArray& query) const {
    // The address is the base text with the path appended, exactly: no slash added or removed.
    QByteArray address = (baseUrl_ + path).toUtf8();
    if (!query.isEmpty()) address += '?' + query;
    QNetworkRequest r(QUrl::fromEncoded(address, QUrl::StrictMode));
    r.setRawHeader("Accept", kJson);
    r.setRawHeader("Content-Type", kJson);
    r.setRawHeader("X-Device-ID", deviceId_.toUtf8());
    r.setRawHeader("X-Device-Token", deviceToken_.toUtf8());
    // A redirect would carry the device token to another host.
    r.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    return r;
}

void SyncApi::track(QNetworkReply* reply) {
    replies_.insert(reply);
    // The reply is already being destroyed when this runs, so the pointer serves only as a key.
    connect(reply, &QObject::destroyed, this, [this, reply] { replies_.remove(reply); });
}

// The future does not carry failures as exceptions: a timeout, a network error, another status or
// an unreadable body all give false.
QFuture<bool> SyncApi::health() {
    auto promise = std::make_shared<QPromise<bool>>();
    promise->start();
    QFuture<bool> future = promise->future();
    QNetworkReply* reply = network().get(request(QStringLiteral("/health")));
    track(reply);
    auto* limit = new QTimer(reply);
    limit->setSingleShot(true);
    limit->setTimerType(Qt::PreciseTimer);  // a coarse timer may end it up to 5 % early
    // Aborting makes the reply finish with an error, which the handler below reports as false.
    connect(limit, &QTimer::timeout, reply, &QNetworkReply::abort);
    limit->start(limits_.health);
    const qint64 cap = limits_.body;
    const auto collected = readCapped(reply, cap);
    connect(reply, &QNetworkReply::finished, this, [reply, promise, collected, cap] {
        bool healthy = false;
        collected->drain(reply, cap);
        // Only 200 counts here, while decode accepts the whole 2xx range.
        if (collected->failure.isEmpty() && reply->error() == QNetworkReply::NoError &&
            reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt() == 200) {
            try {
                const Json body = parseBody(reply->rawHeader("Content-Type"), collected->bytes);
                healthy = body.is_object() && body.contains("status") &&
                          body["status"].is_string() && body["status"].get<std::string>() == "ok";
            } catch (...) {
                healthy = false;
            }
        }
        promise->addResult(healthy);
        promise->finish();
        reply->deleteLater();
    });
    return future;
}

QFuture<Json> SyncApi::push(const Json& operations) {
    Json body = Json::object();
    body["operations"] = operations;
    // Written compactly. The strict handler throws on text that is not valid UTF-8; that happens
    // before a request exists, so the exception leaves push directly and not through the future.
    const QByteArray bytes =
        QByteArray::fromStdString(body.dump(-1, ' ', false, Json::error_handler_t::strict));
    return exchange(network().post(request(QStringLiteral("/sync/push")), bytes));
}

// Without a cursor the parameter is left out altogether. A cursor a+b= is sent as cursor=a%2Bb%3D.
QFuture<Json> SyncApi::pull(const std::optional<QString>& cursor) {
    QByteArray query = QByteArrayLiteral("limit=500");
    // Encoded by hand: every byte but the unreserved ones, so "+", "&", "=" and "/" survive.
    if (cursor) query += "&cursor=" + cursor->toUtf8().toPercentEncoding();
    return exchange(network().get(request(QStringLiteral("/sync/pull"), query)));
}

// Takes a reply just started. The handlers are connected before control returns to the event loop,
// so its signals are not missed.
QFuture<Json> SyncApi::exchange(QNetworkReply* reply) {
    auto promise = std::make_shared<QPromise<Json>>();
    promise->start();
    QFuture<Json> future = promise->future();
    track(reply);

    // No bytes for `idle`, `total` in all or a body past the cap: the request is given up.
    const qint64 cap = limits_.body;
    const auto collected = readCapped(reply, cap);
    // Both timers are children of the reply and go away with it.
    auto* idle = new QTimer(reply);
    idle->setSingleShot(true);
    idle->setTimerType(Qt::PreciseTimer);
    auto* total = new QTimer(reply);
    total->setSingleShot(true);
    total->setTimerType(Qt::PreciseTimer);
    const auto idleMs = limits_.idle;
    const auto totalMs = limits_.total;
    connect(idle, &QTimer::timeout, reply, [reply, collected, idleMs] {
        collected->giveUp(
            reply, QStringLiteral("The sync server sent nothing for %1 ms.").arg(idleMs.count()));
    });
    connect(total, &QTimer::timeout, reply, [reply, collected, totalMs] {
        collected->giveUp(
            reply,
            QStringLiteral("The sync server did not finish within %1 ms.").arg(totalMs.count()));
    });
    // Progress in either direction restarts only the idle timer. A server that trickles bytes can
    // keep that one from firing, but not the total timer.
    const auto progress = [idle, idleMs] { idle->start(idleMs); };
    connect(reply, &QNetworkReply::uploadProgress, idle, progress);
    connect(reply, &QNetworkReply::downloadProgress, idle, progress);
    connect(reply, &QNetworkReply::metaDataChanged, idle, progress);
    // Started at once, so the time spent connecting counts as idle too.
    idle->start(idleMs);
    total->start(totalMs);

    connect(reply, &QNetworkReply::finished, this, [this, reply, promise, collected, cap] {
        try {
            collected->drain(reply, cap);
            // Tested before the status, because a request given up half way may already have
            // received a 200.
            if (!collected->failure.isEmpty()) throw SyncTransportException(collected->failure);
            // No status means that no HTTP answer arrived. An error status such as 500 does have
            // an answer, so it goes on to decode.
            const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
            if (!status.isValid())
                throw SyncTransportException(
                    redact(QStringLiteral("The sync server could not be reached: %1")
                               .arg(reply->errorString())));
            promise->addResult(decode(status.toInt(), reply->rawHeader("Content-Type"),
                                      std::exchange(collected->bytes, QByteArray())));
        } catch (...) {
            // Whatever was thrown reaches the caller through the future. finish() follows in both
            // cases; without it the future would stay unfinished.
            promise->setException(std::current_exception());
        }
        promise->finish();
        // Deferred because this code runs inside the reply's own signal.
        reply->deleteLater();
    });
    return future;
}

Json SyncApi::decode(int status, const QByteArray& contentType, const QByteArray& body) const {
    const bool success = status >= 200 && status <= 299;
    // Throws in either case, so the code after a call can rely on `value`. A bad body with a 2xx
    // status is a format error; an HTML page sent with a 502 keeps its status, which errorStatusOf
    // can read back.
    const auto malformed = [&](const QString& message) {
        if (success) throw FormatException(message);
        throw SyncErrorPageException(message, status);
    };
    Json value;
    try {
        value = parseBody(contentType, body);
    } catch (const Json::exception& e) {
        // The parser's message can quote part of the body, which might repeat the device token.
        malformed(redact(QStringLiteral("The sync server's answer is not JSON: %1")
                             .arg(QString::fromUtf8(e.what()))));
    } catch (const FormatException& e) {
        malformed(e.text());
    }
    if (!value.is_object())
        malformed(QStringLiteral("The sync server's answer is not a JSON object."));
    if (success) return value;

    // A missing or null message stays none, and one that is not text is kept as its JSON form. It
    // is redacted because the server chooses its wording.
    std::optional<QString> message;
    if (const auto it = value.find("message"); it != value.end() && !it->is_null())
        message = it->is_string() ? QString::fromStdString(it->get<std::string>())
                                  : QString::fromStdString(it->dump());
    if (message) message = redact(*message);
    throw SyncApiException(status, message);
}

}  // namespace tavro
