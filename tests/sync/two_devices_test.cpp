/*
 * Runs two databases with their own engines against one fake server and checks what each device
 * holds afterwards. A test writes on a device through write(), which applies the payload to that
 * device's tables and queues it in its outbox, then calls cycle() to push and pull. Nothing moves
 * between devices until a cycle runs, so the order of cycles decides who sees what: the writer
 * goes first, the reader after. Both devices share the clock and the server, while ids, statuses
 * and appliers belong to each. Scripted server answers produce the offline, refused and in-flight
 * cases.
 */
#include "sync_fixture.h"

#include "core/database/connection.h"
#include "core/database/search_indexes.h"
#include "core/sync/attachment_files.h"
#include "core/sync/change_appliers.h"
#include "core/sync/outbox.h"
#include "core/sync/pull.h"

#include <QDir>
#include <QFile>
#include <QSet>

#include <algorithm>
#include <map>

namespace tavro::test {
namespace {

// Two shop files syncing through one server, each writing as its own screens would: the row
// through the same applier the other device uses, and the change queued in the outbox.
class TwoDevicesTest : public SyncTest {
  protected:
    // One side of the exchange. The status handler keeps a reference to this object, so it must
    // stay at its address while its engine lives.
    struct Device {
        AppDatabase* db = nullptr;
        std::shared_ptr<SequenceUuidGenerator> uuid;
        std::unique_ptr<SyncEngine> engine;
        sync::ChangeAppliers local;
        std::vector<SyncEngineStatus> statuses;
    };

    void SetUp() override {
        // Has to run first: it empties APPDATA, where the second device's folder is about to be
        // made, and creates the clock and server used below.
        SyncTest::SetUp();
        const QString folder = qEnvironmentVariable("APPDATA") + QStringLiteral("/device-b");
        QDir().mkpath(folder);
        second =
            std::make_unique<AppDatabase>(std::make_unique<db::WorkerExecutor>([folder] {
                                              return folder + QStringLiteral("/tavro_pos.sqlite");
                                          }),
                                          clock);
        server->addDevice(QStringLiteral("device-b"), QStringLiteral("token-b"));
        // The id sequences start at 1 and 1000000, so ids made on the two devices stay apart until
        // the first has made 999999 of them.
        setUpDevice(a, *db, FakeSyncServer::kDeviceId, FakeSyncServer::kDeviceToken, 1);
        setUpDevice(b, *second, QStringLiteral("device-b"), QStringLiteral("token-b"), 1000000);
    }
    void TearDown() override {
        // Engines go before the databases they refer to, and the server, which both talk to, is
        // left for the base class to drop last.
        a.engine.reset();
        b.engine.reset();
        second.reset();
        SyncTest::TearDown();
    }
    void setUpDevice(Device& d, AppDatabase& database, const QString& id, const QString& token,
                     quint64 firstUuid) {
        d.db = &database;
        d.uuid = std::make_shared<SequenceUuidGenerator>(firstUuid);
        SyncEngine::Options options;
        options.secondLength = std::chrono::milliseconds(10);
        d.engine = std::make_unique<SyncEngine>(
            database, std::make_unique<SyncApi>(server->baseUrl(), id, token, shortLimits()), clock,
            options);
        QObject::connect(d.engine.get(), &SyncEngine::statusStream, d.engine.get(),
                         [&d](SyncEngineStatus s) { d.statuses.push_back(s); });
        d.engine->configure(std::chrono::seconds(60), false, false, true);
        const sync::ApplierContext context{database, clock, d.uuid};
        sync::registerChangeAppliers(d.engine->appliers(), context);
        sync::registerChangeAppliers(d.local, context);
    }

    // Tables whose rows carry a version and sync_status. Any other type gives none, and write()
    // then queues it with base version 0 and leaves the row as the applier stored it.
    static std::optional<QString> versionedTable(const QString& type) {
        static const std::map<QString, QString> tables{
            {QStringLiteral("product"), QStringLiteral("products")},
            {QStringLiteral("party"), QStringLiteral("parties")},
            {QStringLiteral("sale"), QStringLiteral("documents")},
            {QStringLiteral("customer_payment"), QStringLiteral("customer_payments")}};
        const auto it = tables.find(type);
        return it == tables.end() ? std::nullopt : std::optional<QString>(it->second);
    }

