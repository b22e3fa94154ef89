// Card settlement and the repair of failed and conflicting outbox rows.
#include "operations_fixture.h"

#include "support/temp_profile.h"

namespace tavro::test {
namespace {

using Lines = std::vector<JournalLineInput>;

Lines inputsOf(const std::vector<LocalJournalLine>& lines) {
    Lines out;
    for (const auto& l : lines) out.push_back({l.accountId, l.debitMinor, l.creditMinor});
    return out;
}

class CardSettlementTest : public OperationsTest {
  protected:
    LocalDocumentPayment pendingCard(const QString& type, int64_t amount = 500) {
        const auto document = insertDocument(type, amount, 0, amount);
        return insertPayment(document, QStringLiteral("card"), amount, QStringLiteral("pending"));
    }
    LocalDocumentPayment paymentRow(const QString& id) {
        const auto& t = db->documentPayments();
        return db->select(t).where(t.id.equals(id)).getSingle();
    }
};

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
    clock->set(kStartMicros + 42);

    repo->cardSettlement().settleCardPayment(payment.id);

    auto settled = payment;
    settled.status = QStringLiteral("settled");
    settled.reference = std::nullopt;
    EXPECT_EQ(paymentRow(payment.id), settled);

    const auto journal = repo->journal().documentJournal(payment.id);
    ASSERT_TRUE(journal.entry);
    EXPECT_EQ(journal.entry->sourceType, QStringLiteral("card_settlement"));
    EXPECT_EQ(journal.entry->description, QStringLiteral("تسوية دفعة بطاقة"));
    EXPECT_EQ(inputsOf(journal.lines), GetParam().expected);
    for (const auto& line : journal.lines) EXPECT_EQ(line.partyId, std::nullopt);

    const auto rows = outbox();
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0].entityType, QStringLiteral("journal_entry"));
    EXPECT_EQ(rows[1].entityType, QStringLiteral("card_settlement"));
    EXPECT_EQ(rows[1].entityId, payment.id);
    EXPECT_EQ(rows[1].baseVersion, 0);
    EXPECT_EQ(rows[1].payloadJson,
              QStringLiteral("{\"payment_id\":\"") + payment.id +
                  QStringLiteral("\",\"amount_minor\":500,\"reference\":null,"
                                 "\"settled_at\":\"2024-03-10T08:15:30.250042Z\"}"));
    EXPECT_EQ(rows[2].entityType, QStringLiteral("audit_log"));

    const auto audits = auditRows();
    ASSERT_EQ(audits.size(), 1u);
    EXPECT_EQ(audits[0].action, QStringLiteral("settle"));
    EXPECT_EQ(audits[0].entityType, QStringLiteral("card_payment"));
    EXPECT_EQ(audits[0].entityId, payment.id);
    EXPECT_EQ(audits[0].description, QStringLiteral("تسوية دفعة بطاقة بقيمة 500"));
    EXPECT_EQ(audits[0].userName, kClerkName);
    expectBalanced();
}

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
    const auto card = pendingCard(QStringLiteral("sale"));
    const auto document = insertDocument(QStringLiteral("sale"), 100, 0, 100);
    const auto cash =
        insertPayment(document, QStringLiteral("cash"), 100, QStringLiteral("settled"));
    const auto cheque =
        insertPayment(document, QStringLiteral("check"), 100, QStringLiteral("pending"));
    repo->cardSettlement().settleCardPayment(card.id);
    const size_t outboxAfterFirst = outbox().size();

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
    EXPECT_EQ(db->select(db->journalEntries()).get().size(), 1u);
    EXPECT_EQ(outbox().size(), outboxAfterFirst);
    EXPECT_EQ(auditRows().size(), 1u);
}

TEST_F(CardSettlementTest, WithoutAccountingManageNothingIsTouched) {
    signInWith({Permission::SyncManage, Permission::SettingsManage});
    const auto card = pendingCard(QStringLiteral("sale"));
    EXPECT_THROW(repo->cardSettlement().settleCardPayment(card.id), AuthorizationException);
    EXPECT_EQ(paymentRow(card.id), card);
    EXPECT_TRUE(outbox().empty());
}

