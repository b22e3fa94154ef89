// Parties: create and edit, archive once settled, restore, and merge customers; who may do
// which, and what reaches the outbox.
#include "support/operations_fixture.h"

#include "core/domain/party_kinds.h"
#include "features/operations/parties/customer_reads.h"
#include "features/operations/parties/party_service.h"
#include "features/operations/parties/supplier_reads.h"

#include <algorithm>
#include <stdexcept>

namespace tavro::test {
namespace {

// The outbox row of an entity: a change rewrites its waiting row in its queue place.
const SyncOperation& rowOf(const std::vector<SyncOperation>& rows, const QString& type,
                           const QString& id) {
    // The result points into the caller's vector, so that vector must outlive it. Tests that keep
    // the row hold the outbox copy in a local first; a temporary will do only within one full
    // expression.
    const auto it = std::find_if(rows.begin(), rows.end(), [&](const SyncOperation& r) {
        return r.entityType == type && r.entityId == id;
    });
    // Throwing ends the test with a clear reason, where dereferencing the end iterator would be
    // undefined behaviour.
    if (it == rows.end()) throw std::runtime_error("no outbox row of the entity");
    return *it;
}

// The fixture clock's starting time as it appears in a payload, with zero milliseconds. It matches
// only what was stamped before a test advances the clock.
const QString kStoredNow = QStringLiteral("2024-03-10T08:15:30.000Z");

class PartiesTest : public OperationsTest {
  protected:
    PartyService& parties() { return repo->parties(); }

    // Reads the row afresh by id alone, so it finds archived parties too, and a value taken
    // earlier stays a snapshot to compare with or to pass on as a stale copy.
    LocalParty party(const QString& id) {
        const auto& table = db->parties();
        return db->select(table).where(table.id.equals(id)).getSingle();
    }
    // With no id set, saveParty stores a new party under an id of its own. Tests that edit put the
    // id of the existing party in before saving.
    PartyInput input(const QString& code, const QString& name,
                     const QString& kind = party_kind::kCustomer) {
        return PartyInput{
            .code = code, .id = std::nullopt, .kind = kind, .name = name, .phone = QString()};
    }
    // Goes through saveParty, so a user with the right must be signed in, and each call also
    // leaves outbox and audit rows: take any "before" count after it. Code "A" gives the id "p-A"
    // and the name "اسم A", which the expected messages and descriptions repeat.
    QString created(const QString& code, const QString& kind = party_kind::kCustomer) {
        auto in = input(code, QStringLiteral("اسم ") + code, kind);
        in.id = QStringLiteral("p-") + code;
        parties().saveParty(in);
        return *in.id;
    }
    // Writes the archive time straight to the table, past the balance check, the outbox and the
    // audit log. A test can thus have an archived party whose waiting outbox row still dates from
    // its creation.
    void archive(const QString& id) {
        PartiesCompanion gone;
        gone.deletedAt = std::optional<QDateTime>(nowUtc());
        db->update(db->parties(), gone, db->parties().id.equals(id));
    }
    // Inserted directly as a posted payment, with no service call. Braced initialisers run left to
    // right, so ++rows_ in the id takes effect before the number reads rows_: the first row is
    // cpay-1 with RCP-1.
    LocalCustomerPayment payment(const QString& partyId, int64_t amount) {
        const LocalCustomerPayment row{.id = QStringLiteral("cpay-%1").arg(++rows_),
                                       .organizationId = kOrganizationId,
                                       .partyId = partyId,
                                       .documentId = std::nullopt,
                                       .paymentNumber = QStringLiteral("RCP-%1").arg(rows_),
                                       .amountMinor = amount,
                                       .paymentMethod = payment_method::kCash,
                                       .notes = std::nullopt,
                                       .reference = std::nullopt,
                                       .status = status::kPosted,
                                       .reversedPaymentId = std::nullopt,
                                       .paymentDate = nowUtc(),
                                       .version = 0,
                                       .syncStatus = status::kSynced,
                                       .createdAt = nowUtc(),
                                       .updatedAt = nowUtc()};
        db->insert(db->customerPayments(), row);
        return row;
    }
    // Starts out as synced, so a later pending status can only come from the operation under test.
    LocalCustomerDebt debt(const QString& partyId, int64_t amount) {
        const LocalCustomerDebt row{.id = QStringLiteral("debt-%1").arg(++rows_),
                                    .organizationId = kOrganizationId,
                                    .partyId = partyId,
                                    .debtNumber = QStringLiteral("DEBT-%1").arg(rows_),
                                    .amountMinor = amount,
                                    .description = QStringLiteral("دين"),
                                    .debtDate = nowUtc(),
                                    .dueDate = std::nullopt,
                                    .notes = std::nullopt,
                                    .status = status::kOpen,
                                    .version = 0,
                                    .syncStatus = status::kSynced,
                                    .createdAt = nowUtc(),
                                    .updatedAt = nowUtc()};
        db->insert(db->customerDebts(), row);
        return row;
    }
    // Counts towards the supplier side of a party's balances, where payment() above counts towards
    // the customer side. With no purchase against it, it leaves that side negative.
    void supplierPayment(const QString& supplierId, int64_t amount) {
        db->insert(db->supplierPayments(),
                   LocalSupplierPayment{.id = QStringLiteral("spay-%1").arg(++rows_),
                                        .organizationId = kOrganizationId,
                                        .supplierId = supplierId,
                                        .documentId = std::nullopt,
                                        .paymentNumber = QStringLiteral("SP-%1").arg(rows_),
                                        .amountMinor = amount,
                                        .paymentMethod = payment_method::kCash,
                                        .reference = std::nullopt,
                                        .notes = std::nullopt,
                                        .paymentDate = nowUtc(),
                                        .version = 0,
                                        .syncStatus = status::kSynced,
                                        .createdAt = nowUtc(),
                                        .updatedAt = nowUtc()});
    }
    // A cheap fingerprint for "nothing was written". The outbox size alone would not show an
    // edit's party row, since that rewrites the waiting row in place, but the audit row of the
    // change raises both counts.
    struct Written {
        size_t outbox;
        size_t audit;
        bool operator==(const Written&) const = default;
    };
    Written written() { return {outbox().size(), auditRows().size()}; }

