// The outbox rule, the audit entry and the settings store.
#include "support/operations_fixture.h"

#include "core/text/iso_time.h"
#include "support/temp_profile.h"

#include <type_traits>

namespace tavro::test {
namespace {

// Checks the shared base that recording operations rest on. A change goes into the outbox and
// replaces the waiting row of the same entity, an audit entry writes its own row and queues a
// copy, and settings do both in one call after a permission check per key. The remaining tests pin
// down the stored code words, the permission codes and the time texts. Expected ids and times are
// fixed values, because the fixture supplies a predictable id source and clock.
const QString kUuid1 = QStringLiteral("00000000-0000-4000-8000-000000000001");
const QString kUuid2 = QStringLiteral("00000000-0000-4000-8000-000000000002");
const QString kUuid3 = QStringLiteral("00000000-0000-4000-8000-000000000003");

// --- outbox rule ---------------------------------------------------------------------------

struct OutboxCase {
    // Becomes part of the test's name, so it has to be unique within the suite and made of letters
    // and digits.
    const char* name;
    const char* entityType;
    const char* entityId;
    const char* status;
    // True when the row already in the outbox has to remain beside the new one, false when the new
    // one takes its place.
    bool survives;
};
TAVRO_PRINT_CASE(OutboxCase)

class OutboxRuleTest : public OperationsTest, public ::testing::WithParamInterface<OutboxCase> {};

// Places one row in the outbox, queues a change of party-1 and checks what became of the first
// row. Type, id and status all have to match for it to be replaced.
TEST_P(OutboxRuleTest, AChangeReplacesOnlyTheEntitysWaitingRows) {
    const OutboxCase c = GetParam();
    const auto existing =
        insertOutboxRow(QString::fromUtf8(c.entityType), QString::fromUtf8(c.entityId),
                        QString::fromUtf8(c.status));

    Json payload = Json::object();
    payload["name"] = "جديد";
    queue(4, QStringLiteral("party-1"), entity_type::kParty, payload);

    const auto rows = outbox();
    // Looking for the same operation id and for full equality shows that a surviving row was not
    // altered in any column.
    const bool found = std::any_of(rows.begin(), rows.end(), [&](const SyncOperation& r) {
        return r.operationId == existing.operationId && r == existing;
    });
    EXPECT_EQ(found, c.survives);
    ASSERT_EQ(rows.size(), c.survives ? 2u : 1u);
    const SyncOperation& added = rows.back();
    // The clock stands at 08:15:30.250, but stored times keep whole seconds, so the expected value
    // has no fraction.
    const QDateTime stored = QDateTime::fromSecsSinceEpoch(1710058530);
    // A replacing row keeps the queue position (created_at) of the row it replaces.
    const QDateTime queued = c.survives ? stored : existing.createdAt;
    // The new row starts over: a new operation id, pending, no attempts and no error, even where
    // it replaced a failed one. Only the queue position may come from the old row. With no action
    // given, it is an upsert.
    EXPECT_EQ(added, (SyncOperation{.operationId = kUuid1,
                                    .organizationId = kOrganizationId,
                                    .entityType = entity_type::kParty,
                                    .entityId = QStringLiteral("party-1"),
                                    .action = outbox_action::kUpsert,
                                    .baseVersion = 4,
                                    .payloadJson = QStringLiteral("{\"name\":\"جديد\"}"),
                                    .occurredAt = stored,
                                    .status = status::kPending,
                                    .attempts = 0,
                                    .retryAfter = std::nullopt,
                                    .lastError = std::nullopt,
                                    .createdAt = queued,
                                    .updatedAt = stored}));
}

// Pending and failed rows count as waiting and are replaced. A row in conflict stays, and so does
// a row that differs in type or in id.
INSTANTIATE_TEST_SUITE_P(
    Cases, OutboxRuleTest,
    ::testing::Values(OutboxCase{"PendingOfTheEntity", "party", "party-1", "pending", false},
                      OutboxCase{"FailedOfTheEntity", "party", "party-1", "failed", false},
                      OutboxCase{"ConflictOfTheEntity", "party", "party-1", "conflict", true},
                      OutboxCase{"OtherTypeSameId", "customer_debt", "party-1", "pending", true},
                      OutboxCase{"SameTypeOtherId", "party", "party-2", "pending", true}),
    [](const auto& info) { return std::string(info.param.name); });

// Queues an edit and then a delete of the same entity. The second call replaces the payload as
// well as the action, so a single row remains.
TEST_F(OperationsTest, QueueTakesTheGivenActionAndTwoEditsLeaveTheSecondPayload) {
    queue(0, QStringLiteral("p"), entity_type::kParty, Json{{"n", 1}});
    queue(0, QStringLiteral("p"), entity_type::kParty, Json{{"n", 2}}, outbox_action::kDelete);
    const auto rows = outbox();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].payloadJson, QStringLiteral("{\"n\":2}"));
    EXPECT_EQ(rows[0].action, outbox_action::kDelete);
}