TEST_F(CardSettlementTest, TheWatchedListShowsPendingCardsOfAnyDocumentNewestFirst) {
    signInAdmin();
    const auto sale = pendingCard(QStringLiteral("sale"));
    const auto purchase = pendingCard(QStringLiteral("purchase"));  // created later
    const auto document = insertDocument(QStringLiteral("sale"), 100, 0, 100);
    insertPayment(document, QStringLiteral("cash"), 100, QStringLiteral("settled"));
    insertPayment(document, QStringLiteral("check"), 100, QStringLiteral("pending"));

    std::unique_ptr<db::Watch<std::vector<LocalDocumentPayment>>> watch(
        repo->cardSettlement().watchPendingCardPayments());
    ASSERT_TRUE(waitUntil([&] { return watch->ready(); }));
    ASSERT_EQ(watch->value().size(), 2u);
    EXPECT_EQ(watch->value()[0].id, purchase.id);
    EXPECT_EQ(watch->value()[1].id, sale.id);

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
    const QDateTime stored = QDateTime::fromSecsSinceEpoch(1710058530);
};

TEST_F(SyncRepairTest, RetryingAllTurnsOnlyFailedRowsBackToPending) {
    signInWith({Permission::SyncManage});
    const auto failed = insertOutboxRow(QStringLiteral("party"), QStringLiteral("a"),
                                        QStringLiteral("failed"), QStringLiteral("timeout"));
    const auto conflict =
        insertOutboxRow(QStringLiteral("party"), QStringLiteral("b"), QStringLiteral("conflict"),
                        QStringLiteral("server_version_conflict:7"));
    const auto pending =
        insertOutboxRow(QStringLiteral("party"), QStringLiteral("c"), QStringLiteral("pending"));

    repo->syncRepair().retryFailedSync();

    auto retried = failed;
    retried.status = QStringLiteral("pending");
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
        insertOutboxRow(QStringLiteral("party"), QStringLiteral("b"), QStringLiteral("conflict"),
                        QStringLiteral("server_version_conflict:7"));
    const auto other =
        insertOutboxRow(QStringLiteral("party"), QStringLiteral("d"), QStringLiteral("failed"));
    repo->syncRepair().retryFailedSync(conflict.operationId);
    EXPECT_EQ(row(conflict.operationId).status, QStringLiteral("pending"));
    EXPECT_EQ(row(conflict.operationId).baseVersion, conflict.baseVersion);
    EXPECT_EQ(row(other.operationId), other);
    EXPECT_NO_THROW(repo->syncRepair().retryFailedSync(QStringLiteral("no-such-operation")));
}

TEST_F(SyncRepairTest, RetryingNeedsSyncManage) {
    signInWith({Permission::SettingsManage});
    const auto failed =
        insertOutboxRow(QStringLiteral("party"), QStringLiteral("a"), QStringLiteral("failed"));
    EXPECT_THROW(repo->syncRepair().retryFailedSync(), AuthorizationException);
    EXPECT_THROW(repo->syncRepair().retryFailedSync(failed.operationId), AuthorizationException);
    EXPECT_EQ(row(failed.operationId), failed);
}

TEST_F(SyncRepairTest, KeepingTheLocalVersionRebasesOnTheServersVersion) {
    signInWith({Permission::SyncManage});
    const auto conflict =
        insertOutboxRow(QStringLiteral("sale"), QStringLiteral("doc-1"), QStringLiteral("conflict"),
                        QStringLiteral("server_version_conflict:7"));
    repo->syncRepair().resolveConflict(conflict.operationId, true);

    auto resolved = conflict;
    resolved.baseVersion = 7;
    resolved.status = QStringLiteral("pending");
    resolved.lastError = std::nullopt;
    resolved.updatedAt = stored;
    EXPECT_EQ(row(conflict.operationId), resolved);
    const auto audits = auditRows();
    ASSERT_EQ(audits.size(), 1u);
    EXPECT_EQ(audits[0].action, QStringLiteral("resolve"));
    EXPECT_EQ(audits[0].entityType, QStringLiteral("sync_conflict"));
    EXPECT_EQ(audits[0].entityId, QStringLiteral("doc-1"));
    EXPECT_EQ(audits[0].description, QStringLiteral("اعتماد النسخة المحلية"));
}