    // A local write: the row as the payload says, and the change queued against its version.
    void write(Device& d, const char* type, const QString& id, const Json& payload,
               const QString& action = QStringLiteral("upsert")) {
        const QString entityType = QString::fromLatin1(type);
        // A row not yet stored counts as version 0, so a first write queues base 0 and hands the
        // applier version 1; over a stored version 3 it would be base 3 and version 4.
        int64_t base = 0;
        if (const auto table = versionedTable(entityType)) {
            const auto rows = d.db->customSelect(
                QStringLiteral("SELECT version FROM %1 WHERE id = ?").arg(*table), {id});
            if (!rows.empty()) base = rows[0].integer(QStringLiteral("version"));
        }
        const Json raw{{"version", base + 1}};
        // The row, its version and the queued change commit together, so a failure cannot leave a
        // row marked pending with nothing in the outbox to send. The type must have a registered
        // applier, since the lookup's result is used at once.
        d.db->transaction([&] {
            const sync::RemoteChange change{entityType, id, action, raw};
            (*d.local.find(entityType))(change, payload);
            // As a service writes: the stored version stays until the server takes the change.
            if (const auto table = versionedTable(entityType))
                d.db->customWrite(
                    QStringLiteral(
                        "UPDATE %1 SET version = ?, sync_status = 'pending' WHERE id = ?")
                        .arg(*table),
                    {base, id}, {{*table, db::UpdateKind::Update}});
            queueOutboxRow(*d.db, *d.uuid, *clock, entityType, id, action, base,
                           QString::fromStdString(payload.dump()));
        });
    }
    // Starts a cycle without waiting for it.
    QFuture<void> startCycle(Device& d) { return d.engine->syncNow(true); }
    // The caller counts the statuses before it starts the cycle and passes that as before. Two
    // more are awaited so that the status a cycle opens with is not mistaken for its outcome. A
    // failed ASSERT here returns from this helper, not from the test.
    void awaitEnd(Device& d, size_t before, SyncEngineStatus end) {
        ASSERT_TRUE(waitUntil([&] { return d.statuses.size() >= before + 2; }));
        EXPECT_EQ(d.statuses.back(), end);
    }
    std::vector<QString> leftOut(AppDatabase& database) {
        std::vector<QString> out;
        for (const auto& row : database.customSelect(
                 QStringLiteral("SELECT entity_id FROM audit_logs WHERE action = ? ORDER BY rowid"),
                 {sync::kLeftOutAuditAction}))
            out.push_back(row.text(QStringLiteral("entity_id")));
        return out;
    }
    // The query must name its column v. Reads the first row alone, and gives none both for no row
    // and for a NULL.
    static std::optional<QString> textOf(AppDatabase& database, const QString& sql) {
        const auto rows = database.customSelect(sql);
        if (rows.empty() || db::isNull(rows[0].value(QStringLiteral("v")))) return std::nullopt;
        return rows[0].text(QStringLiteral("v"));
    }
    void expectSameRows() {
        const auto first = contents(*db);
        const auto other = contents(*second);
        ASSERT_EQ(first.size(), other.size());
        for (const auto& [table, rows] : first)
            EXPECT_EQ(rows, other.at(table)) << table.toStdString();
    }

    // Runs one full cycle and checks its last status. The finished future does not by itself show
    // that the statuses have arrived, so they are awaited as well.
    void cycle(Device& d, SyncEngineStatus end = SyncEngineStatus::online) {
        const size_t before = d.statuses.size();
        await(d.engine->syncNow(true));
        ASSERT_TRUE(waitUntil([&] { return d.statuses.size() >= before + 2; }));
        EXPECT_EQ(d.statuses.back(), end);
    }

