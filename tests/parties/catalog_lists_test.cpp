/*
 * Checks the customer and supplier lists from raw figures to shown text. Both fixtures fill a
 * party list and a catalogue of money totals, join them into an index, and run a list choice
 * (search, filter, sort, page) through a list step that returns row numbers. Those row numbers are
 * turned back into ids for comparison, or handed to the CSV export. Cards are computed from the
 * catalogue alone, and badges, date texts and averages are checked without an index. Amounts are
 * integers in minor units, so 5000 is exported as 50.0.
 */
#include "features/parties/customer_catalog_list.h"
#include "features/parties/supplier_catalog_list.h"

#include "support/operations_fixture.h"

#include <QTimeZone>

#include <gtest/gtest.h>

namespace tavro::parties {
namespace {

// Decodes as UTF-8 because many of the expected texts are Arabic or carry a currency sign.
QString u(const char* text) {
    return QString::fromUtf8(text);
}

// Ten in the morning local time keeps the calendar day clear of midnight, so a date formatted in
// local time shows the day given here.
QDateTime localDay(int year, int month, int day) {
    return QDateTime(QDate(year, month, day), QTime(10, 0), Qt::LocalTime);
}

// The tests fill this by position, so the field order matters: {"d", "Dalia", "X-4", nullptr,
// nullptr, 0, false} reaches the active flag only by spelling out the phone, contact and limit
// before it.
struct PartySpec {
    const char* id;
    const char* name;
    const char* code = "C";
    const char* phone = nullptr;
    const char* contact = nullptr;
    int64_t creditLimitMinor = 0;
    bool active = true;
    bool archived = false;
    const char* syncStatus = "synced";
};

// Makes a customer unless the caller changes the kind afterwards, as the supplier fixture does. A
// null phone or contact leaves that member at its default, and archiving is expressed solely by
// setting a deletion date, so an archived party can still be flagged active.
LocalParty partyOf(const PartySpec& s) {
    LocalParty p;
    p.id = u(s.id);
    p.kind = QStringLiteral("customer");
    p.name = u(s.name);
    p.code = u(s.code);
    if (s.phone) p.phone = u(s.phone);
    if (s.contact) p.contactName = u(s.contact);
    p.creditLimitMinor = s.creditLimitMinor;
    p.isActive = s.active;
    p.syncStatus = u(s.syncStatus);
    if (s.archived) p.deletedAt = localDay(2025, 1, 1);
    return p;
}

// Works for both index types, since all it needs is party(row). Row numbers are kept in the order
// given, so comparing the ids also checks the sort.
QStringList idsOf(const auto& index, const std::vector<int>& rows) {
    QStringList ids;
    for (int row : rows) ids << index.party(row).id;
    return ids;
}

// Six customers: owing, overdue, over the limit, inactive, archived, and one in credit.
class CustomerListTest : public ::testing::Test {
  protected:
    // The values are picked to separate the rules. "c" owes 8000 of a 10000 limit, so it is in
    // debt but not over; "a" owes 5000 with a limit of 0, which must not count as over the limit;
    // archived "e" carries a balance and an overdue amount, so a filter or card that forgot to
    // skip it would show a different result.
    void SetUp() override {
        add({"a", "Basma", "CUS-001", "0599-AB"}, 5000, 0, 9000, 3, localDay(2025, 3, 5));
        add({"b", "ahmad", "cus-002", nullptr, nullptr, 10000}, 12000, 4000, 12000, 2,
            localDay(2025, 3, 6));
        add({"c", "Carim", "X-3", nullptr, nullptr, 10000}, 8000, 0, 0, 0, std::nullopt);
        add({"d", "Dalia", "X-4", nullptr, nullptr, 0, false}, 0, 0, 0, 0, localDay(2024, 1, 1));
        add({"e", "Emad", "X-5", nullptr, nullptr, 0, false, true}, 700, 700, 100, 1, std::nullopt);
        add({"f", "Fadi", "X-6", nullptr, nullptr, 20000}, -2500, 0, 0, 0, localDay(2025, 3, 5));
    }
    // Stores the party twice, once in the page's list and once inside its catalogue row. They are
    // separate copies at the same position, so a later edit to parties[0] does not reach
    // catalog->rows[0].party.
    void add(const PartySpec& spec, int64_t balance, int64_t overdue, int64_t sales,
             int64_t invoices, std::optional<QDateTime> last) {
        CustomerCatalogRow row;
        row.party = partyOf(spec);
        row.balanceMinor = balance;
        row.overdueMinor = overdue;
        row.salesMinor = sales;
        row.invoiceCount = invoices;
        row.lastInvoiceDate = last;
        parties.push_back(row.party);
        catalog->rows.push_back(row);
    }
    // Built afresh on each call, so changes a test makes to the parties or the catalogue
    // beforehand are taken in.
    CustomerCatalogIndex index() const { return customerIndex(parties, catalog); }
    QStringList listed(CustomerListChoice choice) const {
        const CustomerCatalogIndex i = index();
        return idsOf(i, customerListStep(i, choice).rows);
    }

