// Card settlement and the repair of failed and conflicting outbox rows.
#include "support/operations_fixture.h"

#include "core/sync/change_appliers.h"
#include "core/sync/pull.h"
#include "support/temp_profile.h"

namespace tavro::test {
namespace {

class CardSettlementTest : public OperationsTest {
  protected:
    // Inserts the document and its pending card payment directly, without journal, outbox or audit
    // rows. The tests depend on this: whatever they find in those tables afterwards was written by
    // the settlement.
    LocalDocumentPayment pendingCard(const QString& type, int64_t amount = 500) {
        const auto document = insertDocument(type, amount, 0, amount);
        return insertPayment(document, payment_method::kCard, amount, status::kPending);
    }
    LocalDocumentPayment paymentRow(const QString& id) {
        const auto& t = db->documentPayments();
        return db->select(t).where(t.id.equals(id)).getSingle();
    }
};

// Expected holds the journal rows as account, debit, credit for a payment of 500.
struct SettlementCase {
    const char* name;
    const char* documentType;
    Lines expected;
};
TAVRO_PRINT_CASE(SettlementCase)

class CardSettlementRuleTest : public CardSettlementTest,
                               public ::testing::WithParamInterface<SettlementCase> {};

TEST_P(CardSettlementRuleTest, MovesTheAmountBetweenTheClearingAndTheBankAccount) {
    signInWith({Permission::AccountingManage});
    const auto payment = pendingCard(QString::fromUtf8(GetParam().documentType));
    // The 42 extra microseconds make the time need all six decimals, so the payload check below
    // would catch a time cut to milliseconds.
    clock->set(kStartMicros + 42);

    repo->cardSettlement().settleCardPayment(payment.id);

    // Built from the payment as inserted and compared as a whole row, so a change to any field
    // other than the status fails the test.
    auto settled = payment;
    settled.status = status::kSettled;
    settled.reference = std::nullopt;
    EXPECT_EQ(paymentRow(payment.id), settled);

    // The entry is found under the payment's id, not the document's: the payment is the source of
    // a settlement.
    const auto journal = repo->journalReads().documentJournal(payment.id);
    ASSERT_TRUE(journal.entry);
    EXPECT_EQ(journal.entry->sourceType, entity_type::kCardSettlement);
    EXPECT_EQ(journal.entry->description, QStringLiteral("تسوية دفعة بطاقة"));
    EXPECT_EQ(inputsOf(journal.lines), GetParam().expected);
    // Money only moves between two accounts of the business itself, so no customer or supplier may
    // appear on the lines.
    for (const auto& line : journal.lines) EXPECT_EQ(line.partyId, std::nullopt);

    const auto rows = outbox();
    // The order is part of the check: the journal entry is queued ahead of the settlement, and the
    // audit row comes last.
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0].entityType, entity_type::kJournalEntry);
    EXPECT_EQ(rows[1].entityType, entity_type::kCardSettlement);
    EXPECT_EQ(rows[1].entityId, payment.id);
    EXPECT_EQ(rows[1].baseVersion, 0);
    // Compared as text, so the order of the keys and the explicit null for the missing reference
    // count as well. The time is the clock's start at .250 seconds plus the 42 microseconds set
    // above.
    EXPECT_EQ(rows[1].payloadJson,
              QStringLiteral("{\"payment_id\":\"") + payment.id +
                  QStringLiteral("\",\"amount_minor\":500,\"reference\":null,"
                                 "\"settled_at\":\"2024-03-10T08:15:30.250042Z\"}"));
    EXPECT_EQ(rows[2].entityType, entity_type::kAuditLog);

