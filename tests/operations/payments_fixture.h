/*
 * Gives payment tests short ways to set up a customer who owes money, to build the input of a
 * payment and to read back what it wrote. A test first makes a credit sale or a debt, hands the
 * returned id to an input builder, and then compares rows, balances, posted lines or a snapshot of
 * the tables. The helpers work on one shared database, so each sees what the others have written.
 * Further helpers run two calls on competing threads, or replay the outbox into a second database,
 * where the rows that the changes refer to are copied in before the pull.
 */
#pragma once

#include "support/documents_fixture.h"

#include "core/domain/cash_movement_types.h"
#include "core/sync/change_appliers.h"
#include "core/sync/pull.h"
#include "features/operations/parties/customer_payment_service.h"
#include "features/operations/parties/receivable_service.h"

#include <QDir>

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <thread>

namespace tavro::test {

// Customers with credit sales and debts made through the program's own operations, so that the
// books agree with the balances before a payment touches them.
class PaymentsTest : public DocumentsTest {
  protected:
    CustomerPaymentService& payments() { return repo->customerPayments(); }
    ReceivableService& receivables() { return repo->receivables(); }

    // A sale of `amountMinor` left wholly on the customer's account.
    QString creditSale(const QString& partyId, int64_t amountMinor) {
        // The product does not track inventory, so no stock has to be put in first. A quantity of
        // 1000 thousandths is one unit, which makes the total equal to `amountMinor`, and the 0
        // leaves all of it unpaid.
        const QString p = product({.trackInventory = false});
        return sale({item(p, 1000, amountMinor)}, 0, partyId, {}, QStringLiteral("credit"));
    }
    QString debt(const QString& partyId, int64_t amountMinor) {
        return receivables().createCustomerDebt({.amountMinor = amountMinor,
                                                 .description = QStringLiteral("دين يدوي"),
                                                 .dueDate = std::nullopt,
                                                 .notes = std::nullopt,
                                                 .partyId = partyId});
    }
    CustomerPaymentInput toInvoice(const QString& partyId, const QString& invoiceId,
                                   int64_t amountMinor, const char* method = "cash") {
        // `debtId` keeps its default here, while `toDebt` fills it and leaves `documentId` empty,
        // so the input names one target or the other.
        return {.amountMinor = amountMinor,
                .documentId = invoiceId,
                .notes = QString(),
                .partyId = partyId,
                .paymentMethod = QString::fromLatin1(method)};
    }
    CustomerPaymentInput toDebt(const QString& partyId, const QString& debtId, int64_t amountMinor,
                                const char* method = "cash") {
        return {.amountMinor = amountMinor,
                .documentId = std::nullopt,
                .notes = QString(),
                .partyId = partyId,
                .paymentMethod = QString::fromLatin1(method),
                .debtId = debtId};
    }
    CustomerPaymentInput byCheque(CustomerPaymentInput input) {
        // `input` is a copy, so this can wrap `toInvoice` or `toDebt` and replace whatever method
        // they set.
        input.paymentMethod = QStringLiteral("check");
        // The space at each end of the number and of the bank name lets a test see whether they
        // are trimmed before they are stored.
        input.checkNumber = QStringLiteral(" 100234 ");
        input.bankName = QStringLiteral(" بنك فلسطين ");
        input.checkDueDate = kChequeDue;
        return input;
    }

    LocalCustomerPayment paymentRow(const QString& id) {
        const auto& table = db->customerPayments();
        return db->select(table).where(table.id.equals(id)).getSingle();
    }
    // Sorted by `rowid`, so the allocations come back in the order they were inserted.
    std::vector<LocalPaymentAllocation> allocationsOf(const QString& paymentId) {
        const auto& table = db->paymentAllocations();
        return db->select(table)
            .where(table.paymentId.equals(paymentId))
            .orderBy({{QStringLiteral("rowid"), false}})
            .get();
    }
    std::vector<LocalReceivedCheck> cheques() {
        return db->select(db->receivedChecks()).orderBy({{QStringLiteral("rowid"), false}}).get();
    }
    int64_t paidOf(const QString& documentId) { return document(documentId).paidMinor; }
    int64_t balanceOf(const QString& partyId) { return repo->customers().customerBalance(partyId); }

    // The lines of the one entry of this source, as (account, debit, credit), each line
    // carrying the entry's description and party.
    std::vector<JournalLineInput> postedLines(const QString& sourceType, const QString& sourceId,
                                              const QString& description,
                                              const std::optional<QString>& partyId) {
        const auto& entries = db->journalEntries();
        const auto entry =
            db->select(entries)
                .where(entries.sourceType.equals(sourceType) && entries.sourceId.equals(sourceId))
                .getSingle();
        // These are EXPECT checks because the ASSERT forms need a function that returns void; a
        // mismatch is reported and the lines are still returned.
        EXPECT_EQ(entry.description, description);
        std::vector<JournalLineInput> out;
        for (const auto& line : journalLines(entry.id)) {
            EXPECT_EQ(line.description, description);
            EXPECT_EQ(line.partyId, partyId);
            // Only the account and the two amounts are kept, since description and party were
            // checked above; expected lines can then be written as plain triples.
            out.push_back({line.accountId, line.debitMinor, line.creditMinor});
        }
        return out;
    }

