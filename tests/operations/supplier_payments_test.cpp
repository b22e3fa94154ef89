// Supplier payments: the journal entry by method, the purchase's paid amount, the untouched drawer,
// the outbox rows in their order, the refusals, payments racing for one purchase, and the payload
// read back by the sync applier.
#include "support/operations_fixture.h"

#include "core/domain/cash_movement_types.h"
#include "core/domain/party_kinds.h"
#include "core/sync/change_appliers.h"
#include "core/sync/pull.h"
#include "features/operations/parties/supplier_payment_service.h"
#include "features/operations/parties/supplier_reads.h"
#include "features/operations/trade/document_service.h"
#include "support/case_names.h"
#include "support/temp_profile.h"

#include <algorithm>
#include <atomic>
#include <thread>

namespace tavro::test {
namespace {

using Lines = std::vector<JournalLineInput>;

// Sixty seconds after the fixture's start: the payments are taken a minute after the purchases.
constexpr int64_t kPaidMicros = kStartMicros + 60 * int64_t{1000000};

class SupplierPaymentTest : public OperationsTest {
  protected:
    SupplierPaymentService& payments() { return repo->supplierPayments(); }

    // A posted purchase of one line through the document service, with its journal entry.
    QString purchase(const QString& supplier, int64_t totalMinor, int64_t paidAtEntryMinor) {
        return repo->documents().createDocument({{.productId = insertProduct(),
                                                  .description = u("صنف"),
                                                  .quantityMilli = 1000,
                                                  .unitPriceMinor = totalMinor,
                                                  .taxRateBps = 0}},
                                                QString(), paidAtEntryMinor, supplier,
                                                QString(payment_method::kCredit),
                                                QString(document_type::kPurchase));
    }
    LocalDocument document(const QString& id) {
        const auto& documents = db->documents();
        return db->select(documents).where(documents.id.equals(id)).getSingle();
    }
    void openShift(int64_t openingCashMinor) {
        db->insert(db->cashShifts(), LocalCashShift{.id = u("shift-1"),
                                                    .organizationId = kOrganizationId,
                                                    .registerCode = u("POS01"),
                                                    .cashierName = u("سعاد"),
                                                    .openedAt = nowUtc().addSecs(-3600),
                                                    .closedAt = std::nullopt,
                                                    .openingCashMinor = openingCashMinor,
                                                    .expectedCashMinor = openingCashMinor,
                                                    .countedCashMinor = std::nullopt,
                                                    .differenceMinor = 0,
                                                    .status = status::kOpen,
                                                    .notes = std::nullopt});
    }
    std::vector<LocalSupplierPayment> paymentRows() {
        return db->select(db->supplierPayments()).orderBy({{QStringLiteral("rowid"), false}}).get();
    }
    std::vector<LocalCashMovement> cashMovements() {
        return db->select(db->cashMovements()).orderBy({{QStringLiteral("rowid"), false}}).get();
    }
    std::optional<LocalJournalEntry> entryOf(const QString& sourceId) {
        const auto& entries = db->journalEntries();
        return db->select(entries).where(entries.sourceId.equals(sourceId)).getSingleOrNull();
    }
    std::vector<QString> outboxTypesFrom(size_t first) {
        std::vector<QString> out;
        const auto rows = outbox();
        for (size_t i = first; i < rows.size(); ++i) out.push_back(rows[i].entityType);
        return out;
    }
    QString snapshot() {
        return rowsOf(*db, db->documents(), db->supplierPayments(), db->journalEntries(),
                      db->journalLines(), db->cashMovements(), db->cashShifts(), db->auditLogs(),
                      db->syncOutbox());
    }

