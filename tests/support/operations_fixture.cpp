/*
 * Builds the world an operations test runs in, and takes it down again: an emptied profile, a new
 * database, a seeded administrator, and services that share one clock and one id source. Tests
 * then sign in, write rows and read tables back through the fixture's helpers. The row builders
 * write straight to the tables, bypassing the repository and the posting services, so they add no
 * journal entries and keep no totals in step. They draw their numbers from the shared counter
 * rows_, which makes ids unique across kinds. A document has to be inserted before its lines and
 * payments, because those take their document id from the row passed in.
 */
#include "support/operations_fixture.h"

#include "core/sync/outbox.h"

#include <QDir>

#include <ctime>
#include <map>

namespace tavro::test {

// The order matters: the password variable and the empty directories come before the database and
// the settings are opened, and the administrator is seeded before a test can sign in. The
// repository comes after the database and the authentication service it is built on.
void OperationsTest::SetUp() {
    // Set before the settings are loaded and the administrator is seeded, because both sign-in
    // helpers log in with kAdminPassword.
    qputenv(platform::InstallationSettings::kInitialAdminPasswordVariable, kAdminPassword.toUtf8());
    // Each test starts from an empty profile of its own.
    QDir(qEnvironmentVariable("APPDATA")).removeRecursively();
    // Everything under both directories is deleted, so the two variables must name directories
    // that belong to the test run.
    QDir(qEnvironmentVariable("USERPROFILE")).removeRecursively();
    QDir().mkpath(qEnvironmentVariable("USERPROFILE"));

    // The same clock object goes to the database, the authentication service and the repository,
    // and nowUtc() reads it too, so they all agree on the time.
    clock = std::make_shared<FixedClock>(kStartMicros);
    uuid = std::make_shared<SequenceUuidGenerator>();
    db = std::make_unique<AppDatabase>(AppDatabase::openConnection(), clock);
    db->customSelect(QStringLiteral("SELECT 1"));
    auth = std::make_unique<AuthService>(*db, uuid, clock, platform::InstallationSettings::load());
    auth->ensureSeeded();
    shell = std::make_shared<platform::RecordingShell>();
    // The exit callback only appends the code to exitCodes, so a restore that asks the program to
    // exit leaves the test process running and the code can be checked.
    repo = std::make_unique<OperationsRepository>(
        *db, uuid, *auth, clock,
        RestoreHandOff{shell, [this](int code) { exitCodes.push_back(code); }});
    // This poster works on the fixture's own `numbers` and writes to the same database as the
    // repository.
    poster = std::make_unique<JournalPoster>(*db, *uuid, numbers);
}

void OperationsTest::TearDown() {
    // The books are read while the database is still open. After a fatal failure the check is
    // skipped, since a test that stopped halfway may have left its entries unfinished; a failed
    // EXPECT does not skip it.
    if (checkBooksAtEnd && !HasFatalFailure()) expectBooksBalance(*db);
    // Released in the reverse order of SetUp: the poster and the repository were given the
    // database, and the repository also the authentication service, so the database goes last.
    poster.reset();
    repo.reset();
    auth.reset();
    db.reset();
}

void OperationsTest::signInAdmin() {
    auth->login(QStringLiteral("admin"), kAdminPassword);
}

QString OperationsTest::postJournal(const JournalPosting& posting) {
    return poster->post(clock->now(), posting);
}

// The id comes before the type here, while queueOutboxRow takes the type first. Both are strings,
// so a swapped pair would compile unnoticed.
void OperationsTest::queue(int64_t baseVersion, const QString& entityId, const QString& entityType,
                           const Json& payload, const QString& action) {
    queueOutboxRow(*db, *uuid, clock->nowUtc(), entityType, entityId, action, baseVersion,
                   toJsonText(payload));
}

// Writes a role, its grants and a user holding that role, then logs in, so the rows are in place
// before the login. The role and user ids are fixed, so this is meant to be called once per test.
void OperationsTest::signInWith(const std::vector<Permission>& granted) {
    const QDateTime now = nowUtc();
    db->insert(db->roles(), LocalRole{.id = QStringLiteral("role-test"),
                                      .organizationId = kOrganizationId,
                                      .code = QStringLiteral("test"),
                                      .name = QStringLiteral("دور التجربة"),
                                      .description = std::nullopt,
                                      .isSystem = false,
                                      .isActive = true,
                                      .version = 0,
                                      .syncStatus = status::kPending,
                                      .createdAt = now,
                                      .updatedAt = now});
    // An empty `granted` adds no grant, which gives a user who has a role without permissions.
    for (const Permission permission : granted) {
        RolePermissionsCompanion grant;
        grant.roleId = QStringLiteral("role-test");
        grant.permissionId = QStringLiteral("perm-") + permissionCode(permission);
        db->insert(db->rolePermissions(), grant);
    }
    // The clerk shares the administrator's password hash, so one password signs in both.
    const auto& users = db->appUsers();
    // The seeded row is copied whole and only the id, username and display name are changed, so
    // the remaining columns stay those of the administrator. It needs the row that SetUp seeded.
    auto admin = db->select(users).where(users.id.equals(QStringLiteral("user-admin"))).getSingle();
    admin.id = QStringLiteral("user-clerk");
    admin.username = QStringLiteral("clerk");
    admin.displayName = kClerkName;
    db->insert(users, admin);
    db->insert(db->userRoles(), UserRolesCompanion::insert(QStringLiteral("user-clerk"),
                                                           QStringLiteral("role-test")));
    auth->login(QStringLiteral("clerk"), kAdminPassword);
}

// The id also serves as the code and ends the name. The counter is shared with the other builders,
// so a party followed by a product gives party-1 and product-2.
QString OperationsTest::insertParty(const QString& kind) {
    const QString id = QStringLiteral("party-%1").arg(++rows_);
    const QDateTime now = nowUtc();
    db->insert(db->parties(), LocalParty{.id = id,
                                         .organizationId = kOrganizationId,
                                         .kind = kind,
                                         .code = id,
                                         .name = QStringLiteral("طرف ") + id,
                                         .phone = std::nullopt,
                                         .contactName = std::nullopt,
                                         .address = std::nullopt,
                                         .taxNumber = std::nullopt,
                                         .creditLimitMinor = 0,
                                         .notes = std::nullopt,
                                         .isActive = true,
                                         .version = 0,
                                         .syncStatus = status::kPending,
                                         .createdAt = now,
                                         .updatedAt = now,
                                         .deletedAt = std::nullopt});
    return id;
}

QString OperationsTest::insertProduct() {
    const QString id = QStringLiteral("product-%1").arg(++rows_);
    const QDateTime now = nowUtc();
    db->insert(db->products(), LocalProduct{.id = id,
                                            .organizationId = kOrganizationId,
                                            .categoryId = std::nullopt,
                                            .sku = id,
                                            .barcode = std::nullopt,
                                            .name = QStringLiteral("صنف ") + id,
                                            .productType = QStringLiteral("stock"),
                                            .unitId = std::nullopt,
                                            .imagePath = std::nullopt,
                                            .description = std::nullopt,
                                            .isActive = true,
                                            .syncStatus = status::kPending,
                                            .createdAt = now,
                                            .updatedAt = now,
                                            .deletedAt = std::nullopt});
    return id;
}

// The total is derived, so a subtotal of 1000 and a tax of 160 store 1160. `paid` is stored as
// given and not compared with the total, which allows partly paid or overpaid documents.
LocalDocument OperationsTest::insertDocument(const QString& type, int64_t subtotal, int64_t tax,
                                             int64_t paid, std::optional<QString> partyId) {
    const QDateTime now = nowUtc();
    // The counter is raised once here and read again for the document number, so doc-3 bears the
    // number POS01-3.
    const QString id = QStringLiteral("doc-%1").arg(++rows_);
    const LocalDocument document{.id = id,
                                 .organizationId = kOrganizationId,
                                 .documentType = type,
                                 .documentNumber = QStringLiteral("POS01-%1").arg(rows_),
                                 .partyId = partyId,
                                 .supplierReference = std::nullopt,
                                 .documentDate = now,
                                 .dueDate = std::nullopt,
                                 .status = status::kPosted,
                                 .subtotalMinor = subtotal,
                                 .taxMinor = tax,
                                 .totalMinor = subtotal + tax,
                                 .paidMinor = paid,
                                 .paymentMethod = payment_method::kCash,
                                 .notes = std::nullopt,
                                 .syncStatus = status::kPending,
                                 .createdAt = now,
                                 .updatedAt = now,
                                 .deletedAt = std::nullopt};
    db->insert(db->documents(), document);
    const auto& documents = db->documents();
    // Read back so that the caller gets the row as the database holds it, ready to compare with
    // later reads.
    return db->select(documents).where(documents.id.equals(id)).getSingle();
}

LocalDocumentLine OperationsTest::insertLine(const LocalDocument& document, int64_t quantityMilli,
                                             int64_t unitCostMinor) {
    const auto& lines = db->documentLines();
    // Lines count from 1 within their document: with two lines stored, the next is number 3. This
    // relies on earlier lines not having been deleted.
    const int64_t number =
        static_cast<int64_t>(
            db->select(lines).where(lines.documentId.equals(document.id)).get().size()) +
        1;
    // The initializers run in order, so the line takes its number before insertProduct() takes the
    // next one: line-4 refers to product-5. The product is therefore stored before the line. The
    // document's subtotal and total stay as they were.
    const LocalDocumentLine line{.id = QStringLiteral("line-%1").arg(++rows_),
                                 .documentId = document.id,
                                 .lineNumber = number,
                                 .productId = insertProduct(),
                                 .description = QStringLiteral("سطر"),
                                 .quantityMilli = quantityMilli,
                                 .unitPriceMinor = 0,
                                 .unitCostSnapshotMinor = unitCostMinor};
    db->insert(lines, line);
    return line;
}

LocalDocumentPayment OperationsTest::insertPayment(const LocalDocument& document,
                                                   const QString& method, int64_t amount,
                                                   const QString& status) {
    // The id raises the counter first, and the reference and creation time then use the new value.
    // Each payment is thus created at least a second after the one before, even with the clock
    // standing still, so sorting by creation time gives insertion order. The document's paid
    // amount is not touched.
    const LocalDocumentPayment payment{.id = QStringLiteral("pay-%1").arg(++rows_),
                                       .documentId = document.id,
                                       .method = method,
                                       .amountMinor = amount,
                                       .tenderedMinor = amount,
                                       .reference = QStringLiteral("REF-%1").arg(rows_),
                                       .bankName = std::nullopt,
                                       .dueDate = std::nullopt,
                                       .status = status,
                                       .createdAt = nowUtc().addSecs(rows_)};
    db->insert(db->documentPayments(), payment);
    const auto& payments = db->documentPayments();
    return db->select(payments).where(payments.id.equals(payment.id)).getSingle();
}

SyncOperation OperationsTest::insertOutboxRow(const QString& entityType, const QString& entityId,
                                              const QString& status,
                                              std::optional<QString> lastError) {
    // Places the row about an hour in the past, each later one a second on. As the first row of a
    // test it gets -3600 + 1, which is 3599 seconds before now: 07:15:31.250 UTC with the starting
    // clock.
    const QDateTime at = nowUtc().addSecs(-3600 + ++rows_);
    // Written directly instead of through queueOutboxRow, so a test can begin with any status or
    // error. The fixed payload, base version 3 and 2 attempts make it visible when the code under
    // test changes the row.
    const SyncOperation row{.operationId = QStringLiteral("op-%1").arg(rows_),
                            .organizationId = kOrganizationId,
                            .entityType = entityType,
                            .entityId = entityId,
                            .action = outbox_action::kUpsert,
                            .baseVersion = 3,
                            .payloadJson = QStringLiteral("{\"old\":true}"),
                            .occurredAt = at,
                            .status = status,
                            .attempts = 2,
                            .retryAfter = std::nullopt,
                            .lastError = lastError,
                            .createdAt = at,
                            .updatedAt = at};
    db->insert(db->syncOutbox(), row);
    const auto& outboxTable = db->syncOutbox();
    return db->select(outboxTable)
        .where(outboxTable.operationId.equals(row.operationId))
        .getSingle();
}

std::vector<SyncOperation> OperationsTest::outbox() {
    // Sorted by rowid because rows queued while the clock stands still share their timestamps,
    // which then could not tell their order.
    return db->select(db->syncOutbox()).orderBy({{QStringLiteral("rowid"), false}}).get();
}

std::vector<LocalAuditLog> OperationsTest::auditRows() {
    return db->select(db->auditLogs()).orderBy({{QStringLiteral("rowid"), false}}).get();
}

// Sorted by line number, so the result can go through inputsOf and be compared with an expected
// list position by position. An unknown entry gives an empty list.
std::vector<LocalJournalLine> OperationsTest::journalLines(const QString& entryId) {
    const auto& lines = db->journalLines();
    return db->select(lines)
        .where(lines.journalEntryId.equals(entryId))
        .orderBy({lines.lineNumber.asc()})
        .get();
}

// Checks each entry as well as the totals, since errors can cancel out: entries of 100/90 and
// 90/100 sum to 190/190 yet neither balances. With no journal lines it passes.
void OperationsTest::expectBalanced() {
    std::map<QString, std::pair<int64_t, int64_t>> perEntry;
    int64_t debit = 0;
    int64_t credit = 0;
    for (const auto& line : db->select(db->journalLines()).get()) {
        // A new entry starts at 0/0, because the map creates zeroed sums on first access. An entry
        // without lines never appears here.
        perEntry[line.journalEntryId].first += line.debitMinor;
        perEntry[line.journalEntryId].second += line.creditMinor;
        debit += line.debitMinor;
        credit += line.creditMinor;
    }
    EXPECT_EQ(debit, credit) << "all journal lines";
    // EXPECT rather than ASSERT lets one run report all unbalanced entries by id.
    for (const auto& [entry, sums] : perEntry)
        EXPECT_EQ(sums.first, sums.second) << "entry " << entry.toStdString();
}

}  // namespace tavro::test
