/*
 * These tests run SyncApi against a fake server that records each request and plays back scripted
 * answers. One group checks what is sent: headers, address, cursor and body. The others check how
 * an answer, or the lack of one, becomes a JSON page, a health flag or an error text, and which
 * base addresses are accepted. A test scripts the answer for a path before it makes the call, then
 * awaits the future and compares. Table-driven tests name each case in the failure output.
 */
#include "sync_fixture.h"

#include <QElapsedTimer>

namespace tavro::test {
namespace {

using namespace std::chrono_literals;

class SyncApiTest : public SyncTest {
  protected:
    // The error text of a failed call, or the empty text.
    template <class T>
    QString failure(QFuture<T> future) {
        try {
            // Awaiting is what throws the call's error here. The result of a successful call is
            // dropped, so this suits tests that care only about the error.
            await(future);
        } catch (...) {
            return errorText(std::current_exception());
        }
        return {};
    }
};

TEST_F(SyncApiTest, EveryRequestCarriesTheFourHeadersAndExactBytes) {
    auto api = makeApi();
    EXPECT_TRUE(await(api->health()));
    Json ops = Json::array();
    // "name" stands before "a" on purpose: the body check below then also shows that keys keep
    // their order and are not sorted.
    ops.push_back(Json::parse(R"({"operation_id":"op-1","payload":{"name":"قهوة","a":1}})"));
    await(api->push(ops));
    await(api->pull(std::nullopt));

    const auto requests = server->requests();
    ASSERT_EQ(requests.size(), 3u);
    EXPECT_EQ(requests[0].method + ' ' + requests[0].target, "GET /api/v1/health");
    EXPECT_EQ(requests[1].method + ' ' + requests[1].target, "POST /api/v1/sync/push");
    EXPECT_EQ(requests[2].method + ' ' + requests[2].target, "GET /api/v1/sync/pull?limit=500");
    for (const auto& r : requests) {
        EXPECT_EQ(r.header("Accept"), "application/json") << r.target.toStdString();
        EXPECT_EQ(r.header("Content-Type"), "application/json") << r.target.toStdString();
        EXPECT_EQ(r.header("X-Device-ID"), FakeSyncServer::kDeviceId.toUtf8());
        EXPECT_EQ(r.header("X-Device-Token"), FakeSyncServer::kDeviceToken.toUtf8());
    }
    // The GET requests carry a Content-Type header although their body is empty.
    EXPECT_EQ(requests[0].body, QByteArray());
    // Compared as text and not as parsed JSON, so key order, missing spaces and unescaped Arabic
    // letters all count.
    EXPECT_EQ(QString::fromUtf8(requests[1].body),
              QStringLiteral(
                  R"({"operations":[{"operation_id":"op-1","payload":{"name":"قهوة","a":1}}]})"));
    EXPECT_EQ(requests[2].body, QByteArray());
}

TEST_F(SyncApiTest, TheAddressIsTheBaseTextWithThePathAppended) {
    // The base address gets an extra slash, and the doubled slash in the target shows that the two
    // texts are joined without tidying.
    auto api = makeApi(shortLimits(), server->baseUrl() + QStringLiteral("/"));
    await(api->health());
    EXPECT_EQ(server->requests().at(0).target, "/api/v1//health");
}

TEST_F(SyncApiTest, TheCursorIsSentPercentEncodedAfterTheLimit) {
    struct Case {
        const char* name;
        std::optional<QString> cursor;
        QByteArray target;
    };
    // No cursor leaves the parameter out, while an empty one is still sent as "cursor=". A space
    // becomes %20 and not a plus sign, a real plus becomes %2B, and the characters ~-._ stay as
    // they are. The Arabic letter is encoded as its two UTF-8 bytes, D8 and B5.
    const Case cases[] = {
        {"none", std::nullopt, "/api/v1/sync/pull?limit=500"},
        {"empty", QString(), "/api/v1/sync/pull?limit=500&cursor="},
        {"reserved", QStringLiteral("p=3+/=& x"),
         "/api/v1/sync/pull?limit=500&cursor=p%3D3%2B%2F%3D%26%20x"},
        {"arabic", QStringLiteral("ص~-._"), "/api/v1/sync/pull?limit=500&cursor=%D8%B5~-._"},
    };
    auto api = makeApi();
    for (const Case& c : cases) {
        // Only the address of the request matters here, so the outcome of the call is ignored.
        failure(api->pull(c.cursor));
        EXPECT_EQ(server->requests().back().target, c.target) << c.name;
    }
}

// An answer passes through three steps: bytes to text by character set, text to a JSON object, and
// only then the status. That is why a 500 with an HTML page fails as "not JSON", while a 409 with
// an empty object fails as a SyncApiException whose message is null.
TEST_F(SyncApiTest, DecodeReadsTheBodyBeforeTheStatus) {
    struct Case {
        const char* name;
        int status;
        std::optional<QByteArray> contentType;
        QByteArray body;
        QString expected;  // the value of "a", or the error text
        bool fails;
    };
    const QByteArray json = "application/json";
    // The byte E9 alone is "é" in Latin-1 but an unfinished sequence in UTF-8, so the same body
    // succeeds or fails by its declared type. C3 A9 would be "é" in UTF-8; read as Latin-1 it
    // gives two letters. JSON without a charset is read as UTF-8, other types or no type as
    // Latin-1. Statuses 200, 201 and 299 succeed, and 300 is already an error.
    const Case cases[] = {
        {"utf-8 by default", 200, json, "{\"a\":\"\xD9\x82\"}", QStringLiteral("ق"), false},
        {"named utf-8", 201, json + "; charset=UTF-8", "{\"a\":\"\xD9\x82\"}", QStringLiteral("ق"),
         false},
        {"named latin-1", 200, json + "; charset=\"iso-8859-1\"", "{\"a\":\"\xE9\"}",
         QStringLiteral("é"), false},
        {"text without charset is latin-1", 200, QByteArray("text/plain"), "{\"a\":\"\xC3\xA9\"}",
         QStringLiteral("Ã©"), false},
        {"no content type is latin-1", 200, std::nullopt, "{\"a\":\"\xE9\"}", QStringLiteral("é"),
         false},
        {"299 is success", 299, json, R"({"a":"x"})", QStringLiteral("x"), false},
        {"bad utf-8", 200, json, "{\"a\":\"\xE9\"}",
         QStringLiteral("The sync server's answer is not valid utf-8 text."), true},
        {"unknown charset", 200, json + "; charset=x-none", R"({"a":1})",
         QStringLiteral("The sync server's answer names an unknown character set: x-none."), true},
        {"empty body", 200, json, "", QStringLiteral("The sync server's answer is not JSON"), true},
        {"array", 200, json, "[1,2]",
         QStringLiteral("The sync server's answer is not a JSON object."), true},
        {"text", 200, json, "\"ok\"",
         QStringLiteral("The sync server's answer is not a JSON object."), true},
        {"html error page", 500, QByteArray("text/html"), "<html>down</html>",
         QStringLiteral("The sync server's answer is not JSON"), true},
        {"html array page", 503, json, "[]",
         QStringLiteral("The sync server's answer is not a JSON object."), true},
        {"message", 409, json, R"({"message":"x"})", QStringLiteral("SyncApiException(409): x"),
         true},
        {"no message", 409, json, R"({})", QStringLiteral("SyncApiException(409): null"), true},
        {"null message", 400, json, R"({"message":null})",
         QStringLiteral("SyncApiException(400): null"), true},
        {"number message", 422, json, R"({"message":5})",
         QStringLiteral("SyncApiException(422): 5"), true},
        {"object message", 422, json, R"({"message":{"k":[1]}})",
         QStringLiteral(R"(SyncApiException(422): {"k":[1]})"), true},
        {"300", 300, json, R"({"message":"m"})", QStringLiteral("SyncApiException(300): m"), true},
    };
    auto api = makeApi();
    for (const Case& c : cases) {
        FakeAnswer answer;
        answer.status = c.status;
        answer.contentType = c.contentType;
        answer.body = c.body;
        server->script(QStringLiteral("/sync/pull"), answer);
        auto future = api->pull(std::nullopt);
        QString got;
        bool failed = false;
        try {
            const Json page = await(future);
            // A case that should succeed must have a text under "a": the page is const, and
            // indexing a const Json by a key it lacks is not allowed.
            got = QString::fromStdString(page["a"].get<std::string>());
        } catch (...) {
            failed = true;
            got = errorText(std::current_exception());
        }
        EXPECT_EQ(failed, c.fails) << c.name << ": " << got.toStdString();
        // Compares only the start, so that details which may follow, such as the JSON parser's own
        // message, are not pinned down.
        EXPECT_TRUE(got.startsWith(c.expected)) << c.name << ": " << got.toStdString();
    }
}

TEST_F(SyncApiTest, AnErrorStatusKeepsItsCodeAndMessage) {
    server->script(QStringLiteral("/sync/push"), FakeAnswer::json(409, R"({"message":"x"})"));
    auto api = makeApi();
    try {
        await(api->push(Json::array()));
        // Reached only if the push succeeds. An exception of another type passes the catch below
        // and fails the test by itself.
        FAIL() << "no error";
    } catch (const SyncApiException& e) {
        EXPECT_EQ(e.statusCode(), 409);
        EXPECT_EQ(e.serverMessage(), std::optional<QString>(QStringLiteral("x")));
    }
}

// Each unhealthy case breaks one condition: the status must be 200 and not merely a success, the
// body a JSON object, and its "status" exactly the lower-case text "ok". A missing content type
// does no harm. Failures come back as false and not as an exception.
TEST_F(SyncApiTest, HealthIsTrueOnlyForStatusOkWithin3Seconds) {
    struct Case {
        const char* name;
        FakeAnswer answer;
        bool healthy;
    };
    FakeAnswer closed;
    closed.closeWithoutAnswer = true;
    FakeAnswer wrongType = FakeAnswer::json(200, R"({"status":"ok"})");
    wrongType.contentType = QByteArray("application/json; charset=x-none");
    const Case cases[] = {
        {"ok", FakeAnswer::json(200, R"({"status":"ok"})"), true},
        {"ok without content type",
         [] {
             FakeAnswer a = FakeAnswer::json(200, R"({"status":"ok"})");
             a.contentType.reset();
             return a;
         }(),
         true},
        {"upper-case OK", FakeAnswer::json(200, R"({"status":"OK"})"), false},
        {"array", FakeAnswer::json(200, R"([{"status":"ok"}])"), false},
        {"204", FakeAnswer::json(204, R"({"status":"ok"})"), false},
        {"500", FakeAnswer::json(500, R"({"status":"ok"})"), false},
        {"html", FakeAnswer::json(200, "<html>ok</html>"), false},
        {"status not text", FakeAnswer::json(200, R"({"status":true})"), false},
        {"unknown charset", wrongType, false},
        {"closed", closed, false},
    };
    auto api = makeApi();
    for (const Case& c : cases) {
        server->script(QStringLiteral("/health"), c.answer);
        // Qt's client repeats a request whose connection was dropped, so the closing answer is
        // needed twice. With one, the repeat would get the server's unscripted health answer,
        // which is a healthy one.
        if (c.answer.closeWithoutAnswer) server->script(QStringLiteral("/health"), c.answer);
        EXPECT_EQ(await(api->health()), c.healthy) << c.name;
    }
    // A wrong token is refused by the server.
    auto stranger = makeApi(shortLimits(), {}, QStringLiteral("wrong"));
    EXPECT_FALSE(await(stranger->health()));
    // Nobody listening.
    auto nobody = makeApi(shortLimits(), QStringLiteral("http://127.0.0.1:1/api/v1"));
    // The address itself is acceptable, as it names this machine, so it is the connection that
    // fails.
    EXPECT_FALSE(await(nobody->health()));
}

TEST_F(SyncApiTest, HealthAnsweredAfterThreeSecondsIsFalse) {
    FakeAnswer late;
    // 200 ms past the limit of three seconds, with a body that is not the reason for the false
    // result.
    late.delayMs = 3200;
    server->script(QStringLiteral("/health"), late);
    auto api = makeApi();
    QElapsedTimer timer;
    timer.start();
    EXPECT_FALSE(await(api->health()));
    // False although the answer would have been healthy: the limit ended it.
    EXPECT_GE(timer.elapsed(), 2900);
}

TEST_F(SyncApiTest, AHeldRequestEndsAtItsTimeLimit) {
    struct Case {
        const char* name;
        SyncApiLimits limits;
        QString error;
    };
    // Each set of limits makes one of them short and the other long, so the error text shows which
    // one ended the request.
    SyncApiLimits idle;
    idle.idle = 300ms;
    idle.total = 5000ms;
    SyncApiLimits total;
    total.idle = 5000ms;
    total.total = 300ms;
    const Case cases[] = {
        {"no bytes", idle, QStringLiteral("The sync server sent nothing for 300 ms.")},
        {"in all", total, QStringLiteral("The sync server did not finish within 300 ms.")},
    };
    for (const Case& c : cases) {
        FakeAnswer held;
        held.hold = true;
        server->script(QStringLiteral("/sync/pull"), held);
        auto api = makeApi(c.limits);
        QElapsedTimer timer;
        timer.start();
        EXPECT_EQ(failure(api->pull(std::nullopt)), c.error) << c.name;
        // Well below the 5000 ms of the other limit, so the call must have ended by the short one.
        EXPECT_LT(timer.elapsed(), 3000) << c.name;
        server->release();
    }
}

// An answer larger than the cap is given up: announced by Content-Length, counted while it
// arrives without one, or without end. The cycle then fails as a transport error.
TEST_F(SyncApiTest, AnAnswerAboveTheCapIsGivenUp) {
    struct Case {
        const char* name;
        FakeAnswer answer;
        QString error;
    };
    // The text around the padding adds 23 bytes, so the body has 5023, above the cap of 4096 set
    // below.
    const QByteArray big = "{\"changes\":[],\"pad\":\"" + QByteArray(5000, 'x') + "\"}";
    FakeAnswer announced = FakeAnswer::json(200, big);
    // Copied before the flag is set, so "announced" keeps its Content-Length and only this copy
    // goes without.
    FakeAnswer counted = announced;
    counted.withoutLength = true;
    FakeAnswer endless = FakeAnswer::json(200, "{");
    // Without a cap on the bytes received, this answer would go on until a time limit ended it.
    endless.endless = true;
    // An announced size is known in advance, so its error can name the 5023 bytes. The other two
    // are noticed while bytes arrive, and their error names only the limit.
    const Case cases[] = {
        {"announced", announced,
         QStringLiteral("The sync server announced an answer of %1 bytes, above the limit of 4096.")
             .arg(big.size())},
        {"counted", counted, QStringLiteral("The sync server's answer is larger than 4096 bytes.")},
        {"endless", endless, QStringLiteral("The sync server's answer is larger than 4096 bytes.")},
    };
    SyncApiLimits limits = shortLimits();
    limits.body = 4096;
    for (const Case& c : cases) {
        // A client of its own per case: a connection given up in one case cannot take the
        // next case's scripted answer.
        auto api = makeApi(limits);
        server->script(QStringLiteral("/sync/pull"), c.answer);
        EXPECT_EQ(failure(api->pull(std::nullopt)), c.error) << c.name;
    }
    // Just below the cap, the answer is read.
    auto api = makeApi(limits);
    // 4000 bytes of padding and 8 around them make 4008, which is 88 below the cap. Sent without a
    // length, the answer takes the counting path too.
    FakeAnswer fits = FakeAnswer::json(200, "{\"a\":\"" + QByteArray(4000, 'x') + "\"}");
    fits.withoutLength = true;
    server->script(QStringLiteral("/sync/pull"), fits);
    EXPECT_EQ(failure(api->pull(std::nullopt)), QString());
}

// The push needs to tell an answer with an error status, whatever its body, from a failure to
// get one.
TEST_F(SyncApiTest, AnErrorStatusIsKnownEvenBehindAnErrorPage) {
    struct Case {
        const char* name;
        FakeAnswer answer;
        std::optional<int64_t> status;
    };
    FakeAnswer page;
    page.status = 413;
    page.contentType = QByteArrayLiteral("text/html");
    page.body = "<html>too large</html>";
    FakeAnswer closed;
    closed.closeWithoutAnswer = true;
    // Both 413 answers give their status, whether the body is JSON or a page. A 200 with an
    // unusable body also fails, but it carries no error status, and neither does a closed
    // connection.
    const Case cases[] = {
        {"json", FakeAnswer::json(413, R"({"message":"too large"})"), 413},
        {"html", page, 413},
        {"bad success", FakeAnswer::json(200, "[]"), std::nullopt},
        {"no answer", closed, std::nullopt},
    };
    auto api = makeApi();
    for (const Case& c : cases) {
        server->script(QStringLiteral("/sync/push"), c.answer);
        // The client's own second attempt must be closed as well, or it would receive an answer.
        if (c.answer.closeWithoutAnswer) server->script(QStringLiteral("/sync/push"), c.answer);
        try {
            await(api->push(Json::array()));
            // ADD_FAILURE records the problem and lets the remaining cases run, where FAIL would
            // leave the test.
            ADD_FAILURE() << c.name << ": no error";
        } catch (...) {
            EXPECT_EQ(errorStatusOf(std::current_exception()), c.status) << c.name;
        }
    }
}

TEST_F(SyncApiTest, ConnectionErrorsFailAsTransportErrors) {
    FakeAnswer closed;
    closed.closeWithoutAnswer = true;
    // One closed connection for each of the two attempts counted below.
    for (int i = 0; i < 2; ++i) server->script(QStringLiteral("/sync/push"), closed);
    auto api = makeApi();
    EXPECT_TRUE(failure(api->push(Json::array()))
                    .startsWith(QStringLiteral("The sync server could not be reached: ")));
    EXPECT_EQ(server->requests().size(), 2u);  // Qt's client tries once more by itself
}

TEST_F(SyncApiTest, ARedirectIsNotFollowed) {
    FakeAnswer moved = FakeAnswer::json(302, R"({"message":"moved"})");
    // The target is on the same fake server, so a followed redirect would show up as a second
    // request.
    moved.headers = {{"Location", server->baseUrl().toUtf8() + "/elsewhere"}};
    server->script(QStringLiteral("/sync/pull"), moved);
    auto api = makeApi();
    // A 302 is handled like other statuses outside the success range, with the message taken from
    // its body.
    EXPECT_EQ(failure(api->pull(std::nullopt)), QStringLiteral("SyncApiException(302): moved"));
    EXPECT_EQ(server->requests().size(), 1u);
}

TEST_F(SyncApiTest, TheTokenNeverAppearsInAnErrorText) {
    // The server repeats the device token in its message, the most direct way for it to reach an
    // error text.
    const QByteArray echo =
        "{\"message\":\"unknown token " + FakeSyncServer::kDeviceToken.toUtf8() + "\"}";
    server->script(QStringLiteral("/sync/push"), FakeAnswer::json(401, echo));
    // The second way is a body that is not JSON, because a parser's error text can quote part of
    // what it read.
    server->script(QStringLiteral("/sync/pull"),
                   FakeAnswer::json(200, "token " + FakeSyncServer::kDeviceToken.toUtf8()));
    auto api = makeApi();
    const QString pushed = failure(api->push(Json::array()));
    const QString pulled = failure(api->pull(std::nullopt));
    EXPECT_EQ(pushed, QStringLiteral("SyncApiException(401): unknown token [device token]"));
    // Checked first, because the empty text of a successful call would pass the next check without
    // proving anything.
    EXPECT_FALSE(pulled.isEmpty());
    EXPECT_FALSE(pulled.contains(FakeSyncServer::kDeviceToken));
}

TEST_F(SyncApiTest, OnlyHttpsOrThisMachineIsAccepted) {
    struct Case {
        const char* name;
        QString url;
        bool accepted;
    };
    // Plain http is accepted for this machine only, with or without a port. The host has to match
    // as a whole: one that merely begins with "localhost" is refused.
    const Case cases[] = {
        {"https", QStringLiteral("https://sync.example.com/api/v1"), true},
        {"http elsewhere", QStringLiteral("http://sync.example.com/api/v1"), false},
        {"127.0.0.1", QStringLiteral("http://127.0.0.1:8080/api/v1"), true},
        {"::1", QStringLiteral("http://[::1]:8080/api/v1"), true},
        {"localhost", QStringLiteral("http://localhost/api/v1"), true},
        {"other loopback-looking host", QStringLiteral("http://localhost.example.com/api/v1"),
         false},
        {"ftp", QStringLiteral("ftp://sync.example.com/api/v1"), false},
        {"empty", QString(), false},
    };
    for (const Case& c : cases) {
        QString error;
        try {
            // Called on the class, so the check needs neither a client nor a server.
            SyncApi::checkBaseUrl(c.url);
        } catch (...) {
            error = errorText(std::current_exception());
        }
        EXPECT_EQ(error.isEmpty(), c.accepted) << c.name;
        if (!c.accepted) {
            // The message quotes the address as it was given, and an empty one appears as empty
            // quotes.
            EXPECT_EQ(error, QStringLiteral("Invalid argument(s): The sync server address must be "
                                            "an https address: \"%1\".")
                                 .arg(c.url))
                << c.name;
        }
    }
    // The constructor applies the same rule, so no client can exist for a refused address and
    // nothing is sent to it.
    EXPECT_THROW(SyncApi(QStringLiteral("http://sync.example.com/api/v1"), {}, {}),
                 InvalidArgument);
}

}  // namespace
}  // namespace tavro::test