    // Every row of every synced table, as text, in a device-independent order.
    static std::map<QString, QStringList> contents(AppDatabase& database) {
        std::map<QString, QStringList> out;
        const auto tables = database.customSelect(QStringLiteral(
            "SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite_%' "
            "AND name NOT IN ('sync_outbox', 'sync_states')"));
        for (const auto& t : tables) {
            const QString table = t.text(QStringLiteral("name"));
            // A search index is derived from its table and laid out by the order of writes.
            if (std::any_of(db::allSearchIndexes().begin(), db::allSearchIndexes().end(),
                            [&](const db::SearchIndexSchema& index) {
                                return table.startsWith(QString::fromUtf8(index.name));
                            }))
                continue;
            QStringList columns;
            // quote() turns each value into an SQL literal. A NULL becomes the word NULL rather
            // than making the whole concatenation NULL, and text stays distinct from a number: 1,
            // 'x' and NULL read as 1|'x'|NULL.
            for (const auto& c :
                 database.customSelect(QStringLiteral("PRAGMA table_info(%1)").arg(table)))
                columns << QStringLiteral("quote(%1)").arg(c.text(QStringLiteral("name")));
            QStringList rows;
            // Sorting on the joined text removes the insertion order, which can differ between a
            // device that wrote a row and one that pulled it.
            for (const auto& r : database.customSelect(
                     QStringLiteral("SELECT %1 AS r FROM %2 ORDER BY r")
                         .arg(columns.join(QStringLiteral(" || '|' || ")), table)))
                rows << r.text(QStringLiteral("r"));
            out[table] = rows;
        }
        return out;
    }

    static Json party(const char* code, const char* name) {
        return {{"kind", "customer"}, {"code", code}, {"name", name}};
    }
    static Json product(const char* sku, const char* barcode) {
        return {{"sku", sku},
                {"name", sku},
                {"sale_price_minor", 1000},
                {"barcodes",
                 {{{"id", std::string("bc-") + sku}, {"barcode", barcode}, {"is_primary", true}}}}};
    }
    // One line carries the whole amount: a quantity of 1000 thousandths at a unit price equal to
    // total, without tax. The sale is on credit with nothing paid, so a paid amount seen later
    // comes from payments.
    static Json sale(const char* number, const char* partyId, const char* productId,
                     int64_t total) {
        return {{"document_type", "sale"},
                {"document_number", number},
                {"party_id", partyId},
                {"document_date", "2024-03-01T10:00:00"},
                {"status", "posted"},
                {"subtotal_minor", total},
                {"tax_minor", 0},
                {"total_minor", total},
                {"paid_minor", 0},
                {"payment_method", "credit"},
                {"lines",
                 {{{"id", std::string(number) + "-1"},
                   {"line_number", 1},
                   {"product_id", productId},
                   {"description", "x"},
                   {"quantity_milli", 1000},
                   {"unit_price_minor", total},
                   {"tax_rate_bps", 0},
                   {"line_subtotal_minor", total},
                   {"line_tax_minor", 0},
                   {"line_total_minor", total}}}}};
    }
    static Json payment(const char* number, const char* partyId, Json allocations, int64_t amount) {
        return {{"party_id", partyId},
                {"payment_number", number},
                {"amount_minor", amount},
                {"payment_method", "cash"},
                {"payment_date", "2024-03-02T10:00:00"},
                {"allocations", std::move(allocations)}};
    }
    int64_t paidOf(AppDatabase& database, const char* id) {
        return database
            .customSelect(QStringLiteral("SELECT paid_minor FROM documents WHERE id = ?"),
                          {QString::fromLatin1(id)})
            .at(0)
            .integer(QStringLiteral("paid_minor"));
    }