    std::vector<LocalParty> parties;
    std::shared_ptr<CustomerCatalog> catalog = std::make_shared<CustomerCatalog>();
};

// "CUS-00" has to find both "CUS-001" and "cus-002", which works only if query and code are
// brought to the same case. The empty query returns all six ids, archived "e" included, so it also
// pins the default filter and the default name order.
TEST_F(CustomerListTest, SearchLowersNameAndCodeButComparesThePhoneAsStored) {
    const std::pair<const char*, QStringList> cases[] = {
        {"AHMAD", {"b"}},           // name in another case
        {"  CUS-00 ", {"a", "b"}},  // code in another case, blanks trimmed
        {"0599-ab", {}},            // the phone keeps its capitals: no match
        {"0599-", {"a"}},          {"", {"a", "c", "d", "e", "f", "b"}},
    };
    for (const auto& [query, ids] : cases) {
        CustomerListChoice choice;
        choice.search = u(query);
        EXPECT_EQ(listed(choice), ids) << query;
    }
}

// Being archived outranks the other states: "e" is flagged inactive and has 700 overdue, yet it is
// absent from the debt, overdue and inactive results.
TEST_F(CustomerListTest, EachFilterKeepsItsRowsAndOnlyAllAndArchivedShowArchivedOnes) {
    const std::pair<QString, QStringList> cases[] = {
        {customer_filter::kAll, {"a", "c", "d", "e", "f", "b"}},
        {customer_filter::kDebt, {"a", "c", "b"}},
        {customer_filter::kOverdue, {"b"}},
        {customer_filter::kOverLimit, {"b"}},
        {customer_filter::kActive, {"a", "c", "f", "b"}},
        {customer_filter::kInactive, {"d"}},
        {customer_filter::kArchived, {"e"}},
    };
    for (const auto& [filter, ids] : cases) {
        CustomerListChoice choice;
        choice.filter = filter;
        EXPECT_EQ(listed(choice), ids) << filter.toStdString();
    }
}

TEST_F(CustomerListTest, SortsKeepTiesInListOrderAndCountAMissingDateAs1970) {
    // The page's list comes in name order; the catalogue's own order must not matter.
    std::reverse(catalog->rows.begin(), catalog->rows.end());
    // The amount and date sorts run from high to low. By credit, "b" and "c" tie at 10000 and must
    // come out as "b", "c", the order of the party list; the reversed catalogue would give "c",
    // "b". By last invoice, "d" from 2024 still precedes "c" and "e", which have no date.
    const std::pair<QString, QStringList> cases[] = {
        {customer_sort::kName, {"a", "c", "d", "e", "f", "b"}},  // character codes: capitals first
        {customer_sort::kBalance, {"b", "c", "a", "e", "d", "f"}},
        {customer_sort::kCredit, {"f", "b", "c", "a", "d", "e"}},
        {customer_sort::kLast, {"b", "a", "f", "d", "c", "e"}},
    };
    for (const auto& [sort, ids] : cases) {
        CustomerListChoice choice;
        choice.sort = sort;
        EXPECT_EQ(listed(choice), ids) << sort.toStdString();
    }
}

// The party is added to the page's list with no catalogue row, so there are no figures to show for
// it.
TEST_F(CustomerListTest, APartyMissingFromTheCatalogueIsLeftOut) {
    LocalParty late = partyOf({"z", "Zaid"});
    parties.push_back(late);
    EXPECT_FALSE(listed({}).contains(QStringLiteral("z")));
}

TEST_F(CustomerListTest, TheCardsCountLiveRowsOfTheCatalogueWhateverTheList) {
    catalog->todayCollectedMinor = 1234;
    // Emptying the page's list shows that the cards do not depend on it. The balance is 5000 +
    // 12000 + 8000 + 0 - 2500 = 22500: the credit of "f" is subtracted, while the 700 of archived
    // "e" is left out, as is its overdue amount.
    parties.clear();
    EXPECT_EQ(customerCards(*catalog), (CustomerCards{.count = 5,
                                                      .balanceMinor = 22500,
                                                      .overdueMinor = 4000,
                                                      .todayCollectedMinor = 1234,
                                                      .overLimitCount = 1}));
}

TEST_F(CustomerListTest, TheExportQuotesTextsAndWritesShortestAmounts) {
    // Changes only the copy in the party list. The export must show this name, so texts and credit
    // limits come from the list while balances and sales come from the catalogue.
    parties[0].name = u("ب \"الجودة\"");
    parties[0].code = u("CUS-001");
    catalog->rows[1].balanceMinor = -325;
    catalog->rows[1].salesMinor = 123456789012345;
    parties[1].creditLimitMinor = 10000;
    const CustomerCatalogIndex i = index();
    // The bytes start with a UTF-8 byte order mark. The header ends in CR LF but data rows end in
    // LF alone, a quote inside a text is doubled, and amounts drop needless zeros while keeping
    // one decimal: -325 becomes -3.25 and 10000 becomes 100.0.
    EXPECT_EQ(
        customersCsv(i, {0, 1}).toUtf8(),
        QByteArray("\xEF\xBB\xBF"
                   "الرمز,الاسم,الهاتف,الرصيد,سقف الائتمان,المتأخر,إجمالي المبيعات,عدد الفواتير\r\n"
                   "\"CUS-001\",\"ب \"\"الجودة\"\"\",\"0599-AB\",50.0,0.0,0.0,90.0,3\n"
                   "\"cus-002\",\"ahmad\",\"\",-3.25,100.0,40.0,1234567890123.45,2\n"));
    // With no rows, the mark and the header are still written.
    EXPECT_EQ(
        customersCsv(i, {}).toUtf8(),
        QByteArray(
            "\xEF\xBB\xBF"
            "الرمز,الاسم,الهاتف,الرصيد,سقف الائتمان,المتأخر,إجمالي المبيعات,عدد الفواتير\r\n"));
}

TEST_F(CustomerListTest, TheExportOfTheSelectionLeavesOutSelectedRowsTheListHides) {
    CustomerListChoice choice;
    choice.filter = customer_filter::kDebt;
    const CustomerCatalogIndex i = index();
    const ListedPage page = customerListStep(i, choice);
    // "d" is selected but not owing.
    const std::vector<int> rows =
        i.selectedRows(page.rows, {QStringLiteral("a"), QStringLiteral("d")});
    EXPECT_EQ(idsOf(i, rows), QStringList{QStringLiteral("a")});
    // Two line feeds mean the header and one data row.
    EXPECT_EQ(customersCsv(i, rows).count(QLatin1Char('\n')), 2);
}

struct CreditCase {
    int64_t limit;
    int64_t balance;
    const char* badge;
    Tone tone;
    const char* available;
};

// The cases sit on the edges. With a limit of 10000, a balance of 7999 is still green, 8000 (80
// percent) turns amber, 10000 stays amber, and 10001 is red. A negative balance adds to what is
// available: 10000 + 500 gives 105.00. Limits of 0 and -100 share the badge without a ceiling but
// differ in the available text.
TEST(CreditBadge, FollowsTheLimitAndWhatIsLeftOfIt) {
    const CreditCase cases[] = {
        {0, 5000, "بلا سقف", Tone::Grey, "غير محدد"},
        {-100, 5000, "بلا سقف", Tone::Grey, "0.00 ₪"},
        {10000, 7999, "آمن", Tone::Green, "20.01 ₪"},
        {10000, 8000, "قريب من السقف", Tone::Amber, "20.00 ₪"},
        {10000, 10000, "قريب من السقف", Tone::Amber, "0.00 ₪"},
        {10000, 10001, "متجاوز", Tone::Red, "-0.01 ₪"},
        {10000, -500, "آمن", Tone::Green, "105.00 ₪"},
    };
    for (const CreditCase& c : cases) {
        EXPECT_EQ(creditBadge(c.limit, c.balance), (Badge{u(c.badge), c.tone}))
            << c.limit << " " << c.balance;
        EXPECT_EQ(availableCreditText(c.limit, c.balance), u(c.available));
    }
}

TEST(PartyTexts, DatesBadgesAndAverages) {
    EXPECT_EQ(accountDateText(localDay(2024, 3, 5)), u("05/03/2024"));
    EXPECT_EQ(accountDateText(std::nullopt), u("—"));
    LocalParty p = partyOf({"a", "A"});
    EXPECT_EQ(accountBadge(p), (Badge{u("نشط"), Tone::Green}));
    p.isActive = false;
    EXPECT_EQ(accountBadge(p), (Badge{u("متوقف"), Tone::Grey}));
    // The party is still inactive at this point, so the next check shows that archived wins over
    // inactive.
    p.deletedAt = localDay(2025, 1, 1);
    EXPECT_EQ(accountBadge(p), (Badge{u("مؤرشف"), Tone::Red}));
    EXPECT_EQ(syncBadge(u("synced")), (Badge{u("متزامن"), Tone::Green}));
    // A failed upload gets the waiting badge, not one of its own.
    EXPECT_EQ(syncBadge(u("failed")), (Badge{u("بانتظار الرفع"), Tone::Amber}));
    EXPECT_EQ(averageMinor(1000, 3), 333);
    // The average is cut toward zero, not rounded down, which would give -334; a count of zero
    // yields 0 instead of a division.
    EXPECT_EQ(averageMinor(-1000, 3), -333);
    EXPECT_EQ(averageMinor(1000, 0), 0);
}

// Rows 0..n-1, paged; the window's range and page texts are the pager's.
struct PagingCase {
    int rows;
    int page;
    int pageSize;
    int shownPage;
    int first;
    int end;
    int pages;
};

// Pages count from 0 and the end is exclusive. With 26 rows at 25 a page, asking for page 5 is
// clamped to page 1, whose window is 25 to 26. An empty list still has one page.
TEST(ListPaging, ClampsThePageAndCutsTheWindow) {
    const PagingCase cases[] = {
        {0, 0, 25, 0, 0, 0, 1},    {0, 3, 25, 0, 0, 0, 1},    {26, 0, 25, 0, 0, 25, 2},
        {26, 1, 25, 1, 25, 26, 2}, {26, 5, 25, 1, 25, 26, 2}, {60, 2, 25, 2, 50, 60, 3},
        {60, 0, 50, 0, 0, 50, 2},  {60, 1, 100, 0, 0, 60, 1},
    };
    for (const PagingCase& c : cases) {
        std::vector<LocalParty> parties;
        auto catalog = std::make_shared<CustomerCatalog>();
        for (int i = 0; i < c.rows; ++i) {
            CustomerCatalogRow row;
            row.party = partyOf({"x", "N"});
            row.party.id = QString::number(i);
            // Padding to three digits makes name order equal number order; without it "N10" would
            // sort before "N2".
            row.party.name = QStringLiteral("N%1").arg(i, 3, 10, QLatin1Char('0'));
            parties.push_back(row.party);
            catalog->rows.push_back(row);
        }
        CustomerListChoice choice;
        choice.page = c.page;
        choice.pageSize = c.pageSize;
        const auto index = customerIndex(parties, catalog);
        const ListedPage listed = customerListStep(index, choice);
        EXPECT_EQ(listed.window.page, c.shownPage) << c.rows << "/" << c.page;
        EXPECT_EQ(listed.window.first, c.first);
        EXPECT_EQ(listed.window.end, c.end);
        EXPECT_EQ(listed.window.pages, c.pages);
    }
}

TEST(ListChoice, ASortKeepsThePageAndEveryOtherChangeGoesToTheFirst) {
    CustomerListChoice c;
    c.page = 2;
    c.setSort(customer_sort::kBalance);
    EXPECT_EQ(c.page, 2);
    c.setFilter(customer_filter::kDebt);
    EXPECT_EQ(c.page, 0);
    // The page is moved off 0 again before each setter, so a reset left over from the previous
    // call cannot pass for a new one.
    c.page = 2;
    c.setSearch(QStringLiteral("a"));
    EXPECT_EQ(c.page, 0);
    c.page = 2;
    c.setPageSize(50);
    EXPECT_EQ(c.page, 0);
    SupplierListChoice s;
    EXPECT_EQ(s.filter, supplier_filter::kActive);
    s.page = 2;
    s.setSort(supplier_sort::kDue);
    EXPECT_EQ(s.page, 2);
    s.setFilter(supplier_filter::kAll);
    EXPECT_EQ(s.page, 0);
}

// Five suppliers: owing, overdue, inactive, archived, and one settled.
class SupplierListTest : public ::testing::Test {
  protected:
    // Due and overdue are set independently: "b" is fully paid yet has 5000 overdue, so the two
    // filters must pick different rows. Archived "d" is flagged active and has 3000 overdue, to
    // show that it is kept out of both the active and the overdue results.
    void SetUp() override {
        add({"a", "Nour", "SUP-1", "059-Q", "Hani Said"}, 9000, 4000, 0, localDay(2025, 3, 1),
            std::nullopt);
        add({"b", "masa", "sup-2", nullptr, nullptr}, 20000, 20000, 5000, localDay(2025, 3, 2),
            localDay(2025, 3, 9));
        add({"c", "Omar", "S-3", nullptr, "HANI", 0, false}, 1000, 0, 0, std::nullopt,
            localDay(2025, 2, 1));
        add({"d", "Lina", "S-4", nullptr, nullptr, 0, true, true}, 3000, 3000, 3000,
            localDay(2025, 1, 1), std::nullopt);
        add({"e", "Kamal", "S-5", nullptr, nullptr}, 6000, 6000, 0, localDay(2025, 3, 2),
            std::nullopt);
    }
    void add(const PartySpec& spec, int64_t purchases, int64_t paid, int64_t overdue,
             std::optional<QDateTime> lastPurchase, std::optional<QDateTime> lastPayment) {
        SupplierCatalogRow row;
        row.party = partyOf(spec);
        row.party.kind = QStringLiteral("supplier");
        row.purchasesMinor = purchases;
        row.paidMinor = paid;
        // The due amount is derived here, so "a" gets 9000 - 4000 = 5000 and fully paid suppliers
        // get 0.
        row.dueMinor = purchases - paid;
        row.overdueMinor = overdue;
        row.invoiceCount = purchases > 0 ? 2 : 0;
        row.lastPurchaseDate = lastPurchase;
        row.lastPaymentDate = lastPayment;
        parties.push_back(row.party);
        catalog->rows.push_back(row);
    }
    QStringList listed(SupplierListChoice choice) const {
        const SupplierCatalogIndex i = supplierIndex(parties, catalog);
        return idsOf(i, supplierListStep(i, choice).rows);
    }