    // Shared by the three row helpers so that ids and numbers never repeat within a test.
    // GoogleTest builds a new fixture object for each test, so it starts again from 0.
    int rows_ = 0;
};

TEST_F(PartiesTest, ANewPartyIsStoredTrimmedAndQueuedWithItsAuditRow) {
    signInAdmin();
    auto in = input(QStringLiteral("  C-1 "), QStringLiteral("  سامي  "));
    in.phone = QStringLiteral(" 0501 ");
    // Only spaces: trimming leaves nothing, and an optional field left with nothing is stored as
    // null, not as empty text.
    in.contactName = QStringLiteral("   ");
    in.taxNumber = QStringLiteral("T-9");
    in.creditLimitMinor = 5000;
    in.notes = QStringLiteral(" عميل جديد ");
    parties().saveParty(in);

    // The input carried no id, so the row is found by being the only one in the table, and its
    // generated id is then used to check the outbox and audit rows.
    const auto rows = db->select(db->parties()).get();
    ASSERT_EQ(rows.size(), 1u);
    const auto& row = rows[0];
    EXPECT_EQ(row.code, QStringLiteral("C-1"));
    EXPECT_EQ(row.name, QStringLiteral("سامي"));
    EXPECT_EQ(row.phone, QStringLiteral("0501"));
    EXPECT_EQ(row.contactName, std::nullopt);
    EXPECT_EQ(row.version, 0);
    EXPECT_EQ(row.syncStatus, status::kPending);
    EXPECT_EQ(row.createdAt, nowUtc());

    // One save queues two rows in this order: the party, then its audit entry. The base version is
    // 0 because the party has not been given a version yet.
    const auto queued = outbox();
    ASSERT_EQ(queued.size(), 2u);
    EXPECT_EQ(queued[0].entityType, entity_type::kParty);
    EXPECT_EQ(queued[0].entityId, row.id);
    EXPECT_EQ(queued[0].baseVersion, 0);
    EXPECT_EQ(queued[0].action, QStringLiteral("upsert"));
    // Compared as exact text, so the key order, the explicit nulls for unset fields and the
    // unescaped Arabic are all part of what is checked. A new or moved column in the payload must
    // be changed here too.
    EXPECT_EQ(queued[0].payloadJson,
              QStringLiteral("{\"organization_id\":\"11111111-1111-4111-8111-111111111111\","
                             "\"kind\":\"customer\",\"code\":\"C-1\",\"name\":\"سامي\","
                             "\"phone\":\"0501\",\"contact_name\":null,\"address\":null,"
                             "\"tax_number\":\"T-9\",\"credit_limit_minor\":5000,"
                             "\"notes\":\"عميل جديد\",\"is_active\":true,\"updated_at\":\"") +
                  kStoredNow + QStringLiteral("\",\"deleted_at\":null}"));
    EXPECT_EQ(queued[1].entityType, entity_type::kAuditLog);
    const auto audits = auditRows();
    ASSERT_EQ(audits.size(), 1u);
    EXPECT_EQ(audits[0].action, QStringLiteral("create"));
    EXPECT_EQ(audits[0].entityType, entity_type::kParty);
    EXPECT_EQ(audits[0].entityId, row.id);
    EXPECT_EQ(audits[0].description, QStringLiteral("إنشاء سامي"));
}

TEST_F(PartiesTest, AnEditWritesEveryColumnKeepsArchivingAndQueuesTheStoredRow) {
    signInAdmin();
    auto in = input(QStringLiteral("C-1"), QStringLiteral("سامي"));
    in.id = QStringLiteral("p-1");
    in.phone = QStringLiteral("0501");
    in.address = QStringLiteral("حيفا");
    in.notes = QStringLiteral("ملاحظة");
    parties().saveParty(in);
    archive(*in.id);
    // Sets a version that saving does not set itself. The edit below must keep 7 in the row and
    // send it as the base version, in place of the 0 queued at creation.
    db->customStatement(QStringLiteral("UPDATE parties SET version = 7 WHERE id = 'p-1'"));
    const QDateTime createdAt = party(*in.id).createdAt;

    // Moves the clock so that the creation time, which must stay, and the update time, which must
    // change, can be told apart.
    clock->advanceSeconds(3600);
    in.name = QStringLiteral(" سامي خليل ");
    // Three ways to clear a field follow: only spaces, no value and empty text. Each must end as
    // null in the row and in the payload, overwriting what the first save stored.
    in.phone = QStringLiteral("  ");
    in.address = std::nullopt;
    in.notes = QStringLiteral("");
    in.isActive = false;
    parties().saveParty(in);

    const auto row = party(*in.id);
    EXPECT_EQ(row.name, QStringLiteral("سامي خليل"));
    EXPECT_EQ(row.phone, std::nullopt);
    EXPECT_EQ(row.address, std::nullopt);
    EXPECT_EQ(row.notes, std::nullopt);
    EXPECT_FALSE(row.isActive);
    EXPECT_EQ(row.version, 7);
    EXPECT_EQ(row.createdAt, createdAt);
    EXPECT_EQ(row.updatedAt, nowUtc());
    ASSERT_TRUE(row.deletedAt);  // an edit never brings an archived party back

    // Kept in a local because partyRow below refers into it.
    const auto queued = outbox();
    const auto& partyRow = rowOf(queued, entity_type::kParty, *in.id);
    // The row was queued at creation and is rewritten by the edit. Its payload mixes two times:
    // updated_at is an hour later, at 09:15:30, while deleted_at still holds the 08:15:30 at which
    // the party was archived.
    EXPECT_EQ(partyRow.baseVersion, 7);
    EXPECT_EQ(partyRow.payloadJson,
              QStringLiteral("{\"organization_id\":\"11111111-1111-4111-8111-111111111111\","
                             "\"kind\":\"customer\",\"code\":\"C-1\",\"name\":\"سامي خليل\","
                             "\"phone\":null,\"contact_name\":null,\"address\":null,"
                             "\"tax_number\":null,\"credit_limit_minor\":0,\"notes\":null,"
                             "\"is_active\":false,\"updated_at\":\"2024-03-10T09:15:30.000Z\","
                             "\"deleted_at\":\"") +
                  kStoredNow + QStringLiteral("\"}"));
    EXPECT_EQ(auditRows().back().description, QStringLiteral("تعديل سامي خليل"));
    EXPECT_EQ(auditRows().back().action, QStringLiteral("update"));
}

TEST_F(PartiesTest, SaveRefusesBadInputAndTakenKeysNamingTheFirstHolder) {
    signInAdmin();
    // Holds a code, a phone and a tax number while archived. The code stays reserved, as the cases
    // show, but the phone and tax number may be taken by a live party, as the end of the test
    // shows.
    const QString archived = created(QStringLiteral("OLD"));
    db->customStatement(
        QStringLiteral("UPDATE parties SET phone = '0599', tax_number = 'T-OLD' WHERE id = ?"),
        {archived});
    archive(archived);
    // Sync can leave two live parties with one phone; the message names the first.
    const QString first = created(QStringLiteral("A"));
    const QString second = created(QStringLiteral("B"));
    // Written by SQL because saveParty would refuse the second holder. A was created before B, so
    // "اسم A" is the name the messages must give.
    db->customStatement(
        QStringLiteral("UPDATE parties SET phone = '0500', tax_number = 'T-1' WHERE id IN (?, ?)"),
        {first, second});

    // The flag picks the exception type: InvalidArgument when the input is wrong by itself,
    // StateError when it clashes with stored parties.
    struct Case {
        const char* name;
        PartyInput in;
        bool invalidArgument;
        QString message;
    };
    // Takes the input by value and returns the changed copy, so a case can set one more field
    // inside the initialiser list.
    auto with = [&](PartyInput in, auto change) {
        change(in);
        return in;
    };
    // The padded " OLD " and " 0500 " must match the stored "OLD" and "0500", so trimming has to
    // come before the lookup. Likewise, a code of two spaces counts as missing.
    const std::vector<Case> cases{
        {"unknown kind", input(QStringLiteral("X"), QStringLiteral("س"), QStringLiteral("vendor")),
         true, QStringLiteral("نوع الطرف غير صحيح.")},
        {"blank code", input(QStringLiteral("  "), QStringLiteral("س")), true,
         QStringLiteral("الرمز والاسم مطلوبان.")},
        {"blank name", input(QStringLiteral("X"), QStringLiteral(" ")), true,
         QStringLiteral("الرمز والاسم مطلوبان.")},
        {"code of an archived party", input(QStringLiteral(" OLD "), QStringLiteral("س")), false,
         QStringLiteral("رمز العميل مستخدم مسبقًا.")},
        {"phone held twice",
         with(input(QStringLiteral("X"), QStringLiteral("س")),
              [](PartyInput& in) { in.phone = QStringLiteral(" 0500 "); }),
         false, QStringLiteral("رقم الهاتف مستخدم للعميل اسم A.")},
        {"tax number held twice",
         with(input(QStringLiteral("X"), QStringLiteral("س")),
              [](PartyInput& in) { in.taxNumber = QStringLiteral("T-1"); }),
         false, QStringLiteral("الرقم الضريبي مستخدم للعميل اسم A.")},
    };
    // Taken after the setup, which writes rows of its own through created().
    const auto before = written();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            parties().saveParty(c.in);
            // Reached only if saveParty did not throw. It records a failure and lets the remaining
            // cases run.
            ADD_FAILURE() << "accepted";
        } catch (const InvalidArgument& e) {
            EXPECT_TRUE(c.invalidArgument);
            EXPECT_EQ(e.message(), c.message);
        } catch (const StateError& e) {
            EXPECT_FALSE(c.invalidArgument);
            EXPECT_EQ(e.message(), c.message);
        }
    }
    // A refused save must leave no party, outbox or audit row behind. The three parties are OLD, A
    // and B.
    EXPECT_EQ(written(), before);
    EXPECT_EQ(db->select(db->parties()).get().size(), 3u);

