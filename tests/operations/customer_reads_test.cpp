// What customers owe: balances, open items, the catalogue with its ageing, and the party lists.
// The SQL reads are held against the rules applied row by row on generated data.
#include "support/operations_fixture.h"

#include "core/accounting/chart.h"
#include "core/domain/party_kinds.h"
#include "features/operations/parties/customer_reads.h"
#include "support/temp_profile.h"

#include <QHash>

#include <algorithm>
#include <map>
#include <random>

namespace tavro::test {
namespace {

// Checks the customer reads from three sides: small hand-made cases with known totals, seeded
// random books, and books where each row also gets a journal entry. The base fixture's helpers
// insert rows straight into the tables, so a test may build states in any combination, and the
// reads under test then query the same database. For the random books, Books copies the tables
// into memory and works out each answer with plain loops, and the SQL answers must equal it. The
// ledger tests instead compare the customers' total with the receivables account after groups of
// postings. Times are taken relative to the fixture's clock.
constexpr int64_t kDay = 86400;

class CustomerReadsTest : public OperationsTest {
  protected:
    // Fetched from the repository on each call, so tests read back through the same object that
    // serves the application and keep no reference of their own.
    CustomerReads& reads() { return repo->customers(); }

    // Inserts the party first and then archives it by setting deletedAt, so an archived party is
    // still a stored row. The reads differ on such rows: getParties leaves them out, while the
    // watched list and the catalogue keep them.
    QString party(const QString& kind = party_kind::kCustomer, bool archived = false) {
        const QString id = insertParty(kind);
        if (archived) {
            PartiesCompanion gone;
            gone.deletedAt = std::optional<QDateTime>(nowUtc());
            db->update(db->parties(), gone, db->parties().id.equals(id));
        }
        return id;
    }
    // Writes one document row and nothing else: no journal entry, payment or allocation. With
    // other types and notes it also serves for purchases and returns. The amounts are not checked,
    // so paid may exceed total, which the random books use. The returned struct is a snapshot;
    // later SQL updates to the row do not reach it.
    LocalDocument sale(const QString& partyId, int64_t total, int64_t paid,
                       std::optional<QDateTime> due = std::nullopt,
                       const QString& type = document_type::kSale,
                       std::optional<QString> notes = std::nullopt,
                       QString status = status::kPosted, bool archived = false,
                       std::optional<QDateTime> date = std::nullopt) {
        // The counter is shared by documents, debts, payments and allocations, so a number is used
        // once in a test whatever the table: a sale made first is doc-1 and a debt made next is
        // debt-2.
        const QString id = QStringLiteral("doc-%1").arg(++rows_);
        // One instant fills the document date, both timestamps and, for an archived row,
        // deletedAt. Backdating a sale therefore backdates all of them, but never its due date,
        // which is passed separately.
        const QDateTime at = date.value_or(nowUtc());
        const LocalDocument document{
            .id = id,
            .organizationId = kOrganizationId,
            .documentType = type,
            .documentNumber = QStringLiteral("POS01-S-%1").arg(rows_),
            .partyId = partyId,
            .supplierReference = std::nullopt,
            .documentDate = at,
            .dueDate = due,
            .status = status,
            .subtotalMinor = total,
            .taxMinor = 0,
            .totalMinor = total,
            .paidMinor = paid,
            .paymentMethod = paid < total ? payment_method::kCredit : payment_method::kCash,
            .notes = notes,
            .syncStatus = status::kPending,
            .createdAt = at,
            .updatedAt = at,
            .deletedAt = archived ? std::optional<QDateTime>(at) : std::nullopt};
        db->insert(db->documents(), document);
        return document;
    }
    // A return is tied to its sale through the notes alone: "RETURN:doc-1" for a full one,
    // "RETURN:doc-1:PARTIAL:" plus a reason for a partial one. Here paid is the refund, so total
    // less paid is what still comes off the customer's account. The source must have a party,
    // since partyId is dereferenced without a check. The return is dated now but keeps the sale's
    // due date.
    LocalDocument saleReturn(const LocalDocument& source, int64_t total, int64_t paid,
                             bool partial = false) {
        return sale(*source.partyId, total, paid, source.dueDate, document_type::kSaleReturn,
                    QStringLiteral("RETURN:") + source.id +
                        (partial ? QStringLiteral(":PARTIAL:تالف") : QString()));
    }
    // The row stores the original amount only. What is left of a debt is never written back; it is
    // worked out from the allocations of posted payments, so settling a debt in a test means
    // calling payment() and then allocate().
    LocalCustomerDebt debt(const QString& partyId, int64_t amount,
                           std::optional<QDateTime> due = std::nullopt,
                           QString status = status::kOpen,
                           std::optional<QDateTime> date = std::nullopt) {
        const QDateTime at = date.value_or(nowUtc());
        const LocalCustomerDebt row{.id = QStringLiteral("debt-%1").arg(++rows_),
                                    .organizationId = kOrganizationId,
                                    .partyId = partyId,
                                    .debtNumber = QStringLiteral("DEBT-%1").arg(rows_),
                                    .amountMinor = amount,
                                    .description = QStringLiteral("دين"),
                                    .debtDate = at,
                                    .dueDate = due,
                                    .notes = std::nullopt,
                                    .status = status,
                                    .version = 0,
                                    .syncStatus = status::kPending,
                                    .createdAt = at,
                                    .updatedAt = at};
        db->insert(db->customerDebts(), row);
        return row;
    }
    // A new payment names no document and has no allocation, so by itself it is an advance that
    // lowers the balance by its full amount. allocate() is what directs it to an invoice or a
    // debt.
    LocalCustomerPayment payment(const QString& partyId, int64_t amount,
                                 QString status = status::kPosted,
                                 std::optional<QDateTime> date = std::nullopt) {
        const QDateTime at = date.value_or(nowUtc());
        const LocalCustomerPayment row{.id = QStringLiteral("cpay-%1").arg(++rows_),
                                       .organizationId = kOrganizationId,
                                       .partyId = partyId,
                                       .documentId = std::nullopt,
                                       .paymentNumber = QStringLiteral("RCP-%1").arg(rows_),
                                       .amountMinor = amount,
                                       .paymentMethod = payment_method::kCash,
                                       .notes = std::nullopt,
                                       .reference = std::nullopt,
                                       .status = status,
                                       .reversedPaymentId = std::nullopt,
                                       .paymentDate = at,
                                       .version = 0,
                                       .syncStatus = status::kPending,
                                       .createdAt = at,
                                       .updatedAt = at};
        db->insert(db->customerPayments(), row);
        return row;
    }
    // Callers give either a document or a debt and leave the other empty. Only the link row is
    // written: an invoice's paidMinor does not move, and the amount is not held against the
    // payment or the debt, so a test can allocate too much on purpose.
    void allocate(const QString& paymentId, std::optional<QString> documentId,
                  std::optional<QString> debtId, int64_t amount) {
        db->insert(db->paymentAllocations(),
                   LocalPaymentAllocation{.id = QStringLiteral("alloc-%1").arg(++rows_),
                                          .paymentId = paymentId,
                                          .documentId = documentId,
                                          .debtId = debtId,
                                          .amountMinor = amount,
                                          .createdAt = nowUtc()});
    }
    // Changes the stored row and not the struct passed in, so p.status keeps its old value
    // afterwards. The allocations stay in place too; the reads have to disregard them through the
    // payment's status.
    void setStatus(const LocalCustomerPayment& p, const QString& status) {
        db->customStatement(QStringLiteral("UPDATE customer_payments SET status = ? WHERE id = ?"),
                            {status, p.id});
    }
    // Keeps the order of the rows, so comparing two id lists checks the sorting as well as the
    // contents.
    std::vector<QString> ids(const auto& rows) {
        std::vector<QString> out;
        for (const auto& r : rows) out.push_back(r.id);
        return out;
    }