// Checks that removing the old row and inserting the new one succeed or fail together. Otherwise a
// failed insert would lose a change that was still waiting to be sent.
TEST_F(OperationsTest, AFailedInsertKeepsTheRowItWouldHaveReplaced) {
    const auto waiting =
        insertOutboxRow(entity_type::kParty, QStringLiteral("p"), status::kPending);
    // The next operation id is already taken, so the insert fails after the delete ran.
    insertOutboxRow(QStringLiteral("other"), QStringLiteral("x"), status::kPending);
    // kUuid1 is the first id the test's id source hands out, so giving it to the other row makes
    // the next queued operation collide with it.
    db->customStatement(
        QStringLiteral("UPDATE sync_outbox SET operation_id = ? WHERE entity_type = ?"),
        {kUuid1, QStringLiteral("other")});

    EXPECT_THROW(queue(0, QStringLiteral("p"), entity_type::kParty, Json::object()),
                 SqliteException);

    const auto& t = db->syncOutbox();
    // The whole row is compared, so it has to return with its old operation id, status and times.
    EXPECT_EQ(db->select(t).where(t.operationId.equals(waiting.operationId)).getSingle(), waiting);
}

// --- audit ---------------------------------------------------------------------------------

TEST_F(OperationsTest, AuditWritesTheRowAndItsExactPayloadNamingNobodyBeforeSignIn) {
    // The extra 123 microseconds show where precision is kept: the payload has .250123, while the
    // stored row falls back to the whole second.
    clock->set(kStartMicros + 123);  // 08:15:30.250123
    repo->settings().audit(audit_action::kPrint, document_type::kSale, QStringLiteral("doc-9"),
                           QStringLiteral("طباعة الإيصال POS01-S-1"));

    const auto rows = auditRows();
    ASSERT_EQ(rows.size(), 1u);
    // Nobody is signed in here, so the entry carries a fixed user name in place of a missing one.
    EXPECT_EQ(rows[0], (LocalAuditLog{.id = kUuid1,
                                      .action = QStringLiteral("print"),
                                      .entityType = document_type::kSale,
                                      .entityId = QStringLiteral("doc-9"),
                                      .description = QStringLiteral("طباعة الإيصال POS01-S-1"),
                                      .userName = QStringLiteral("مدير النظام"),
                                      .createdAt = QDateTime::fromSecsSinceEpoch(1710058530)}));
    const auto queued = outbox();
    ASSERT_EQ(queued.size(), 1u);
    EXPECT_EQ(queued[0].entityType, entity_type::kAuditLog);
    EXPECT_EQ(queued[0].entityId, kUuid1);
    // Audit entries are queued with base version 0, unlike settings, which use a time.
    EXPECT_EQ(queued[0].baseVersion, 0);
    EXPECT_EQ(
        queued[0].payloadJson,
        QStringLiteral("{\"action\":\"print\",\"entity_type\":\"sale\",\"entity_id\":\"doc-9\","
                       "\"description\":\"طباعة الإيصال POS01-S-1\",\"user_name\":\"مدير النظام\","
                       "\"created_at\":\"2024-03-10T08:15:30.250123Z\"}"));
}