    // What the suppliers are owed, summed over every supplier, is the suppliers account's
    // credit balance; and every entry balances.
    void expectBooksAgree() {
        expectBalanced();
        int64_t due = 0;
        for (const auto& party : db->select(db->parties()).get())
            if (party.kind != party_kind::kCustomer)
                due += supplier_due::summaryOf(*db, party.id).dueMinor;
        const auto rows = db->customSelect(
            QStringLiteral("SELECT COALESCE(SUM(credit_minor - debit_minor), 0) AS n FROM "
                           "journal_lines WHERE account_id = ?"),
            {QString(chart::kPayables)});
        EXPECT_EQ(due, rows.front().integer(QStringLiteral("n"))) << "supplier due vs acc-21";
    }
};

// --- a payment per method and target ---------------------------------------------------------

using test::PrintTo;

struct PaymentCase {
    const char* name;
    const char* method;
    bool shiftOpen;
    bool againstPurchase;
    const char* reference;
    const char* notes;  // null: not given
    QString creditAccount;
    bool drawerMovement;
    const char* storedReference;  // null: absent
    const char* storedNotes;
};

class SupplierPaymentMethodTest : public SupplierPaymentTest,
                                  public ::testing::WithParamInterface<PaymentCase> {};

TEST_P(SupplierPaymentMethodTest, PostsByMethodRaisesThePurchaseAndQueuesInOrder) {
    const auto& c = GetParam();
    signInAdmin();
    const QString supplier = insertParty(QString(party_kind::kSupplier));
    const QString invoice = purchase(supplier, 10000, 2000);
    const LocalDocument before = document(invoice);
    signInWith({Permission::SuppliersManage});
    if (c.shiftOpen) openShift(10000);
    const size_t outboxBefore = outbox().size();
    clock->set(kPaidMicros);
    const QDateTime paidAt = storedTime(kPaidMicros);

    const std::optional<QString> target =
        c.againstPurchase ? std::optional<QString>(invoice) : std::nullopt;
    const std::optional<QString> notes =
        c.notes ? std::optional<QString>(u(c.notes)) : std::nullopt;
    payments().recordSupplierPayment(3000, target, u(c.method), u(c.reference), supplier, notes);

    const auto stored = paymentRows();
    ASSERT_EQ(stored.size(), 1u);
    const auto& p = stored[0];
    auto optionalText = [](const char* text) {
        return text ? std::optional<QString>(u(text)) : std::nullopt;
    };
    EXPECT_EQ(p, (LocalSupplierPayment{.id = p.id,
                                       .organizationId = kOrganizationId,
                                       .supplierId = supplier,
                                       .documentId = target,
                                       .paymentNumber = u("SPAY-1710058590250000"),
                                       .amountMinor = 3000,
                                       .paymentMethod = u(c.method),
                                       .reference = optionalText(c.storedReference),
                                       .notes = optionalText(c.storedNotes),
                                       .paymentDate = paidAt,
                                       .version = 0,
                                       .syncStatus = status::kPending,
                                       .createdAt = paidAt,
                                       .updatedAt = paidAt}));

    LocalDocument expected = before;
    if (c.againstPurchase) {
        expected.paidMinor = 5000;
        expected.updatedAt = paidAt;
    }
    EXPECT_EQ(document(invoice), expected);

    const auto entry = entryOf(p.id);
    ASSERT_TRUE(entry);
    EXPECT_EQ(entry->entryNumber, u("JE-1710058590250001"));
    EXPECT_EQ(entry->entryDate, paidAt);
    EXPECT_EQ(entry->description, u("دفعة للمورد"));
    EXPECT_EQ(entry->sourceType, entity_type::kSupplierPayment);
    const auto lines = journalLines(entry->id);
    Lines inputs;
    for (const auto& l : lines) {
        inputs.push_back({l.accountId, l.debitMinor, l.creditMinor});
        EXPECT_EQ(l.partyId, supplier);
    }
    EXPECT_EQ(inputs, (Lines{{chart::kPayables, 3000, 0}, {c.creditAccount, 0, 3000}}));

    std::vector<QString> expectedOutbox{entity_type::kJournalEntry};
    const auto movements = cashMovements();
    if (c.drawerMovement) {
        ASSERT_EQ(movements.size(), 1u);
        EXPECT_EQ(movements[0], (LocalCashMovement{.id = movements[0].id,
                                                   .shiftId = u("shift-1"),
                                                   .movementType = u("supplier_payment"),
                                                   .amountMinor = 3000,
                                                   .description = u("SPAY-1710058590250000"),
                                                   .sourceType = u("supplier_payment"),
                                                   .sourceId = p.id,
                                                   .occurredAt = paidAt}));
        expectedOutbox.push_back(entity_type::kCashMovement);
        expectedOutbox.push_back(entity_type::kCashShift);
    } else {
        EXPECT_TRUE(movements.empty());
    }
    if (c.shiftOpen) {
        EXPECT_EQ(db->select(db->cashShifts()).getSingle().expectedCashMinor,
                  c.drawerMovement ? 7000 : 10000);
    }
    expectedOutbox.push_back(entity_type::kSupplierPayment);
    expectedOutbox.push_back(entity_type::kAuditLog);
    EXPECT_EQ(outboxTypesFrom(outboxBefore), expectedOutbox);

    const auto rows = outbox();
    const auto& queued = rows[rows.size() - 2];
    EXPECT_EQ(queued.entityId, p.id);
    EXPECT_EQ(queued.baseVersion, 0);
    EXPECT_EQ(queued.action, outbox_action::kUpsert);
    auto jsonText = [](const char* text) {
        return text ? QStringLiteral("\"%1\"").arg(u(text)) : QStringLiteral("null");
    };
    EXPECT_EQ(
        queued.payloadJson,
        u("{\"organization_id\":\"11111111-1111-4111-8111-111111111111\","
          "\"supplier_id\":\"%1\",\"document_id\":%2,"
          "\"payment_number\":\"SPAY-1710058590250000\",\"amount_minor\":3000,"
          "\"payment_method\":\"%3\",\"reference\":%4,\"notes\":%5,"
          "\"payment_date\":\"2024-03-10T08:16:30.250Z\","
          "\"updated_at\":\"2024-03-10T08:16:30.250Z\"}")
            .arg(supplier,
                 c.againstPurchase ? QStringLiteral("\"%1\"").arg(invoice) : QStringLiteral("null"),
                 u(c.method), jsonText(c.storedReference), jsonText(c.storedNotes)));

    const auto audit = auditRows().back();
    EXPECT_EQ(audit.action, u("supplier_payment"));
    EXPECT_EQ(audit.entityType, entity_type::kParty);
    EXPECT_EQ(audit.entityId, supplier);
    EXPECT_EQ(audit.description, u("دفعة SPAY-1710058590250000 بقيمة 3000"));
    EXPECT_EQ(audit.userName, kClerkName);
    EXPECT_EQ(rows.back().entityId, audit.id);

    expectBooksAgree();
}

INSTANTIATE_TEST_SUITE_P(
    Methods, SupplierPaymentMethodTest,
    ::testing::Values(
        PaymentCase{"CashInAnOpenShiftAgainstAPurchase", "cash", true, true, "  REF-7 ",
                    " دفعة أولى ", chart::kCashBox, false, "REF-7", "دفعة أولى"},
        PaymentCase{"CashInAnOpenShiftOnAccount", "cash", true, false, "", nullptr, chart::kCashBox,
                    false, nullptr, nullptr},
        PaymentCase{"CashWithoutAShift", "cash", false, true, "REF-8", nullptr, chart::kCashBox,
                    false, "REF-8", nullptr},
        // The purchases register passes "card"; it leaves the bank like every other method.
        PaymentCase{"CardAgainstAPurchase", "card", true, true, "   ", "  ", chart::kBank, false,
                    nullptr, nullptr},
        PaymentCase{"ChequeOnAccount", "check", true, false, "شيك 55", "على الحساب", chart::kBank,
                    false, "شيك 55", "على الحساب"},
        PaymentCase{"BankAgainstAPurchase", "bank", true, true, "TRX-1", nullptr, chart::kBank,
                    false, "TRX-1", nullptr}),
    byName);

// --- refusals ---------------------------------------------------------------------------------

enum class Target {
    None,
    LivePurchase,  // the supplier's, 6000 unpaid
    OtherSuppliersPurchase,
    SaleOfTheSameParty,  // the supplier is also a customer
    PurchaseReturn,
    ArchivedPurchase,
    DraftPurchase,
    PurchaseWithoutParty,
    Missing,
};

enum class Payee { Supplier, Unknown };

enum class Refused { Authorization, Input, State, Database };

struct RefusalCase {
    const char* name;
    bool granted;  // suppliers.manage
    int64_t amountMinor;
    const char* method;
    Target target;
    Payee payee;
    Refused kind;
    const char* message;  // null: the database's own
};

class SupplierPaymentRefusalTest : public SupplierPaymentTest,
                                   public ::testing::WithParamInterface<RefusalCase> {};

TEST_P(SupplierPaymentRefusalTest, RefusesWithItsSentenceAndWritesNothing) {
    const auto& c = GetParam();
    if (c.granted)
        signInWith({Permission::SuppliersManage});
    else
        signInWith({Permission::SuppliersView, Permission::PurchasesManage});
    const QString supplier = insertParty(QString(party_kind::kBoth));
    const QString other = insertParty(QString(party_kind::kSupplier));
    auto documentOf = [&](const QString& type, const std::optional<QString>& party) {
        return insertDocument(type, 10000, 0, 4000, party).id;
    };
    std::optional<QString> target;
    switch (c.target) {
        case Target::None:
            break;
        case Target::LivePurchase:
            target = documentOf(document_type::kPurchase, supplier);
            break;
        case Target::OtherSuppliersPurchase:
            target = documentOf(document_type::kPurchase, other);
            break;
        case Target::SaleOfTheSameParty:
            target = documentOf(document_type::kSale, supplier);
            break;
        case Target::PurchaseReturn:
            target = documentOf(document_type::kPurchaseReturn, supplier);
            break;
        case Target::ArchivedPurchase:
        case Target::DraftPurchase: {
            target = documentOf(document_type::kPurchase, supplier);
            DocumentsCompanion change;
            if (c.target == Target::ArchivedPurchase)
                change.deletedAt = std::optional<QDateTime>(nowUtc());
            else
                change.status = QString(status::kDraft);
            db->update(db->documents(), change, db->documents().id.equals(*target));
            break;
        }
        case Target::PurchaseWithoutParty:
            target = documentOf(document_type::kPurchase, std::nullopt);
            break;
        case Target::Missing:
            target = u("doc-missing");
            break;
    }
    openShift(10000);
    const QString payee = c.payee == Payee::Supplier ? supplier : u("party-unknown");
    const QString before = snapshot();

    try {
        payments().recordSupplierPayment(c.amountMinor, target, u(c.method), u("REF"), payee);
        ADD_FAILURE() << "no error";
    } catch (const AuthorizationException& e) {
        EXPECT_EQ(c.kind, Refused::Authorization);
        EXPECT_EQ(e.message(), u(c.message));
    } catch (const InvalidArgument& e) {
        EXPECT_EQ(c.kind, Refused::Input);
        EXPECT_EQ(e.message(), u(c.message));
    } catch (const StateError& e) {
        EXPECT_EQ(c.kind, Refused::State);
        EXPECT_EQ(e.message(), u(c.message));
    } catch (const SqliteException&) {
        EXPECT_EQ(c.kind, Refused::Database);
    }
    EXPECT_EQ(snapshot(), before);
}

const char* const kNotAllowed = "لا تملك صلاحية تنفيذ هذه العملية.";
const char* const kBadAmount = "قيمة الدفعة غير صحيحة.";
const char* const kNotHis = "فاتورة الشراء لا تخص هذا المورد.";
const char* const kAboveRest = "الدفعة أكبر من رصيد الفاتورة.";

INSTANTIATE_TEST_SUITE_P(
    Cases, SupplierPaymentRefusalTest,
    ::testing::Values(
        // The permission comes before the arguments.
        RefusalCase{"WithoutPermission", false, 0, "wire", Target::None, Payee::Supplier,
                    Refused::Authorization, kNotAllowed},
        RefusalCase{"AmountZero", true, 0, "cash", Target::LivePurchase, Payee::Supplier,
                    Refused::Input, kBadAmount},
        RefusalCase{"AmountBelowZero", true, -500, "cash", Target::None, Payee::Supplier,
                    Refused::Input, kBadAmount},
        // An unknown word would post as a bank payment that no screen offers.
        RefusalCase{"UnknownMethod", true, 500, "wire", Target::None, Payee::Supplier,
                    Refused::Input, kBadAmount},
        RefusalCase{"CustomersTransferWord", true, 500, "bank_transfer", Target::LivePurchase,
                    Payee::Supplier, Refused::Input, kBadAmount},
        RefusalCase{"MethodInCapitals", true, 500, "Cash", Target::None, Payee::Supplier,
                    Refused::Input, kBadAmount},
        RefusalCase{"NoMethod", true, 500, "", Target::None, Payee::Supplier, Refused::Input,
                    kBadAmount},
        RefusalCase{"AnotherSuppliersPurchase", true, 500, "cash", Target::OtherSuppliersPurchase,
                    Payee::Supplier, Refused::State, kNotHis},
        RefusalCase{"ASaleOfTheSameParty", true, 500, "cash", Target::SaleOfTheSameParty,
                    Payee::Supplier, Refused::State, kNotHis},
        RefusalCase{"APurchaseReturn", true, 500, "cash", Target::PurchaseReturn, Payee::Supplier,
                    Refused::State, kNotHis},
        RefusalCase{"AnArchivedPurchase", true, 500, "cash", Target::ArchivedPurchase,
                    Payee::Supplier, Refused::State, kNotHis},
        RefusalCase{"APurchaseNotPosted", true, 500, "cash", Target::DraftPurchase, Payee::Supplier,
                    Refused::State, kNotHis},
        RefusalCase{"APurchaseOfNoParty", true, 500, "cash", Target::PurchaseWithoutParty,
                    Payee::Supplier, Refused::State, kNotHis},
        RefusalCase{"OneMinorUnitAboveTheRest", true, 6001, "bank", Target::LivePurchase,
                    Payee::Supplier, Refused::State, kAboveRest},
        RefusalCase{"AMissingDocument", true, 500, "cash", Target::Missing, Payee::Supplier,
                    Refused::State, "Expected exactly one result, but found none."},
        // On account the supplier is not read: the reference refuses an unknown one.
        RefusalCase{"AnUnknownSupplierOnAccount", true, 500, "cash", Target::None, Payee::Unknown,
                    Refused::Database, nullptr}),
    byName);

// --- the rest of a purchase --------------------------------------------------------------------

TEST_F(SupplierPaymentTest, PayingTheWholeRestSettlesThePurchaseAndNothingMoreIsTaken) {
    signInAdmin();
    const QString supplier = insertParty(QString(party_kind::kSupplier));
    const QString invoice = purchase(supplier, 10000, 2500);

    payments().recordSupplierPayment(4000, invoice, u("bank"), QString(), supplier);
    payments().recordSupplierPayment(3500, invoice, u("cash"), QString(), supplier);
    EXPECT_EQ(document(invoice).paidMinor, 10000);
    EXPECT_EQ(supplier_due::summaryOf(*db, supplier).dueMinor, 0);

    const QString before = snapshot();
    try {
        payments().recordSupplierPayment(1, invoice, u("cash"), QString(), supplier);
        ADD_FAILURE() << "a settled purchase took another payment";
    } catch (const StateError& e) {
        EXPECT_EQ(e.message(), u(kAboveRest));
    }
    EXPECT_EQ(snapshot(), before);

    // On account he may still be paid, and is then owed less than nothing.
    payments().recordSupplierPayment(700, std::nullopt, u("cash"), QString(), supplier);
    EXPECT_EQ(supplier_due::summaryOf(*db, supplier).dueMinor, -700);
    expectBooksAgree();
}

TEST_F(SupplierPaymentTest, PaymentsRacingForOnePurchaseNeverTakeMoreThanItsRest) {
    signInAdmin();
    const QString supplier = insertParty(QString(party_kind::kSupplier));
    const QString invoice = purchase(supplier, 10000, 0);

    std::atomic<int> paid = 0;
    std::atomic<int> refused = 0;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&] {
            for (int i = 0; i < 8; ++i) {
                try {
                    payments().recordSupplierPayment(500, invoice, u("bank"), QString(), supplier);
                    ++paid;
                } catch (const StateError&) {
                    ++refused;
                }
            }
        });
    for (auto& t : threads) t.join();