    // Keys held only by archived parties are free, and a party keeps its own.
    auto free = input(QStringLiteral("NEW"), QStringLiteral("جديد"));
    free.phone = QStringLiteral("0599");
    free.taxNumber = QStringLiteral("T-OLD");
    EXPECT_NO_THROW(parties().saveParty(free));
    auto own = input(QStringLiteral("A"), QStringLiteral("اسم A"));
    own.id = first;
    own.phone = QStringLiteral("0500");
    EXPECT_THROW(parties().saveParty(own), StateError);  // B holds it too
    db->customStatement(QStringLiteral("UPDATE parties SET phone = NULL WHERE id = ?"), {second});
    // With B's phone cleared, A is the only holder of 0500, and its own row does not count against
    // it. The tax number B still shares does not matter, as this input carries none.
    EXPECT_NO_THROW(parties().saveParty(own));
}

TEST_F(PartiesTest, EachRightReachesOnlyItsOwnSide) {
    signInAdmin();
    const QString customer = created(QStringLiteral("C"), party_kind::kCustomer);
    const QString supplier = created(QStringLiteral("S"), party_kind::kSupplier);
    const QString both = created(QStringLiteral("B"), party_kind::kBoth);
    // The source of the merge cases, kept apart from the parties the other cases edit and archive.
    const QString other = created(QStringLiteral("C2"), party_kind::kCustomer);
    auth->logout();

    enum class Op { Edit, Archive, Restore, Merge };
    // The id names the stored party, while givenKind is what the caller claims it to be. Setting
    // the two apart shows that a false claim does not open the other side's parties.
    struct Case {
        const char* name;
        std::vector<Permission> granted;
        Op op;
        QString id;
        QString givenKind;  // the kind the caller's row or input claims
        bool allowed;
    };
    const auto C = Permission::CustomersManage;
    const auto S = Permission::SuppliersManage;
    // The stored kind decides, whatever is claimed: a supplier passed off as a customer is still
    // refused to the customers right, and a "both" party needs the two rights together. The cases
    // share one database and run in order: the allowed archive leaves the supplier archived, which
    // the restore cases after it rely on.
    const std::vector<Case> cases{
        {"customers edit a customer", {C}, Op::Edit, customer, party_kind::kCustomer, true},
        {"suppliers edit a customer", {S}, Op::Edit, customer, party_kind::kSupplier, false},
        {"customers re-kind a supplier", {C}, Op::Edit, supplier, party_kind::kCustomer, false},
        {"customers edit a both", {C}, Op::Edit, both, party_kind::kBoth, false},
        {"both rights edit a both", {C, S}, Op::Edit, both, party_kind::kBoth, true},
        {"suppliers archive a supplier", {S}, Op::Archive, supplier, party_kind::kSupplier, true},
        {"customers archive a supplier through a stale row",
         {C},
         Op::Archive,
         supplier,
         party_kind::kCustomer,
         false},
        {"customers restore a supplier", {C}, Op::Restore, supplier, party_kind::kCustomer, false},
        {"suppliers restore a supplier", {S}, Op::Restore, supplier, party_kind::kSupplier, true},
        {"suppliers merge", {S}, Op::Merge, customer, party_kind::kCustomer, false},
        {"customers merge", {C}, Op::Merge, customer, party_kind::kCustomer, true},
    };
    for (size_t i = 0; i < cases.size(); ++i) {
        const auto& c = cases[i];
        SCOPED_TRACE(c.name);
        // Clears the role and user of the previous round so that signInWith grants exactly this
        // case's rights. The linking rows go first, since they refer to the user and the role that
        // are deleted after them.
        db->customStatement(
            QStringLiteral("DELETE FROM role_permissions WHERE role_id = 'role-test'"));
        db->customStatement(QStringLiteral("DELETE FROM user_roles WHERE role_id = 'role-test'"));
        db->customStatement(QStringLiteral("DELETE FROM app_users WHERE id = 'user-clerk'"));
        db->customStatement(QStringLiteral("DELETE FROM roles WHERE id = 'role-test'"));
        signInWith(c.granted);
        const auto stored = party(c.id);
        // Counted after signing in, so that anything written by the sign-in is not taken for the
        // operation's work.
        const auto before = written();
        auto row = stored;
        // Only the copy handed to the service lies about the kind. The unchanged stored row is
        // kept for the comparison after a refusal.
        row.kind = c.givenKind;
        // Wrapped in a lambda so that the same call can go under either expectation below.
        auto run = [&] {
            switch (c.op) {
                case Op::Edit: {
                    // The case index goes into the name, so each edit asks for a name the party
                    // does not have yet, and a wrongly accepted one would show in the stored row.
                    PartyInput in{.code = stored.code,
                                  .id = stored.id,
                                  .kind = c.givenKind,
                                  .name = QStringLiteral("تغيير %1").arg(i),
                                  .phone = QString()};
                    parties().saveParty(in);
                    break;
                }
                case Op::Archive:
                    parties().deleteParty(row);
                    break;
                case Op::Restore:
                    parties().restoreParty(row);
                    break;
                case Op::Merge:
                    // Uses the two fixed customers and not the case's row: other is folded into
                    // customer, so customer is the one that stays.
                    parties().mergeCustomers(other, customer);
                    break;
            }
        };
        if (c.allowed) {
            EXPECT_NO_THROW(run());
            // Not throwing is not enough: an allowed operation must also have left its trace in
            // the outbox or the audit log.
            EXPECT_NE(written(), before);
        } else {
            // The refusal must come before any write, so the counts and the whole stored row are
            // compared, not just the exception.
            EXPECT_THROW(run(), AuthorizationException);
            EXPECT_EQ(written(), before);
            EXPECT_EQ(party(c.id), stored);
        }
        // Ends the session so that the next round's rights come only from its own sign-in.
        auth->logout();
    }
}