    int rows_ = 0;
};

// --- the rules one row at a time -----------------------------------------------------------

struct Books {
    // Holds every stored party, archived ones and suppliers included. The filtering belongs to the
    // rules below, so that a row the SQL wrongly drops or keeps shows up as a difference.
    std::vector<LocalParty> parties;
    std::vector<LocalDocument> documents;
    std::vector<LocalCustomerDebt> debts;
    std::vector<LocalCustomerPayment> payments;
    std::vector<LocalPaymentAllocation> allocations;

    static Books read(AppDatabase& db) {
        // Rows are read in rowid order. The stable sorts below keep that order for equal dates,
        // and the catalogue's rows follow it, so the expected lists are fully determined even when
        // two rows share a second.
        const db::OrderingTerm stored{QStringLiteral("rowid"), false};
        return {db.select(db.parties()).orderBy({stored}).get(),
                db.select(db.documents()).orderBy({stored}).get(),
                db.select(db.customerDebts()).orderBy({stored}).get(),
                db.select(db.customerPayments()).orderBy({stored}).get(),
                db.select(db.paymentAllocations()).orderBy({stored}).get()};
    }

    // A party that is both customer and supplier counts as a customer. Archiving is not looked at,
    // so an archived customer keeps his row in the catalogue.
    static bool isCustomer(const LocalParty& p) {
        return p.kind == party_kind::kCustomer || p.kind == party_kind::kBoth;
    }
    static bool live(const LocalDocument& d) { return !d.deletedAt; }
    // The notes must equal the full mark or continue with ":PARTIAL:" right after the id. A bare
    // prefix test would let "RETURN:inv_10" count against inv_1 as well.
    static bool returnOf(const LocalDocument& r, const QString& sourceId) {
        const QString notes = r.notes.value_or(QString());
        return notes == QStringLiteral("RETURN:") + sourceId ||
               notes.startsWith(QStringLiteral("RETURN:") + sourceId + QStringLiteral(":PARTIAL:"));
    }
    // The part of a return that was not refunded in cash and so reduces what the customer owes. A
    // return of 50 with 30 refunded gives 20. A refund above the total, say 55 on 50, gives 0 and
    // not -5, so it never adds to the debt.
    static int64_t rest(const LocalDocument& r) {
        return std::max<int64_t>(r.totalMinor - r.paidMinor, 0);
    }
    // Whether the return names an existing sale is not asked here. An orphan return therefore
    // lowers the customer's balance although it closes no invoice.
    bool countedReturn(const LocalDocument& r, const QString& partyId) const {
        return r.partyId == partyId && r.documentType == document_type::kSaleReturn &&
               r.status == status::kPosted && live(r);
    }
    // Sums the returns of the sale's own customer that name this sale. The party is dereferenced,
    // so callers first match the sale's partyId against a known customer, which rules out an empty
    // one.
    int64_t returnedRest(const LocalDocument& sale) const {
        int64_t sum = 0;
        for (const auto& r : documents)
            if (countedReturn(r, *sale.partyId) && returnOf(r, sale.id)) sum += rest(r);
        return sum;
    }
    std::vector<const LocalCustomerPayment*> postedPayments(const QString& partyId) const {
        std::vector<const LocalCustomerPayment*> out;
        for (const auto& p : payments)
            if (p.partyId == partyId && p.status == status::kPosted) out.push_back(&p);
        return out;
    }
    // Starts from one customer's posted payments, so allocations of reversed payments and of other
    // customers' payments are already out. Payment ids are unique, so an allocation is listed at
    // most once.
    std::vector<const LocalPaymentAllocation*> allocationsOf(
        const std::vector<const LocalCustomerPayment*>& ps) const {
        std::vector<const LocalPaymentAllocation*> out;
        for (const auto& a : allocations)
            for (const auto* p : ps)
                if (a.paymentId == p->id) out.push_back(&a);
        return out;
    }