// Covers the other half: a signed-in user's name is used, and a missing entity id becomes null
// both in the row and in the payload.
TEST_F(OperationsTest, AuditNamesTheSignedInUserAndWritesNullForNoEntity) {
    // A user with no permissions at all can still leave an audit entry, since the call asks for
    // none.
    signInWith({});
    repo->settings().audit(audit_action::kClear, entity_type::kSaleCart, std::nullopt,
                           QStringLiteral("تفريغ سلة نقطة البيع"));
    const auto rows = auditRows();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].userName, kClerkName);
    EXPECT_EQ(rows[0].entityId, std::nullopt);
    EXPECT_EQ(
        outbox().back().payloadJson,
        QStringLiteral("{\"action\":\"clear\",\"entity_type\":\"sale_cart\",\"entity_id\":null,"
                       "\"description\":\"تفريغ سلة نقطة البيع\",\"user_name\":\"") +
            kClerkName + QStringLiteral("\",\"created_at\":\"2024-03-10T08:15:30.250Z\"}"));
}

// An audit row's action is one of the named constants: no text turns into one.
static_assert(!std::is_convertible_v<QString, AuditAction> &&
              !std::is_convertible_v<QLatin1String, AuditAction> &&
              !std::is_convertible_v<const char*, AuditAction>);

// Starts the watch with two entries present, then adds a third to see the list refresh without
// being asked again.
TEST_F(OperationsTest, WatchAuditLogsListsNewestFirstAndFollowsWrites) {
    repo->settings().audit(audit_action::kCreate, QStringLiteral("x"), std::nullopt,
                           QStringLiteral("أول"));
    // Stored times have whole seconds, so the entries need clearly different ones for newest-first
    // to be decided by time.
    clock->advanceSeconds(5);
    repo->settings().audit(audit_action::kUpdate, QStringLiteral("x"), std::nullopt,
                           QStringLiteral("ثان"));
    std::unique_ptr<db::Watch<std::vector<LocalAuditLog>>> watch(repo->settings().watchAuditLogs());
    ASSERT_TRUE(waitUntil([&] { return watch->ready(); }));
    ASSERT_EQ(watch->value().size(), 2u);
    EXPECT_EQ(watch->value()[0].action, audit_action::kUpdate);

    clock->advanceSeconds(5);
    repo->settings().audit(audit_action::kPrint, QStringLiteral("x"), std::nullopt,
                           QStringLiteral("ثالث"));
    // The refresh arrives later than the write, so the test waits for the new size before it looks
    // at the order.
    ASSERT_TRUE(waitUntil([&] { return watch->value().size() == 3; }));
    EXPECT_EQ(watch->value()[0].action, audit_action::kPrint);
}

// --- settings ------------------------------------------------------------------------------

TEST_F(OperationsTest, GetSettingTellsAnAbsentKeyFromAnEmptyValue) {
    signInAdmin();
    EXPECT_EQ(repo->settings().getSetting(QStringLiteral("tax_number")), std::nullopt);
    repo->settings().setSettings({{QStringLiteral("tax_number"), QString()}});
    EXPECT_EQ(repo->settings().getSetting(QStringLiteral("tax_number")), QString());
}

// Checks the order of the queue as well as its content: one row per key in the order given, then
// the audit entry that covers them all.
TEST_F(OperationsTest, SetSettingsWritesAndQueuesEachKeyInOrderThenOneAuditRow) {
    signInAdmin();
    // At 999 microseconds past the millisecond, rounding would give a base version ending in 251.
    // Cutting off gives 250.
    clock->set(kStartMicros + 999);  // base version stays the whole millisecond
    repo->settings().setSettings({{QStringLiteral("company_name"), QStringLiteral("متجر النور")},
                                  {QStringLiteral("printer_name"), QStringLiteral("EPSON")},
                                  {QStringLiteral("direct_print"), QStringLiteral("true")}});

    EXPECT_EQ(repo->settings().getSetting(QStringLiteral("company_name")),
              QStringLiteral("متجر النور"));
    EXPECT_EQ(repo->settings().getSetting(QStringLiteral("direct_print")), QStringLiteral("true"));
    const auto rows = outbox();
    // Three settings and one audit entry.
    ASSERT_EQ(rows.size(), 4u);
    const char* keys[] = {"company_name", "printer_name", "direct_print"};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(rows[i].entityType, entity_type::kAppSetting);
        EXPECT_EQ(rows[i].entityId, QString::fromUtf8(keys[i]));
        // The base version of a setting is the time of writing in milliseconds, the same for each
        // key of one call.
        EXPECT_EQ(rows[i].baseVersion, 1710058530250);
    }
    // The payload keeps the full .250999, so it is more precise than the base version beside it.
    EXPECT_EQ(rows[0].payloadJson,
              QStringLiteral("{\"key\":\"company_name\",\"value\":\"متجر النور\","
                             "\"updated_at\":\"2024-03-10T08:15:30.250999Z\"}"));
    EXPECT_EQ(rows[3].entityType, entity_type::kAuditLog);
    const auto audits = auditRows();
    ASSERT_EQ(audits.size(), 1u);
    EXPECT_EQ(audits[0].action, QStringLiteral("update"));
    EXPECT_EQ(audits[0].entityType, entity_type::kSettings);
    EXPECT_EQ(audits[0].description, QStringLiteral("تحديث إعدادات المنشأة والطباعة"));
    // The administrator of the fixture has the same name as the one used when nobody is signed in.
    // The clerk in the audit test above is what tells the two apart.
    EXPECT_EQ(audits[0].userName, QStringLiteral("مدير النظام"));
}