    // Declared ahead of the devices so that, if members are left to destruct on their own, the
    // engines still go before this database.
    std::unique_ptr<AppDatabase> second;
    Device a;
    Device b;
};

// s-a1 is paid from both sides, 2500 by pay-b and 500 by pay-a, each written before its device had
// seen the other. Its full 3000 appears on both devices if each one adds the pulled allocation to
// its own instead of overwriting the paid amount.
TEST_F(TwoDevicesTest, BothDevicesEndWithTheSameRows) {
    write(a, "party", QStringLiteral("c-a"), party("C-A", "Ali"));
    write(a, "product", QStringLiteral("p-a"), product("P-A", "111"));
    write(a, "sale", QStringLiteral("s-a1"), sale("S-A1", "c-a", "p-a", 3000));
    write(a, "sale", QStringLiteral("s-a2"), sale("S-A2", "c-a", "p-a", 2000));
    write(b, "party", QStringLiteral("c-b"), party("C-B", "Badr"));
    write(b, "product", QStringLiteral("p-b"), product("P-B", "222"));
    cycle(a);
    cycle(b);  // pushes its own, pulls the first device's

    // The second device pays across the first device's invoices and sells its own product;
    // the first archives its customer and then restores him, the second archives its product.
    write(b, "sale", QStringLiteral("s-b1"), sale("S-B1", "c-b", "p-b", 1000));
    write(b, "customer_payment", QStringLiteral("pay-b"),
          payment("CP-B", "c-a",
                  {{{"id", "al-1"}, {"document_id", "s-a1"}, {"amount_minor", 2500}},
                   {{"id", "al-2"}, {"document_id", "s-a2"}, {"amount_minor", 2000}}},
                  4500));
    write(a, "customer_payment", QStringLiteral("pay-a"),
          payment("CP-A", "c-a", {{{"id", "al-3"}, {"document_id", "s-a1"}, {"amount_minor", 500}}},
                  500));
    write(a, "party", QStringLiteral("c-a"), party("C-A", "Ali"), QStringLiteral("delete"));
    cycle(a);
    cycle(b);
    Json restored = party("C-A", "Ali");
    restored["deleted_at"] = nullptr;
    write(a, "party", QStringLiteral("c-a"), restored);
    write(b, "product", QStringLiteral("p-b"), product("P-B", "222"), QStringLiteral("delete"));
    // The product's archiving goes up first, the first device then sends its restore and pulls
    // that archiving, and the last cycle brings the restore back to the second.
    cycle(b);
    cycle(a);
    cycle(b);

    EXPECT_EQ(paidOf(*db, "s-a1"), 3000);
    EXPECT_EQ(paidOf(*second, "s-a1"), 3000);
    EXPECT_EQ(paidOf(*second, "s-a2"), 2000);
    const auto parties =
        second->customSelect(QStringLiteral("SELECT deleted_at FROM parties WHERE id = 'c-a'"));
    EXPECT_TRUE(db::isNull(parties.at(0).value(QStringLiteral("deleted_at"))));
    const auto products =
        db->customSelect(QStringLiteral("SELECT deleted_at FROM products WHERE id = 'p-b'"));
    EXPECT_FALSE(db::isNull(products.at(0).value(QStringLiteral("deleted_at"))));
    EXPECT_TRUE(db->select(db->syncOutbox()).get().empty());
    EXPECT_TRUE(second->select(second->syncOutbox()).get().empty());

    expectSameRows();
}

// A customer, a credit sale to him and then a correction of his phone, made while the device
// is offline and all in one second (so only the insertion order tells them apart): the
// correction keeps the customer's place in the queue, so the other device receives the
// customer before the sale, one change a page.
TEST_F(TwoDevicesTest, AnEditKeepsTheRecordAheadOfWhatReferencesIt) {
    write(b, "product", QStringLiteral("p-b"), product("P-B", "222"));
    cycle(b);
    cycle(a);
    // One failing answer for each of the two offline cycles below; the third cycle finds the
    // server healthy.
    for (int i = 0; i < 2; ++i)
        server->script(QStringLiteral("/health"), FakeAnswer::json(503, R"({"status":"down"})"));
    write(a, "party", QStringLiteral("c-a"), party("C-A", "Ali"));
    cycle(a, SyncEngineStatus::offline);
    write(a, "sale", QStringLiteral("s-a1"), sale("S-A1", "c-a", "p-b", 3000));
    Json phone = party("C-A", "Ali");
    phone["phone"] = "0599000111";
    // The edit has to join the party row that is still waiting. Of the four writes in this test
    // three operations reach the server, and the party goes up ahead of the sale.
    write(a, "party", QStringLiteral("c-a"), phone);
    cycle(a, SyncEngineStatus::offline);

    // With one change a page, the sale and its customer cannot arrive together, so a wrong order
    // would show as a left-out sale.
    server->setPageSize(1);
    cycle(a);
    const auto accepted = server->acceptedOperations();
    ASSERT_EQ(accepted.size(), 3u);  // the product, then this device's two rows
    EXPECT_EQ(accepted[1]["entity_type"], "party");
    EXPECT_EQ(accepted[2]["entity_type"], "sale");
    cycle(b);
    EXPECT_EQ(leftOut(*second), std::vector<QString>());
    EXPECT_EQ(textOf(*second, QStringLiteral("SELECT phone AS v FROM parties WHERE id = 'c-a'")),
              QStringLiteral("0599000111"));
    EXPECT_EQ(textOf(*second, QStringLiteral("SELECT party_id AS v FROM documents")),
              QStringLiteral("c-a"));
    cycle(a);
    expectSameRows();
}

// A change the receiving device cannot apply is left out with a trace; the rest of the page,
// and every later page, still arrives.
TEST_F(TwoDevicesTest, AChangeThatCannotBeAppliedDoesNotStopThePull) {
    write(a, "party", QStringLiteral("c-a"), party("C-A", "Ali"));
    write(a, "product", QStringLiteral("p-a"), product("P-A", "111"));
    cycle(a);
    // From a third device: a sale of a customer nobody holds.
    server->feedChange(QStringLiteral("sale"), QStringLiteral("s-x"),
                       sale("S-X", "c-nobody", "p-a", 100));
    // Queued after s-x is in the server's feed, so the second device has to get past the bad
    // change to reach this one. Its cycle is still expected to end online.
    write(a, "sale", QStringLiteral("s-a1"), sale("S-A1", "c-a", "p-a", 3000));
    cycle(a);
    cycle(b);
    EXPECT_EQ(leftOut(*second), std::vector<QString>{QStringLiteral("s-x")});
    EXPECT_EQ(textOf(*second, QStringLiteral("SELECT id AS v FROM documents")),
              QStringLiteral("s-a1"));

    write(a, "sale", QStringLiteral("s-a2"), sale("S-A2", "c-a", "p-a", 2000));
    cycle(a);
    cycle(b);
    // Joins the ids of every document, so it would show a stray s-x, which a first-row check could
    // miss.
    EXPECT_EQ(textOf(*second, QStringLiteral("SELECT group_concat(id) AS v FROM "
                                             "(SELECT id FROM documents ORDER BY id)")),
              QStringLiteral("s-a1,s-a2"));
    EXPECT_EQ(leftOut(*second).size(), 1u);
}

// A batch the server refuses with an error status goes again row by row in the same cycle: the
// refused row counts an attempt, the others arrive, and the pull still runs.
TEST_F(TwoDevicesTest, OneRefusedRowDoesNotHoldUpTheOthers) {
    // Gives the first device something to pull, which later shows that its pull ran in spite of
    // the refusal.
    write(b, "party", QStringLiteral("c-b"), party("C-B", "Badr"));
    cycle(b);
    write(a, "party", QStringLiteral("c-1"), party("C-1", "One"));
    write(a, "party", QStringLiteral("c-2"), party("C-2", "Two"));
    write(a, "party", QStringLiteral("c-3"), party("C-3", "Three"));
    // Answers are used in order: the batch of three is refused, then c-1 goes through alone, c-2
    // is refused and c-3 goes through. A default FakeAnswer lets the server handle the request
    // itself.
    server->script(QStringLiteral("/sync/push"),
                   FakeAnswer::json(413, R"({"message":"too large"})"));
    server->script(QStringLiteral("/sync/push"), FakeAnswer{});
    server->script(QStringLiteral("/sync/push"),
                   FakeAnswer::json(413, R"({"message":"too large"})"));
    server->script(QStringLiteral("/sync/push"), FakeAnswer{});
    // A refused row makes the cycle end offline even though the rest was sent and the pull ran.
    cycle(a, SyncEngineStatus::offline);

    const auto waiting = a.db->select(a.db->syncOutbox()).get();
    ASSERT_EQ(waiting.size(), 1u);
    EXPECT_EQ(waiting[0].entityId, QStringLiteral("c-2"));
    // c-2 was in two refused requests, yet the refusal of the whole batch does not count against
    // its rows.
    EXPECT_EQ(waiting[0].attempts, 1);
    EXPECT_TRUE(textOf(*db, QStringLiteral("SELECT name AS v FROM parties WHERE id = 'c-b'")));
    cycle(b);
    EXPECT_TRUE(textOf(*second, QStringLiteral("SELECT name AS v FROM parties WHERE id = 'c-3'")));
    EXPECT_FALSE(textOf(*second, QStringLiteral("SELECT name AS v FROM parties WHERE id = 'c-2'")));

    cycle(a);  // the server takes it now
    cycle(b);
    expectSameRows();
}

// An edit made while the record's push is in flight is based on the version that push got, so
// the server takes it instead of calling it a conflict.
TEST_F(TwoDevicesTest, AnEditDuringItsPushIsBasedOnTheVersionThatPushGot) {
    write(a, "party", QStringLiteral("c-a"), party("C-A", "Ali"));
    FakeAnswer held;
    held.hold = true;
    server->script(QStringLiteral("/sync/push"), held);
    const size_t before = a.statuses.size();
    const auto running = startCycle(a);
    // Without this wait the edit could be queued before the push had picked up the first row, and
    // could then join it.
    ASSERT_TRUE(waitUntil([&] { return server->heldCount() == 1; }));
    Json phone = party("C-A", "Ali");
    phone["phone"] = "0599000222";
    // The row's stored version is still 0 here, so the edit is queued with base 0.
    write(a, "party", QStringLiteral("c-a"), phone);
    server->release();
    await(running);
    awaitEnd(a, before, SyncEngineStatus::online);
    // A single row waits: the sent one is gone and the edit was kept apart from it. Its base moved
    // from 0 to 1, the version the server gave the push; left at 0 it would look like an edit of
    // an older version.
    const auto waiting = a.db->select(a.db->syncOutbox()).getSingle();
    EXPECT_EQ(waiting.baseVersion, 1);

    cycle(a);
    EXPECT_TRUE(a.db->select(a.db->syncOutbox()).get().empty());
    cycle(b);
    EXPECT_EQ(textOf(*second, QStringLiteral("SELECT phone AS v FROM parties WHERE id = 'c-a'")),
              QStringLiteral("0599000222"));
    expectSameRows();
}

// Two attachments of one document with the same name, and a third with the same final
// component, arrive as three files.
TEST_F(TwoDevicesTest, SameNamedAttachmentsArriveAsFilesOfTheirOwn) {
    write(a, "party", QStringLiteral("c-a"), party("C-A", "Ali"));
    write(a, "product", QStringLiteral("p-a"), product("P-A", "111"));
    const QString doc = QStringLiteral("6f1c2a9e-3b4d-4c5e-8f60-718293a4b5c6");
    Json s = sale("S-A1", "c-a", "p-a", 3000);
    s["attachments"] = Json::array();
    const char* names[] = {"invoice.pdf", "invoice.pdf", "scans/invoice.pdf"};
    // The ids end in 1, 2 and 3 and the contents are body1, body2 and body3, five bytes each to
    // match file_size.
    for (int i = 0; i < 3; ++i)
        s["attachments"].push_back(
            {{"id", QStringLiteral("7a000000-0000-4000-8000-00000000000%1").arg(i + 1)},
             {"file_name", names[i]},
             {"mime_type", "application/pdf"},
             {"file_size", 5},
             {"content_base64",
              QByteArray("body").append(char('1' + i)).toBase64().toStdString()}});
    write(a, "sale", doc, s);
    cycle(a);
    // Both devices share this test's APPDATA: the receiving side must write the files itself.
    QDir(sync::documentFolder(doc)).removeRecursively();
    cycle(b);

    const auto rows = second->select(second->documentAttachments()).get();
    ASSERT_EQ(rows.size(), 3u);
    QSet<QString> paths;
    for (const auto& row : rows) {
        paths.insert(row.localPath);
        QFile file(row.localPath);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << row.localPath.toStdString();
        // The last digit of the id picks the content: an id ending in 2 gives '1' + 2 - 1, so
        // body2. Swapped or overwritten files would fail here.
        EXPECT_EQ(file.readAll(), QByteArray("body") + char('1' + row.id.right(1).toInt() - 1));
    }
    EXPECT_EQ(paths.size(), 3);
}

}  // namespace
}  // namespace tavro::test
