// Account balances, account ledger and document journal.
#include "support/operations_fixture.h"

#include <QRandomGenerator>

#include <map>

namespace tavro::test {
namespace {

// The entry of the boundary cases: 2024-03-10 12:00:00 UTC.
const QDateTime kAt = QDateTime::fromSecsSinceEpoch(1710072000, Qt::UTC);

// Posts journal entries and checks the reads of balances, ledgers and document journals against
// hand-written figures or against sums worked out row by row in C++. The fixed cases go through
// post, which books one debit and one credit of the same amount. The generated cases write rows
// straight to the tables, so their entries need not balance. Each check then reads back through
// journalReads, with a period that includes its start and excludes its end.
class BalancesTest : public OperationsTest {
  protected:
    // Books a debit and a credit of one amount and returns the id of the entry. The defaults give
    // a cash sale, and swapping the two accounts gives a refund. Posts that keep the default
    // source share it, yet they still count as separate entries.
    QString post(const QDateTime& date, int64_t amount, const QString& source = QStringLiteral("s"),
                 const QString& debitAccount = chart::kCashBox,
                 const QString& creditAccount = chart::kSales) {
        const QString id =
            postJournal({.description = QStringLiteral("قيد"),
                         .lines = {{debitAccount, amount, 0}, {creditAccount, 0, amount}},
                         .sourceId = source,
                         .sourceType = document_type::kSale,
                         .entryDate = date});
        // Runs after each post, so a test that later alters rows by raw SQL is not checked again
        // unless it calls this itself.
        expectBalanced();
        return id;
    }
    // Searches by account id, not by code. A missing account records a failure without stopping
    // the test, and the empty balance returned lets the remaining expectations run.
    AccountBalance balanceOf(const std::vector<AccountBalance>& all, const QString& id) {
        for (const auto& b : all)
            if (b.account.id == id) return b;
        ADD_FAILURE() << "no account " << id.toStdString();
        return {};
    }
};

// A period and whether an entry dated exactly kAt falls inside it.
struct PeriodCase {
    // Becomes the last part of the test name, so it must be unique among the cases and hold only
    // letters, digits and underscores, as GoogleTest requires.
    const char* name;
    // Inclusive start; nullopt leaves the period open towards the past.
    std::optional<QDateTime> from;
    // Exclusive end; nullopt leaves the period open towards the future.
    std::optional<QDateTime> to;
    bool counted;
};
TAVRO_PRINT_CASE(PeriodCase)

class PeriodBoundaryTest : public BalancesTest, public ::testing::WithParamInterface<PeriodCase> {};

// One entry of 100 is read through both the balances and the ledger, so the two reads must agree
// on the bounds. With from and to both at kAt the period is empty and both give nothing.
TEST_P(PeriodBoundaryTest, AnEntryCountsFromItsInstantUntilBeforeTo) {
    const auto& c = GetParam();
    post(kAt, 100);
    const auto balances = repo->journalReads().accountBalances(c.from, c.to);
    const auto cash = balanceOf(balances, chart::kCashBox);
    EXPECT_EQ(cash.debitMinor, c.counted ? 100 : 0);
    // The credit side is checked too, since a bound applied to the debit sum alone would pass the
    // check on the cash box.
    EXPECT_EQ(balanceOf(balances, chart::kSales).creditMinor, c.counted ? 100 : 0);
    EXPECT_EQ(repo->journalReads().accountLedger(chart::kCashBox, c.from, c.to).size(),
              c.counted ? 1u : 0u);
}

// The half-second cases catch bounds cut down to whole seconds. A start of kAt + 500 ms cut to kAt
// would wrongly count the entry, and an end of kAt + 500 ms cut to kAt would wrongly drop it.
INSTANTIATE_TEST_SUITE_P(
    Cases, PeriodBoundaryTest,
    ::testing::Values(PeriodCase{"AllTime", std::nullopt, std::nullopt, true},
                      PeriodCase{"FromItsInstant", kAt, std::nullopt, true},
                      PeriodCase{"ToItsInstant", std::nullopt, kAt, false},
                      PeriodCase{"FromEqualsTo", kAt, kAt, false},
                      PeriodCase{"FromHalfASecondLater", kAt.addMSecs(500), std::nullopt, false},
                      PeriodCase{"ToHalfASecondLater", std::nullopt, kAt.addMSecs(500), true},
                      PeriodCase{"FromAMillisecondEarlier", kAt.addMSecs(-1), kAt.addSecs(1), true},
                      // The same instant written in another zone, and as local time.
                      PeriodCase{"FromInAnotherZone", kAt.toOffsetFromUtc(5 * 3600), std::nullopt,
                                 true},
                      PeriodCase{"ToAsLocalTime", std::nullopt, kAt.toLocalTime(), false}),
    [](const auto& info) { return std::string(info.param.name); });

// Accounts without postings are listed as well, and codes sort as text: 116 comes before 2, where
// a numeric order would put 2 right after 1.
TEST_F(BalancesTest, ListsEveryAccountByCodeWithItsNormalSide) {
    post(kAt, 1150);
    const auto balances = repo->journalReads().accountBalances();
    QStringList codes;
    for (const auto& b : balances) codes << b.account.code;
    EXPECT_EQ(codes.join(QLatin1Char(',')),
              QStringLiteral("1,11,111,112,113,114,115,116,2,21,22,4,41,5,51,6,61"));
    // Cash has 1150 in debit and sales 1150 in credit, yet both balances are positive because each
    // is taken on the normal side of its account.
    EXPECT_EQ(balanceOf(balances, chart::kCashBox).balanceMinor(), 1150);
    EXPECT_EQ(balanceOf(balances, chart::kSales).balanceMinor(), 1150);
    // Group accounts take no postings and are not rolled up.
    EXPECT_EQ(balanceOf(balances, chart::kAssets), (AccountBalance{balances[0].account, 0, 0}));
    EXPECT_EQ(balanceOf(balances, chart::kCurrentAssets).debitMinor, 0);
    expectBalanced();
}

// The refund debits sales and credits cash, so cash has 0 debit against 300 credit, which gives
// -300, and sales has the mirror image with the same sign.
TEST_F(BalancesTest, AnAccountAgainstItsNormalSideHasANegativeBalance) {
    post(kAt, 300, QStringLiteral("refund"), chart::kSales, chart::kCashBox);
    const auto balances = repo->journalReads().accountBalances();
    EXPECT_EQ(balanceOf(balances, chart::kCashBox).balanceMinor(), -300);
    EXPECT_EQ(balanceOf(balances, chart::kSales).balanceMinor(), -300);
}

TEST_F(BalancesTest, EntriesThatAreNotPostedCountNowhere) {
    const QString draft = post(kAt, 100);
    post(kAt, 40);
    // The status is changed behind the posting code, after the entry was posted as usual. If the
    // draft still counted, the debit below would be 140 instead of 40.
    db->customStatement(QStringLiteral("UPDATE journal_entries SET status = ? WHERE id = ?"),
                        {QStringLiteral("draft"), draft});
    EXPECT_EQ(balanceOf(repo->journalReads().accountBalances(), chart::kCashBox).debitMinor, 40);
    EXPECT_EQ(
        repo->journalReads().accountLedger(chart::kCashBox, std::nullopt, std::nullopt).size(), 1u);
}

// Three entries are posted, but the third debits receivables and so must stay out of the cash box
// ledger, which has two lines.
TEST_F(BalancesTest, TheLedgerPairsEachLineWithItsEntryNewestFirst) {
    const QString older = post(kAt, 100, QStringLiteral("a"));
    const QString newer = post(kAt.addDays(1), 200, QStringLiteral("b"));
    post(kAt, 50, QStringLiteral("c"), chart::kReceivables, chart::kSales);

    const auto ledger =
        repo->journalReads().accountLedger(chart::kCashBox, std::nullopt, std::nullopt);
    ASSERT_EQ(ledger.size(), 2u);
    const auto& t = db->journalEntries();
    // The whole stored entry is compared, not just its id, so a ledger that fills an entry field
    // wrongly or pairs a line with another entry fails here.
    EXPECT_EQ(ledger[0].entry, db->select(t).where(t.id.equals(newer)).getSingle());
    EXPECT_EQ(ledger[0].line, journalLines(newer)[0]);
    EXPECT_EQ(ledger[1].entry.id, older);
    EXPECT_EQ(ledger[1].entry.entryDate, kAt);
    // An unknown account id gives an empty ledger rather than an error.
    EXPECT_TRUE(repo->journalReads()
                    .accountLedger(QStringLiteral("acc-999"), std::nullopt, std::nullopt)
                    .empty());
}

TEST_F(BalancesTest, DocumentJournalOfADocumentWithoutEntryIsEmpty) {
    const auto journal = repo->journalReads().documentJournal(QStringLiteral("no-such-document"));
    EXPECT_EQ(journal.entry, std::nullopt);
    EXPECT_TRUE(journal.lines.empty());
}

TEST_F(BalancesTest, DocumentJournalWithTwoEntriesTakesTheFirstPosted) {
    const QString first = post(kAt, 100, QStringLiteral("doc-1"));
    // Both entries have the same date, amount and source, so the clock is moved between the posts
    // to give them different posting times.
    clock->advanceSeconds(60);
    post(kAt, 100, QStringLiteral("doc-1"));
    const auto journal = repo->journalReads().documentJournal(QStringLiteral("doc-1"));
    ASSERT_TRUE(journal.entry);
    EXPECT_EQ(journal.entry->id, first);
    // The lines must belong to the chosen entry alone; lines gathered by source would give four
    // here instead of two.
    EXPECT_EQ(journal.lines, journalLines(first));
}

// The sums come from SQL; they must be exactly what the row-by-row rule gives.
TEST_F(BalancesTest, SqlTotalsAndLedgersEqualTheRowByRowRuleOnGeneratedData) {
    // A fixed seed gives the same data on each run, so a failure can be repeated. Adding or
    // reordering draws changes all the data that follows.
    QRandomGenerator random(20240310);
    const std::vector<QString> accounts = {chart::kCashBox,     chart::kCardClearing,
                                           chart::kReceivables, chart::kSales,
                                           chart::kTaxPayable,  chart::kOperatingExpenses};
    const int64_t base = kAt.toSecsSinceEpoch();
    // One transaction covers all the inserts, which spares a commit for each row.
    db->transaction([&] {
        for (int e = 0; e < 400; ++e) {
            const QString id = QStringLiteral("e-%1").arg(e);
            // Few distinct seconds, so many entries share a date and sit on the bounds.
            const int64_t date = base + 3600 * static_cast<int64_t>(random.bounded(48));
            // Rows are inserted directly because the lines below are random and do not balance.
            // About one entry in five is void, so the status filter is tested together with the
            // dates.
            db->insert(db->journalEntries(),
                       LocalJournalEntry{.id = id,
                                         .organizationId = kOrganizationId,
                                         .entryNumber = QStringLiteral("JE-%1").arg(e),
                                         .entryDate = QDateTime::fromSecsSinceEpoch(date),
                                         .description = QStringLiteral("قيد"),
                                         .sourceType = document_type::kSale,
                                         .sourceId = id,
                                         .status = random.bounded(5) == 0 ? QStringLiteral("void")
                                                                          : status::kPosted,
                                         .createdAt = QDateTime::fromSecsSinceEpoch(date)});
            const int lineCount = 1 + static_cast<int>(random.bounded(4));
            // A line has a debit and, about one time in three, a credit as well. Sums that treated
            // a line as one-sided would differ from the expected ones.
            for (int l = 0; l < lineCount; ++l)
                db->insert(
                    db->journalLines(),
                    LocalJournalLine{
                        .id = id + QStringLiteral("-%1").arg(l),
                        .journalEntryId = id,
                        .lineNumber = l + 1,
                        .accountId = accounts[random.bounded(static_cast<int>(accounts.size()))],
                        .partyId = std::nullopt,
                        .description = QStringLiteral("قيد"),
                        .debitMinor = static_cast<int64_t>(random.bounded(100000)),
                        .creditMinor = static_cast<int64_t>(random.bounded(3)) == 0
                                           ? static_cast<int64_t>(random.bounded(100000))
                                           : 0});
        }
    });

    const auto allEntries = db->select(db->journalEntries()).get();
    const auto allLines = db->select(db->journalLines()).get();
    // The reference rule: posted, on or after from, and before to. It works on rows already
    // loaded, so it shares no SQL with the reads under test.
    auto inPeriod = [](const LocalJournalEntry& e, const std::optional<QDateTime>& from,
                       const std::optional<QDateTime>& to) {
        return e.status == QLatin1String("posted") && (!from || e.entryDate >= *from) &&
               (!to || e.entryDate < *to);
    };

    const QDateTime start = QDateTime::fromSecsSinceEpoch(base);
    // Entries sit on whole hours from 0 to 47, so bounds at hours 10 and 30 hit entry dates
    // exactly. Adding 1 ms to both drops the entries at hour 10 and takes in those at hour 30. The
    // last period starts and ends at hour 20 and must be empty.
    const std::vector<std::pair<std::optional<QDateTime>, std::optional<QDateTime>>> periods = {
        {std::nullopt, std::nullopt},
        {start.addSecs(3600 * 10), std::nullopt},
        {std::nullopt, start.addSecs(3600 * 30)},
        {start.addSecs(3600 * 10), start.addSecs(3600 * 30)},
        {start.addSecs(3600 * 10).addMSecs(1), start.addSecs(3600 * 30).addMSecs(1)},
        {start.addSecs(3600 * 20), start.addSecs(3600 * 20)},
    };
    for (const auto& [from, to] : periods) {
        // Holds pointers into allEntries, which must therefore stay unchanged while the map is in
        // use.
        std::map<QString, const LocalJournalEntry*> kept;
        for (const auto& e : allEntries)
            if (inPeriod(e, from, to)) kept[e.id] = &e;
        std::map<QString, std::pair<int64_t, int64_t>> expected;
        std::map<QString, std::vector<std::pair<qint64, QString>>> expectedLedger;
        for (const auto& l : allLines) {
            const auto it = kept.find(l.journalEntryId);
            // Lines of void entries and of entries outside the period are skipped here.
            if (it == kept.end()) continue;
            expected[l.accountId].first += l.debitMinor;
            expected[l.accountId].second += l.creditMinor;
            expectedLedger[l.accountId].push_back({it->second->entryDate.toSecsSinceEpoch(), l.id});
        }
        for (const auto& b : repo->journalReads().accountBalances(from, to)) {
            // Looking up an account without counted lines creates a pair of zeros, so group
            // accounts and unused ones are expected to be 0.
            EXPECT_EQ(b.debitMinor, expected[b.account.id].first) << b.account.id.toStdString();
            EXPECT_EQ(b.creditMinor, expected[b.account.id].second) << b.account.id.toStdString();
        }
        for (const auto& account : accounts) {
            std::vector<std::pair<qint64, QString>> got;
            for (const auto& line : repo->journalReads().accountLedger(account, from, to)) {
                EXPECT_EQ(line.line.journalEntryId, line.entry.id);
                got.push_back({line.entry.entryDate.toSecsSinceEpoch(), line.line.id});
            }
            // Only the dates must descend; lines that share a date may come in either order, as
            // many do here.
            EXPECT_TRUE(std::is_sorted(got.begin(), got.end(), [](const auto& a, const auto& b) {
                return a.first > b.first;
            }));
            auto want = expectedLedger[account];
            // Both lists are sorted by date and line id, so the comparison ignores the order of
            // ties but still finds a missing, extra or repeated line.
            std::sort(got.begin(), got.end());
            std::sort(want.begin(), want.end());
            EXPECT_EQ(got, want) << account.toStdString();
        }
    }
}

// The balances of a period come from totals kept per slot of time and from the entries at its
// edges: after entries are voided, posted again, moved, deleted and their lines changed, they
// still equal the row-by-row rule over periods whose bounds fall inside a slot, on one and
// across many.
TEST_F(BalancesTest, PeriodBalancesFollowEveryChangeOfEntriesAndLines) {
    const std::vector<QString> accounts = {chart::kCashBox, chart::kReceivables, chart::kSales,
                                           chart::kTaxPayable};
    const int64_t base = kAt.toSecsSinceEpoch();
    const QDateTime start = QDateTime::fromSecsSinceEpoch(base);
    // The millisecond bounds take in entries at exactly 900 s and 9000 s. One period starts before
    // the earliest generated date, two are open on one side, and the last ends before it starts,
    // so its sums must be 0 and not negative.
    const std::vector<std::pair<std::optional<QDateTime>, std::optional<QDateTime>>> periods = {
        {start, start.addSecs(6 * 3600)},
        {start.addSecs(450), start.addSecs(5 * 3600 + 1234)},
        {start.addSecs(900).addMSecs(-1), start.addSecs(9000).addMSecs(1)},
        {start.addSecs(100), start.addSecs(700)},
        {start.addSecs(-5000), start.addSecs(2 * 3600 + 899)},
        {start.addSecs(3 * 3600 + 17), std::nullopt},
        {std::nullopt, start.addSecs(4 * 3600 + 451)},
        {start.addSecs(7200), start.addSecs(3600)},
    };
    // The seeds share one database, so the later rounds also check that the kept totals follow the
    // removal of the previous round's entries.
    for (const int seed : {5, 42, 2024}) {
        SCOPED_TRACE(seed);
        QRandomGenerator random(static_cast<quint32>(seed));
        // Draws from the shared generator, so each call moves the sequence on. The list must not
        // be empty.
        const auto any = [&](const std::vector<QString>& from) {
            return from[random.bounded(static_cast<int>(from.size()))];
        };
        std::vector<QString> entries;
        db->transaction([&] {
            // The lines must go along with their entries, because the lookup of each line's entry
            // further down throws when it is gone.
            db->customStatement(QStringLiteral("DELETE FROM journal_entries"));
            for (int e = 0; e < 150; ++e) {
                const QString id = QStringLiteral("e-%1-%2").arg(seed).arg(e);
                entries.push_back(id);
                // Dates run from one hour before base to just under seven hours after it, at any
                // second, so they fall on both sides of the period bounds. About a quarter of the
                // entries start out void.
                db->customStatement(
                    QStringLiteral("INSERT INTO journal_entries (id, organization_id, "
                                   "entry_number, entry_date, description, source_type, "
                                   "source_id, status, created_at) VALUES (?, ?, ?, ?, 'x', "
                                   "'sale', ?, ?, 0)"),
                    {id, QString(kOrganizationId), id,
                     base - 3600 + static_cast<int64_t>(random.bounded(8 * 3600)), id,
                     random.bounded(4) == 0 ? QStringLiteral("void") : QString(status::kPosted)});
                const int lineCount = 1 + random.bounded(3);
                for (int l = 0; l < lineCount; ++l)
                    db->customStatement(
                        QStringLiteral("INSERT INTO journal_lines (id, journal_entry_id, "
                                       "line_number, account_id, description, debit_minor, "
                                       "credit_minor) VALUES (?, ?, ?, ?, 'x', ?, ?)"),
                        {QStringLiteral("%1-%2").arg(id).arg(l), id, int64_t{l + 1}, any(accounts),
                         int64_t{random.bounded(10000)}, int64_t{random.bounded(10000)}});
            }
        });
        const auto change = [&](const QString& sql, std::vector<db::SqlValue> params) {
            db->customStatement(sql, params);
        };
        // The list of ids is never shortened, so a change may pick an entry deleted earlier. It
        // then matches no rows and does nothing.
        for (int i = 0; i < 60; ++i) {
            const QString entry = any(entries);
            switch (random.bounded(6)) {
                case 0:
                    // The new status may equal the old one, so setting the same status twice must
                    // not count an entry twice or remove it twice.
                    change(QStringLiteral("UPDATE journal_entries SET status = ? WHERE id = ?"),
                           {random.bounded(2) ? QStringLiteral("void") : QString(status::kPosted),
                            entry});
                    break;
                case 1:
                    // Moves the entry by -4000 to 3999 seconds, enough to cross period bounds. Its
                    // amounts must leave the old time and arrive at the new one.
                    change(QStringLiteral("UPDATE journal_entries SET entry_date = entry_date + ? "
                                          "WHERE id = ?"),
                           {int64_t{random.bounded(-4000, 4000)}, entry});
                    break;
                case 2:
                    change(QStringLiteral("DELETE FROM journal_entries WHERE id = ?"), {entry});
                    break;
                case 3:
                    // Changes the amount and the account in one statement. A debit of 10 must
                    // leave the old account as 10 and reach the new one as 17, with the credit
                    // moving along unchanged.
                    change(QStringLiteral("UPDATE journal_lines SET debit_minor = debit_minor + 7, "
                                          "account_id = ? WHERE journal_entry_id = ?"),
                           {any(accounts), entry});
                    break;
                case 4:
                    // Moves the lines of one entry to another, which may have a different date or
                    // status. EXISTS stops lines from going to a deleted entry. When both picks
                    // are the same entry, the totals must stay as they are.
                    change(QStringLiteral("UPDATE journal_lines SET journal_entry_id = ? WHERE "
                                          "journal_entry_id = ? AND EXISTS (SELECT 1 FROM "
                                          "journal_entries WHERE id = ?)"),
                           {entry, any(entries), entry});
                    break;
                default:
                    // The subquery limits the delete to a single line, so an entry can lose part
                    // of its amounts and still remain.
                    change(QStringLiteral("DELETE FROM journal_lines WHERE rowid IN (SELECT rowid "
                                          "FROM journal_lines WHERE journal_entry_id = ? LIMIT 1)"),
                           {entry});
            }
        }

        // Entries and lines are read back after the changes, so the expected sums follow what is
        // stored rather than a replay of the changes.
        std::map<QString, LocalJournalEntry> byId;
        for (auto& e : db->select(db->journalEntries()).get()) byId.emplace(e.id, e);
        const auto lines = db->select(db->journalLines()).get();
        for (const auto& [from, to] : periods) {
            SCOPED_TRACE(from ? from->toString(Qt::ISODateWithMs).toStdString() : "open");
            std::map<QString, std::pair<int64_t, int64_t>> expected;
            for (const auto& l : lines) {
                // Throws if a line has no entry, so a line left behind by a delete ends the test
                // instead of being passed over.
                const LocalJournalEntry& e = byId.at(l.journalEntryId);
                // The same rule as in the test above, written as the reasons to skip a line: not
                // posted, before from, or at or after to.
                if (e.status != QLatin1String("posted") || (from && e.entryDate < *from) ||
                    (to && e.entryDate >= *to))
                    continue;
                expected[l.accountId].first += l.debitMinor;
                expected[l.accountId].second += l.creditMinor;
            }
            for (const auto& b : repo->journalReads().accountBalances(from, to)) {
                EXPECT_EQ(b.debitMinor, expected[b.account.id].first) << b.account.id.toStdString();
                EXPECT_EQ(b.creditMinor, expected[b.account.id].second)
                    << b.account.id.toStdString();
            }
        }
    }
}

}  // namespace
}  // namespace tavro::test