TEST_F(PartiesTest, ArchiveWaitsForSettledBalancesAndWritesTheStoredRow) {
    signInAdmin();
    const QString customer = created(QStringLiteral("C"));
    const QString supplier = created(QStringLiteral("S"), party_kind::kSupplier);
    const QString both = created(QStringLiteral("B"), party_kind::kBoth);
    payment(customer, 100);                                           // an advance: −1.00
    insertDocument(document_type::kPurchase, 12345, 0, 0, supplier);  // owed: 123.45
    // Gives the "both" party a balance on each side: a sale of 250 is 2.50 receivable, and the
    // payment of 5 with no purchase behind it is −0.05 payable.
    insertDocument(document_type::kSale, 250, 0, 0, both);
    supplierPayment(both, 5);

    struct Case {
        const char* name;
        QString id;
        QString message;
    };
    const QString head = QStringLiteral("لا يمكن الأرشفة قبل تسوية الأرصدة. ذمم العملاء: ");
    // Either side being off zero blocks the archive, in either direction, and the message shows
    // both. The −0.05 case guards the formatting: −5 minor units has a whole part of 0, which
    // carries no sign, so the minus must be added separately.
    const std::vector<Case> cases{
        {"advance", customer, head + QStringLiteral("-1.00 ₪، مستحقات المورد: 0.00 ₪.")},
        {"supplier due", supplier, head + QStringLiteral("0.00 ₪، مستحقات المورد: 123.45 ₪.")},
        {"both sides", both, head + QStringLiteral("2.50 ₪، مستحقات المورد: -0.05 ₪.")},
    };
    const auto before = written();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            parties().deleteParty(party(c.id));
            ADD_FAILURE() << "archived";
        } catch (const StateError& e) {
            EXPECT_EQ(e.message(), c.message);
        }
        // The stored row is read again, since the copy passed to deleteParty would not show a
        // change.
        EXPECT_FALSE(party(c.id).deletedAt);
    }
    EXPECT_EQ(written(), before);

    // Settled: archived from the stored row, whatever the screen's copy says.
    const QString settled = created(QStringLiteral("Z"));
    // Copied before the edit below, then given a wrong name and kind, so that it disagrees with
    // the stored row in two fields the archive must not write back.
    auto stale = party(settled);
    auto edit = input(QStringLiteral("Z"), QStringLiteral("الاسم الجديد"));
    edit.id = settled;
    parties().saveParty(edit);
    stale.name = QStringLiteral("الاسم القديم");
    stale.kind = party_kind::kSupplier;
    // Puts the archive at 08:16:30, a minute after the edit, so its time can't be mistaken for an
    // earlier stamp.
    clock->advanceSeconds(60);
    parties().deleteParty(stale);
    const auto row = party(settled);
    EXPECT_EQ(row.name, QStringLiteral("الاسم الجديد"));
    EXPECT_EQ(row.kind, party_kind::kCustomer);
    EXPECT_EQ(row.deletedAt, nowUtc());
    // Archiving sets only the deletion time and leaves the active flag on, unlike a merge, which
    // also switches its source off.
    EXPECT_TRUE(row.isActive);
    const auto queued = outbox();
    const auto& partyRow = rowOf(queued, entity_type::kParty, settled);
    // The row that waited as an upsert is now a delete, yet it still carries the full payload. The
    // closing brace in the text below also pins deleted_at as the last key.
    EXPECT_EQ(partyRow.action, QStringLiteral("delete"));
    EXPECT_TRUE(partyRow.payloadJson.contains(
        QStringLiteral("\"deleted_at\":\"2024-03-10T08:16:30.000Z\"}")));
    EXPECT_EQ(auditRows().back().action, QStringLiteral("archive"));
    EXPECT_EQ(auditRows().back().description, QStringLiteral("أرشفة الاسم الجديد"));

    // Restore brings back the stored row, active, even from a stale copy.
    db->customStatement(QStringLiteral("UPDATE parties SET is_active = 0 WHERE id = ?"), {settled});
    // By this copy the party is not archived at all. The restore must go by the stored row, which
    // is archived and, since the statement above, inactive.
    stale.deletedAt = std::nullopt;
    parties().restoreParty(stale);
    const auto back = party(settled);
    EXPECT_EQ(back.deletedAt, std::nullopt);
    EXPECT_TRUE(back.isActive);
    EXPECT_EQ(back.name, QStringLiteral("الاسم الجديد"));
    // The vector returned by outbox() lives until the end of this full expression, so reading the
    // action through the reference is valid here. Restoring turns the waiting delete back into an
    // upsert.
    EXPECT_EQ(rowOf(outbox(), entity_type::kParty, settled).action, QStringLiteral("upsert"));
    EXPECT_EQ(auditRows().back().description, QStringLiteral("استعادة الاسم الجديد"));
}