    const auto audits = auditRows();
    ASSERT_EQ(audits.size(), 1u);
    EXPECT_EQ(audits[0].action, QStringLiteral("settle"));
    // The audit row names the payment as its entity, while the outbox row above uses the
    // settlement type; both carry the payment's id.
    EXPECT_EQ(audits[0].entityType, entity_type::kCardPayment);
    EXPECT_EQ(audits[0].entityId, payment.id);
    EXPECT_EQ(audits[0].description, QStringLiteral("تسوية دفعة بطاقة بقيمة 500"));
    EXPECT_EQ(audits[0].userName, kClerkName);
    expectBalanced();
}

// A card sale left its amount in the clearing account, so settling moves it on to the bank; a
// purchase runs the other way. The case names become part of the test names, where GoogleTest
// accepts only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Cases, CardSettlementRuleTest,
    ::testing::Values(
        SettlementCase{"Sale", "sale", {{chart::kBank, 500, 0}, {chart::kCardClearing, 0, 500}}},
        // A purchase credited its card payment to 112; settling it clears that credit.
        SettlementCase{
            "Purchase", "purchase", {{chart::kCardClearing, 500, 0}, {chart::kBank, 0, 500}}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(CardSettlementTest, OnlyAPendingCardPaymentCanBeSettledAndARefusalWritesNothing) {
    signInAdmin();
    const auto card = pendingCard(document_type::kSale);
    const auto document = insertDocument(document_type::kSale, 100, 0, 100);
    const auto cash = insertPayment(document, payment_method::kCash, 100, status::kSettled);
    const auto cheque = insertPayment(document, payment_method::kCheck, 100, status::kPending);
    repo->cardSettlement().settleCardPayment(card.id);
    const size_t outboxAfterFirst = outbox().size();

    // Each id fails for a reason of its own. The card is the right method but already settled, the
    // cash payment is neither card nor pending, and the cheque is pending but not a card. Checking
    // only the status would let the cheque through, and checking only the method would settle the
    // card twice.
    for (const auto& id : {card.id, cash.id, cheque.id}) {
        try {
            repo->cardSettlement().settleCardPayment(id);
            ADD_FAILURE() << "settled " << id.toStdString();
        } catch (const StateError& e) {
            EXPECT_EQ(e.message(), QStringLiteral("دفعة البطاقة ليست قيد التسوية."));
        }
    }
    EXPECT_THROW(repo->cardSettlement().settleCardPayment(QStringLiteral("no-such-payment")),
                 StateError);
    EXPECT_EQ(paymentRow(cheque.id), cheque);
    // One entry and one audit row belong to the settlement that succeeded; the four refused
    // attempts add nothing.
    EXPECT_EQ(db->select(db->journalEntries()).get().size(), 1u);
    EXPECT_EQ(outbox().size(), outboxAfterFirst);
    EXPECT_EQ(auditRows().size(), 1u);
}

// A clock that moves on a second at every reading.
class SteppingClock final : public Clock {
  public:
    explicit SteppingClock(int64_t startMicros) : next_(startMicros) {}
    // Returns the current value and then moves on, so the first reading is exactly startMicros.
    // The interface makes this method const, hence the mutable counter, and the atomic step keeps
    // readings from several threads distinct.
    int64_t nowMicros() const override { return next_.fetch_add(1000000); }

  private:
    mutable std::atomic<int64_t> next_;
};

TEST_F(CardSettlementTest, EveryTimeOfOneSettlementIsTheOneReadingOfTheClock) {
    signInWith({Permission::AccountingManage});
    const auto payment = pendingCard(document_type::kSale);
    // A second repository on the same database and session, differing only in its clock. If the
    // settlement read the time twice, the later value would be at least one second ahead and one
    // of the checks below would fail.
    OperationsRepository stepping(*db, uuid, *auth, std::make_shared<SteppingClock>(kStartMicros));

    stepping.cardSettlement().settleCardPayment(payment.id);

    // Date columns come back in whole seconds, so the start of 1710058530250000 microseconds reads
    // as 1710058530. The entry number keeps the full microsecond value.
    const QDateTime at = QDateTime::fromSecsSinceEpoch(1710058530);
    const auto journal = stepping.journalReads().documentJournal(payment.id);
    ASSERT_TRUE(journal.entry);
    EXPECT_EQ(journal.entry->entryDate, at);
    EXPECT_EQ(journal.entry->createdAt, at);
    EXPECT_EQ(journal.entry->entryNumber, QStringLiteral("JE-1710058530250000"));
    const auto rows = outbox();
    ASSERT_EQ(rows.size(), 3u);
    for (const auto& row : rows) {
        EXPECT_EQ(row.occurredAt, at) << row.entityType.toStdString();
        EXPECT_EQ(row.updatedAt, at) << row.entityType.toStdString();
    }
    // With no microseconds beyond the millisecond, the time is written with three decimals; the
    // earlier test, with 42 more, gets six.
    EXPECT_NE(
        rows[1].payloadJson.indexOf(QStringLiteral("\"settled_at\":\"2024-03-10T08:15:30.250Z\"")),
        -1);
    EXPECT_EQ(auditRows().at(0).createdAt, at);
}

// The program's appliers number with its writers' generator: a settlement pulled in the
// microsecond of a local one still gets an entry number of its own.
TEST_F(CardSettlementTest, APulledSettlementIsNumberedByTheWritersGenerator) {
    signInWith({Permission::AccountingManage});
    const auto here = pendingCard(QString(document_type::kSale));
    const auto pulled = pendingCard(QString(document_type::kSale), 700);
    repo->cardSettlement().settleCardPayment(here.id);

    sync::ChangeAppliers appliers;
    // Passing the repository's own number generator is the point of the test. The clock does not
    // move between the two settlements, so a separate generator could hand out the same JE number
    // again.
    sync::registerChangeAppliers(appliers, {*db, clock, uuid, repo->businessNumbers()});
    const Json change{{"entity_type", "card_settlement"},
                      {"entity_id", pulled.id},
                      {"version", 1},
                      {"action", "upsert"},
                      {"payload", {{"payment_id", pulled.id}, {"amount_minor", 700}}}};
    sync::applyPullPage(
        *db, *clock, appliers,
        {{"changes", Json::array({change})}, {"next_cursor", "c1"}, {"has_more", false}});

    const auto& entries = db->journalEntries();
    // The numbers have the same length, so sorting them as text puts them in numeric order.
    const auto numbers = db->select(entries).orderBy({entries.entryNumber.asc()}).get();
    ASSERT_EQ(numbers.size(), 2u);
    EXPECT_EQ(numbers[0].entryNumber, QStringLiteral("JE-%1").arg(clock->nowMicros()));
    // The generator has already given out the current microsecond to the local entry, so the
    // pulled one gets the next value up.
    EXPECT_EQ(numbers[1].entryNumber, QStringLiteral("JE-%1").arg(clock->nowMicros() + 1));
    EXPECT_EQ(numbers[1].sourceId, pulled.id);
}

TEST_F(CardSettlementTest, WithoutAccountingManageNothingIsTouched) {
    // Managing sync and settings does not include settling cards.
    signInWith({Permission::SyncManage, Permission::SettingsManage});
    const auto card = pendingCard(document_type::kSale);
    EXPECT_THROW(repo->cardSettlement().settleCardPayment(card.id), AuthorizationException);
    EXPECT_EQ(paymentRow(card.id), card);
    EXPECT_TRUE(outbox().empty());
}

TEST_F(CardSettlementTest, TheWatchedListShowsPendingCardsOfAnyDocumentNewestFirst) {
    signInAdmin();
    const auto sale = pendingCard(document_type::kSale);
    const auto purchase = pendingCard(document_type::kPurchase);  // created later
    const auto document = insertDocument(document_type::kSale, 100, 0, 100);
    insertPayment(document, payment_method::kCash, 100, status::kSettled);
    insertPayment(document, payment_method::kCheck, 100, status::kPending);

    // The unique_ptr owns the watch and ends it with the test. Results arrive on their own time,
    // so each expectation waits for them first; the ASSERT lines also keep the indexing below
    // within the list.
    std::unique_ptr<db::Watch<std::vector<LocalDocumentPayment>>> watch(
        repo->cardSettlement().watchPendingCardPayments());
    ASSERT_TRUE(waitUntil([&] { return watch->ready(); }));
    ASSERT_EQ(watch->value().size(), 2u);
    EXPECT_EQ(watch->value()[0].id, purchase.id);
    EXPECT_EQ(watch->value()[1].id, sale.id);

    // No new query is made: the same watch has to notice the write and drop the settled purchase.
    repo->cardSettlement().settleCardPayment(purchase.id);
    ASSERT_TRUE(waitUntil([&] { return watch->value().size() == 1; }));
    EXPECT_EQ(watch->value()[0].id, sale.id);
}

// --- sync repair ---------------------------------------------------------------------------

class SyncRepairTest : public OperationsTest {
  protected:
    SyncOperation row(const QString& operationId) {
        const auto& t = db->syncOutbox();
        return db->select(t).where(t.operationId.equals(operationId)).getSingle();
    }
    SyncState syncState() { return db->select(db->syncStates()).getSingle(); }
    // The fixture's start time in whole seconds, which is how a time written during these tests
    // reads back from the database.
    const QDateTime stored = QDateTime::fromSecsSinceEpoch(1710058530);
};

TEST_F(SyncRepairTest, RetryingAllTurnsOnlyFailedRowsBackToPending) {
    signInWith({Permission::SyncManage});
    const auto failed = insertOutboxRow(entity_type::kParty, QStringLiteral("a"), status::kFailed,
                                        QStringLiteral("timeout"));
    const auto conflict =
        insertOutboxRow(entity_type::kParty, QStringLiteral("b"), status::kConflict,
                        QStringLiteral("server_version_conflict:7"));
    const auto pending =
        insertOutboxRow(entity_type::kParty, QStringLiteral("c"), status::kPending);

    // Without an id the call covers the failed rows only. A conflict has to stay, since sending it
    // again with its old base version would not settle which side wins.
    repo->syncRepair().retryFailedSync();

    auto retried = failed;
    retried.status = status::kPending;
    // The retry time is set to now instead of being cleared, which makes the row due at once.
    retried.retryAfter = stored;
    retried.lastError = std::nullopt;
    retried.updatedAt = stored;
    EXPECT_EQ(row(failed.operationId), retried);  // attempts, payload and base version stay
    EXPECT_EQ(row(conflict.operationId), conflict);
    EXPECT_EQ(row(pending.operationId), pending);
    EXPECT_TRUE(auditRows().empty());
}

TEST_F(SyncRepairTest, RetryingOneRowTakesItWhateverItsStatus) {
    signInWith({Permission::SyncManage});
    const auto conflict =
        insertOutboxRow(entity_type::kParty, QStringLiteral("b"), status::kConflict,
                        QStringLiteral("server_version_conflict:7"));
    const auto other = insertOutboxRow(entity_type::kParty, QStringLiteral("d"), status::kFailed);
    // Naming a row overrides the status filter, so even a conflict goes back to pending. Its base
    // version stays as it was; moving that to the server's version is the work of resolveConflict.
    repo->syncRepair().retryFailedSync(conflict.operationId);
    EXPECT_EQ(row(conflict.operationId).status, status::kPending);
    EXPECT_EQ(row(conflict.operationId).baseVersion, conflict.baseVersion);
    EXPECT_EQ(row(other.operationId), other);
    // An id that matches nothing is silently ignored here, whereas resolveConflict throws a
    // StateError for one.
    EXPECT_NO_THROW(repo->syncRepair().retryFailedSync(QStringLiteral("no-such-operation")));
}

TEST_F(SyncRepairTest, RetryingNeedsSyncManage) {
    signInWith({Permission::SettingsManage});
    const auto failed = insertOutboxRow(entity_type::kParty, QStringLiteral("a"), status::kFailed);
    // Both forms are tried, with and without an id, because each must ask for the permission.
    EXPECT_THROW(repo->syncRepair().retryFailedSync(), AuthorizationException);
    EXPECT_THROW(repo->syncRepair().retryFailedSync(failed.operationId), AuthorizationException);
    EXPECT_EQ(row(failed.operationId), failed);
}

TEST_F(SyncRepairTest, KeepingTheLocalVersionRebasesOnTheServersVersion) {
    signInWith({Permission::SyncManage});
    const auto conflict =
        insertOutboxRow(document_type::kSale, QStringLiteral("doc-1"), status::kConflict,
                        QStringLiteral("server_version_conflict:7"));
    // True keeps the local change. The server's version is read from the end of the error text, so
    // server_version_conflict:7 gives a base version of 7 and the row can be sent again on top of
    // it.
    repo->syncRepair().resolveConflict(conflict.operationId, true);

    // Only these four fields may differ; unlike a retry, resolving leaves retryAfter alone.
    auto resolved = conflict;
    resolved.baseVersion = 7;
    resolved.status = status::kPending;
    resolved.lastError = std::nullopt;
    resolved.updatedAt = stored;
    EXPECT_EQ(row(conflict.operationId), resolved);
    const auto audits = auditRows();
    ASSERT_EQ(audits.size(), 1u);
    EXPECT_EQ(audits[0].action, QStringLiteral("resolve"));
    EXPECT_EQ(audits[0].entityType, entity_type::kSyncConflict);
    // The audit row points to the conflicting document, not to the outbox operation.
    EXPECT_EQ(audits[0].entityId, QStringLiteral("doc-1"));
    EXPECT_EQ(audits[0].description, QStringLiteral("اعتماد النسخة المحلية"));
}

TEST_F(SyncRepairTest, AnUnreadableServerVersionLeavesTheConflict) {
    signInWith({Permission::SyncManage});
    // The three forms are a prefix without a number, a number that cannot be parsed and no error
    // text at all. Without a version there is nothing to rebase on, so the row must stay in
    // conflict instead of going out with a guessed one.
    for (const std::optional<QString>& error :
         {std::optional<QString>(QStringLiteral("server_version_conflict:")),
          std::optional<QString>(QStringLiteral("server_version_conflict:seven")),
          std::optional<QString>()}) {
        const auto conflict = insertOutboxRow(document_type::kSale, QStringLiteral("doc-1"),
                                              status::kConflict, error);
        try {
            repo->syncRepair().resolveConflict(conflict.operationId, true);
            ADD_FAILURE() << "resolved " << error.value_or(QStringLiteral("<none>")).toStdString();
        } catch (const StateError& e) {
            EXPECT_EQ(e.message(), QStringLiteral("تعذر تحديد إصدار الخادم."));
        }
        EXPECT_EQ(row(conflict.operationId), conflict);
    }
    EXPECT_TRUE(auditRows().empty());
}

TEST_F(SyncRepairTest, KeepingTheServersVersionDeletesTheRowAndRestartsThePull) {
    signInWith({Permission::SyncManage});
    // Lies well before the fixture's clock, so the state check below can tell a kept pull time
    // from one overwritten with now.
    const QDateTime lastPull = QDateTime::fromSecsSinceEpoch(1700000000);
    SyncStatesCompanion pulled;
    pulled.pullCursor = std::optional<QString>(QStringLiteral("cursor-9"));
    pulled.lastPullAt = std::optional<QDateTime>(lastPull);
    db->update(db->syncStates(), pulled, db->syncStates().organizationId.equals(kOrganizationId));
    const auto conflict =
        insertOutboxRow(entity_type::kParty, QStringLiteral("p"), status::kConflict,
                        QStringLiteral("server_version_conflict:3"));
    const auto another =
        insertOutboxRow(entity_type::kParty, QStringLiteral("q"), status::kConflict,
                        QStringLiteral("server_version_conflict:4"));

    // False gives up the local change. Its outbox row is deleted, and the pull cursor is cleared
    // so that the next pull starts over and can bring the server's version again.
    repo->syncRepair().resolveConflict(conflict.operationId, false);

    const auto& t = db->syncOutbox();
    EXPECT_TRUE(db->select(t).where(t.operationId.equals(conflict.operationId)).get().empty());
    EXPECT_EQ(row(another.operationId), another);
    // The whole state row is compared: the cursor is gone and updatedAt moves to now, but
    // lastPullAt keeps the time of the last real pull.
    EXPECT_EQ(syncState(), (SyncState{.organizationId = kOrganizationId,
                                      .pullCursor = std::nullopt,
                                      .lastPullAt = lastPull,
                                      .updatedAt = stored}));
    EXPECT_EQ(auditRows().at(0).description, QStringLiteral("اعتماد نسخة الخادم"));
}

TEST_F(SyncRepairTest, ARowNoLongerInConflictIsLeftAloneAndAMissingOneFails) {
    signInWith({Permission::SyncManage});
    const auto pending =
        insertOutboxRow(entity_type::kParty, QStringLiteral("p"), status::kPending);
    // Both choices are tried on a pending row. The second matters most, since acting on it would
    // delete a change that is still waiting to be sent.
    repo->syncRepair().resolveConflict(pending.operationId, true);
    repo->syncRepair().resolveConflict(pending.operationId, false);
    EXPECT_EQ(row(pending.operationId), pending);
    EXPECT_TRUE(auditRows().empty());
    EXPECT_THROW(repo->syncRepair().resolveConflict(QStringLiteral("no-such-operation"), true),
                 StateError);
}

TEST_F(SyncRepairTest, ResolvingNeedsSyncManage) {
    signInWith({Permission::AccountingManage});
    const auto conflict =
        insertOutboxRow(entity_type::kParty, QStringLiteral("p"), status::kConflict,
                        QStringLiteral("server_version_conflict:3"));
    // Uses the choice that deletes the row, where a missing permission check would lose the local
    // change.
    EXPECT_THROW(repo->syncRepair().resolveConflict(conflict.operationId, false),
                 AuthorizationException);
    EXPECT_EQ(row(conflict.operationId), conflict);
}

TEST_F(SyncRepairTest, TheWatchedListHoldsFailedAndConflictRowsNewestChangeFirst) {
    signInWith({Permission::SyncManage});
    const auto failed = insertOutboxRow(entity_type::kParty, QStringLiteral("a"), status::kFailed);
    const auto conflict =
        insertOutboxRow(entity_type::kParty, QStringLiteral("b"), status::kConflict,
                        QStringLiteral("server_version_conflict:1"));
    // A pending row is ordinary queued work and must not show up in the list.
    insertOutboxRow(entity_type::kParty, QStringLiteral("c"), status::kPending);

    std::unique_ptr<db::Watch<std::vector<SyncOperation>>> watch(
        repo->syncRepair().watchFailedSync());
    ASSERT_TRUE(waitUntil([&] { return watch->ready(); }));
    ASSERT_EQ(watch->value().size(), 2u);
    EXPECT_EQ(watch->value()[0].operationId, conflict.operationId);
    EXPECT_EQ(watch->value()[1].operationId, failed.operationId);

    // Only the failed row turns pending and leaves the list. The conflict remains until it is
    // resolved or retried by its id.
    repo->syncRepair().retryFailedSync();
    ASSERT_TRUE(waitUntil([&] { return watch->value().size() == 1; }));
    EXPECT_EQ(watch->value()[0].operationId, conflict.operationId);
}

}  // namespace
}  // namespace tavro::test
