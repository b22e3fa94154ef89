// The account ledger read page by page.
#include "support/operations_fixture.h"

namespace tavro::test {
namespace {

class LedgerPagesTest : public OperationsTest {
  protected:
    // Each entry has a debit and a credit of the same amount, so it balances and puts exactly one
    // line on the cash box. The source id is built from the amount (100 gives "s100"), so the
    // amounts must differ for the ids to differ.
    void post(const QDateTime& date, int64_t amount) {
        postJournal({.description = QStringLiteral("قيد"),
                     .lines = {{chart::kCashBox, amount, 0}, {chart::kSales, 0, amount}},
                     .sourceId = QStringLiteral("s%1").arg(amount),
                     .sourceType = document_type::kSale,
                     .entryDate = date});
    }
};

TEST_F(LedgerPagesTest, PagesCoverEveryLineOnceNewestFirstAcrossEqualDates) {
    signInAdmin();
    const QDateTime day = QDateTime::fromSecsSinceEpoch(1710072000, Qt::UTC);
    // Seven entries on three dates, four of them sharing one second.
    for (int i = 0; i < 4; ++i) post(day, 100 + i);
    post(day.addSecs(-60), 200);
    post(day.addSecs(60), 300);
    post(day.addSecs(60), 301);

    std::vector<AccountLedgerLine> paged;
    std::optional<LedgerPosition> after;
    // Seven lines at three a page come as 3, 3 and 1, and the fourth read is empty and ends the
    // loop. The cap of ten stops a position that fails to advance from looping forever.
    for (int page = 0; page < 10; ++page) {
        const auto lines = repo->journalReads().accountLedgerPage(chart::kCashBox, std::nullopt,
                                                                  std::nullopt, after, 3);
        if (lines.empty()) break;
        EXPECT_LE(lines.size(), 3u);
        paged.insert(paged.end(), lines.begin(), lines.end());
        // The date alone can't mark the place: page one holds both lines of day + 60 s and one of
        // the four at day, so the line id must say where to resume.
        after =
            LedgerPosition{lines.back().entry.entryDate.toSecsSinceEpoch(), lines.back().line.id};
    }
    ASSERT_EQ(paged.size(), 7u);
    QSet<QString> ids;
    for (size_t i = 0; i < paged.size(); ++i) {
        ids.insert(paged[i].line.id);
        if (i == 0) continue;
        const auto& a = paged[i - 1];
        const auto& b = paged[i];
        EXPECT_TRUE(a.entry.entryDate > b.entry.entryDate ||
                    (a.entry.entryDate == b.entry.entryDate && a.line.id > b.line.id));
    }
    EXPECT_EQ(ids.size(), 7);
    EXPECT_EQ(repo->journalReads().accountLedgerCount(chart::kCashBox, std::nullopt, std::nullopt),
              7);

    // The period bounds the pages and the count alike: [day, day + 60 s).
    const auto inDay = repo->journalReads().accountLedgerPage(chart::kCashBox, day, day.addSecs(60),
                                                              std::nullopt, 50);
    // The four entries at day are in; the one at −60 s and the two at exactly +60 s are out.
    EXPECT_EQ(inDay.size(), 4u);
    EXPECT_EQ(repo->journalReads().accountLedgerCount(chart::kCashBox, day, day.addSecs(60)), 4);
}

}  // namespace
}  // namespace tavro::test