TEST_F(PartiesTest, MergeRepointsTheCustomerSideAndSendsEveryMergeEvent) {
    signInAdmin();
    const QString source = created(QStringLiteral("SRC"));
    const QString target = created(QStringLiteral("TGT"));
    // Gives the source a note for the merge to append to, and a version for its archive row to
    // send as the base version.
    db->customStatement(
        QStringLiteral("UPDATE parties SET notes = 'قديم', version = 4 WHERE id = ?"), {source});
    insertDocument(document_type::kSale, 1000, 0, 200, source);
    insertDocument(document_type::kSale, 300, 0, 0, target);
    debt(source, 500);
    payment(source, 150);
    // Installments and promises are inserted directly so that each table listed after the merge
    // has a row of the source to move. Otherwise its count of zero would prove nothing.
    db->insert(db->customerInstallments(),
               LocalCustomerInstallment{.id = QStringLiteral("inst-1"),
                                        .organizationId = kOrganizationId,
                                        .partyId = source,
                                        .documentId = std::nullopt,
                                        .debtId = std::nullopt,
                                        .installmentNumber = 1,
                                        .amountMinor = 100,
                                        .paidMinor = 0,
                                        .dueDate = nowUtc(),
                                        .status = QStringLiteral("scheduled"),
                                        .notes = std::nullopt,
                                        .createdAt = nowUtc(),
                                        .updatedAt = nowUtc()});
    db->insert(db->collectionPromises(), LocalCollectionPromise{.id = QStringLiteral("prom-1"),
                                                                .organizationId = kOrganizationId,
                                                                .partyId = source,
                                                                .promisedAmountMinor = 100,
                                                                .promisedDate = nowUtc(),
                                                                .status = status::kOpen,
                                                                .notes = std::nullopt,
                                                                .createdAt = nowUtc(),
                                                                .updatedAt = nowUtc()});
    // The party is set on the entry so that the journal lines carry the source's id, which the
    // merge must repoint as well.
    postJournal({.description = QStringLiteral("دين"),
                 .lines = {{chart::kReceivables, 500, 0}, {chart::kSales, 0, 500}},
                 .sourceId = QStringLiteral("debt"),
                 .sourceType = entity_type::kCustomerDebt,
                 .entryDate = std::nullopt,
                 .partyId = source});
    // Must be read before the merge. Moving records between the two customers may not create or
    // lose money, so the target's balance afterwards has to equal this sum.
    const int64_t sum =
        repo->customers().customerBalance(source) + repo->customers().customerBalance(target);
    const size_t queuedBefore = outbox().size();

    clock->advanceSeconds(10);
    parties().mergeCustomers(source, target);

    for (const char* table : {"documents", "customer_debts", "customer_payments",
                              "customer_installments", "collection_promises", "journal_lines"}) {
        SCOPED_TRACE(table);
        // A table name can't be a bound parameter, so it is put into the text from the fixed list
        // above, while the id is bound. COUNT(*) without grouping gives one row even when nothing
        // matches, so front() is valid.
        const auto left = db->customSelect(
            QStringLiteral("SELECT COUNT(*) AS n FROM %1 WHERE party_id = ?").arg(table), {source});
        EXPECT_EQ(left.front().integer(QStringLiteral("n")), 0);
    }
    // The debt was inserted as synced, so finding it pending under the target shows that moving it
    // also marks it as changed.
    EXPECT_EQ(db->customSelect(QStringLiteral("SELECT COUNT(*) AS n FROM customer_debts WHERE "
                                              "party_id = ? AND sync_status = 'pending'"),
                               {target})
                  .front()
                  .integer(QStringLiteral("n")),
              1);
    EXPECT_EQ(repo->customers().customerBalance(target), sum);
    const auto merged = party(source);
    // The source is kept as an archived, inactive row and not deleted. Its old note stays, and the
    // target's name is added on a new line.
    EXPECT_EQ(merged.deletedAt, nowUtc());
    EXPECT_FALSE(merged.isActive);
    EXPECT_EQ(merged.notes, QStringLiteral("قديم\nدُمج مع اسم TGT"));

    // The source's earlier waiting row becomes its archive row, in its queue place.
    const auto queued = outbox();
    // Only the merge event and its audit row are new. The moved records add no rows of their own,
    // and the source's archive reuses the row waiting since its creation.
    ASSERT_EQ(queued.size(), queuedBefore + 2);
    const auto& archived = rowOf(queued, entity_type::kParty, source);
    EXPECT_EQ(archived.action, QStringLiteral("delete"));
    EXPECT_EQ(archived.baseVersion, 4);
    // The two new rows are at the end, so they are checked by position, event first.
    const size_t first = queued.size() - 2;
    EXPECT_EQ(queued[first].entityType, entity_type::kCustomerMerge);
    // The event is filed under the customer that stays; the source appears only in the payload.
    // That payload's time keeps its milliseconds: the clock's 08:15:30.250 plus ten seconds gives
    // 08:15:40.250, where party payloads end in .000.
    EXPECT_EQ(queued[first].entityId, target);
    EXPECT_EQ(queued[first].payloadJson,
              QStringLiteral("{\"source_id\":\"p-SRC\",\"target_id\":\"p-TGT\","
                             "\"merged_at\":\"2024-03-10T08:15:40.250Z\"}"));
    EXPECT_EQ(queued[first + 1].entityType, entity_type::kAuditLog);
    EXPECT_EQ(auditRows().back().action, QStringLiteral("merge"));
    EXPECT_EQ(auditRows().back().entityId, target);
    EXPECT_EQ(auditRows().back().description, QStringLiteral("دمج اسم SRC (SRC) في اسم TGT (TGT)"));

    // A second merge into the same customer keeps the first one's event beside its own.
    const QString third = created(QStringLiteral("THREE"));
    parties().mergeCustomers(third, target);
    // Both events have the same entity type and the same target id, the pair by which a party's
    // waiting row is found and rewritten. Counting two shows that merge events are exempt from
    // that replacement, without which the first merge would be lost from the queue.
    const auto& outboxRows = db->syncOutbox();
    EXPECT_EQ(db->select(outboxRows)
                  .where(outboxRows.entityType.equals(entity_type::kCustomerMerge))
                  .get()
                  .size(),
              2u);
}