    // Every row of every table a payment or a receivable may write.
    QString snapshot() {
        // Equal text before and after a call shows that it changed nothing in these tables. A
        // table that payments start to write must be added here, or its changes go unnoticed.
        return rowsOf(*db, db->documents(), db->customerPayments(), db->paymentAllocations(),
                      db->receivedChecks(), db->customerDebts(), db->customerInstallments(),
                      db->collectionPromises(), db->journalEntries(), db->journalLines(),
                      db->cashMovements(), db->cashShifts(), db->auditLogs(), db->syncOutbox());
    }

    // The outbox row of an entity, the newest.
    SyncOperation queued(const QString& entityType, const QString& entityId) {
        std::optional<SyncOperation> found;
        // There is no early exit: each later match replaces the one before, so the last row in
        // outbox order wins.
        for (const auto& row : outbox())
            if (row.entityType == entityType && row.entityId == entityId) found = row;
        EXPECT_TRUE(found) << entityType.toStdString() << ' ' << entityId.toStdString();
        // With no match the check above has already failed the test, and the empty operation only
        // gives the caller something to read.
        return found.value_or(SyncOperation{});
    }

    // Runs both at once, as two screens' background calls would, and returns how many ended
    // without an error.
    static int bothAtOnce(const std::function<void()>& first, const std::function<void()>& second) {
        std::atomic<bool> go{false};
        std::atomic<int> done{0};
        // Each thread spins until `go` is set, so the first one started does not get a head start.
        // Only `Error` is caught: an exception of another type would leave the thread and end the
        // whole test program.
        auto run = [&](const std::function<void()>& call) {
            while (!go.load()) std::this_thread::yield();
            try {
                call();
                ++done;
            } catch (const Error&) {
            }
        };
        // `std::thread` copies its arguments, so the calls are passed by reference wrappers. They
        // stay valid because both threads are joined before this function returns.
        std::thread a(run, std::cref(first));
        std::thread b(run, std::cref(second));
        go = true;
        a.join();
        b.join();
        return done.load();
    }

  public:
    // A second shop file that takes this one's outbox rows through the sync appliers, as
    // another device pulls them.
    struct OtherDevice {
        // Keeps a reference to the test, so the device must not outlive it.
        explicit OtherDevice(PaymentsTest& here) : here(here) {
            const QString folder = qEnvironmentVariable("APPDATA") + QStringLiteral("/device-b");
            QDir().mkpath(folder);
            db = std::make_unique<AppDatabase>(
                AppDatabase::directConnection(folder + QStringLiteral("/tavro_pos.sqlite")),
                here.clock);
            db->customSelect(QStringLiteral("SELECT 1"));
            sync::registerChangeAppliers(appliers, {*db, here.clock, here.uuid});
        }
        ~OtherDevice() { db->close(); }

        // The rows the pulled changes refer to, as the other device already holds them.
        void copyReferences() {
            // Parties go first because sales and debts name them. Existing rows are updated rather
            // than refused, so calling this again is harmless.
            auto& from = *here.db;
            for (const auto& row : from.select(from.parties()).get())
                db->insertOnConflictUpdate(db->parties(), row);
            for (const auto& row : from.select(from.products()).get())
                db->insertOnConflictUpdate(db->products(), row);
            for (const auto& row : from.select(from.documents()).get())
                db->insertOnConflictUpdate(db->documents(), row);
            for (const auto& row : from.select(from.customerDebts()).get())
                db->insertOnConflictUpdate(db->customerDebts(), row);
        }
        // Every outbox row of `entityType` here, pulled there in one page.
        void pull(const QString& entityType) {
            // `changes` starts as an empty array, so the page keeps its shape even when no outbox
            // row matches. Matching rows keep their outbox order, and each is given version 1.
            Json page{{"changes", Json::array()}, {"next_cursor", "c1"}, {"has_more", false}};
            for (const auto& row : here.outbox())
                if (row.entityType == entityType)
                    page["changes"].push_back({{"entity_type", row.entityType},
                                               {"entity_id", row.entityId},
                                               {"version", 1},
                                               {"action", row.action},
                                               {"payload", parseJson(row.payloadJson)}});
            sync::applyPullPage(*db, *here.clock, appliers, page);
        }

        PaymentsTest& here;
        // Declared before `appliers`, which are registered on this database and so are destroyed
        // before it.
        std::unique_ptr<AppDatabase> db;
        sync::ChangeAppliers appliers;
    };

  protected:
    // 2024-04-01 09:00 local (06:00 UTC): the cheque's due date as the dialog's picker gives it.
    const QDateTime kChequeDue = QDateTime::fromSecsSinceEpoch(1711951200).toLocalTime();
};

}  // namespace tavro::test