// No one is signed in, yet the call passes: permissions are asked for by key, and with no keys
// there is nothing to ask. The audit row and its outbox copy are still written.
TEST_F(OperationsTest, SetSettingsWithNothingWritesOnlyTheAuditRow) {
    repo->settings().setSettings({});
    EXPECT_EQ(auditRows().size(), 1u);
    EXPECT_EQ(outbox().size(), 1u);
    EXPECT_TRUE(db->select(db->appSettings()).get().empty());
}

// An unchanged value is not skipped. The second call queues it again with a newer base version,
// and the settings table still holds one row for the key.
TEST_F(OperationsTest, WritingTheSameValueAgainReplacesTheWaitingRow) {
    signInAdmin();
    repo->settings().setSettings({{QStringLiteral("cut_paper"), QStringLiteral("true")}});
    clock->advanceSeconds(1);
    repo->settings().setSettings({{QStringLiteral("cut_paper"), QStringLiteral("true")}});
    const auto& t = db->syncOutbox();
    // Filtered by type because each call also queues its own audit entry, and those do not replace
    // one another.
    const auto rows = db->select(t).where(t.entityType.equals(entity_type::kAppSetting)).get();
    ASSERT_EQ(rows.size(), 1u);
    // One second later than the start, so this is the second write and not the first one left in
    // place.
    EXPECT_EQ(rows[0].baseVersion, 1710058531250);
    EXPECT_EQ(db->select(db->appSettings()).get().size(), 1u);
}

struct SettingsPermissionCase {
    const char* name;
    // The permissions of the signed-in user. Nothing else is granted, so a case shows exactly what
    // is enough.
    std::vector<Permission> granted;
    // The keys sent in a single call, in this order. Mixed cases depend on the order, as the key
    // that is allowed comes first.
    std::vector<const char*> keys;
    bool allowed;
};
TAVRO_PRINT_CASE(SettingsPermissionCase)

class SettingsPermissionTest : public OperationsTest,
                               public ::testing::WithParamInterface<SettingsPermissionCase> {};

// Signs in with the given permissions and saves all keys in one call. An allowed call queues
// everything, and a refused one leaves settings, outbox and audit empty.
TEST_P(SettingsPermissionTest, PointOfSaleKeysNeedPosUseAndOthersSettingsManage) {
    const auto& c = GetParam();
    signInWith(c.granted);
    SettingValues values;
    for (const char* key : c.keys) values.push_back({QString::fromUtf8(key), QStringLiteral("1")});

    if (c.allowed) {
        repo->settings().setSettings(values);
        // One row per key plus one for the audit entry, for example 3 rows for the two keys of
        // MixedWithBoth.
        EXPECT_EQ(outbox().size(), values.size() + 1);
        return;
    }
    try {
        repo->settings().setSettings(values);
        // FAIL returns from the test at once, so the checks for empty tables run only after a real
        // refusal.
        FAIL() << "expected a refusal";
    } catch (const AuthorizationException& e) {
        EXPECT_EQ(e.text(), QStringLiteral("لا تملك صلاحية تنفيذ هذه العملية."));
    }
    // All three tables are checked, because a key that passed before the refusal could otherwise
    // leave a setting or a queued row behind.
    EXPECT_TRUE(db->select(db->appSettings()).get().empty());
    EXPECT_TRUE(outbox().empty());
    EXPECT_TRUE(auditRows().empty());
}