    // Adds unpaid posted sales and all debts, then takes off return rests, debt allocations and
    // the unallocated part of payments. Money allocated to an invoice is not subtracted here,
    // because the invoice's paidMinor is expected to carry it. Example: a debt of 100 with a
    // payment of 40 allocated to it gives 100 - 40 - 0 = 60; the same payment left unallocated
    // gives 100 - 0 - 40, again 60.
    int64_t balance(const QString& partyId) const {
        int64_t sum = 0;
        for (const auto& d : documents) {
            // The difference is not clamped: a sale of 100 with 110 paid contributes -10, a credit
            // for the customer. Return rests, by contrast, stop at zero.
            if (d.partyId == partyId && d.documentType == document_type::kSale &&
                d.status == status::kPosted && live(d))
                sum += d.totalMinor - d.paidMinor;
            if (countedReturn(d, partyId)) sum -= rest(d);
        }
        const auto posted = postedPayments(partyId);
        const auto allocs = allocationsOf(posted);
        for (const auto& b : debts) {
            // The debt's status is not tested. One marked "closed" still counts by its amount less
            // its allocations; status matters only when debts are offered for payment.
            if (b.partyId != partyId) continue;
            sum += b.amountMinor;
            for (const auto* a : allocs)
                if (a->debtId == b.id) sum -= a->amountMinor;
        }
        for (const auto* p : posted) {
            // Goes below zero when more was allocated than paid, which then raises the balance.
            // For the customer's own debts the two effects cancel: a debt of 100 and a payment of
            // 150 allocated in full give 100 - 150 = -50, and so does an unallocated payment.
            int64_t unallocated = p->amountMinor;
            for (const auto* a : allocs)
                if (a->paymentId == p->id) unallocated -= a->amountMinor;
            sum -= unallocated;
        }
        return sum;
    }
    // Counts allocations from posted payments of any party, whereas balance() takes just those of
    // the debt's own customer. The result is not clamped, so an over-allocated debt comes out
    // negative.
    int64_t debtOutstanding(const LocalCustomerDebt& b) const {
        int64_t left = b.amountMinor;
        for (const auto& a : allocations) {
            if (a.debtId != b.id) continue;
            for (const auto& p : payments)
                if (p.id == a.paymentId && p.status == status::kPosted) left -= a.amountMinor;
        }
        return left;
    }
    std::vector<QString> outstandingDebts(const QString& partyId) const {
        std::vector<const LocalCustomerDebt*> open;
        for (const auto& b : debts)
            if (b.partyId == partyId && b.status == status::kOpen) open.push_back(&b);
        // Oldest first, with ties in stored order. Settled debts are dropped after the sort, which
        // leaves the order of the rest unchanged.
        std::stable_sort(open.begin(), open.end(),
                         [](auto* a, auto* b) { return a->debtDate < b->debtDate; });
        std::vector<QString> out;
        for (const auto* b : open)
            if (debtOutstanding(*b) > 0) out.push_back(b->id);
        return out;
    }
    // An invoice stays open while something remains after both its payments and the rests of its
    // returns. A sale of 100 with 60 paid and a return rest of 20 has 20 open and is listed; with
    // a rest of 40 it has nothing open and disappears.
    std::vector<QString> outstandingInvoices(const QString& partyId) const {
        std::vector<const LocalDocument*> open;
        for (const auto& d : documents)
            if (d.partyId == partyId && d.documentType == document_type::kSale &&
                d.status == status::kPosted && live(d) && d.paidMinor < d.totalMinor &&
                d.totalMinor - d.paidMinor - returnedRest(d) > 0)
                open.push_back(&d);
        std::stable_sort(open.begin(), open.end(),
                         [](auto* a, auto* b) { return a->documentDate < b->documentDate; });
        std::vector<QString> out;
        for (const auto* d : open) out.push_back(d->id);
        return out;
    }