    EXPECT_EQ(paid, 20);
    EXPECT_EQ(refused, 12);
    EXPECT_EQ(document(invoice).paidMinor, 10000);
    EXPECT_EQ(paymentRows().size(), 20u);
    expectBooksAgree();
}

// --- sync ---------------------------------------------------------------------------------------

TEST_F(SupplierPaymentTest, ThePayloadReadBackByTheApplierGivesTheSameRow) {
    signInAdmin();
    const QString supplier = insertParty(QString(party_kind::kSupplier));
    const QString invoice = purchase(supplier, 10000, 0);
    payments().recordSupplierPayment(1250, invoice, u("check"), u(" شيك 9 "), supplier,
                                     u("الدفعة الثانية"));
    const LocalSupplierPayment written = paymentRows().front();
    const auto queued = outbox();
    const auto row = std::find_if(queued.begin(), queued.end(), [](const SyncOperation& op) {
        return op.entityType == entity_type::kSupplierPayment;
    });
    ASSERT_NE(row, queued.end());

    // As another device would receive it: no local row and no waiting outbox row.
    const auto& table = db->supplierPayments();
    db->deleteWhere(table, table.id.equals(written.id));
    const auto& outboxTable = db->syncOutbox();
    db->deleteWhere(outboxTable, outboxTable.entityId.equals(written.id));
    sync::ChangeAppliers appliers;
    sync::registerChangeAppliers(appliers, {*db, clock, uuid});
    Json page{{"changes", Json::array()}, {"next_cursor", "c1"}, {"has_more", false}};
    page["changes"].push_back({{"entity_type", "supplier_payment"},
                               {"entity_id", written.id},
                               {"version", 1},
                               {"action", "upsert"},
                               {"payload", parseJson(row->payloadJson)}});
    sync::applyPullPage(*db, *clock, appliers, page);

    LocalSupplierPayment expected = written;
    expected.version = 1;
    expected.syncStatus = status::kSynced;
    EXPECT_EQ(paymentRows(), std::vector<LocalSupplierPayment>{expected});
}

}  // namespace
}  // namespace tavro::test