// Neither permission includes the other: a cashier cannot set the company name, and a manager
// without PosUse cannot change the pos_ keys listed here. A call that mixes both kinds needs both
// permissions.
INSTANTIATE_TEST_SUITE_P(
    Cases, SettingsPermissionTest,
    ::testing::Values(
        SettingsPermissionCase{
            "CashierDraft", {Permission::PosUse}, {"pos_compact_products", "pos_favorites"}, true},
        SettingsPermissionCase{"CashierCompany", {Permission::PosUse}, {"company_name"}, false},
        SettingsPermissionCase{
            "ManagerCompany", {Permission::SettingsManage}, {"company_name"}, true},
        SettingsPermissionCase{
            "ManagerDraft", {Permission::SettingsManage}, {"pos_auto_draft"}, false},
        // The allowed first key is not written when a later one is refused.
        SettingsPermissionCase{"MixedWithoutPosUse",
                               {Permission::SettingsManage},
                               {"company_name", "pos_last_category"},
                               false},
        SettingsPermissionCase{"MixedWithBoth",
                               {Permission::SettingsManage, Permission::PosUse},
                               {"company_name", "pos_favorites"},
                               true},
        SettingsPermissionCase{"NobodyAnyKey", {}, {"sync_enabled"}, false}),
    [](const auto& info) { return std::string(info.param.name); });

// --- stored words ------------------------------------------------------------------------

// The named codes are stored in files and sent to the server: their texts never change.
TEST(StoredWordsTest, EveryNamedCodeKeepsItsStoredText) {
    // The texts are written out as literals on purpose. Taking them from the constants would make
    // the comparison agree with any change. A new constant is checked only once it has its own row
    // here.
    const std::vector<std::pair<QLatin1String, const char*>> words = {
        {chart::kAssets, "acc-1"},
        {chart::kCurrentAssets, "acc-11"},
        {chart::kCashBox, "acc-111"},
        {chart::kCardClearing, "acc-112"},
        {chart::kReceivables, "acc-113"},
        {chart::kInventory, "acc-114"},
        {chart::kChequesForCollection, "acc-115"},
        {chart::kBank, "acc-116"},
        {chart::kLiabilities, "acc-2"},
        {chart::kPayables, "acc-21"},
        {chart::kTaxPayable, "acc-22"},
        {chart::kRevenue, "acc-4"},
        {chart::kSales, "acc-41"},
        {chart::kCostOfSales, "acc-5"},
        {chart::kCostOfGoodsSold, "acc-51"},
        {chart::kExpenses, "acc-6"},
        {chart::kOperatingExpenses, "acc-61"},
        {status::kPosted, "posted"},
        {status::kDraft, "draft"},
        {status::kReversed, "reversed"},
        {status::kPending, "pending"},
        {status::kSettled, "settled"},
        {status::kSynced, "synced"},
        {status::kFailed, "failed"},
        {status::kConflict, "conflict"},
        {status::kOpen, "open"},
        {status::kClosed, "closed"},
        {payment_method::kCash, "cash"},
        {payment_method::kCard, "card"},
        {payment_method::kCheck, "check"},
        {payment_method::kMixed, "mixed"},
        {payment_method::kCredit, "credit"},
        {document_type::kSale, "sale"},
        {document_type::kPurchase, "purchase"},
        {document_type::kSaleReturn, "sale_return"},
        {document_type::kPurchaseReturn, "purchase_return"},
        {entity_type::kAuditLog, "audit_log"},
        {entity_type::kJournalEntry, "journal_entry"},
        {entity_type::kAppSetting, "app_setting"},
        {entity_type::kAppUser, "app_user"},
        {entity_type::kRole, "role"},
        {entity_type::kParty, "party"},
        {entity_type::kProduct, "product"},
        {entity_type::kCategory, "category"},
        {entity_type::kCashShift, "cash_shift"},
        {entity_type::kCardSettlement, "card_settlement"},
        {entity_type::kCustomerDebt, "customer_debt"},
        {entity_type::kCustomerPayment, "customer_payment"},
        {entity_type::kSupplierPayment, "supplier_payment"},
        {entity_type::kExpense, "expense"},
        {entity_type::kSettings, "settings"},
        {entity_type::kCardPayment, "card_payment"},
        {entity_type::kSyncConflict, "sync_conflict"},
        {entity_type::kDatabase, "database"},
        {entity_type::kSaleCart, "sale_cart"},
        {outbox_action::kUpsert, "upsert"},
        {outbox_action::kDelete, "delete"},
    };
    // Compared as text, with the expected word printed on failure so that the broken row can be
    // found.
    for (const auto& [named, stored] : words)
        EXPECT_EQ(QString(named), QString::fromUtf8(stored)) << stored;
}