    // Builds one row per customer, plus the day's collections over all parties. It departs from
    // balance() in two ways: live sales count whatever their status, drafts included, and an
    // over-allocated debt stops at zero. The time is passed in as microseconds so that the
    // expected ageing uses the same instant as the SQL.
    CustomerCatalog catalog(int64_t nowMicros) const {
        CustomerCatalog out;
        // Puts a positive amount into exactly one bucket. Credits and settled items are skipped,
        // which is why an advance shows in the balance but in no bucket.
        auto age = [&](CustomerCatalogRow& row, int64_t amount,
                       const std::optional<QDateTime>& due) {
            if (amount <= 0) return;
            const int64_t dueMicros = due ? due->toMSecsSinceEpoch() * 1000 : 0;
            // An item with no due date, or due exactly now or later, is current. The test comes
            // before the division, so the day count below is never negative.
            if (!due || dueMicros >= nowMicros) {
                row.currentMinor += amount;
                return;
            }
            // Integer division keeps whole days only. Less than a day late gives 0 and 30 days 23
            // hours gives 30, both in the first bucket; a full 31 days moves the amount to the
            // second.
            const int64_t days = (nowMicros - dueMicros) / 86'400'000'000;
            (days <= 30   ? row.overdue1To30Minor
             : days <= 60 ? row.overdue31To60Minor
             : days <= 90 ? row.overdue61To90Minor
                          : row.overdueOver90Minor) += amount;
        };
        // Uses the same boundary as age(), so overdueMinor always equals the sum of the four
        // overdue buckets. Changing one comparison without the other would break that.
        auto pastDue = [&](const std::optional<QDateTime>& due) {
            return due && due->toMSecsSinceEpoch() * 1000 < nowMicros;
        };
        for (const auto& party : parties) {
            if (!isCustomer(party)) continue;
            CustomerCatalogRow row{.party = party};
            for (const auto& d : documents) {
                // Must come before the type check, since a return is not a sale and would be
                // skipped by the continue. The rest is taken here once per return, whether or not
                // its sale is found.
                if (countedReturn(d, party.id)) row.balanceMinor -= rest(d);
                if (d.partyId != party.id || d.documentType != document_type::kSale || !live(d))
                    continue;
                const int64_t unpaid = d.totalMinor - d.paidMinor;
                // The returned rest lowers what is open and ages, but not the unpaid amount added
                // to the balance, because line by line the returns were already taken off there.
                // Subtracting it in both places would count a return twice.
                const int64_t open = unpaid - returnedRest(d);
                row.balanceMinor += unpaid;
                row.salesMinor += d.totalMinor;
                ++row.invoiceCount;
                if (open > 0 && pastDue(d.dueDate)) row.overdueMinor += open;
                age(row, open, d.dueDate);
                // Keeps the latest document date among the sales counted here, so a draft can set
                // it. It stays empty for a customer without live sales.
                if (!row.lastInvoiceDate || *row.lastInvoiceDate < d.documentDate)
                    row.lastInvoiceDate = d.documentDate;
            }
            const auto posted = postedPayments(party.id);
            const auto allocs = allocationsOf(posted);
            for (const auto& b : debts) {
                if (b.partyId != party.id) continue;
                int64_t open = b.amountMinor;
                for (const auto* a : allocs)
                    if (a->debtId == b.id) open -= a->amountMinor;
                // Held between zero and the debt's amount. With a debt of 100 and 150 allocated,
                // open is 0 and the catalogue balance gains nothing, while balance() would take
                // -50 for the same debt.
                open = std::max<int64_t>(0, std::min(open, b.amountMinor));
                age(row, open, b.dueDate);
                row.balanceMinor += open;
                if (open > 0 && pastDue(b.dueDate)) row.overdueMinor += open;
            }
            for (const auto* p : posted) {
                // Not clamped, unlike the debts: an advance gives a negative balance, and a
                // payment with more allocated than its amount adds the excess.
                int64_t unallocated = p->amountMinor;
                for (const auto* a : allocs)
                    if (a->paymentId == p->id) unallocated -= a->amountMinor;
                row.balanceMinor -= unallocated;
            }
            out.rows.push_back(row);
        }
        // The day begins at midnight in the machine's local zone, not in UTC. There is no upper
        // limit, so a payment dated tomorrow is included, and the payer's kind is not checked.
        const QDateTime local = QDateTime::fromMSecsSinceEpoch(nowMicros / 1000);
        const QDateTime midnight(local.date(), QTime(0, 0));
        for (const auto& p : payments)
            if (p.status == status::kPosted && p.paymentDate >= midnight)
                out.todayCollectedMinor += p.amountMinor;
        return out;
    }
};

// Compares rows by position, so the order counts too. The sizes are asserted first because the
// loop indexes both lists. find() must return the address of the row inside the catalogue itself,
// not merely an equal row.
void expectSameCatalog(const CustomerCatalog& got, const CustomerCatalog& want) {
    ASSERT_EQ(got.rows.size(), want.rows.size());
    for (size_t i = 0; i < want.rows.size(); ++i) {
        EXPECT_EQ(got.rows[i], want.rows[i]) << want.rows[i].party.id.toStdString();
        EXPECT_EQ(got.find(want.rows[i].party.id), &got.rows[i]);
    }
    EXPECT_EQ(got.todayCollectedMinor, want.todayCollectedMinor);
}

// --- cases of the rules ------------------------------------------------------------------

TEST_F(CustomerReadsTest, ACustomerWithNothingOwesNothing) {
    // With no documents, debts or payments the customer must still be listed, and comparing
    // against a row with just the party set checks all the other fields at their defaults in one
    // step. An unknown id gives a null pointer.
    const QString c = party();
    EXPECT_EQ(reads().customerBalance(c), 0);
    const auto catalog = reads().customerCatalog();
    ASSERT_NE(catalog.find(c), nullptr);
    EXPECT_EQ(*catalog.find(c), CustomerCatalogRow{.party = catalog.find(c)->party});
    EXPECT_EQ(catalog.find(c)->lastInvoiceDate, std::nullopt);
    EXPECT_EQ(catalog.todayCollectedMinor, 0);
    EXPECT_EQ(catalog.find(QStringLiteral("nobody")), nullptr);
}

TEST_F(CustomerReadsTest, AnAdvanceIsACreditThatDoesNotAge) {
    const QString c = party();
    payment(c, 100);
    EXPECT_EQ(reads().customerBalance(c), -100);
    // The row is copied out in the same statement. The catalogue is a temporary, so a pointer from
    // find() kept beyond this line would dangle.
    const auto row = *reads().customerCatalog().find(c);
    EXPECT_EQ(row.balanceMinor, -100);
    EXPECT_EQ(row.currentMinor + row.overdue1To30Minor + row.overdue31To60Minor +
                  row.overdue61To90Minor + row.overdueOver90Minor,
              0);
}

struct AgeingCase {
    const char* name;
    // Positive values lie in the past and negative ones in the future, so -60 means due in a
    // minute.
    std::optional<int64_t> dueSecondsAgo;  // none: no due date
    int bucket;                            // 0 current, 1..4 the overdue buckets
};
TAVRO_PRINT_CASE(AgeingCase)

class CustomerAgeingTest : public CustomerReadsTest,
                           public ::testing::WithParamInterface<AgeingCase> {};

TEST_P(CustomerAgeingTest, AnOpenSaleAgesByWholeDaysPastItsDueTime) {
    const QString c = party();
    const auto& param = GetParam();
    const std::optional<QDateTime> due =
        param.dueSecondsAgo ? std::optional<QDateTime>(nowUtc().addSecs(-*param.dueSecondsAgo))
                            : std::nullopt;
    // The sale is dated 400 days back, so ageing by document date would put each case into the
    // last bucket. The cases with other expected buckets show that the due date alone decides. Of
    // 100, 30 is paid, leaving 70 to age.
    sale(c, 100, 30, due, document_type::kSale, std::nullopt, status::kPosted, false,
         nowUtc().addSecs(-400 * kDay));
    EXPECT_EQ(reads().customerBalance(c), 70);
    const auto row = *reads().customerCatalog().find(c);
    const int64_t buckets[] = {row.currentMinor, row.overdue1To30Minor, row.overdue31To60Minor,
                               row.overdue61To90Minor, row.overdueOver90Minor};
    // Checks all five buckets, so the 70 must sit in the expected one and the other four must be
    // zero.
    for (int b = 0; b < 5; ++b) EXPECT_EQ(buckets[b], b == param.bucket ? 70 : 0) << b;
    EXPECT_EQ(row.overdueMinor, param.bucket == 0 ? 0 : 70);
    EXPECT_EQ(row.balanceMinor, 70);
    EXPECT_EQ(row.salesMinor, 100);
    EXPECT_EQ(row.invoiceCount, 1);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CustomerAgeingTest,
    ::testing::Values(
        AgeingCase{"NoDueDateNeverAges", std::nullopt, 0}, AgeingCase{"DueLaterIsCurrent", -60, 0},
        // Stored times are whole seconds: a sale due at this second fell due 250 ms ago.
        AgeingCase{"DueAtThisSecondIsOverdue", 0, 1}, AgeingCase{"DueADayAgo", kDay, 1},
        AgeingCase{"Due30DaysAnd23HoursAgo", 30 * kDay + 23 * 3600, 1},
        AgeingCase{"Due31DaysAgo", 31 * kDay, 2}, AgeingCase{"Due60DaysAgo", 60 * kDay + 3600, 2},
        AgeingCase{"Due61DaysAgo", 61 * kDay, 3}, AgeingCase{"Due90DaysAgo", 90 * kDay + 3600, 3},
        AgeingCase{"Due91DaysAgo", 91 * kDay, 4}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(CustomerReadsTest, ADebtSettledByAPaymentOpensAgainWhenThePaymentIsReversed) {
    const QString c = party();
    const auto d = debt(c, 100);
    const auto p = payment(c, 40);
    // Allocating the full 40 leaves the payment with no unallocated part, so the money lowers the
    // debt once: 100 - 40 = 60.
    allocate(p.id, std::nullopt, d.id, 40);
    EXPECT_EQ(reads().customerBalance(c), 60);
    EXPECT_EQ(reads().customerCatalog().find(c)->balanceMinor, 60);
    EXPECT_EQ(reads().debtOutstanding(d.id), 60);
    EXPECT_EQ(ids(reads().outstandingCustomerDebts(c)), std::vector<QString>{d.id});

    // Reversal takes the payment out of the posted set, and its amount and its allocation drop out
    // together. All three reads must return to 100 although the allocation row still exists.
    setStatus(p, status::kReversed);
    EXPECT_EQ(reads().customerBalance(c), 100);
    EXPECT_EQ(reads().customerCatalog().find(c)->balanceMinor, 100);
    // The reversed payment's allocation no longer settles anything, here either.
    EXPECT_EQ(reads().debtOutstanding(d.id), 100);
    EXPECT_THROW(reads().debtOutstanding(QStringLiteral("no-such-debt")), StateError);
}

TEST_F(CustomerReadsTest, OnlyOpenDebtsWithSomethingLeftAreOfferedOldestFirst) {
    const QString c = party();
    // Inserted before the older debt, so the expected order can come only from the debt date and
    // not from insertion.
    const auto later = debt(c, 100, std::nullopt, status::kOpen, nowUtc().addSecs(-kDay));
    const auto settled = debt(c, 50, std::nullopt, status::kOpen, nowUtc().addSecs(-3 * kDay));
    const auto closed =
        debt(c, 70, std::nullopt, QStringLiteral("closed"), nowUtc().addSecs(-4 * kDay));
    const auto older = debt(c, 30, std::nullopt, status::kOpen, nowUtc().addSecs(-2 * kDay));
    const auto p = payment(c, 50);
    allocate(p.id, std::nullopt, settled.id, 50);
    EXPECT_EQ(ids(reads().outstandingCustomerDebts(c)), (std::vector<QString>{older.id, later.id}));
    // A debt that is not "open" still counts in what he owes.
    EXPECT_EQ(reads().customerBalance(c), 100 + 30 + 70);
    // 100 for the later debt, 30 for the older one, 70 for the closed one and 0 for the settled
    // one make 200.
    EXPECT_EQ(reads().customerCatalog().find(c)->balanceMinor, 200);
}

TEST_F(CustomerReadsTest, OutstandingInvoicesArePostedLiveUnpaidSalesOldestFirst) {
    const QString c = party();
    // The newer sale is stored first, so oldest first has to come from sorting. The older one has
    // 1 left of 100, which is enough to keep it listed.
    const auto newer = sale(c, 100, 0, std::nullopt, document_type::kSale, std::nullopt,
                            status::kPosted, false, nowUtc().addSecs(-kDay));
    const auto older = sale(c, 100, 99, std::nullopt, document_type::kSale, std::nullopt,
                            status::kPosted, false, nowUtc().addSecs(-2 * kDay));
    sale(c, 100, 100);                                                                  // paid
    sale(c, 100, 0, std::nullopt, document_type::kSale, std::nullopt, status::kDraft);  // draft
    sale(c, 100, 0, std::nullopt, document_type::kSale, std::nullopt, status::kPosted, true);
    sale(c, 100, 0, std::nullopt, document_type::kPurchase);
    sale(party(), 100, 0);  // another customer's
    EXPECT_EQ(ids(reads().outstandingCustomerInvoices(c)),
              (std::vector<QString>{older.id, newer.id}));
    // The balance takes posted sales only; the catalogue takes every live sale.
    EXPECT_EQ(reads().customerBalance(c), 101);
    // 100 and 1 from the two open sales, 0 from the paid one and 100 from the draft make 201, and
    // those are the four invoices counted next. The archived sale, the purchase and the other
    // customer's sale stay out.
    EXPECT_EQ(reads().customerCatalog().find(c)->balanceMinor, 201);
    EXPECT_EQ(reads().customerCatalog().find(c)->invoiceCount, 4);
}

TEST_F(CustomerReadsTest, WhatAReturnLeftUnpaidComesOffTheCustomerAndItsInvoice) {
    const QString c = party();
    // A credit sale returned in full on credit: nothing is owed and nothing is open.
    const auto credit = sale(c, 100, 0, nowUtc().addSecs(-40 * kDay));
    saleReturn(credit, 100, 0);
    EXPECT_EQ(reads().customerBalance(c), 0);
    EXPECT_TRUE(reads().outstandingCustomerInvoices(c).empty());
    auto row = *reads().customerCatalog().find(c);
    EXPECT_EQ(row.balanceMinor, 0);
    EXPECT_EQ(row.overdueMinor, 0);
    EXPECT_EQ(row.overdue31To60Minor, 0);

    // 100 paid 60, returned for 30 (refund 30, rest 0) and then for 50 (refund 30, rest 20).
    const auto partlyPaid = sale(c, 100, 60, nowUtc().addSecs(-40 * kDay));
    // Refunding the whole 30 leaves a rest of 0, so the balance stays at 100 - 60 = 40. The second
    // return leaves 50 - 30 = 20 and brings it down to 20.
    saleReturn(partlyPaid, 30, 30, true);
    EXPECT_EQ(reads().customerBalance(c), 40);
    saleReturn(partlyPaid, 50, 30, true);
    EXPECT_EQ(reads().customerBalance(c), 20);
    EXPECT_EQ(ids(reads().outstandingCustomerInvoices(c)), std::vector<QString>{partlyPaid.id});
    // Read again because the earlier row is a copy made before these returns. Due 40 days ago, the
    // remaining 20 belongs in the 31 to 60 day bucket.
    row = *reads().customerCatalog().find(c);
    EXPECT_EQ(row.balanceMinor, 20);
    EXPECT_EQ(row.overdueMinor, 20);
    EXPECT_EQ(row.overdue31To60Minor, 20);
    EXPECT_EQ(row.salesMinor, 200) << "returns are not sales";

    // Archived and draft returns count for nothing.
    const auto third = sale(c, 10, 0);
    // Written through sale() because saleReturn() always makes a posted, live return. Were either
    // of these counted, the third sale would vanish from the open invoices and the balance would
    // be 20, not 30.
    sale(c, 10, 0, std::nullopt, document_type::kSaleReturn, QStringLiteral("RETURN:") + third.id,
         status::kPosted, true);
    sale(c, 10, 0, std::nullopt, document_type::kSaleReturn, QStringLiteral("RETURN:") + third.id,
         status::kDraft);
    EXPECT_EQ(reads().customerBalance(c), 30);
    EXPECT_EQ(ids(reads().outstandingCustomerInvoices(c)),
              (std::vector<QString>{partlyPaid.id, third.id}));
}

TEST_F(CustomerReadsTest, AReturnBelongsToTheOneInvoiceItsNotesNameExactly) {
    const QString c = party();
    // Ids that are prefixes of each other, or carry pattern characters.
    std::vector<LocalDocument> sales;
    // In a SQL LIKE pattern "_" matches one character and "%" any run, so inv_1 used as a pattern
    // would also match invX1, and inv% would match all four. Together with inv_1 being a prefix of
    // inv_10, this catches loose matching of the notes.
    for (const char* id : {"inv_1", "inv_10", "inv%", "invX1"}) {
        auto d = sale(c, 100, 0);
        db->customStatement(QStringLiteral("UPDATE documents SET id = ? WHERE id = ?"),
                            {QString::fromLatin1(id), d.id});
        // The copy gets the new id after the update has used the old one. saleReturn() builds its
        // notes from the copy, so without this the returns would name ids that no longer exist.
        d.id = QString::fromLatin1(id);
        sales.push_back(d);
    }
    // Each return covers its sale in full, so exactly inv_10 and inv% close, and inv_1 and invX1
    // must stay open.
    saleReturn(sales[1], 100, 0);        // "RETURN:inv_10"
    saleReturn(sales[2], 100, 0, true);  // "RETURN:inv%:PARTIAL:..."
    EXPECT_EQ(ids(reads().outstandingCustomerInvoices(c)),
              (std::vector<QString>{sales[0].id, sales[3].id}));
    expectSameCatalog(reads().customerCatalog(), Books::read(*db).catalog(clock->nowMicros()));
}

TEST_F(CustomerReadsTest, PartyListsTakeTheirKindAndBothByName) {
    const QString customer = party(party_kind::kCustomer);
    const QString archived = party(party_kind::kCustomer, true);
    const QString both = party(party_kind::kBoth);
    const QString supplier = party(party_kind::kSupplier);
    // The names make alphabetical order differ from insertion order: the party stored third comes
    // first by name. Lists sorted by name can thus be told apart from lists in stored order.
    db->customStatement(QStringLiteral("UPDATE parties SET name = 'ب' WHERE id = ?"), {customer});
    db->customStatement(QStringLiteral("UPDATE parties SET name = 'أ' WHERE id = ?"), {both});
    db->customStatement(QStringLiteral("UPDATE parties SET name = 'ت' WHERE id = ?"), {archived});

    EXPECT_EQ(ids(reads().getParties(party_kind::kCustomer)),
              (std::vector<QString>{both, customer}));
    EXPECT_EQ(ids(reads().getParties(party_kind::kSupplier)),
              (std::vector<QString>{both, supplier}));
    // The caller owns the watch, and the unique_ptr ends it with the test. Its first value arrives
    // later, so the test waits for ready() before reading it, then waits again for the insert to
    // come through.
    std::unique_ptr<db::Watch<std::vector<LocalParty>>> watch(
        reads().watchPartyCatalog(party_kind::kCustomer));
    ASSERT_TRUE(waitUntil([&] { return watch->ready(); }));
    EXPECT_EQ(ids(watch->value()), (std::vector<QString>{both, customer, archived}));
    const QString added = party();
    ASSERT_TRUE(waitUntil([&] { return watch->value().size() == 4; }));
    EXPECT_EQ(watch->value().back().id, added);

    // The catalogue follows insertion order rather than names, includes the archived customer and
    // the party of both kinds, and leaves the supplier out.
    const auto catalog = reads().customerCatalog();
    std::vector<QString> listed;
    for (const auto& row : catalog.rows) listed.push_back(row.party.id);
    EXPECT_EQ(listed, (std::vector<QString>{customer, archived, both, added}));
}

TEST_F(CustomerReadsTest, TodaysCollectionsArePostedPaymentsFromLocalMidnightOn) {
    const QString c = party();
    // 10:15 local: midnight is 10 h 15 min 30 s ago.
    payment(c, 1, status::kPosted, nowUtc().addSecs(3600));
    payment(c, 10, status::kPosted, nowUtc().addSecs(kDay));
    payment(c, 100, status::kReversed, nowUtc());
    payment(c, 1000, status::kPosted, nowUtc().addSecs(-(10 * 3600 + 15 * 60 + 30)));
    payment(c, 10000, status::kPosted, nowUtc().addSecs(-(10 * 3600 + 15 * 60 + 31)));
    payment(party(), 100000, status::kPosted, nowUtc());
    EXPECT_EQ(reads().customerCatalog().todayCollectedMinor, 101011);
}

TEST_F(CustomerReadsTest, TheCreditLimitIsExceededOnlyAboveIt) {
    using customer_balance::exceedsCreditLimit;
    EXPECT_FALSE(exceedsCreditLimit(0, 1'000'000, 1'000'000)) << "no limit";
    // Arguments are the limit, what is owed already and the new amount. 600 + 400 reaches the
    // limit exactly and passes; one more unit exceeds it.
    EXPECT_FALSE(exceedsCreditLimit(1000, 600, 400));
    EXPECT_TRUE(exceedsCreditLimit(1000, 600, 401));
    EXPECT_FALSE(exceedsCreditLimit(1000, -500, 1500)) << "a credit in his favour counts";
    EXPECT_TRUE(exceedsCreditLimit(1000, INT64_MAX, INT64_MAX)) << "no wrap past 64 bits";

    // Inside a writer's transaction the balance sees the writer's own rows.
    const QString c = party();
    // The first sale adds 700. The second adds 200 and its unrefunded return takes 200 off again,
    // so 700 is expected before the transaction has committed.
    db->transaction([&] {
        sale(c, 700, 0);
        saleReturn(sale(c, 200, 0), 200, 0);
        EXPECT_EQ(customer_balance::of(*db, c), 700);
    });
}

// --- the same answers on generated books --------------------------------------------------

class CustomerReadsOracleTest : public CustomerReadsTest,
                                public ::testing::WithParamInterface<unsigned> {};

TEST_P(CustomerReadsOracleTest, SqlReadsMatchTheRulesRowByRow) {
    // The seed is the test parameter, so a failing case can be run again. The standard leaves the
    // distributions' algorithms and the evaluation order of arguments to the implementation, so
    // another toolchain may build different rows; the assertions do not depend on particular ones.
    std::mt19937_64 rng(GetParam());
    // Both ends are included, and lo must not exceed hi. Index picks therefore stop at the size
    // less one, such as 299 for 300 sales.
    auto pick = [&](int64_t lo, int64_t hi) {
        return std::uniform_int_distribution<int64_t>(lo, hi)(rng);
    };
    auto chance = [&](double p) { return std::uniform_real_distribution<double>(0, 1)(rng) < p; };
    // Reaches 130 days back, past the last ageing limit, and 20 days ahead, so each bucket can
    // receive items.
    auto someTime = [&] { return nowUtc().addSecs(pick(-130 * kDay, 20 * kDay)); };
    auto someDue = [&]() -> std::optional<QDateTime> {
        if (chance(0.3)) return std::nullopt;
        // Now and the bucket edges, to the second, are tried often.
        if (chance(0.3)) {
            // Seconds before now, negated when used, so -1 falls one second ahead. The pick from 0
            // to 9 has to follow the length of this array.
            const int64_t edges[] = {0,         1,         -1,        30 * kDay, 31 * kDay,
                                     60 * kDay, 61 * kDay, 90 * kDay, 91 * kDay, 31 * kDay - 1};
            return nowUtc().addSecs(-edges[pick(0, 9)]);
        }
        return someTime();
    };

    std::vector<QString> parties;
    // Kinds and archiving repeat at different intervals, giving combinations of the two: party 0
    // is an archived supplier, party 5 is of both kinds and party 6 is an archived customer.
    for (int i = 0; i < 25; ++i)
        parties.push_back(party(i % 7 == 0   ? party_kind::kSupplier
                                : i % 5 == 0 ? party_kind::kBoth
                                             : party_kind::kCustomer,
                                i % 6 == 0));
    auto someParty = [&] { return parties[static_cast<size_t>(pick(0, 24))]; };

    std::vector<LocalDocument> sales;
    for (int i = 0; i < 300; ++i) {
        const int64_t total = pick(0, 5000);
        // Four in ten are paid exactly. Of the rest, about one in ten is overpaid by 10, which
        // makes the unpaid amount negative and exercises the unclamped sum; the others are paid
        // anywhere from nothing to the full total.
        const int64_t paid = chance(0.4) ? total : chance(0.1) ? total + 10 : pick(0, total);
        const QString type =
            chance(0.85) ? QString(document_type::kSale) : QString(document_type::kPurchase);
        sales.push_back(sale(someParty(), total, paid, someDue(), type, std::nullopt,
                             chance(0.9) ? QString(status::kPosted) : QString(status::kDraft),
                             chance(0.08), someTime()));
    }
    for (int i = 0; i < 80; ++i) {
        // The source may be a purchase, a draft or an archived sale, so returns also occur whose
        // source is no open invoice. They still count in the balance when posted and live.
        const auto& source = sales[static_cast<size_t>(pick(0, 299))];
        // A source total of 0 would give the range 1 to 0, which the distribution does not allow;
        // the max keeps it at 1. The refund may then exceed the return by up to 5, which tests
        // that the rest stops at zero.
        const int64_t total = pick(1, std::max<int64_t>(1, source.totalMinor));
        auto r = saleReturn(source, total, pick(0, total + 5), chance(0.5));
        if (chance(0.1))
            db->customStatement(
                QStringLiteral("UPDATE documents SET status = 'draft' WHERE id = ?"), {r.id});
        if (chance(0.1))
            db->customStatement(QStringLiteral("UPDATE documents SET deleted_at = 1 WHERE id = ?"),
                                {r.id});
    }
    // A return whose notes name no document still leaves the customer's account.
    sale(parties[1], 77, 0, std::nullopt, document_type::kSaleReturn,
         QStringLiteral("RETURN:missing"));

    std::vector<LocalCustomerDebt> debts;
    for (int i = 0; i < 60; ++i)
        debts.push_back(debt(someParty(), pick(1, 3000), someDue(),
                             chance(0.8) ? QString(status::kOpen) : QStringLiteral("closed"),
                             someTime()));
    std::vector<LocalCustomerPayment> payments;
    for (int i = 0; i < 120; ++i)
        payments.push_back(
            payment(someParty(), pick(1, 4000),
                    chance(0.8) ? QString(status::kPosted) : QString(status::kReversed),
                    nowUtc().addSecs(pick(-3 * kDay, 2 * kDay))));
    for (int i = 0; i < 200; ++i) {
        // Payments may be reversed and may be picked several times, so their allocations can add
        // up to more than they paid. An allocation to a document leaves its paidMinor alone; both
        // sides read the same rows, so the books need not be consistent for the comparison.
        const auto& p = payments[static_cast<size_t>(pick(0, 119))];
        // Mostly to the payer's own items, sometimes to another's; now and then beyond the debt.
        if (chance(0.5)) {
            const auto& d = debts[static_cast<size_t>(pick(0, 59))];
            // One time in ten the range extends 500 beyond the debt, which can make what is left
            // negative. That is where balance() and the catalogue give different figures, and each
            // must match its own SQL read.
            allocate(p.id, std::nullopt, d.id, pick(1, d.amountMinor + (chance(0.1) ? 500 : 0)));
        } else {
            allocate(p.id, sales[static_cast<size_t>(pick(0, 299))].id, std::nullopt, pick(1, 800));
        }
    }

    // Taken once, after the last write. A row added later would be seen by the SQL reads and not
    // by this copy.
    const Books books = Books::read(*db);
    // Runs over all parties, suppliers and archived ones too, since the per-party reads take any
    // id. The catalogue check further down covers just those it lists.
    for (const auto& p : books.parties) {
        EXPECT_EQ(reads().customerBalance(p.id), books.balance(p.id)) << p.id.toStdString();
        EXPECT_EQ(ids(reads().outstandingCustomerDebts(p.id)), books.outstandingDebts(p.id));
        EXPECT_EQ(ids(reads().outstandingCustomerInvoices(p.id)), books.outstandingInvoices(p.id));
    }
    for (const auto& d : books.debts)
        EXPECT_EQ(reads().debtOutstanding(d.id), books.debtOutstanding(d));
    expectSameCatalog(reads().customerCatalog(), books.catalog(clock->nowMicros()));
}

INSTANTIATE_TEST_SUITE_P(Seeds, CustomerReadsOracleTest, ::testing::Values(1u, 2u, 3u, 4u));

// --- the customers account ----------------------------------------------------------------

// Books kept the way the operations keep them: each row with its journal entry.
class CustomerLedgerTest : public CustomerReadsTest {
  protected:
    LocalDocument creditSale(const QString& c, int64_t total, int64_t paid) {
        // The row and its journal lines come from the same document, so both sides start from
        // equal amounts. With paid equal to total nothing is left owing, as in the 500 of 500 case
        // below.
        const auto d = sale(c, total, paid);
        postJournal({.description = QStringLiteral("فاتورة مبيعات"),
                     .lines = posting::documentLines(d, {}, {}),
                     .sourceId = d.id,
                     .sourceType = QString(document_type::kSale),
                     .partyId = c});
        return d;
    }
    void returnSale(const LocalDocument& source, int64_t total, int64_t refund, bool partial) {
        // The same total and refund go into the row and into the journal lines. If they differed,
        // the customer's balance and the account would part by that difference.
        const auto r = saleReturn(source, total, refund, partial);
        postJournal(
            {.description = QStringLiteral("مرتجع"),
             .lines = posting::returnLines(document_type::kSaleReturn, total, 0, total, refund, 0),
             .sourceId = r.id,
             .sourceType = QString(document_type::kSaleReturn),
             .partyId = source.partyId});
    }
    // Stores the debt and posts its amount under the debt's id. Payments towards it come later
    // through pay(), which leaves this row unchanged.
    LocalCustomerDebt newDebt(const QString& c, int64_t amount) {
        const auto d = debt(c, amount);
        postJournal({.description = d.description,
                     .lines = posting::customerDebtLines(amount),
                     .sourceId = d.id,
                     .sourceType = QString(entity_type::kCustomerDebt),
                     .partyId = c});
        return d;
    }
    // Callers name an invoice, a debt or neither; naming both would allocate the full amount
    // twice. With neither, the payment is an advance. The journal lines depend on the amount
    // alone, so the account falls equally in each case.
    LocalCustomerPayment pay(const QString& c, int64_t amount,
                             std::optional<LocalDocument> invoice = std::nullopt,
                             std::optional<LocalCustomerDebt> onDebt = std::nullopt) {
        const auto p = payment(c, amount);
        // The invoice's paid amount and the allocation have to move together. For a sale of 800
        // and a payment of 300, the balance is 500 unpaid less 0 unallocated. Without the
        // allocation it would be 500 - 300 = 200, and without the update it would remain 800.
        if (invoice) {
            db->customStatement(
                QStringLiteral("UPDATE documents SET paid_minor = paid_minor + ? WHERE id = ?"),
                {amount, invoice->id});
            allocate(p.id, invoice->id, std::nullopt, amount);
        }
        if (onDebt) allocate(p.id, std::nullopt, onDebt->id, amount);
        postJournal({.description = QStringLiteral("دفعة عميل"),
                     .lines = posting::customerPaymentLines(amount),
                     .sourceId = p.id,
                     .sourceType = QString(entity_type::kCustomerPayment),
                     .partyId = c});
        return p;
    }
    void reverse(const LocalCustomerPayment& p) {
        // The allocations are kept, and the status stops them from counting towards debts. An
        // invoice needs the update that follows, because its paid amount is stored and would
        // otherwise still include the reversed money.
        setStatus(p, status::kReversed);
        // Lowers each invoice by what this payment allocated to it, not below zero. The outer
        // WHERE limits the update to those invoices; elsewhere the SUM would find no rows and
        // yield NULL, and MAX(0, NULL) in SQLite is NULL. For a payment on a debt the document ids
        // are NULL, so no row is touched.
        db->customStatement(
            QStringLiteral("UPDATE documents SET paid_minor = MAX(0, paid_minor - (SELECT "
                           "SUM(amount_minor) FROM payment_allocations a WHERE a.payment_id = ? "
                           "AND a.document_id = documents.id)) WHERE id IN (SELECT document_id "
                           "FROM payment_allocations WHERE payment_id = ?)"),
            {p.id, p.id});
        // Puts the amount back on receivables and takes it out of the cash box, so the customer
        // owes again what the payment had covered.
        postJournal({.description = QStringLiteral("عكس دفعة"),
                     .lines = {{QString(chart::kReceivables), p.amountMinor, 0},
                               {QString(chart::kCashBox), 0, p.amountMinor}},
                     .sourceId = p.id,
                     .sourceType = QStringLiteral("customer_payment_reversal"),
                     .partyId = p.partyId});
    }

    // The invariant: what all customers owe is what the customers account holds.
    void expectBalancesMatchTheAccount() {
        // Stays at 0 if the account is not among the balances, which suits books without postings.
        int64_t account = 0;
        for (const auto& b : repo->journalReads().accountBalances())
            if (b.account.id == chart::kReceivables) account = b.balanceMinor();
        int64_t catalogue = 0;
        int64_t balances = 0;
        // Totals both the catalogue and the single balances. They can agree here because these
        // books hold no draft sales and no over-allocated debts, the cases in which the two reads
        // differ. A receivable of a party that is only a supplier would be missing from both sums.
        for (const auto& row : reads().customerCatalog().rows) {
            catalogue += row.balanceMinor;
            balances += reads().customerBalance(row.party.id);
        }
        EXPECT_EQ(catalogue, account);
        EXPECT_EQ(balances, account);
        expectBalanced();
    }
};

TEST_F(CustomerLedgerTest, AllCustomersOweWhatTheCustomersAccountHoldsAfterEveryPosting) {
    const QString a = party();
    const QString b = party(party_kind::kBoth);
    const QString c = party();
    // Checked before the first posting, so the two sides are known to start level.
    expectBalancesMatchTheAccount();

    // Leaves 1000 owed by a. The next two sales add 400 for b and 0 for c, so the account should
    // hold 1400.
    const auto onCredit = creditSale(a, 1000, 0);
    expectBalancesMatchTheAccount();
    const auto partly = creditSale(b, 1000, 600);
    creditSale(c, 500, 500);
    expectBalancesMatchTheAccount();
    // Takes a back to 0. Of b's two returns, the first is refunded in full and the second leaves
    // 200, which brings his 400 down to 200, the total at that point.
    returnSale(onCredit, 1000, 0, false);
    expectBalancesMatchTheAccount();
    returnSale(partly, 300, 300, true);
    returnSale(partly, 500, 300, true);
    expectBalancesMatchTheAccount();

    const auto second = creditSale(a, 800, 0);
    const auto d = newDebt(c, 400);
    expectBalancesMatchTheAccount();
    // After these three payments a owes 500, c owes 250 and b owes 200 - 90 = 110, in all 860.
    // They cover the three ways a payment can go: to an invoice, to a debt and unallocated.
    const auto toInvoice = pay(a, 300, second);
    const auto toDebt = pay(c, 150, std::nullopt, d);
    pay(b, 90);  // an advance
    expectBalancesMatchTheAccount();
    // Brings a back to 800 and c to 400, while b's advance stands, so the total is 1310.
    reverse(toInvoice);
    reverse(toDebt);
    expectBalancesMatchTheAccount();
    // Returning the invoice after its payment was reversed takes off the full 800, leaving 510. It
    // works only if the reversal restored the invoice's paid amount to 0; second itself is an old
    // copy, but the return uses just its id, party and due date.
    returnSale(second, 800, 0, false);
    expectBalancesMatchTheAccount();
}

}  // namespace
}  // namespace tavro::test