TEST_F(SyncRepairTest, AnUnreadableServerVersionLeavesTheConflict) {
    signInWith({Permission::SyncManage});
    for (const std::optional<QString>& error :
         {std::optional<QString>(QStringLiteral("server_version_conflict:")),
          std::optional<QString>(QStringLiteral("server_version_conflict:seven")),
          std::optional<QString>()}) {
        const auto conflict = insertOutboxRow(QStringLiteral("sale"), QStringLiteral("doc-1"),
                                              QStringLiteral("conflict"), error);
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
    const QDateTime lastPull = QDateTime::fromSecsSinceEpoch(1700000000);
    SyncStatesCompanion pulled;
    pulled.pullCursor = std::optional<QString>(QStringLiteral("cursor-9"));
    pulled.lastPullAt = std::optional<QDateTime>(lastPull);
    db->update(db->syncStates(), pulled, db->syncStates().organizationId.equals(kOrganizationId));
    const auto conflict =
        insertOutboxRow(QStringLiteral("party"), QStringLiteral("p"), QStringLiteral("conflict"),
                        QStringLiteral("server_version_conflict:3"));
    const auto another =
        insertOutboxRow(QStringLiteral("party"), QStringLiteral("q"), QStringLiteral("conflict"),
                        QStringLiteral("server_version_conflict:4"));

    repo->syncRepair().resolveConflict(conflict.operationId, false);

    const auto& t = db->syncOutbox();
    EXPECT_TRUE(db->select(t).where(t.operationId.equals(conflict.operationId)).get().empty());
    EXPECT_EQ(row(another.operationId), another);
    EXPECT_EQ(syncState(), (SyncState{.organizationId = kOrganizationId,
                                      .pullCursor = std::nullopt,
                                      .lastPullAt = lastPull,
                                      .updatedAt = stored}));
    EXPECT_EQ(auditRows().at(0).description, QStringLiteral("اعتماد نسخة الخادم"));
}

TEST_F(SyncRepairTest, ARowNoLongerInConflictIsLeftAloneAndAMissingOneFails) {
    signInWith({Permission::SyncManage});
    const auto pending =
        insertOutboxRow(QStringLiteral("party"), QStringLiteral("p"), QStringLiteral("pending"));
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
        insertOutboxRow(QStringLiteral("party"), QStringLiteral("p"), QStringLiteral("conflict"),
                        QStringLiteral("server_version_conflict:3"));
    EXPECT_THROW(repo->syncRepair().resolveConflict(conflict.operationId, false),
                 AuthorizationException);
    EXPECT_EQ(row(conflict.operationId), conflict);
}

TEST_F(SyncRepairTest, TheWatchedListHoldsFailedAndConflictRowsNewestChangeFirst) {
    signInWith({Permission::SyncManage});
    const auto failed =
        insertOutboxRow(QStringLiteral("party"), QStringLiteral("a"), QStringLiteral("failed"));
    const auto conflict =
        insertOutboxRow(QStringLiteral("party"), QStringLiteral("b"), QStringLiteral("conflict"),
                        QStringLiteral("server_version_conflict:1"));
    insertOutboxRow(QStringLiteral("party"), QStringLiteral("c"), QStringLiteral("pending"));

    std::unique_ptr<db::Watch<std::vector<SyncOperation>>> watch(
        repo->syncRepair().watchFailedSync());
    ASSERT_TRUE(waitUntil([&] { return watch->ready(); }));
    ASSERT_EQ(watch->value().size(), 2u);
    EXPECT_EQ(watch->value()[0].operationId, conflict.operationId);
    EXPECT_EQ(watch->value()[1].operationId, failed.operationId);

    repo->syncRepair().retryFailedSync();
    ASSERT_TRUE(waitUntil([&] { return watch->value().size() == 1; }));
    EXPECT_EQ(watch->value()[0].operationId, conflict.operationId);
}

}  // namespace
}  // namespace tavro::test