// Goes through all permissions and checks that codes are unique and lead back to the same
// permission. Two permissions sharing a code would be mixed up when read back.
TEST(StoredWordsTest, EveryPermissionHasItsOwnCodeAndIsFoundByItExactly) {
    QSet<QString> codes;
    for (const Permission p : allPermissions()) {
        const QString code = permissionCode(p);
        EXPECT_FALSE(codes.contains(code)) << code.toStdString();
        codes.insert(code);
        EXPECT_EQ(permissionFromCode(code), p) << code.toStdString();
        // The lookup is case-sensitive: the code in capitals finds nothing.
        EXPECT_EQ(permissionFromCode(code.toUpper()), std::nullopt) << code.toStdString();
    }
    // One code is checked against its literal text, since the loop above would accept any unique
    // set of codes.
    EXPECT_EQ(permissionCode(Permission::SalesCreditOverride), "sales.credit_override");
    // An empty code gives no permission instead of a default one.
    EXPECT_EQ(permissionFromCode(QString()), std::nullopt);
}

// --- ISO texts -----------------------------------------------------------------------------

TEST(IsoTimeTest, IsoTextsOfTakenAndStoredTimes) {
    // Whole milliseconds are written with three decimals. The next line adds 7 microseconds and
    // gets six, .250007, so the length of the text varies with the value.
    EXPECT_EQ(text::isoUtc(kStartMicros), QStringLiteral("2024-03-10T08:15:30.250Z"));
    EXPECT_EQ(text::isoUtc(kStartMicros + 7), QStringLiteral("2024-03-10T08:15:30.250007Z"));
    // Zero is a real time, the start of 1970, and keeps its .000 instead of dropping the fraction.
    EXPECT_EQ(text::isoUtc(0), QStringLiteral("1970-01-01T00:00:00.000Z"));
    // A time read back from the database is local, without a zone.
    EXPECT_EQ(text::isoText(QDateTime::fromSecsSinceEpoch(1710058530)),
              QStringLiteral("2024-03-10T10:15:30.000"));
    // The same second marked as UTC ends in Z and reads 08:15:30. The local form above reads
    // 10:15:30, so these tests need a local zone two hours ahead of UTC on that date.
    EXPECT_EQ(text::isoText(QDateTime::fromSecsSinceEpoch(1710058530, Qt::UTC)),
              QStringLiteral("2024-03-10T08:15:30.000Z"));
}

// Parsing turns each form into microseconds since 1970. Three spellings of one moment are tried
// first, then texts that must give no value.
TEST(IsoTimeTest, ParsesIsoTimesWithAndWithoutZones) {
    EXPECT_EQ(text::parseIsoMicros(QStringLiteral("2024-03-10T08:15:30.250007Z")),
              kStartMicros + 7);
    // The offset is subtracted: 10:15:30.250 at +02:00 is 08:15:30.250 UTC. The next line has no
    // zone and is read as local time, which gives the same moment in the zone of these tests.
    EXPECT_EQ(text::parseIsoMicros(QStringLiteral("2024-03-10T10:15:30.250+02:00")), kStartMicros);
    EXPECT_EQ(text::parseIsoMicros(QStringLiteral("2024-03-10T10:15:30.250")), kStartMicros);
    // Month 13, the 30th of February and hour 25 have to be refused and not carried over into the
    // next month or day. An empty text and a plain word give no value either, instead of zero.
    for (const char* bad :
         {"", "yesterday", "2024-13-01T00:00:00Z", "2024-02-30", "2024-03-10T25:00"})
        EXPECT_EQ(text::parseIsoMicros(QString::fromUtf8(bad)), std::nullopt) << bad;
}

}  // namespace
}  // namespace tavro::test