TEST_F(PartiesTest, MergeRefusesWhatWouldStrandRecords) {
    signInAdmin();
    const QString a = created(QStringLiteral("A"));
    const QString b = created(QStringLiteral("B"));
    const QString both = created(QStringLiteral("BOTH"), party_kind::kBoth);
    const QString supplier = created(QStringLiteral("S"), party_kind::kSupplier);
    const QString gone = created(QStringLiteral("GONE"));
    // Archived directly, so the refusal below comes from the stored deletion time alone.
    archive(gone);
    const QString taxed1 = created(QStringLiteral("T1"));
    const QString taxed2 = created(QStringLiteral("T2"));
    // Copying the id into the tax number gives the two customers different values, p-T1 and p-T2.
    // The other parties here have none, so the tax check does not disturb their cases.
    db->customStatement(QStringLiteral("UPDATE parties SET tax_number = id WHERE id IN (?, ?)"),
                        {taxed1, taxed2});

    struct Case {
        const char* name;
        QString source, target;
        bool invalidArgument;
        QString message;
    };
    // Only merging a party with itself is a wrong argument; the rest depend on what is stored. A
    // "both" source is refused because a merge moves the customer side only and would leave its
    // supplier records on an archived party.
    const std::vector<Case> cases{
        {"itself", a, a, true, QStringLiteral("اختر عميلين مختلفين.")},
        {"a both source", both, a, false, QStringLiteral("لا يمكن دمج عميل مسجل كمورد أيضًا.")},
        {"a supplier target", a, supplier, false, QStringLiteral("يمكن دمج العملاء فقط.")},
        {"an archived source", gone, a, false, QStringLiteral("لا يمكن دمج عميل مؤرشف.")},
        {"different tax numbers", taxed1, taxed2, false,
         QStringLiteral("لا يمكن دمج عميلين برقمي ضريبة مختلفين دون تصحيح البيانات أولًا.")},
    };
    // One count serves all the cases: none of them may write, so it must still hold after the
    // last.
    const auto before = written();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            parties().mergeCustomers(c.source, c.target);
            ADD_FAILURE() << "merged";
        } catch (const InvalidArgument& e) {
            EXPECT_TRUE(c.invalidArgument);
            EXPECT_EQ(e.message(), c.message);
        } catch (const StateError& e) {
            EXPECT_FALSE(c.invalidArgument);
            EXPECT_EQ(e.message(), c.message);
        }
    }
    EXPECT_EQ(written(), before);
    // A "both" party may keep a merged customer.
    EXPECT_NO_THROW(parties().mergeCustomers(b, both));
    // The same "both" party that was refused as a source is accepted as a target, and the plain
    // customer is the one archived.
    EXPECT_TRUE(party(b).deletedAt);
}

}  // namespace
}  // namespace tavro::test