    std::vector<LocalParty> parties;
    std::shared_ptr<SupplierCatalog> catalog = std::make_shared<SupplierCatalog>();
};

TEST_F(SupplierListTest, SearchLooksAtTheContactTooAndTheDefaultFilterIsActive) {
    const std::pair<const char*, QStringList> cases[] = {
        {"hani", {"a", "c"}},  // contact in another case; "c" is inactive
        {"SUP-", {"a", "b"}},
        {"059-q", {}},
        {"MASA", {"b"}},
    };
    for (const auto& [query, ids] : cases) {
        SupplierListChoice choice;
        // The default filter would hide inactive "c", which the contact search is expected to
        // find.
        choice.filter = supplier_filter::kAll;
        choice.search = u(query);
        EXPECT_EQ(listed(choice), ids) << query;
    }
    // In name order the active suppliers are Kamal, Nour and masa, with the lowercase name last.
    EXPECT_EQ(listed({}), (QStringList{"e", "a", "b"}));
}

TEST_F(SupplierListTest, EachFilterKeepsItsRows) {
    const std::pair<QString, QStringList> cases[] = {
        {supplier_filter::kAll, {"e", "d", "a", "c", "b"}},
        {supplier_filter::kActive, {"e", "a", "b"}},
        {supplier_filter::kDue, {"a", "c"}},
        {supplier_filter::kOverdue, {"b"}},
        {supplier_filter::kInactive, {"c"}},
        {supplier_filter::kArchived, {"d"}},
    };
    for (const auto& [filter, ids] : cases) {
        SupplierListChoice choice;
        choice.filter = filter;
        EXPECT_EQ(listed(choice), ids) << filter.toStdString();
    }
}

// Ties fall back to the party list order: by due amount, "a" (5000) and "c" (1000) lead, then "b",
// "d" and "e" follow at 0. By payment, "b" and "c" have dates, and the three without one keep the
// order "a", "d", "e".
TEST_F(SupplierListTest, SortsKeepTiesInListOrderAndCountAMissingDateAs1970) {
    const std::pair<QString, QStringList> cases[] = {
        {supplier_sort::kName, {"e", "d", "a", "c", "b"}},
        {supplier_sort::kDue, {"a", "c", "b", "d", "e"}},
        {supplier_sort::kPurchases, {"b", "a", "e", "d", "c"}},
        {supplier_sort::kOverdue, {"b", "d", "a", "c", "e"}},
        {supplier_sort::kLast, {"b", "e", "a", "d", "c"}},
        {supplier_sort::kPayment, {"b", "c", "a", "d", "e"}},
    };
    for (const auto& [sort, ids] : cases) {
        SupplierListChoice choice;
        choice.filter = supplier_filter::kAll;
        choice.sort = sort;
        EXPECT_EQ(listed(choice), ids) << sort.toStdString();
    }
}

TEST_F(SupplierListTest, CardsAndExport) {
    // Inactive "c" is counted but archived "d" is not: purchases are 9000 + 20000 + 1000 + 6000 =
    // 36000, and overdue stays at 5000 without the 3000 of "d".
    EXPECT_EQ(supplierCards(*catalog), (SupplierCards{.count = 4,
                                                      .purchasesMinor = 36000,
                                                      .paidMinor = 30000,
                                                      .dueMinor = 6000,
                                                      .overdueMinor = 5000}));
    parties[0].name = u("نور \"للتجارة\"");
    const SupplierCatalogIndex i = supplierIndex(parties, catalog);
    // Rows 0 and 2 are "a" and "c"; the row between them is skipped, and a missing phone is
    // written as an empty quoted text.
    EXPECT_EQ(
        suppliersCsv(i, {0, 2}).toUtf8(),
        QByteArray(
            "\xEF\xBB\xBF"
            "الرمز,المورد,الهاتف,جهة الاتصال,المشتريات,المدفوعات,المستحق,المتأخر,عدد الفواتير\r\n"
            "\"SUP-1\",\"نور \"\"للتجارة\"\"\",\"059-Q\",\"Hani Said\",90.0,40.0,50.0,0.0,2\n"
            "\"S-3\",\"Omar\",\"\",\"HANI\",10.0,0.0,10.0,0.0,2\n"));
}

}  // namespace
}  // namespace tavro::parties
