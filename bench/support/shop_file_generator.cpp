/*
 * Builds an SQLite shop database with three years of reproducible trading and caches it for
 * benchmarks to copy. cachedShopFile returns a finished file or, under a lock, has
 * generateShopFile create the schema, drop triggers and indexes, load the rows through Generator
 * and build the indexes again. Most records are not kept in memory: functions such as documentOf
 * and productOf recompute them from their number, so separate passes over different tables agree.
 * What depends on earlier events (open invoices, payments, opening stock) is worked out by
 * Generator::plan, which has to run before the tables are written. Table turns the values into
 * checked inserts.
 */
#include "bench/support/shop_file_generator.h"

#include "core/accounting/chart.h"
#include "core/accounting/posting_rules.h"
#include "core/database/app_database.h"
#include "core/database/search_indexes.h"
#include "core/domain/document_types.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>

#include <sqlite3.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace tavro::bench {

namespace {

// Bump when the generated rows change, so that cached files are made again.
constexpr int kFormat = 4;
// Goes into each hashOf call, so another seed changes the ids, prices and choices throughout the
// file. Like other changes to the rows, it needs a new kFormat.
constexpr uint64_t kSeed = 0x7a7207e5c0ffeeULL;
constexpr int64_t kStart = 1'640'995'200;  // 2022-01-01 00:00:00 UTC
// 365 + 365 + 366 days: the data covers 2022, 2023 and the leap year 2024, and ends with
// 2024-12-31.
constexpr int64_t kDays = 1096;
constexpr int64_t kDay = 86'400;
constexpr int64_t kOpenSeconds = 14 * 3600;  // trading from 08:00 to 22:00

constexpr int64_t kOpeningCash = 50'000;  // each shift opens with 500.00 in the drawer

// The generator writes these five ids into its rows but inserts no rows for them; it relies on
// what the freshly created file already holds.
constexpr const char* kOrg = "11111111-1111-4111-8111-111111111111";
constexpr const char* kGeneralCategory = "aaaaaaaa-aaaa-4aaa-8aaa-aaaaaaaaaaaa";
constexpr const char* kPiece = "bbbbbbbb-bbbb-4bbb-8bbb-bbbbbbbbbbbb";
constexpr const char* kKilogram = "dddddddd-dddd-4ddd-8ddd-dddddddddddd";
constexpr const char* kMainWarehouse = "cccccccc-cccc-4ccc-8ccc-cccccccccccc";

// ---------------------------------------------------------------------------------------------
// Deterministic randomness: every row draws from a generator seeded by what it is, so each
// table can be written in its own pass and still agree with the others.

uint64_t mix(uint64_t x) {
    // The SplitMix64 step: neighbouring inputs give unrelated outputs. The arithmetic is unsigned,
    // so overflow wraps in a defined way and a seed gives the same rows on each machine.
    x += 0x9e3779b97f4a7c15ULL;
    x = (x ^ (x >> 30)) * 0xbf58476d1ce4e5b9ULL;
    x = (x ^ (x >> 27)) * 0x94d049bb133111ebULL;
    return x ^ (x >> 31);
}

// The tag is mixed before the number is folded in. With a plain xor of the two, tag 1 with number
// 2 and tag 2 with number 1 would give the same hash.
uint64_t hashOf(uint64_t tag, int64_t n) {
    return mix(mix(tag ^ kSeed) ^ static_cast<uint64_t>(n));
}

// A small sequential generator. Each draw moves the state on, so adding, removing or moving a draw
// changes all later values taken from the same generator, and with them the generated rows.
class Rng {
  public:
    explicit Rng(uint64_t seed) : state_(seed) {}
    uint64_t next() { return mix(state_ += 0x9e3779b97f4a7c15ULL); }
    // Inclusive on both ends.
    int64_t between(int64_t lo, int64_t hi) {
        // hi must not lie below lo: at hi = lo - 1 the divisor would be zero. between(250, 3000)
        // takes the next value modulo 2,751 and adds 250.
        return lo + static_cast<int64_t>(next() % static_cast<uint64_t>(hi - lo + 1));
    }
    // Keeps the top 53 bits, as many as a double holds exactly, and scales them by 2^-53. The
    // result is at least 0 and always below 1, so chance(0) never succeeds.
    double unit() { return static_cast<double>(next() >> 11) * 0x1.0p-53; }
    bool chance(double p) { return unit() < p; }
    template <class T, size_t N>
    const T& pick(const T (&items)[N]) {
        return items[next() % N];
    }

  private:
    uint64_t state_;
};

// The numeric values go into the hashes. A new tag therefore belongs at the end; one put in
// between renumbers those after it and changes their ids.
enum Tag : uint64_t {
    kProduct = 1,
    kCategory,
    kParty,
    kDocument,
    kLine,
    kDocumentPayment,
    kMovement,
    kEntry,
    kJournalLine,
    kShift,
    kCashMovement,
    kAudit,
    kOutbox,
    kCustomerPayment,
    kAllocation,
    kCheck,
    kSupplierPayment,
    kDebt,
    kInstallment,
    kPromise,
    kOrder,
    kOrderItem,
    kExpense,
    kAttachment,
    kSupplierLink,
    kTransfer,
    kBarcode,
    kSuspended,
    kWarehouse,
};

// Separate number ranges for rows of one table that stand for different things.
constexpr int64_t kRange = int64_t{1} << 40;

// Gives a row its id from its tag and number alone, so any table can refer to a row without
// looking it up. Of the 32 hex digits the first 16 come from a and the others from b, four bits
// each from the low end; then the version and variant digits are overwritten.
std::string uuid(uint64_t tag, int64_t n) {
    static const char hex[] = "0123456789abcdef";
    const uint64_t a = hashOf(tag, n), b = hashOf(tag + 1000, n);
    std::string out(36, '-');
    int bit = 0;
    for (int i = 0; i < 36; ++i) {
        if (i == 8 || i == 13 || i == 18 || i == 23) continue;
        const uint64_t word = bit < 16 ? a : b;
        out[i] = hex[(word >> (4 * (bit % 16))) & 0xf];
        ++bit;
    }
    out[14] = '4';
    // This place held the lowest digit of b. Its two low bits choose 8, 9, a or b, the variant
    // digits that a version 4 UUID allows.
    out[19] = "89ab"[b & 3];
    return out;
}

std::string num(int64_t v) {
    return std::to_string(v);
}

// Fills up with zeros but never cuts: 7 at width 3 gives "007", 1234 stays "1234". Callers that
// need an exact length must keep their numbers small enough.
std::string padded(int64_t v, int width) {
    std::string s = std::to_string(v);
    return s.size() >= static_cast<size_t>(width) ? s : std::string(width - s.size(), '0') + s;
}

// Half away from zero, for the positive amounts generated here.
int64_t roundDiv(int64_t a, int64_t b) {
    // A quantity of 1,500 thousandths at a price of 333 gives (499,500 + 500) / 1,000 = 500. A
    // negative a would round towards zero at the half, which is why stock counts pass their
    // absolute quantity.
    return (a + b / 2) / b;
}

const char* const kProductWords[] = {
    "حليب",  "خبز",         "أرز",         "سكر",     "زيت زيتون", "شاي",      "قهوة", "جبنة بيضاء",
    "لبنة",  "عصير برتقال", "مياه معدنية", "معكرونة", "طحين",      "عدس",      "حمص",  "تونة",
    "صابون", "شامبو",       "منظف أرضيات", "مناديل",  "بسكويت",    "شوكولاتة", "تمر",  "زعتر",
    "طحينة", "دجاج مجمد",   "لحم مفروم",   "بيض",     "لبن",       "ملح"};
const char* const kBrands[] = {"الأصيل", "النخيل", "الريف", "الجليل",
                               "الكرمل", "الواحة", "الشرق", "البلد"};
const char* const kSizes[] = {"1 كغم", "500 غ",  "1 لتر", "2 لتر",
                              "عبوة",  "كرتونة", "250 غ", "6 حبات"};
const char* const kCategoryWords[] = {"ألبان",  "مخبوزات", "مشروبات",     "معلبات",
                                      "منظفات", "حلويات",  "لحوم",        "خضار",
                                      "فواكه",  "بقالة",   "عناية شخصية", "مجمدات"};
const char* const kFirstNames[] = {"محمد",  "أحمد", "خالد", "سامر", "رامي", "يوسف", "علي", "عمر",
                                   "فاطمة", "مريم", "ليلى", "سارة", "نور",  "هالة", "رنا", "دينا"};
const char* const kFamilyNames[] = {"الخطيب", "حداد",   "منصور", "عودة", "صالح",   "الحسن",
                                    "جبارين", "مصاروة", "زعبي",  "طه",   "كناعنة", "بشارة"};
const char* const kCities[] = {"الناصرة", "حيفا",  "عكا",     "أم الفحم",
                               "الطيبة",  "سخنين", "شفاعمرو", "رهط"};
const char* const kBanks[] = {"بنك لئومي", "بنك هبوعليم", "بنك ديسكونت", "البنك العربي",
                              "بنك مركنتيل"};
const char* const kCashiers[] = {"مدير النظام", "أمين الصندوق", "سامر حداد", "ليلى منصور"};
const char* const kExpenseCategories[] = {"إيجار", "كهرباء", "رواتب", "ماء",
                                          "صيانة", "نقل",    "ضيافة"};

// ---------------------------------------------------------------------------------------------
// What a row is, computed from its number alone.

struct Product {
    // In hundredths of the currency, for 1,000 thousandths of the unit, that is for one piece or
    // one kilogram.
    int64_t salePrice;
    int64_t cost;
    // In ten-thousandths: 1700 is 17%.
    int64_t taxBps;
    int64_t category;  // -1 for the general category
    bool kilogram;
    bool tracked;
    bool allowNegative;
    bool archived;
};

// Tables that mention product p call this again and must get the same record, so the order of the
// draws is part of the data. The price uses the first draw; moving a later one changes the fields
// that follow it.
Product productOf(const ShopFileSize& s, int64_t p) {
    Rng r(hashOf(kProduct, p));
    Product out;
    // Spreads prices evenly on a logarithmic scale from 200 to just under 200 * 150 = 30,000, so
    // cheap goods are the more frequent. A draw of 0.5 gives about 2,449, and the integer division
    // by 10 cuts it to 2,440.
    out.salePrice = std::max<int64_t>(
        100,
        static_cast<int64_t>(std::exp(std::log(200.0) + r.unit() * std::log(150.0))) / 10 * 10);
    out.cost = out.salePrice * r.between(55, 80) / 100;
    out.taxBps = r.chance(0.9) ? 1700 : 0;
    out.category = r.chance(0.05) ? -1 : r.between(0, s.categories - 1);
    out.kilogram = r.chance(0.08);
    out.tracked = r.chance(0.97);
    out.allowNegative = r.chance(0.05);
    out.archived = r.chance(0.02);
    return out;
}

// Draws from a stream of its own, so a change to the words leaves prices and flags alone. There
// are 30 * 8 * 8 = 1,920 possible names, so products of a full file share names and are told apart
// by id and SKU.
std::string productName(int64_t p) {
    Rng r(hashOf(kProduct + 500, p));
    return std::string(r.pick(kProductWords)) + " " + r.pick(kBrands) + " " + r.pick(kSizes);
}

// Makes an EAN-13 code: three prefix digits, nine of the product number, then the check digit with
// weights 1 and 3 in turn. For "729" and product 0 the sum is 7 + 6 + 9 = 22, so the last digit is
// 8. The outer modulo turns 10 into 0 when the sum is a multiple of ten. The prefix must have
// three digits and p at most nine.
std::string barcodeOf(const char* prefix, int64_t p) {
    std::string code = std::string(prefix) + padded(p, 9);
    int sum = 0;
    for (int i = 0; i < 12; ++i) sum += (code[i] - '0') * (i % 2 ? 3 : 1);
    return code + static_cast<char>('0' + (10 - sum % 10) % 10);
}

// Popular products sell far more often than the long tail.
int64_t popularProduct(Rng& r, int64_t count) {
    // Squaring the draw pulls it towards zero: half of all draws fall on the first quarter of the
    // products, and a tenth of them on the first hundredth. The minimum keeps a result rounded up
    // to count inside the range.
    const double u = r.unit();
    return std::min<int64_t>(count - 1, static_cast<int64_t>(static_cast<double>(count) * u * u));
}

// The values index kDocTypes, kDocPrefixes, kDocWords and kCashTypes here and kMoveTypes in
// Generator::stock, so these arrays have to keep the same order.
enum DocType { kSale, kPurchase, kSaleReturn, kPurchaseReturn };
const char* const kDocTypes[] = {"sale", "purchase", "sale_return", "purchase_return"};
const char* const kDocPrefixes[] = {"POS01-S-", "POS01-P-", "POS01-SR-", "POS01-PR-"};
// Entry descriptions: the document posting's for sales and purchases, the return posting's.
const char* const kDocWords[] = {"فاتورة مبيعات ", "فاتورة مشتريات ", "مرتجع ", "مرتجع "};
const char* const kCashTypes[] = {"sale", "purchase", "sale_return", "purchase_return"};

// One product on a document. The quantity is positive for all four types; whether it enters or
// leaves the stock follows from the document's type, not from a sign here.
struct Line {
    int64_t product;
    int64_t quantity;  // thousandths
    int64_t price;
    int64_t cost;
    int64_t taxBps;
    int64_t subtotal;
    int64_t tax;
    bool tracked;
};

struct Document {
    int type;
    int64_t at;
    int64_t party;  // -1 for a walk-in sale
    int lineCount;
    // Only the first lineCount entries are filled, and documentOf draws at most eight. The line
    // and movement ids set aside sixteen numbers per document, which is the limit if this array
    // ever grows.
    Line lines[10];
    int64_t subtotal;
    int64_t tax;
    int64_t total;
    int64_t paid;  // when posted; payments made later raise the stored amount
    int64_t cash;  // the paid part in cash
    int64_t card;  // the paid part by card
    int64_t cost;  // cost of the goods at their cost snapshots
    const char* method;
    std::string number;
};

// Lays the trading hours of all days end to end, gives document i its share of them and maps that
// back to a day and a second after 08:00. With 500,000 documents, number 1,000 lands on second
// 110,476 of trading: two days of 50,400 and 9,676 seconds, so 10:41:16 on the third day. Times
// never fall as i grows, which the replay in Generator::plan needs.
int64_t timeOf(const ShopFileSize& s, int64_t i) {
    const int64_t open = (i * s.days * kOpenSeconds) / s.documents;
    return kStart + (open / kOpenSeconds) * kDay + 8 * 3600 + open % kOpenSeconds;
}

// Numbers the UTC days from 0 at kStart. Generator::cash uses the result as an array index, so the
// time has to lie within the generated days.
int64_t dayOf(int64_t at) {
    return (at - kStart) / kDay;
}

// The n-th of `count` events spread evenly over the days, each within the hour from `hour`
// o'clock; later n never come earlier, so each kind of event can be replayed in time order.
int64_t spreadTime(const ShopFileSize& s, int64_t n, int64_t count, int64_t hour) {
    // The quotient is the day and the remainder is scaled to the seconds of the hour. Event 150 of
    // 110,000 over 1,096 days has q = 164,400: day 1, and 54,400 * 3,600 / 110,000 = 1,780 seconds
    // past the hour. count must be above zero.
    const int64_t q = n * s.days;
    return kStart + (q / count) * kDay + hour * 3600 + (q % count) * 3600 / count;
}

// Depends on nothing but the sizes and the number, so the many passes that call it for the same i
// see the same document. Payments made afterwards are not known here; Generator::plan collects
// them in laterPaid_.
Document documentOf(const ShopFileSize& s, int64_t i) {
    Rng r(hashOf(kDocument, i));
    Document d{};
    const double kind = r.unit();
    // Out of a hundred documents about 88 are sales, 7 purchases, 4 sale returns and 1 a purchase
    // return.
    d.type = kind < 0.88   ? kSale
             : kind < 0.95 ? kPurchase
             : kind < 0.99 ? kSaleReturn
                           : kPurchaseReturn;
    d.at = timeOf(s, i);
    // The time in microseconds plus the document's number keeps documents of the same second
    // apart, as long as fewer than a million share it.
    d.number = std::string(kDocPrefixes[d.type]) + num(d.at * 1'000'000 + i % 1'000'000);
    const bool sale = d.type == kSale || d.type == kSaleReturn;
    // Customers and suppliers share one numbering, customers first, so a supplier's draw is
    // shifted by s.customers. 35% of the sales and 20% of the sale returns name a customer;
    // purchases and their returns always name a supplier.
    if (sale)
        d.party = r.chance(d.type == kSale ? 0.35 : 0.2) ? r.between(0, s.customers - 1) : -1;
    else
        d.party = s.customers + r.between(0, s.suppliers - 1);

    d.lineCount = static_cast<int>(d.type == kSale       ? r.between(1, 7)
                                   : d.type == kPurchase ? r.between(2, 8)
                                                         : r.between(1, 2));
    for (int k = 0; k < d.lineCount; ++k) {
        Line& l = d.lines[k];
        l.product = popularProduct(r, s.products);
        const Product p = productOf(s, l.product);
        // Weighed goods are bought by 5 to 30 whole kilograms but leave by the gram, from 0.250 to
        // 3.000 kg. Pieces move in whole thousands only.
        if (d.type == kPurchase)
            l.quantity = p.kilogram ? r.between(5, 30) * 1000 : r.between(10, 50) * 1000;
        else
            l.quantity = p.kilogram ? r.between(250, 3000) : r.between(1, 4) * 1000;
        l.price = sale ? p.salePrice : p.cost;
        // Goods sold carry a cost within 5% of the product's present one, as costs drift over
        // time. On purchases and their returns the price is itself the cost.
        l.cost = sale ? p.cost * r.between(95, 105) / 100 : l.price;
        l.taxBps = p.taxBps;
        // Each line is rounded on its own and the document adds up the rounded figures, so header
        // and lines agree to the last unit. 1,250 thousandths at 340 give 425, and 17% of that,
        // 72.25, becomes a tax of 72.
        l.subtotal = roundDiv(l.quantity * l.price, 1000);
        l.tax = roundDiv(l.taxBps * l.subtotal, 10000);
        l.tracked = p.tracked;
        d.subtotal += l.subtotal;
        d.tax += l.tax;
        // Every line's cost, tracked or not, as the posting rule takes it.
        d.cost += roundDiv(l.quantity * l.cost, 1000);
    }
    d.total = d.subtotal + d.tax;

    d.method = "cash";
    if (d.type == kSale) {
        const double pay = r.unit();
        // With a customer, 45% of the sales are on credit, 30% of these with a part paid in cash,
        // and 10% are split between cash and card. A walk-in sale is always paid in full, by card
        // or in cash, since there is no account to owe it on.
        if (d.party >= 0 && pay < 0.45) {
            d.method = "credit";
            d.cash = r.chance(0.3) ? d.total * r.between(20, 80) / 100 : 0;
        } else if (d.party >= 0 && pay < 0.55) {
            d.method = "mixed";
            d.cash = d.total * r.between(30, 70) / 100;
            // The card takes whatever the cash part leaves, so the division above cannot make the
            // two parts miss the total.
            d.card = d.total - d.cash;
        } else if (d.party < 0 && pay < 0.25) {
            d.card = d.total;
        } else {
            d.cash = d.total;
        }
    } else if (d.type == kPurchase && r.chance(0.6)) {
        // 60% of the purchases are left wholly unpaid. The other purchases and both kinds of
        // return are settled in cash at once.
        d.method = "credit";
    } else {
        d.cash = d.total;
    }
    d.paid = d.cash + d.card;
    return d;
}

bool onCredit(const Document& d) {
    // Goes by the amounts and not by the method. documentOf leaves an amount open only on sales to
    // a customer and on purchases, so a document accepted here always has a party.
    return d.paid < d.total;
}

// The n-th document from a spread-out start that `wanted` accepts.
template <class F>
int64_t findDocument(const ShopFileSize& s, Tag tag, int64_t n, F wanted) {
    // Starts at a hashed position and walks forward, wrapping round, at most once through all
    // documents. Different n may end on the same document. It gives -1 when none fits, but callers
    // use the result unchecked: Generator::plan has by then refused a file without an open sale
    // and an open purchase.
    int64_t i = static_cast<int64_t>(hashOf(tag + 2000, n) % static_cast<uint64_t>(s.documents));
    for (int64_t tries = 0; tries < s.documents; ++tries, i = (i + 1) % s.documents)
        if (wanted(documentOf(s, i))) return i;
    return -1;
}

struct JournalLine {
    // Points at the text of a chart constant and is not owned. It is later read as a C string, so
    // the text must end in a null, as a literal does.
    const char* account;
    int64_t debit;
    int64_t credit;
};
using Lines = std::vector<JournalLine>;

// ---------------------------------------------------------------------------------------------
// Postings: one function per kind of entry, each writing exactly the lines the program's own
// rule writes for that record, in its order. A zero amount gets no line where the rule drops it.

void debitIf(Lines& out, const char* account, int64_t v) {
    if (v > 0) out.push_back({account, v, 0});
}
void creditIf(Lines& out, const char* account, int64_t v) {
    if (v > 0) out.push_back({account, 0, v});
}

// Must equal posting::documentLines for a sale whose payment entries are
// its cash part, then its card part.
Lines saleLines(const Document& d) {
    Lines out;
    // The three debits add up to the total and the two credits do too; the cost pair below
    // balances by itself. With a subtotal of 1,000, tax of 170 and 500 paid in cash, the debits
    // are 500 and 670 against credits of 1,000 and 170.
    debitIf(out, chart::kCashBox.data(), d.cash);
    debitIf(out, chart::kCardClearing.data(), d.card);
    debitIf(out, chart::kReceivables.data(), d.total - d.paid);
    creditIf(out, chart::kSales.data(), d.subtotal);
    creditIf(out, chart::kTaxPayable.data(), d.tax);
    if (d.cost >= 1) {
        out.push_back({chart::kCostOfGoodsSold.data(), d.cost, 0});
        out.push_back({chart::kInventory.data(), 0, d.cost});
    }
    return out;
}

// Must equal posting::documentLines for a purchase without payment
// entries: the whole total, tax included, goes to the stock.
Lines purchaseLines(const Document& d) {
    Lines out{{chart::kInventory.data(), d.total, 0}};
    creditIf(out, chart::kCashBox.data(), d.paid);
    creditIf(out, chart::kPayables.data(), d.total - d.paid);
    return out;
}

// The program's own rule's lines, with each account as the chart's text the generator writes.
Lines fromRule(const std::vector<JournalLineInput>& rule) {
    // JournalLine keeps only a pointer, so each account is looked up in this lasting list instead
    // of pointing into the rule's result, which is gone after the call. A rule that starts to use
    // another account throws here until the account is added.
    static const QLatin1String kAccounts[] = {
        chart::kCashBox,         chart::kCardClearing,         chart::kReceivables,
        chart::kInventory,       chart::kChequesForCollection, chart::kBank,
        chart::kPayables,        chart::kTaxPayable,           chart::kSales,
        chart::kCostOfGoodsSold, chart::kOperatingExpenses};
    Lines out;
    for (const JournalLineInput& line : rule) {
        const auto* account = std::find_if(std::begin(kAccounts), std::end(kAccounts),
                                           [&](QLatin1String a) { return line.accountId == a; });
        if (account == std::end(kAccounts))
            throw std::logic_error("a posting rule names an account the generator does not know");
        out.push_back({account->data(), line.debitMinor, line.creditMinor});
    }
    return out;
}

Lines saleReturnLines(const Document& d) {
    return fromRule(posting::returnLines(QString(document_type::kSaleReturn), d.subtotal, d.tax,
                                         d.total, d.paid, d.cost));
}

Lines purchaseReturnLines(const Document& d) {
    return fromRule(posting::returnLines(QString(document_type::kPurchaseReturn), d.subtotal, d.tax,
                                         d.total, d.paid, d.cost));
}

Lines documentLines(const Document& d) {
    switch (d.type) {
        case kSale:
            return saleLines(d);
        case kPurchase:
            return purchaseLines(d);
        case kSaleReturn:
            return saleReturnLines(d);
        default:
            return purchaseReturnLines(d);
    }
}

// Must equal the entry of recording a customer payment: the method's account against the
// customers' account.
Lines customerPaymentLines(std::string_view method, int64_t amount) {
    // Customers' transfers are called "bank_transfer", while suppliers and expenses say "bank". A
    // name not listed here falls through to the cash box without an error, so a new method needs
    // its own branch.
    const char* account = method == "check"           ? chart::kChequesForCollection.data()
                          : method == "card"          ? chart::kCardClearing.data()
                          : method == "bank_transfer" ? chart::kBank.data()
                                                      : chart::kCashBox.data();
    return {{account, amount, 0}, {chart::kReceivables.data(), 0, amount}};
}

// Must equal the entry of recording a supplier payment: the cash box pays "cash", the bank
// every other method.
Lines supplierPaymentLines(std::string_view method, int64_t amount) {
    return {{chart::kPayables.data(), amount, 0},
            {method == "cash" ? chart::kCashBox.data() : chart::kBank.data(), 0, amount}};
}

// Must equal the entry of creating an expense.
Lines expenseLines(std::string_view method, int64_t amount) {
    // The generated expenses use "cash" and "bank" only.
    const char* account = method == "card"    ? chart::kCardClearing.data()
                          : method == "check" ? chart::kChequesForCollection.data()
                          : method == "bank"  ? chart::kBank.data()
                                              : chart::kCashBox.data();
    return {{chart::kOperatingExpenses.data(), amount, 0}, {account, 0, amount}};
}

Lines debtLines(int64_t amount) {
    return fromRule(posting::customerDebtLines(amount));
}

// Must equal the entry of an inventory count (a decrease moves its value out of the stock) and
// of a write-off (always a decrease), both against operating expenses.
Lines stockCountLines(int64_t quantity, int64_t value) {
    // The value is positive in both cases; the sign of the quantity alone decides which account is
    // debited.
    if (quantity < 0)
        return {{chart::kOperatingExpenses.data(), value, 0}, {chart::kInventory.data(), 0, value}};
    return {{chart::kInventory.data(), value, 0}, {chart::kOperatingExpenses.data(), 0, value}};
}

// A sale's card payment reaching the bank.
Lines cardSettlementLines(int64_t amount) {
    return fromRule(posting::cardSettlementLines(false, amount));
}

// Must equal the entry of collecting a received cheque.
Lines checkCollectionLines(int64_t amount) {
    return {{chart::kCashBox.data(), amount, 0}, {chart::kChequesForCollection.data(), 0, amount}};
}

// ---------------------------------------------------------------------------------------------

struct CustomerPayment {
    int64_t document;  // the sale it was taken against, allocated or not
    int64_t party;
    int64_t amount;
    int64_t at;
    const char* method;
    bool allocated;  // false for an advance
};

// Stock changes are drawn for tracked products only: the others keep no stock.
int64_t trackedProduct(const ShopFileSize& s, Rng& r) {
    // Draws again until a tracked product comes up. With 97% of the products tracked the limit is
    // hardly ever reached; if it were, the last product drawn would be returned, tracked or not.
    // The number of draws varies, and so does the generator's state for the caller's next draws.
    int64_t p = 0;
    for (int tries = 0; tries < 1000; ++tries) {
        p = popularProduct(r, s.products);
        if (productOf(s, p).tracked) break;
    }
    return p;
}

struct Adjustment {
    int64_t product;
    bool waste;
    // Signed thousandths: negative when stock is removed. That holds for all waste and for about
    // 60% of the counts.
    int64_t quantity;
    int64_t at;
};

Adjustment adjustmentOf(const ShopFileSize& s, int64_t a) {
    Rng r(hashOf(kMovement + 1, a));
    Adjustment out;
    out.product = trackedProduct(s, r);
    out.waste = r.chance(0.4);
    out.quantity = r.between(1, 5) * 1000 * (out.waste || r.chance(0.6) ? -1 : 1);
    // Counts fall between 20:00 and 21:00, while documents are still being posted, so plan has to
    // merge the two by time.
    out.at = spreadTime(s, a, s.adjustments, 20);
    return out;
}

struct Transfer {
    int64_t product;
    int64_t quantity;
    int64_t at;
};

Transfer transferOf(const ShopFileSize& s, int64_t n) {
    Rng r(hashOf(kTransfer, n));
    Transfer out;
    out.product = trackedProduct(s, r);
    out.quantity = r.between(1, 4) * 1000;
    // Transfers fall between 07:00 and 08:00, before the day's first document.
    out.at = spreadTime(s, n, s.transfers, 7);
    return out;
}

struct SupplierPayment {
    int64_t document;  // -1 for a payment on account
    int64_t party;
    int64_t amount;
    int64_t at;
    const char* method;
};

// Repeated names are weights: half of the customers' payments are in cash, a quarter by cheque,
// and an eighth each by card and bank transfer.
const char* const kCustomerMethods[] = {"cash", "cash",  "cash",  "cash",
                                        "card", "check", "check", "bank_transfer"};
const char* const kSupplierMethods[] = {"cash", "cash", "check", "bank"};

// The last second of the last day. Payment dates drawn beyond it are pulled back to it.
int64_t endOfData(const ShopFileSize& s) {
    return kStart + s.days * kDay - 1;
}

// ---------------------------------------------------------------------------------------------
// Writing rows: one prepared insert per table, all its rows in one transaction.

class Sqlite {
  public:
    // Opens an existing file only: without SQLITE_OPEN_CREATE a wrong path fails instead of
    // leaving an empty database behind.
    explicit Sqlite(const QString& path) {
        if (sqlite3_open_v2(path.toUtf8().constData(), &db_, SQLITE_OPEN_READWRITE, nullptr) !=
            SQLITE_OK)
            fail();
    }
    ~Sqlite() { sqlite3_close_v2(db_); }
    sqlite3* handle() const { return db_; }
    void exec(const std::string& sql) {
        if (sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, nullptr) != SQLITE_OK) fail();
    }
    // Gives the first column of the first row, and 0 if there is no row or the value is NULL. The
    // callers ask for counts, which always yield one row.
    int64_t integer(const std::string& sql) {
        sqlite3_stmt* stmt = nullptr;
        if (sqlite3_prepare_v2(db_, sql.c_str(), -1, &stmt, nullptr) != SQLITE_OK) fail();
        int64_t v = 0;
        if (sqlite3_step(stmt) == SQLITE_ROW) v = sqlite3_column_int64(stmt, 0);
        sqlite3_finalize(stmt);
        return v;
    }
    // Reads all rows and finalizes before returning. Callers go on to drop the tables and indexes
    // they listed, which SQLite refuses while a statement is still reading. The column must not be
    // NULL, since it is turned into a string unchecked.
    std::vector<std::string> texts(const std::string& sql) {
        sqlite3_stmt* stmt = nullptr;
        if (sqlite3_prepare_v2(db_, sql.c_str(), -1, &stmt, nullptr) != SQLITE_OK) fail();
        std::vector<std::string> out;
        while (sqlite3_step(stmt) == SQLITE_ROW)
            out.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0)));
        sqlite3_finalize(stmt);
        return out;
    }
    [[noreturn]] void fail() const {
        throw std::runtime_error(std::string("sqlite: ") + sqlite3_errmsg(db_));
    }

  private:
    sqlite3* db_ = nullptr;
};

// One prepared insert per table, all its rows in one transaction. The columns come from the
// table's definition, in its order, less those the generator leaves to their defaults; each bound
// value is checked against its column's kind, so a changed definition fails here at once instead
// of shifting values into the wrong columns.
class Table {
  public:
    Table(Sqlite& db, const db::TableSchema& schema,
          std::initializer_list<const char*> leftOut = {})
        : db_(db), name_(schema.name) {
        // A name left out has to exist in the schema and be optional on insert, so a misspelt or
        // newly required column stops the run before a row is written.
        for (const char* name : leftOut) {
            const auto found = std::find_if(
                schema.columns.begin(), schema.columns.end(),
                [&](const db::ColumnSchema& c) { return std::string_view(name) == c.name; });
            if (found == schema.columns.end() || found->requiredOnInsert())
                throw std::logic_error(std::string("cannot leave out ") + name_ + "." + name);
        }
        std::string sql = std::string("INSERT INTO \"") + name_ + "\" (";
        std::string marks;
        for (const db::ColumnSchema& c : schema.columns) {
            if (std::find_if(leftOut.begin(), leftOut.end(), [&](const char* n) {
                    return std::string_view(n) == c.name;
                }) != leftOut.end())
                continue;
            if (!columns_.empty()) {
                sql += ", ";
                marks += ", ";
            }
            sql += std::string("\"") + c.name + "\"";
            marks += "?";
            // Added together with its question mark, so position k in columns_ describes parameter
            // k + 1 of the statement. next, null and row rely on that.
            columns_.push_back(&c);
        }
        sql += ") VALUES (" + marks + ")";
        // Tables written side by side share their caller's transaction.
        ownsTransaction_ = sqlite3_get_autocommit(db_.handle()) != 0;
        // SQLite rejects a BEGIN inside an open transaction. documents and journal, which fill
        // several tables side by side, therefore begin and commit themselves.
        if (ownsTransaction_) db_.exec("BEGIN");
        if (sqlite3_prepare_v2(db_.handle(), sql.c_str(), -1, &stmt_, nullptr) != SQLITE_OK)
            db_.fail();
        timer_.start();
    }
    // Ends the table's transaction; a failure shows in the checks after generation.
    ~Table() {
        // Finalized first, because SQLite will not commit while a statement is still writing. This
        // also runs while an exception unwinds and then commits a half-filled table;
        // cachedShopFile throws such a file away.
        sqlite3_finalize(stmt_);
        if (ownsTransaction_) sqlite3_exec(db_.handle(), "COMMIT", nullptr, nullptr, nullptr);
        std::fprintf(stderr, "  %-22s %9lld rows %6.1f s\n", name_, static_cast<long long>(rows_),
                     static_cast<double>(timer_.elapsed()) / 1000.0);
    }

    Table& text(std::string_view v) {
        // next checks the column and then moves column_ on, which leaves it at SQLite's parameter
        // number, counted from 1.
        next(db::ColumnKind::Text);
        sqlite3_bind_text(stmt_, column_, v.data(), static_cast<int>(v.size()), SQLITE_TRANSIENT);
        return *this;
    }
    Table& integer(int64_t v) {
        next(db::ColumnKind::Integer);
        sqlite3_bind_int64(stmt_, column_, v);
        return *this;
    }
    Table& null() {
        // Any kind of column will do here, so this checks nullability instead of calling next, and
        // moves column_ on itself.
        if (column_ >= static_cast<int>(columns_.size()) || !columns_[column_]->nullable)
            mismatch("null");
        sqlite3_bind_null(stmt_, ++column_);
        return *this;
    }
    // The value is built by the caller even when present is false, and is then ignored.
    Table& optional(bool present, std::string_view v) { return present ? text(v) : null(); }
    // Demands that every column has been bound since the last row. The reset keeps the old
    // bindings, so without this check a forgotten value would silently repeat the one of the row
    // before.
    void row() {
        if (column_ != static_cast<int>(columns_.size())) mismatch("row end");
        if (sqlite3_step(stmt_) != SQLITE_DONE) db_.fail();
        sqlite3_reset(stmt_);
        column_ = 0;
        ++rows_;
    }

  private:
    // Integers fill the integer, boolean and time columns alike.
    void next(db::ColumnKind kind) {
        if (column_ >= static_cast<int>(columns_.size()) ||
            (columns_[column_]->kind == db::ColumnKind::Text) != (kind == db::ColumnKind::Text))
            mismatch(kind == db::ColumnKind::Text ? "text" : "integer");
        ++column_;
    }
    [[noreturn]] void mismatch(const char* what) const {
        throw std::logic_error(std::string("generated ") + what + " does not fit " + name_ +
                               (column_ < static_cast<int>(columns_.size())
                                    ? std::string(".") + columns_[column_]->name
                                    : std::string(" past its last column")));
    }

    Sqlite& db_;
    // This and columns_ point into the schema given to the constructor, which must outlive the
    // table.
    const char* name_;
    std::vector<const db::ColumnSchema*> columns_;
    bool ownsTransaction_ = false;
    sqlite3_stmt* stmt_ = nullptr;
    // Columns bound so far in the current row, 0 between rows.
    int column_ = 0;
    int64_t rows_ = 0;
    QElapsedTimer timer_;
};

// Values are inserted as they are, so numbers, null and nested arrays pass through and texts must
// already be quoted: the field a with value 1 gives {"a":1}. A comma is due once the text is
// longer than the opening brace.
std::string json(std::initializer_list<std::pair<const char*, std::string>> fields) {
    std::string out = "{";
    for (const auto& [key, value] : fields) {
        if (out.size() > 1) out += ",";
        out += std::string("\"") + key + "\":" + value;
    }
    return out + "}";
}

// Escapes nothing, so the text must not hold a quotation mark, a backslash or a control character.
// The generator's own words, ids and numbers hold none.
std::string quotedJson(const std::string& s) {
    return "\"" + s + "\"";
}

// ISO-8601 UTC text of whole seconds, as the payloads write times.
std::string isoUtc(int64_t seconds) {
    // The input has whole seconds, so the milliseconds are always zero: 1,640,995,200 gives
    // 2022-01-01T00:00:00.000Z. The Z is added by hand because the format does not produce it.
    return QDateTime::fromSecsSinceEpoch(seconds, Qt::UTC)
               .toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz"))
               .toStdString() +
           "Z";
}

// ---------------------------------------------------------------------------------------------

class Generator {
  public:
    Generator(Sqlite& db, const ShopFileSize& s) : db_(db), s_(s) {}

    void run() {
        // Has to come first: catalogue dates the products by firstMove_, documents adds
        // laterPaid_, stock needs openingNeed_, and the payment lists feed payments, journal and
        // the audit log. Before it runs these members are empty.
        plan();
        catalogue();
        parties();
        documents();
        stock();
        payments();
        receivables();
        purchaseOrders();
        expenses();
        journal();
        cash();
        auditAndOutbox();
        access();
    }

  private:
    std::string partyIdOf(int64_t n) const { return uuid(kParty, n); }
    std::string docId(int64_t i) const { return uuid(kDocument, i); }

    // One pass over the documents, the counts and the transfers in time order: which sales and
    // purchases stay open for the payments to settle, and how much opening stock each product
    // needs so that nothing leaves the main warehouse that it does not hold.
    void plan() {
        struct Open {
            int64_t document;
            // What is still owed; it falls as payments are dealt out below, and 0 means settled.
            int64_t rest;
        };
        std::vector<Open> sales, purchases;
        openingNeed_.assign(s_.products, 0);
        firstMove_.assign(s_.products, std::numeric_limits<int64_t>::max());
        std::vector<int64_t> balance(s_.products, 0);
        // `checked`: the program refuses this change when the warehouse does not hold it.
        auto move = [&](int64_t p, int64_t quantity, int64_t at, bool checked) {
            // Runs each balance from zero and remembers the deepest shortfall at a checked change.
            // An issue of 3,000, a receipt of 10,000 and an issue of 9,000 give -3,000, 7,000 and
            // -2,000, so an opening stock of 3,000 is enough. Unchecked changes still move the
            // balance and so raise what later ones need.
            firstMove_[p] = std::min(firstMove_[p], at);
            balance[p] += quantity;
            if (checked) openingNeed_[p] = std::max(openingNeed_[p], -balance[p]);
        };
        constexpr int64_t kNever = std::numeric_limits<int64_t>::max();
        int64_t a = 0, n = 0;
        Adjustment adjustment = adjustmentOf(s_, 0);
        Transfer transfer = transferOf(s_, 0);
        // Merges counts and transfers by time, up to and including until. It looks only at the
        // next one of each kind, which works because spreadTime never goes back as the number
        // grows. At equal times the count goes first.
        auto replayUntil = [&](int64_t until) {
            for (;;) {
                const int64_t ta = a < s_.adjustments ? adjustment.at : kNever;
                const int64_t tt = n < s_.transfers ? transfer.at : kNever;
                if (std::min(ta, tt) > until || std::min(ta, tt) == kNever) return;
                if (ta <= tt) {
                    // A count never goes below zero, a write-off needs what it writes off.
                    move(adjustment.product, adjustment.quantity, ta, adjustment.quantity < 0);
                    if (++a < s_.adjustments) adjustment = adjustmentOf(s_, a);
                } else {
                    move(transfer.product, -transfer.quantity, tt, true);
                    if (++n < s_.transfers) transfer = transferOf(s_, n);
                }
            }
        };
        for (int64_t i = 0; i < s_.documents; ++i) {
            const Document d = documentOf(s_, i);
            // The -1 makes a count or transfer in the very second of a document take effect after
            // it.
            replayUntil(d.at - 1);
            const bool out = d.type == kSale || d.type == kPurchaseReturn;
            for (int k = 0; k < d.lineCount; ++k) {
                const Line& l = d.lines[k];
                if (!l.tracked) continue;
                // Products that allow negative stock may be sold below zero, so their sales do not
                // raise the opening stock. Incoming goods are never refused.
                move(l.product, out ? -l.quantity : l.quantity, d.at,
                     out && !productOf(s_, l.product).allowNegative);
            }
            if (onCredit(d) && d.type == kSale) sales.push_back({i, d.total - d.paid});
            if (onCredit(d) && d.type == kPurchase) purchases.push_back({i, d.total - d.paid});
        }
        // Replays the counts and transfers that come after the last document.
        replayUntil(kNever - 1);
        if (sales.empty() || purchases.empty())
            throw std::logic_error("the shop file is too small to hold payments");

        // Customers pay their open sales, in full or in part, or pay in advance; a payment only
        // settles what is still owed, and raises the sale's paid amount by what it settles.
        laterPaid_.assign(s_.documents, 0);
        // Looks for an unpaid entry among 64 neighbours from a hashed start, wrapping at the end,
        // and gives null if all are settled. The short search bounds the cost per payment when
        // most invoices are paid. The list must not be empty, which the check above ensures.
        auto openOne = [](std::vector<Open>& open, uint64_t start) -> Open* {
            for (size_t tries = 0; tries < 64; ++tries) {
                Open& o = open[(start + tries) % open.size()];
                if (o.rest > 0) return &o;
            }
            return nullptr;
        };
        customerPayments_.resize(s_.customerPayments);
        for (int64_t k = 0; k < s_.customerPayments; ++k) {
            Rng r(hashOf(kCustomerPayment, k));
            CustomerPayment& p = customerPayments_[k];
            p.method = r.pick(kCustomerMethods);
            p.allocated = r.chance(0.9);
            // All draws are taken before a sale is looked up, so a payment's method, share and
            // delay do not depend on what earlier payments have settled.
            const bool inPart = r.chance(0.3);
            const int64_t share = r.between(20, 80);
            const int64_t days = r.between(1, 60);
            const uint64_t start = hashOf(kCustomerPayment + 2000, k);
            Open* o = p.allocated ? openOne(sales, start) : nullptr;
            p.allocated = o != nullptr;
            // With nothing left to settle nearby, the payment becomes an advance. The sale then
            // only supplies a customer and a date.
            if (!o) o = &sales[start % sales.size()];
            const Document d = documentOf(s_, o->document);
            p.document = o->document;
            // Never -1: a sale is in this list only if it is on credit, and documentOf gives
            // credit only to a named customer.
            p.party = d.party;
            p.at = std::min(endOfData(s_), d.at + days * kDay);
            if (p.allocated) {
                // Of an open 5,000, a share of 40 pays 2,000 and leaves 3,000 for later payments.
                // The minimum of 1 stops a tiny rest from producing an empty payment, and with
                // shares up to 80 the amount never exceeds the rest.
                p.amount = inPart ? std::max<int64_t>(1, o->rest * share / 100) : o->rest;
                o->rest -= p.amount;
                laterPaid_[o->document] += p.amount;
            } else {
                // A fifth of what the sale left open at posting, cut to whole hundreds and at
                // least 100: 7,340 gives 1,468 and so 1,400.
                p.amount = std::max<int64_t>(100, (d.total - d.paid) / 5 / 100 * 100);
            }
        }
        // Suppliers are paid an open invoice's rest, or on account once none is left near by.
        supplierPayments_.resize(s_.supplierPayments);
        for (int64_t k = 0; k < s_.supplierPayments; ++k) {
            Rng r(hashOf(kSupplierPayment, k));
            SupplierPayment& p = supplierPayments_[k];
            const int64_t days = r.between(7, 45);
            p.method = r.pick(kSupplierMethods);
            const uint64_t start = hashOf(kSupplierPayment + 2000, k);
            Open* o = openOne(purchases, start);
            // Without an open invoice near by, a settled one still decides which supplier is paid
            // and when, and document becomes -1.
            const Open& from = o ? *o : purchases[start % purchases.size()];
            const Document d = documentOf(s_, from.document);
            p.document = o ? from.document : -1;
            p.party = d.party;
            p.at = std::min(endOfData(s_), d.at + days * kDay);
            // Open purchases start wholly unpaid and are always settled in one payment, so both
            // branches come to the invoice's total.
            p.amount = o ? o->rest : d.total;
            if (o) {
                laterPaid_[o->document] += o->rest;
                o->rest = 0;
            }
        }
    }

    // Products come into the catalogue before their first stock movement.
    int64_t productCreated(int64_t p) const {
        // Products are listed one after another over the first quarter of the period: number
        // 25,000 of 50,000 after 137 days. One that moves earlier is created an hour before its
        // first movement. For a product that never moves, firstMove_ is still the largest integer
        // and the listing date wins.
        const int64_t listed = kStart + (p * s_.days * kDay / 4) / s_.products;
        return std::min(listed, firstMove_[p] - 3600);
    }

    void catalogue() {
        const int64_t created = kStart - 30 * kDay;
        {
            Table t(db_, CategoriesTable::tableSchema(), {"deleted_at"});
            // Category 25, for example, hangs under category 5. A parent has a lower number than
            // its children and is written before them.
            for (int64_t c = 0; c < s_.categories; ++c) {
                // The first twenty are top-level groups under the general category.
                const std::string parent =
                    c < 20 ? std::string(kGeneralCategory) : uuid(kCategory, c % 20);
                // The calls follow the order of the table's columns, here and for the other
                // tables. Table tells texts from numbers, but two texts exchanged with each other
                // would pass its check.
                t.text(uuid(kCategory, c)).text(kOrg).text(parent);
                t.text(std::string(kCategoryWords[c % 12]) + " " + num(c + 1))
                    .integer(1)
                    .integer(1)
                    .text("synced");
                t.integer(created).integer(created).row();
            }
        }
        // The one branch warehouse. stock derives the same id from kWarehouse and 1 to send its
        // transfers there.
        db_.exec(
            "INSERT INTO warehouses (id, organization_id, code, name, is_active, created_at, "
            "updated_at) "
            "VALUES ('" +
            uuid(kWarehouse, 1) + "', '" + kOrg + "', 'BR1', 'مخزن الفرع', 1, " + num(created) +
            ", " + num(created) + ")");
        {
            Table t(db_, ProductsTable::tableSchema(), {"image_path"});
            for (int64_t p = 0; p < s_.products; ++p) {
                const Product pr = productOf(s_, p);
                const int64_t at = productCreated(p);
                t.text(uuid(kProduct, p)).text(kOrg);
                t.text(pr.category < 0 ? std::string(kGeneralCategory)
                                       : uuid(kCategory, pr.category));
                t.text("SKU-" + padded(p + 1, 6))
                    .text(barcodeOf("729", p))
                    .text(productName(p))
                    .text("stock");
                t.integer(pr.salePrice)
                    .integer(pr.cost)
                    .integer(pr.taxBps)
                    .text(pr.kilogram ? kKilogram : kPiece);
                t.integer(pr.tracked)
                    .integer(pr.allowNegative)
                    .integer(pr.kilogram)
                    .integer(pr.kilogram ? 2000 : 5000);
                t.optional(p % 7 == 0, "منتج محلي الصنع")
                    .integer(!pr.archived)
                    .integer(1)
                    .text("synced");
                t.integer(at).integer(at);
                if (pr.archived)
                    t.integer(at + 400 * kDay);
                else
                    t.null();
                t.row();
            }
        }
        {
            Table t(db_, ProductBarcodesTable::tableSchema());
            for (int64_t p = 0; p < s_.products; ++p) {
                t.text(uuid(kBarcode, p))
                    .text(uuid(kProduct, p))
                    .text(barcodeOf("729", p))
                    .integer(1);
                t.integer(kStart).row();
                // Every tenth product has a second barcode. Its id comes from the numbers above
                // kRange, where it cannot meet the first one's, and its prefix 728 keeps the codes
                // themselves apart.
                if (p % 10 == 3) {
                    t.text(uuid(kBarcode, kRange + p))
                        .text(uuid(kProduct, p))
                        .text(barcodeOf("728", p))
                        .integer(0);
                    t.integer(kStart).row();
                }
            }
        }
    }

    void parties() {
        {
            Table t(db_, PartiesTable::tableSchema(), {"deleted_at"});
            // Uses the numbering of documentOf: customers from 0, then the suppliers. Suppliers'
            // codes start again at 1, so party s_.customers becomes S-0001.
            for (int64_t n = 0; n < s_.customers + s_.suppliers; ++n) {
                Rng r(hashOf(kParty, n));
                const bool customer = n < s_.customers;
                const int64_t at = kStart + r.between(0, s_.days - 1) * kDay;
                t.text(partyIdOf(n))
                    .text(kOrg)
                    .text(customer ? (r.chance(0.05) ? "both" : "customer") : "supplier");
                t.text(customer ? "C-" + padded(n + 1, 5) : "S-" + padded(n - s_.customers + 1, 4));
                t.text(customer ? std::string(r.pick(kFirstNames)) + " " + r.pick(kFamilyNames)
                                : std::string("شركة ") + r.pick(kBrands) + " للتوزيع " + num(n));
                t.text("05" + padded(r.between(0, 99'999'999), 8));
                // These two draws are made for customers too, although their column stays null,
                // and they move the generator on for the columns that follow.
                t.optional(!customer,
                           std::string(r.pick(kFirstNames)) + " " + r.pick(kFamilyNames));
                t.text(r.pick(kCities));
                t.optional(!customer || r.chance(0.1), padded(r.between(0, 999'999'999), 9));
                t.integer(customer && r.chance(0.3) ? 500'000 : 0)
                    .null()
                    .integer(1)
                    .integer(1)
                    .text("synced");
                t.integer(at).integer(at).row();
            }
        }
        Table t(db_, ProductSuppliersTable::tableSchema());
        // Each product has one supplier, chosen by remainder: with 500 suppliers, product 1,234
        // belongs to supplier 234.
        for (int64_t p = 0; p < s_.products; ++p) {
            const Product pr = productOf(s_, p);
            t.text(uuid(kSupplierLink, p))
                .text(uuid(kProduct, p))
                .text(partyIdOf(s_.customers + p % s_.suppliers));
            t.optional(p % 3 == 0, "SUP-" + num(p))
                .integer(pr.cost)
                .integer(1)
                .integer(kStart)
                .integer(kStart)
                .row();
        }
    }

    // A sale's card money is settled two days on, unless that is still to come.
    bool cardSettled(const Document& d) const {
        // Both documents and eachPosting ask this, so a payment marked as settled always has its
        // settlement entry and a pending one has none.
        return d.card > 0 && cardSettledAt(d) < endOfData(s_) - kDay;
    }
    static int64_t cardSettledAt(const Document& d) { return d.at + 2 * kDay; }

    // The documents with their lines and payment entries, in one pass and one transaction.
    void documents() {
        // The three tables share this transaction. Their block ends before the COMMIT, so their
        // statements are finalized by then.
        db_.exec("BEGIN");
        {
            Table t(db_, DocumentsTable::tableSchema(), {"deleted_at"});
            Table lines(db_, DocumentLinesTable::tableSchema());
            Table payments(db_, DocumentPaymentsTable::tableSchema(), {"bank_name", "due_date"});
            for (int64_t i = 0; i < s_.documents; ++i) {
                const Document d = documentOf(s_, i);
                const std::string id = docId(i);
                t.text(id).text(kOrg).text(kDocTypes[d.type]).text(d.number);
                t.optional(d.party >= 0, d.party >= 0 ? partyIdOf(d.party) : std::string());
                t.optional(d.type == kPurchase, "INV-" + num(i));
                t.integer(d.at);
                // method is a character pointer; without the string_view the comparison would be
                // one of addresses.
                if (std::string_view(d.method) == "credit")
                    t.integer(d.at + 30 * kDay);
                else
                    t.null();
                // The stored paid amount includes what later payments settled, while the
                // document's journal entry uses d.paid alone, because those payments post entries
                // of their own. plan never settles more than the rest, so the sum stays within the
                // total.
                t.text("posted")
                    .integer(d.subtotal)
                    .integer(d.tax)
                    .integer(d.total)
                    .integer(d.paid + laterPaid_[i])
                    .text(d.method);
                // The newest 2,000 documents are still pending: of 500,000, those from number
                // 498,000 on. A file of 2,000 or fewer has no synced ones.
                t.null().integer(1).text(i + 2000 < s_.documents ? "synced" : "pending");
                t.integer(d.at).integer(d.at).row();

                for (int k = 0; k < d.lineCount; ++k) {
                    const Line& l = d.lines[k];
                    lines.text(uuid(kLine, i * 16 + k))
                        .text(id)
                        .integer(k + 1)
                        .text(uuid(kProduct, l.product));
                    lines.text(productName(l.product))
                        .integer(l.quantity)
                        .integer(l.price)
                        .integer(l.cost);
                    lines.integer(l.taxBps)
                        .integer(l.subtotal)
                        .integer(l.tax)
                        .integer(l.subtotal + l.tax)
                        .row();
                }

                // Only sales have payment entries; purchaseLines posts purchases on that
                // assumption.
                if (d.type != kSale) continue;
                if (d.cash > 0) {
                    // The customer hands over the next full 1,000: 12,340 becomes 13,000, while
                    // 13,000 stays as it is.
                    const int64_t tendered = (d.cash + 999) / 1000 * 1000;
                    payments.text(uuid(kDocumentPayment, i * 2)).text(id).text("cash");
                    payments.integer(d.cash).integer(tendered).null().text("settled");
                    payments.integer(d.at).row();
                }
                if (d.card > 0) {
                    // A settlement drops the terminal's reference.
                    const bool settled = cardSettled(d);
                    // Even numbers are cash payments and odd ones card payments. eachPosting
                    // builds the same odd number to name the payment that a settlement is for.
                    payments.text(uuid(kDocumentPayment, i * 2 + 1)).text(id).text("card");
                    payments.integer(d.card).integer(d.card);
                    payments.optional(!settled, "****" + padded(i % 10000, 4))
                        .text(settled ? "settled" : "pending")
                        .integer(d.at)
                        .row();
                }
            }
        }
        db_.exec("COMMIT");
        Table t(db_, DocumentAttachmentsTable::tableSchema());
        for (int64_t a = 0; a < s_.attachments; ++a) {
            const int64_t i = findDocument(s_, kAttachment, a,
                                           [](const Document& d) { return d.type == kPurchase; });
            const std::string name = "invoice-" + num(a + 1) + ".pdf";
            t.text(uuid(kAttachment, a)).text(docId(i)).text(name);
            // Only the path is stored; no file is created for it.
            t.text("C:\\Users\\shop\\AppData\\Roaming\\TavroPOS\\documents\\" + docId(i) + "\\" +
                   name);
            t.text("application/pdf")
                .integer(80'000 + a % 400'000)
                .text("synced")
                .integer(documentOf(s_, i).at)
                .row();
        }
    }

    void stock() {
        const std::string branch = uuid(kWarehouse, 1);
        Table t(db_, StockMovementsTable::tableSchema());
        // One row per change in one warehouse, with a signed quantity. The ids of the four sources
        // lie in separate multiples of kRange: document lines from 0, opening stock from 1, counts
        // from 2 and transfers from 3.
        auto movement = [&](const std::string& id, const std::string& warehouse, int64_t product,
                            const char* type, int64_t quantity, int64_t cost,
                            const char* sourceType, const std::string& sourceId, int64_t at) {
            t.text(id)
                .text(kOrg)
                .text(warehouse)
                .text(uuid(kProduct, product))
                .text(type)
                .integer(quantity);
            t.integer(cost).text(sourceType).text(sourceId).integer(at).integer(at).row();
        };
        for (int64_t p = 0; p < s_.products; ++p) {
            const Product pr = productOf(s_, p);
            if (!pr.tracked) continue;
            Rng r(hashOf(kMovement, p));
            // The replay's need wins where it is larger: with a draw of 80,000 and a need of
            // 120,000 the product opens with 120,000. This keeps the main warehouse from issuing
            // goods it does not hold, except where negative stock is allowed.
            const int64_t opening = std::max(r.between(50, 500) * 1000, openingNeed_[p]);
            movement(uuid(kMovement, kRange + p), kMainWarehouse, p, "opening_balance", opening,
                     pr.cost, "product_opening", uuid(kProduct, p), productCreated(p));
        }
        static const char* const kMoveTypes[] = {"sale_issue", "purchase_receipt", "sale_return",
                                                 "purchase_return"};
        for (int64_t i = 0; i < s_.documents; ++i) {
            const Document d = documentOf(s_, i);
            // The same rule as out in plan. If the two differed, the opening stock would be worked
            // out for other movements than those written here.
            const int64_t sign = d.type == kSale || d.type == kPurchaseReturn ? -1 : 1;
            for (int k = 0; k < d.lineCount; ++k) {
                const Line& l = d.lines[k];
                if (!l.tracked) continue;
                movement(uuid(kMovement, i * 16 + k), kMainWarehouse, l.product, kMoveTypes[d.type],
                         sign * l.quantity, l.cost, kDocTypes[d.type], docId(i), d.at);
            }
        }
        for (int64_t a = 0; a < s_.adjustments; ++a) {
            const Adjustment m = adjustmentOf(s_, a);
            // A count or write-off has no document of its own, so the movement is its own source.
            // Its journal entry in eachPosting names this id as well.
            const std::string id = uuid(kMovement, 2 * kRange + a);
            const char* type = m.waste ? "waste" : "inventory_adjustment";
            movement(id, kMainWarehouse, m.product, type, m.quantity, productOf(s_, m.product).cost,
                     type, id, m.at);
        }
        // Each transfer is a pair of rows with opposite quantities and one source id, so the stock
        // over both warehouses stays the same. eachPosting therefore has no entry for transfers.
        for (int64_t n = 0; n < s_.transfers; ++n) {
            const Transfer m = transferOf(s_, n);
            const int64_t cost = productOf(s_, m.product).cost;
            const std::string transfer = uuid(kTransfer, n);
            movement(uuid(kMovement, 3 * kRange + 2 * n), kMainWarehouse, m.product, "transfer_out",
                     -m.quantity, cost, "stock_transfer", transfer, m.at);
            movement(uuid(kMovement, 3 * kRange + 2 * n + 1), branch, m.product, "transfer_in",
                     m.quantity, cost, "stock_transfer", transfer, m.at);
        }
    }

    void payments() {
        {
            Table t(db_, CustomerPaymentsTable::tableSchema());
            for (int64_t k = 0; k < s_.customerPayments; ++k) {
                const CustomerPayment& p = customerPayments_[k];
                const std::string_view method = p.method;
                t.text(uuid(kCustomerPayment, k)).text(kOrg).text(partyIdOf(p.party));
                t.optional(p.allocated, docId(p.document))
                    .text("RCP-" + num(p.at * 1'000'000 + k % 1'000'000));
                t.integer(p.amount).text(p.method).null();
                t.optional(method == "check" || method == "bank_transfer", "REF-" + num(k))
                    .text("posted")
                    .null();
                t.integer(p.at).integer(1).text("synced").integer(p.at).integer(p.at).row();
            }
        }
        {
            Table t(db_, PaymentAllocationsTable::tableSchema());
            // Advances have no allocation. The others have exactly one, for their full amount, so
            // the allocations of a sale add up to its laterPaid_.
            for (int64_t k = 0; k < s_.customerPayments; ++k) {
                const CustomerPayment& p = customerPayments_[k];
                if (!p.allocated) continue;
                t.text(uuid(kAllocation, k))
                    .text(uuid(kCustomerPayment, k))
                    .text(docId(p.document))
                    .null();
                t.integer(p.amount).integer(p.at).row();
            }
        }
        {
            Table t(db_, ReceivedChecksTable::tableSchema());
            for (int64_t k = 0; k < s_.customerPayments; ++k) {
                const CustomerPayment& p = customerPayments_[k];
                if (std::string_view(p.method) != "check") continue;
                // eachPosting asks the same function, so a cheque shown here as collected also has
                // its collection entry.
                const std::optional<int64_t> collected = checkCollectedAt(k);
                t.text(uuid(kCheck, k)).text(uuid(kCustomerPayment, k)).text(checkNumber(k));
                t.text(kBanks[hashOf(kCheck + 2, k) % std::size(kBanks)])
                    .integer(checkDue(k))
                    .text(collected ? "collected" : "pending");
                if (collected)
                    t.integer(*collected);
                else
                    t.null();
                t.integer(0).null().integer(p.at).integer(collected.value_or(p.at)).row();
            }
        }
        Table t(db_, SupplierPaymentsTable::tableSchema());
        for (int64_t k = 0; k < s_.supplierPayments; ++k) {
            const SupplierPayment& p = supplierPayments_[k];
            t.text(uuid(kSupplierPayment, k))
                .text(kOrg)
                .text(partyIdOf(p.party))
                .optional(p.document >= 0, p.document >= 0 ? docId(p.document) : std::string());
            t.text(supplierPaymentNumber(k)).integer(p.amount).text(p.method);
            t.optional(std::string_view(p.method) != "cash", "TRX-" + num(k))
                .null()
                .integer(p.at)
                .integer(1);
            t.text("synced").integer(p.at).integer(p.at).row();
        }
    }

    static std::string checkNumber(int64_t k) {
        // Derived from the payment's number alone, because the cheque's row and the text of its
        // collection entry must show the same number.
        return padded(Rng(hashOf(kCheck, k)).between(1, 9'999'999), 7);
    }
    std::string supplierPaymentNumber(int64_t k) const {
        return "SPAY-" + num(supplierPayments_[k].at * 1'000'000 + k % 1'000'000);
    }
    int64_t checkDue(int64_t k) const { return customerPayments_[k].at + 30 * kDay; }
    // Cheques are collected the day after they fall due, but for the few that still wait.
    std::optional<int64_t> checkCollectedAt(int64_t k) const {
        // A cheque taken on day 0 falls due on day 30 and is collected on day 31. It stays
        // uncollected if that lies beyond the data, and in about one case in twenty in any event.
        const int64_t at = checkDue(k) + kDay;
        if (at > endOfData(s_) || hashOf(kCheck + 1, k) % 20 == 0) return std::nullopt;
        return at;
    }

    struct Debt {
        int64_t party;
        int64_t amount;
        int64_t at;
    };
    // Recomputed by receivables and eachPosting instead of being kept. Amounts run from 10.00 to
    // 2,000.00. auditAndOutbox repeats only the time, so the hour used here has to match the one
    // there.
    Debt debtOf(int64_t k) const {
        Rng r(hashOf(kDebt, k));
        Debt out;
        out.party = r.between(0, s_.customers - 1);
        out.amount = r.between(10, 2000) * 100;
        out.at = spreadTime(s_, k, s_.customerDebts, 10);
        return out;
    }

    void receivables() {
        {
            Table t(db_, CustomerDebtsTable::tableSchema());
            for (int64_t k = 0; k < s_.customerDebts; ++k) {
                const Debt debt = debtOf(k);
                const int64_t at = debt.at;
                t.text(uuid(kDebt, k)).text(kOrg).text(partyIdOf(debt.party));
                t.text("DEBT-" + num(at * 1'000'000 + k)).integer(debt.amount).text("دين سابق");
                t.integer(at).integer(at + 60 * kDay).null().text("open").integer(1).text("synced");
                t.integer(at).integer(at).row();
            }
        }
        {
            Table t(db_, CustomerInstallmentsTable::tableSchema());
            for (int64_t k = 0; k < s_.installments; ++k) {
                // Four numbers in a row share k / 4 and so the same sale: 8 to 11 become its
                // instalments 1 to 4, due 30, 60, 90 and 120 days after it.
                const int64_t i = findDocument(s_, kInstallment, k / 4, [](const Document& d) {
                    return d.type == kSale && onCredit(d);
                });
                const Document d = documentOf(s_, i);
                const int64_t due = d.at + (k % 4 + 1) * 30 * kDay;
                // Decided by the date alone: what falls due before the data ends counts as paid.
                const bool paid = due < endOfData(s_);
                t.text(uuid(kInstallment, k))
                    .text(kOrg)
                    .text(partyIdOf(d.party))
                    .text(docId(i))
                    .null();
                t.integer(k % 4 + 1)
                    .integer((d.total - d.paid) / 4)
                    .integer(paid ? (d.total - d.paid) / 4 : 0);
                t.integer(due)
                    .text(paid ? "paid" : "scheduled")
                    .null()
                    .integer(d.at)
                    .integer(d.at)
                    .row();
            }
        }
        Table t(db_, CollectionPromisesTable::tableSchema());
        for (int64_t k = 0; k < s_.promises; ++k) {
            Rng r(hashOf(kPromise, k));
            const int64_t at = spreadTime(s_, k, s_.promises, 11);
            t.text(uuid(kPromise, k)).text(kOrg).text(partyIdOf(r.between(0, s_.customers - 1)));
            t.integer(r.between(5, 500) * 1000)
                .integer(at + 14 * kDay)
                .text("open")
                .text("وعد بالدفع هاتفيًا");
            t.integer(at).integer(at).row();
        }
    }

    void purchaseOrders() {
        {
            Table t(db_, PurchaseOrdersTable::tableSchema());
            for (int64_t k = 0; k < s_.purchaseOrders; ++k) {
                Rng r(hashOf(kOrder, k));
                const int64_t at = spreadTime(s_, k, s_.purchaseOrders, 9);
                t.text(uuid(kOrder, k))
                    .text(kOrg)
                    .text(partyIdOf(s_.customers + r.between(0, s_.suppliers - 1)));
                t.text("PO-" + num(at * 1'000'000 + k)).integer(at).integer(at + 7 * kDay);
                // Orders from the last 30 days are still drafts. They stand by themselves: stock
                // and journal take incoming goods from the purchase documents, not from here.
                t.text(at < endOfData(s_) - 30 * kDay ? "received" : "draft")
                    .null()
                    .integer(1)
                    .text("synced");
                t.integer(at).integer(at).row();
            }
        }
        Table t(db_, PurchaseOrderItemsTable::tableSchema());
        for (int64_t k = 0; k < s_.purchaseOrders; ++k) {
            Rng r(hashOf(kOrderItem, k));
            // Four items per order, so k * 4 + n gives each item a number of its own.
            for (int n = 0; n < 4; ++n) {
                const int64_t p = popularProduct(r, s_.products);
                t.text(uuid(kOrderItem, k * 4 + n)).text(uuid(kOrder, k)).text(uuid(kProduct, p));
                t.text(productName(p))
                    .integer(r.between(10, 100) * 1000)
                    .integer(productOf(s_, p).cost)
                    .row();
            }
        }
    }

    void expenses() {
        Table t(db_, ExpensesTable::tableSchema(), {"deleted_at"});
        for (int64_t e = 0; e < s_.expenses; ++e) {
            const int64_t at = expenseTime(e);
            const char* category = expenseCategory(e);
            t.text(uuid(kExpense, e))
                .text(kOrg)
                .text("EXP-" + num(at * 1'000'000 + e % 1'000'000))
                .text(category);
            t.text(expenseDescription(e)).integer(expenseAmount(e)).integer(at);
            t.text(expenseInCash(e) ? "cash" : "bank")
                .integer(1)
                .text("synced")
                .integer(at)
                .integer(at)
                .row();
        }
    }

    // This and the next functions draw each property of an expense from its own hash, so expenses,
    // cash and eachPosting can ask for a single one and still agree.
    int64_t expenseTime(int64_t e) const { return spreadTime(s_, e, s_.expenses, 12); }
    const char* expenseCategory(int64_t e) const {
        return Rng(hashOf(kExpense, e)).pick(kExpenseCategories);
    }
    int64_t expenseAmount(int64_t e) const {
        return Rng(hashOf(kExpense + 1, e)).between(20, 5000) * 100;
    }
    // Two of three expenses are paid from the drawer, and only those appear among the cash
    // movements.
    bool expenseInCash(int64_t e) const { return hashOf(kExpense + 2, e) % 3 != 0; }

    // Every posted event, in one numbering: what the entry is for, its lines and its party.
    struct Posting {
        int64_t key;  // numbers the entry and its lines
        std::string sourceType;
        std::string sourceId;
        std::string description;
        // Empty for events without a party, such as walk-in sales and expenses; journal then
        // writes null.
        std::string party;
        int64_t at;
        Lines lines;
    };

    static std::string entryId(int64_t key) { return uuid(kEntry, key); }
    static std::string lineId(int64_t key, size_t k) {
        // Each entry has room for eight line numbers. A sale, with cash, card, receivables, sales,
        // tax and the cost pair, needs at most seven.
        return uuid(kJournalLine, key * 8 + static_cast<int64_t>(k));
    }
    // "JE-" and the microseconds of the posting, kept apart for entries of one second.
    static std::string entryNumber(int64_t key, int64_t at) {
        return "JE-" + num(at * 1'000'000 + static_cast<int64_t>(mix(key) % 1'000'000));
    }

    // The document's number is also the entry's key, so the outbox can name the entry through
    // entryId(i) and rebuild its contents from here.
    Posting documentPosting(int64_t i, const Document& d) const {
        return {i,
                kDocTypes[d.type],
                docId(i),
                kDocWords[d.type] + d.number,
                d.party >= 0 ? partyIdOf(d.party) : std::string(),
                d.at,
                documentLines(d)};
    }

    std::string expenseDescription(int64_t e) const {
        return std::string("مصروف ") + expenseCategory(e);
    }

    // Hands out the postings grouped by kind, not in order of time. Each kind has its own multiple
    // of kRange for its keys, 0 for documents up to 7 for cheque collections; a new kind needs an
    // unused one, or its ids would repeat.
    template <class F>
    void eachPosting(F emit) const {
        for (int64_t i = 0; i < s_.documents; ++i) {
            const Document d = documentOf(s_, i);
            emit(documentPosting(i, d));
            if (cardSettled(d))
                emit({6 * kRange + i, "card_settlement", uuid(kDocumentPayment, i * 2 + 1),
                      "تسوية دفعة بطاقة", std::string(), cardSettledAt(d),
                      cardSettlementLines(d.card)});
        }
        for (int64_t k = 0; k < s_.customerPayments; ++k) {
            const CustomerPayment& c = customerPayments_[k];
            emit({kRange + k, "customer_payment", uuid(kCustomerPayment, k), "دفعة من عميل",
                  partyIdOf(c.party), c.at, customerPaymentLines(c.method, c.amount)});
            // A cheque is posted twice: when taken, it goes to the cheques for collection, and
            // when collected, from there to the cash box. One that is still waiting keeps its
            // amount on the first account.
            if (std::string_view(c.method) != "check") continue;
            if (const auto collected = checkCollectedAt(k))
                emit({7 * kRange + k, "check_collection", uuid(kCheck, k),
                      "تحصيل شيك " + checkNumber(k), partyIdOf(c.party), *collected,
                      checkCollectionLines(c.amount)});
        }
        for (int64_t k = 0; k < s_.supplierPayments; ++k) {
            const SupplierPayment& sp = supplierPayments_[k];
            emit({2 * kRange + k, "supplier_payment", uuid(kSupplierPayment, k),
                  "دفعة مورد " + supplierPaymentNumber(k), partyIdOf(sp.party), sp.at,
                  supplierPaymentLines(sp.method, sp.amount)});
        }
        for (int64_t e = 0; e < s_.expenses; ++e)
            emit({3 * kRange + e, "expense", uuid(kExpense, e), expenseDescription(e),
                  std::string(), expenseTime(e),
                  expenseLines(expenseInCash(e) ? "cash" : "bank", expenseAmount(e))});
        for (int64_t k = 0; k < s_.customerDebts; ++k) {
            const Debt debt = debtOf(k);
            emit({4 * kRange + k, "customer_debt", uuid(kDebt, k), "دين سابق",
                  partyIdOf(debt.party), debt.at, debtLines(debt.amount)});
        }
        for (int64_t a = 0; a < s_.adjustments; ++a) {
            const Adjustment m = adjustmentOf(s_, a);
            // Removing 3,000 thousandths at a cost of 850 is worth 2,550. The direction is left to
            // stockCountLines, which gets the signed quantity.
            const int64_t value =
                roundDiv(std::abs(m.quantity) * productOf(s_, m.product).cost, 1000);
            // An entry without amounts would be refused by journal.
            if (value == 0) continue;
            emit({5 * kRange + a, m.waste ? "waste" : "inventory_adjustment",
                  uuid(kMovement, 2 * kRange + a),
                  (m.waste ? "تالف " : "تسوية مخزون ") + productName(m.product) + ": " +
                      (m.waste ? "تلف" : "جرد دوري"),
                  std::string(), m.at, stockCountLines(m.quantity, value)});
        }
    }

    void journal() {
        db_.exec("BEGIN");
        {
            Table entries(db_, JournalEntriesTable::tableSchema());
            Table lines(db_, JournalLinesTable::tableSchema());
            // Both tables are filled as the postings arrive, so no posting has to be kept.
            eachPosting([&](const Posting& p) {
                const std::string id = entryId(p.key);
                entries.text(id).text(kOrg).text(entryNumber(p.key, p.at)).integer(p.at);
                entries.text(p.description)
                    .text(p.sourceType)
                    .text(p.sourceId)
                    .text("posted")
                    .integer(p.at)
                    .row();
                int64_t debits = 0, credits = 0;
                for (size_t k = 0; k < p.lines.size(); ++k) {
                    const JournalLine& l = p.lines[k];
                    lines.text(lineId(p.key, k))
                        .text(id)
                        .integer(static_cast<int64_t>(k) + 1)
                        .text(l.account)
                        .optional(!p.party.empty(), p.party);
                    lines.text(p.description).integer(l.debit).integer(l.credit).row();
                    debits += l.debit;
                    credits += l.credit;
                }
                // Equal sums alone would let an entry without lines, or with nothing but zeros,
                // pass; the second test stops it. Throwing ends the whole generation.
                if (debits != credits || debits == 0)
                    throw std::logic_error("unbalanced entry " + id);
            });
        }
        db_.exec("COMMIT");
    }

    void cash() {
        // Takings and payouts per day, built up in steps that depend on each other: documents and
        // expenses first, then the deposits that cover a shortage, then the withdrawals, and last
        // the shifts that store the result.
        std::vector<int64_t> in(s_.days, 0), out(s_.days, 0);
        {
            Table t(db_, CashMovementsTable::tableSchema());
            for (int64_t i = 0; i < s_.documents; ++i) {
                const Document d = documentOf(s_, i);
                // Card money and open amounts never touch the drawer.
                if (d.cash <= 0) continue;
                // Sales and purchase returns bring cash in, purchases and sale returns take it
                // out.
                const int64_t day = dayOf(d.at);
                (d.type == kSale || d.type == kPurchaseReturn ? in : out)[day] += d.cash;
                t.text(uuid(kCashMovement, i))
                    .text(uuid(kShift, day))
                    .text(kCashTypes[d.type])
                    .integer(d.cash);
                t.text(d.number).text(kDocTypes[d.type]).text(docId(i)).integer(d.at).row();
            }
            for (int64_t e = 0; e < s_.expenses; ++e) {
                if (!expenseInCash(e)) continue;
                const int64_t day = dayOf(expenseTime(e));
                out[day] += expenseAmount(e);
                t.text(uuid(kCashMovement, kRange + e)).text(uuid(kShift, day)).text("expense");
                t.integer(expenseAmount(e))
                    .text(expenseDescription(e))
                    .text("expense")
                    .text(uuid(kExpense, e));
                t.integer(expenseTime(e)).row();
            }
            // A day that pays out more than the drawer holds starts with cash brought in.
            for (int64_t day = 0; day < s_.days; ++day) {
                // With 50,000 in the drawer, 30,000 taken and 100,000 paid out, 20,000 are
                // missing. They come in at 07:55, between the shift's opening at 07:50 and the
                // first sale at 08:00, and the day then ends at zero.
                const int64_t missing = out[day] - in[day] - kOpeningCash;
                if (missing <= 0) continue;
                in[day] += missing;
                t.text(uuid(kCashMovement, 3 * kRange + day))
                    .text(uuid(kShift, day))
                    .text("deposit")
                    .integer(missing);
                t.text("إيداع من الإدارة")
                    .null()
                    .null()
                    .integer(kStart + day * kDay + 7 * 3600 + 55 * 60)
                    .row();
            }
            // The day's takings go to the bank on most evenings.
            for (int64_t day = 0; day < s_.days; ++day) {
                // Half of the day's surplus: 80,000 more in than out sends 40,000 to the bank.
                // Every third day is left out. A day that needed a deposit has no surplus and so
                // no withdrawal.
                const int64_t amount = std::max<int64_t>(0, in[day] - out[day]) / 2;
                if (amount == 0 || day % 3 == 2) continue;
                out[day] += amount;
                t.text(uuid(kCashMovement, 2 * kRange + day))
                    .text(uuid(kShift, day))
                    .text("withdrawal")
                    .integer(amount);
                t.text("إيداع في البنك")
                    .null()
                    .null()
                    .integer(kStart + day * kDay + 21 * 3600)
                    .row();
            }
        }
        Table t(db_, CashShiftsTable::tableSchema());
        // One shift per day, under the id that the movements above already refer to. It is written
        // last because the expected cash needs the finished sums.
        for (int64_t day = 0; day < s_.days; ++day) {
            Rng r(hashOf(kShift, day));
            // Only the last day is still open, without a closing time, counted cash or difference.
            const bool open = day == s_.days - 1;
            const int64_t expected = kOpeningCash + in[day] - out[day];
            // Four shifts in five close exactly; the others may be up to 5.00 over or short. The
            // draw is made for the open shift too, which ignores it.
            const int64_t difference = r.chance(0.8) ? 0 : r.between(-500, 500);
            t.text(uuid(kShift, day)).text(kOrg).text("POS01").text(r.pick(kCashiers));
            t.integer(kStart + day * kDay + 7 * 3600 + 50 * 60);
            if (open)
                t.null()
                    .integer(kOpeningCash)
                    .integer(expected)
                    .null()
                    .integer(0)
                    .text("open")
                    .null()
                    .row();
            else
                t.integer(kStart + day * kDay + 22 * 3600 + 10 * 60)
                    .integer(kOpeningCash)
                    .integer(expected)
                    .integer(expected + difference)
                    .integer(difference)
                    .text("closed")
                    .null()
                    .row();
        }
    }

    // The payload the posting queues for an entry: its fields and every line.
    static std::string entryPayload(const Posting& p) {
        // Built from the same Posting as the journal's rows, so the ids, numbers and amounts in
        // the payload equal those in the tables. The lines are joined into an array first and
        // inserted as raw JSON, and a missing party becomes a bare null.
        std::string lines = "[";
        const std::string party = p.party.empty() ? "null" : quotedJson(p.party);
        for (size_t k = 0; k < p.lines.size(); ++k) {
            if (k > 0) lines += ",";
            lines += json({{"id", quotedJson(lineId(p.key, k))},
                           {"line_number", num(static_cast<int64_t>(k) + 1)},
                           {"account_id", quotedJson(p.lines[k].account)},
                           {"party_id", party},
                           {"description", quotedJson(p.description)},
                           {"debit_minor", num(p.lines[k].debit)},
                           {"credit_minor", num(p.lines[k].credit)}});
        }
        lines += "]";
        const std::string at = quotedJson(isoUtc(p.at));
        return json({{"entry_number", quotedJson(entryNumber(p.key, p.at))},
                     {"entry_date", at},
                     {"description", quotedJson(p.description)},
                     {"source_type", quotedJson(p.sourceType)},
                     {"source_id", quotedJson(p.sourceId)},
                     {"status", quotedJson("posted")},
                     {"created_at", at},
                     {"lines", lines}});
    }

    void auditAndOutbox() {
        {
            Table t(db_, AuditLogsTable::tableSchema());
            int64_t rows = 0;
            // n gives the row's id and, through a second hash, one of the four names, so n must be
            // unique across the calls. A null id is for events that concern no single record.
            auto audit = [&](int64_t n, const char* action, const char* type, const std::string* id,
                             const std::string& text, int64_t at) {
                t.text(uuid(kAudit, n)).text(action).text(type);
                if (id)
                    t.text(*id);
                else
                    t.null();
                t.text(text).text(kCashiers[hashOf(kAudit + 1, n) % 4]).integer(at).row();
                ++rows;
            };
            for (int64_t i = 0; i < s_.documents; ++i) {
                const Document d = documentOf(s_, i);
                const std::string id = docId(i);
                audit(i, "create", kDocTypes[d.type], &id, "إنشاء " + d.number, d.at);
                // About 60% of the sales have their receipt printed, five seconds after the
                // posting.
                if (d.type == kSale && hashOf(kAudit + 2, i) % 10 < 6)
                    audit(kRange + i, "print", "sale", &id, "طباعة الإيصال " + d.number, d.at + 5);
            }
            for (int64_t k = 0; k < s_.customerPayments; ++k) {
                const std::string id = uuid(kCustomerPayment, k);
                audit(2 * kRange + k, "create", "customer_payment", &id, "سند قبض",
                      customerPayments_[k].at);
            }
            for (int64_t k = 0; k < s_.supplierPayments; ++k) {
                const std::string id = uuid(kSupplierPayment, k);
                audit(3 * kRange + k, "create", "supplier_payment", &id, "سند صرف لمورد",
                      supplierPayments_[k].at);
            }
            for (int64_t k = 0; k < s_.customerDebts; ++k) {
                const std::string id = uuid(kDebt, k);
                audit(4 * kRange + k, "create", "customer_debt", &id, "تسجيل دين سابق",
                      spreadTime(s_, k, s_.customerDebts, 10));
            }
            // Fills up to the planned number of rows with clearings and product edits, some
            // 110,000 in a file of factor 1. If the rows above already reach the number, the loop
            // does not run and spreadTime never sees a count of zero.
            const int64_t rest = s_.auditLogs - rows;
            for (int64_t j = 0; j < rest; ++j) {
                const int64_t at = spreadTime(s_, j, rest, 9);
                if (j % 3 == 0) {
                    audit(5 * kRange + j, "clear", "sale_cart", nullptr, "تفريغ سلة نقطة البيع",
                          at);
                } else {
                    const int64_t p = static_cast<int64_t>(hashOf(kAudit + 3, j) %
                                                           static_cast<uint64_t>(s_.products));
                    const std::string id = uuid(kProduct, p);
                    audit(5 * kRange + j, "update", "product", &id,
                          "تعديل المنتج " + productName(p), at);
                }
            }
        }
        // The backlog of a shop that has been offline: the newest documents wait to be pushed.
        Table t(db_, SyncOutboxTable::tableSchema(), {"attempts", "retry_after"});
        // Each document gives three messages in a row, starting from the newest: number 7 is the
        // audit message of the third newest document. The backlog therefore runs backwards in
        // time.
        for (int64_t j = 0; j < s_.outbox; ++j) {
            const int64_t i = std::max<int64_t>(0, s_.documents - 1 - j / 3);
            const Document d = documentOf(s_, i);
            std::string type, id, payload;
            // The ids are those that journal, the audit log and documents gave the same records,
            // so each message points at an existing row.
            switch (j % 3) {
                case 0:
                    type = "journal_entry";
                    id = entryId(i);
                    payload = entryPayload(documentPosting(i, d));
                    break;
                case 1:
                    type = "audit_log";
                    id = uuid(kAudit, i);
                    payload = json({{"action", quotedJson("create")},
                                    {"entity_type", quotedJson(kDocTypes[d.type])},
                                    {"entity_id", quotedJson(docId(i))},
                                    {"description", quotedJson("إنشاء " + d.number)}});
                    break;
                default:
                    type = kDocTypes[d.type];
                    id = docId(i);
                    payload = json({{"organization_id", quotedJson(kOrg)},
                                    {"document_number", quotedJson(d.number)},
                                    {"subtotal_minor", num(d.subtotal)},
                                    {"tax_minor", num(d.tax)},
                                    {"total_minor", num(d.total)},
                                    {"paid_minor", num(d.paid)},
                                    {"payment_method", quotedJson(d.method)},
                                    {"lines", "[]"}});
            }
            // One message in 200 is a conflict, the first of them number 199, and only these carry
            // an error text.
            const bool conflict = j % 200 == 199;
            t.text(uuid(kOutbox, j))
                .text(kOrg)
                .text(type)
                .text(id)
                .text("upsert")
                .integer(0)
                .text(payload);
            t.integer(d.at)
                .text(conflict ? "conflict" : "pending")
                .optional(conflict, "server_version_conflict:7");
            t.integer(d.at).integer(d.at).row();
        }
    }

    void access() {
        static const char* const kPermissions[] = {
            "dashboard.view",        "pos.use",          "sales.view",
            "sales.create",          "sales.return",     "sales.discount",
            "sales.credit_override", "purchases.view",   "purchases.manage",
            "products.view",         "products.manage",  "inventory.view",
            "inventory.adjust",      "customers.view",   "customers.manage",
            "suppliers.view",        "suppliers.manage", "accounting.view",
            "accounting.manage",     "expenses.view",    "expenses.create",
            "reports.view",          "reports.profit",   "shifts.view",
            "shifts.manage",         "labels.print",     "settings.manage",
            "users.manage",          "backups.manage",   "sync.manage"};
        static const char* const kRoles[] = {"admin", "cashier", "accountant", "stock"};
        const std::string at = num(kStart - 30 * kDay);
        db_.exec("BEGIN");
        // The texts are joined into the SQL without quoting, here and in the inserts below, so no
        // code, role or key may contain an apostrophe. The module is the part before the dot:
        // "pos" for "pos.use".
        for (const char* code : kPermissions)
            db_.exec(
                std::string("INSERT INTO permissions (id, code, module, name) VALUES ('perm-") +
                code + "', '" + code + "', '" +
                std::string(code).substr(0, std::string(code).find('.')) + "', '" + code + "')");
        for (const char* role : kRoles)
            db_.exec(
                std::string(
                    "INSERT INTO roles (id, organization_id, code, name, is_system, created_at, "
                    "updated_at) VALUES ('role-") +
                role + "', '" + kOrg + "', '" + role + "', '" + role + "', 1, " + at + ", " + at +
                ")");
        // Only the admin role receives permissions; the other three exist without any.
        for (const char* code : kPermissions)
            db_.exec(std::string("INSERT INTO role_permissions (role_id, permission_id) VALUES "
                                 "('role-admin', 'perm-") +
                     code + "')");
        db_.exec(std::string("INSERT INTO app_users (id, organization_id, username, display_name, "
                             "password_hash, "
                             "password_salt, must_change_password, created_at, updated_at) VALUES "
                             "('user-admin', '") +
                 kOrg + "', 'admin', 'مدير النظام', 'x', 'y', 0, " + at + ", " + at + ")");
        db_.exec("INSERT INTO user_roles (user_id, role_id) VALUES ('user-admin', 'role-admin')");
        for (const char* key : {"sync_interval_seconds", "sync_enabled", "sync_on_start",
                                "company_name", "printer_name", "direct_print", "last_backup_at"})
            db_.exec(std::string("INSERT INTO app_settings (key, value, updated_at) VALUES ('") +
                     key + "', 'true', " + at + ")");
        // Five parked carts, ten minutes apart, counted back from the end of the data.
        for (int n = 0; n < 5; ++n)
            db_.exec(
                "INSERT INTO suspended_sales (id, label, customer_id, payment_method, cart_json, "
                "created_at) "
                "VALUES ('" +
                uuid(kSuspended, n) + "', 'سلة " + num(n + 1) + "', NULL, 'cash', '[]', " +
                num(endOfData(s_) - n * 600) + ")");
        db_.exec("COMMIT");
    }

    Sqlite& db_;
    // Kept by reference, like the database: both must outlive the generator.
    const ShopFileSize& s_;
    std::vector<CustomerPayment> customerPayments_;
    std::vector<SupplierPayment> supplierPayments_;
    std::vector<int64_t> laterPaid_;    // by document: what payments settled after posting
    std::vector<int64_t> openingNeed_;  // by product: the least opening stock that suffices
    std::vector<int64_t> firstMove_;    // by product: its first movement after the opening
};

// Becomes part of the cached file's name: 1 gives "1" and 0.25 gives "0.25". Factors that agree in
// six significant digits share a file.
QString factorText(double factor) {
    return QString::number(factor, 'g', 6);
}

}  // namespace

ShopFileSize shopFileSize(double factor) {
    // Scales and rounds, but never goes below a least count: at factor 0.001 the 500 suppliers
    // would round to 1 and stay at 5. The counts must not be zero, because they serve as divisors
    // and as upper ends of draws.
    auto n = [factor](double base, int64_t least) {
        return std::max<int64_t>(least, static_cast<int64_t>(std::llround(base * factor)));
    };
    ShopFileSize s;
    s.categories = n(200, 5);
    s.products = n(50'000, 20);
    s.customers = n(5'000, 10);
    s.suppliers = n(500, 5);
    s.documents = n(500'000, 100);
    s.customerPayments = n(100'000, 10);
    s.supplierPayments = n(20'000, 5);
    s.customerDebts = n(5'000, 5);
    s.installments = n(10'000, 4);
    s.promises = n(5'000, 5);
    s.purchaseOrders = n(5'000, 5);
    s.expenses = n(15'000, 10);
    s.adjustments = n(110'000, 10);
    s.transfers = n(420'000, 10);
    s.attachments = n(2'000, 2);
    s.auditLogs = n(1'000'000, 100);
    s.outbox = n(100'000, 10);
    // Not scaled: a smaller factor makes the days quieter and not the period shorter.
    s.days = kDays;
    return s;
}

// Uses the hash of the generated rows, so a benchmark can name a product without a query. Numbers
// start at 0, and nothing checks that n lies within the file's size.
QString productId(int64_t n) {
    return QString::fromStdString(uuid(kProduct, n));
}
// Customers start at 0, and suppliers follow from ShopFileSize::customers on.
QString partyId(int64_t n) {
    return QString::fromStdString(uuid(kParty, n));
}
QString documentId(int64_t n) {
    return QString::fromStdString(uuid(kDocument, n));
}

void generateShopFile(const QString& path, double factor) {
    // The side files go too, since SQLite could take a leftover write-ahead log for that of the
    // new database.
    for (const char* suffix : {"", "-wal", "-shm"}) QFile::remove(path + QString::fromUtf8(suffix));
    {
        // The schema, the seed rows and the indexes exactly as the program makes them.
        AppDatabase created(AppDatabase::directConnection(path),
                            std::make_shared<FixedClock>(int64_t{1'640'908'800} * 1'000'000));
        created.customSelect(QStringLiteral("SELECT 1"));
    }
    QElapsedTimer timer;
    timer.start();
    const ShopFileSize size = shopFileSize(factor);
    {
        // Opened after the program's own connection has gone out of scope, and closed before the
        // program opens the file again. SQLite can leave write-ahead logging only while no other
        // connection is open.
        Sqlite db(path);
        // Without a journal nothing can be rolled back, and a crash may leave a damaged file. That
        // is acceptable only because the file is being made under a temporary name and is
        // discarded on failure.
        db.exec("PRAGMA journal_mode = OFF");
        db.exec("PRAGMA synchronous = OFF");
        // A negative size is in KiB, so the page cache may grow to about 1 GB.
        db.exec("PRAGMA cache_size = -1000000");
        db.exec("PRAGMA temp_store = MEMORY");
        // The derived objects (kept totals, search indexes) are left out of the load: their
        // triggers cost a look-up or more per row written. The program makes them again, summed
        // from the rows, when it opens the file below, as it does for a file of an older version.
        for (const std::string& name :
             db.texts("SELECT name FROM sqlite_master WHERE type = 'trigger'"))
            db.exec("DROP TRIGGER \"" + name + "\"");
        for (const db::SearchIndexSchema& index : db::allSearchIndexes())
            db.exec(std::string("DROP TABLE \"") + index.name + "\"");
        // An underscore matches any character in LIKE; the escape limits this to names that really
        // begin with "figure_".
        for (const std::string& name : db.texts(
                 "SELECT name FROM sqlite_master WHERE type = 'table' AND name LIKE 'figure\\_%' "
                 "ESCAPE '\\'"))
            db.exec("DROP TABLE \"" + name + "\"");
        // Bulk rows first, secondary indexes after: sorting once beats growing each index row by
        // row.
        const std::vector<std::string> indexes =
            db.texts("SELECT sql FROM sqlite_master WHERE type = 'index' AND sql IS NOT NULL");
        // The statements were saved above, before anything is dropped. Indexes without SQL text
        // belong to PRIMARY KEY or UNIQUE constraints and cannot be dropped, so both queries leave
        // them out.
        for (const std::string& name :
             db.texts("SELECT name FROM sqlite_master WHERE type = 'index' AND sql IS NOT NULL"))
            db.exec("DROP INDEX \"" + name + "\"");

        std::fprintf(stderr, "Generating the shop file of factor %g at %s\n", factor,
                     path.toUtf8().constData());
        Generator(db, size).run();
        QElapsedTimer indexing;
        indexing.start();
        for (const std::string& sql : indexes) db.exec(sql);
        std::fprintf(stderr, "  %-22s %16s %6.1f s\n", "secondary indexes", "",
                     static_cast<double>(indexing.elapsed()) / 1000.0);

        // Looks at the rows as stored, and so also notices lines that journal checked in memory
        // but that did not reach the file complete.
        if (db.integer(
                "SELECT count(*) FROM (SELECT 1 FROM journal_lines GROUP BY journal_entry_id "
                "HAVING sum(debit_minor) <> sum(credit_minor))") != 0)
            throw std::logic_error("the generated journal does not balance");
        // Returns a row for each reference without a target. This can only be asked after the
        // load, because some rows are written before what they refer to, such as cash movements
        // before their shifts.
        if (db.integer("SELECT count(*) FROM pragma_foreign_key_check") != 0)
            throw std::logic_error("the generated rows break a reference");
    }
    QElapsedTimer deriving;
    deriving.start();
    {
        // The clock stands at one day before kStart, in microseconds, so times taken from it do
        // not depend on when the file is generated.
        AppDatabase opened(AppDatabase::directConnection(path),
                           std::make_shared<FixedClock>(int64_t{1'640'908'800} * 1'000'000));
        opened.customSelect(QStringLiteral("SELECT 1"));
    }
    std::fprintf(stderr, "  %-22s %16s %6.1f s\n", "totals, search index", "",
                 static_cast<double>(deriving.elapsed()) / 1000.0);
    std::fprintf(stderr, "Generated in %.1f s, %.0f MB\n",
                 static_cast<double>(timer.elapsed()) / 1000.0,
                 static_cast<double>(QFileInfo(path).size()) / 1e6);
}

QString preparePrivateProfile(const QString& root, const QString& shopFile) {
    // Deletes root with everything in it, so the caller must pass a folder of its own.
    QDir(root).removeRecursively();
    QDir().mkpath(root + QStringLiteral("/AppData/TavroPOS"));
    QDir().mkpath(root + QStringLiteral("/User"));
    // Changes the environment of the whole process, so it has to happen before anything looks up
    // these folders.
    qputenv("APPDATA", (root + QStringLiteral("/AppData")).toUtf8());
    qputenv("USERPROFILE", (root + QStringLiteral("/User")).toUtf8());
    const QString live = root + QStringLiteral("/AppData/TavroPOS/tavro_pos.sqlite");
    // QFile::copy neither creates folders nor overwrites, which is why the folders are made and
    // the old ones removed first. The benchmark then works on a copy and leaves the cached file
    // unchanged.
    if (!QFile::copy(shopFile, live)) throw std::runtime_error("cannot copy the shop file");
    return live;
}

double factorFromEnvironment() {
    bool ok = false;
    // An unset variable, a text that is no number, zero and negative values all lead to a factor
    // of 1.
    const double f = qEnvironmentVariable("TAVRO_BENCH_FACTOR").toDouble(&ok);
    return ok && f > 0 ? f : 1.0;
}

// Returns the shared file itself, so callers have to copy it before they write, as
// preparePrivateProfile does.
QString cachedShopFile(double factor) {
    // The name carries what the rows and the derived tables are made from, so that a changed
    // generator or schema never reuses a file made by another one.
    const QString path = QStringLiteral("%1/tavro_shop_v%2_%3_f%4.sqlite")
                             .arg(QDir::tempPath())
                             .arg(kFormat)
                             .arg(QStringLiteral(TAVRO_SHOP_FILE_SOURCES))
                             .arg(factorText(factor));
    // Benchmarks started together: the first generates, the others wait for it and reuse the
    // file. Written under a name of this process and renamed when whole, so that a run stopped
    // halfway never leaves a file that looks finished.
    QLockFile lock(path + QStringLiteral(".lock"));
    // By default QLockFile regards a lock as stale after 30 seconds. A longer generation could
    // then lose its lock to a waiting process, which would start a second one.
    lock.setStaleLockTime(0);
    if (!lock.lock()) throw std::runtime_error("cannot lock the shop file's generation");
    // Checked only once the lock is held: a process that waited finds the file that the first one
    // has just finished.
    if (QFileInfo::exists(path)) return path;
    const QString partial =
        path + QStringLiteral(".partial-%1").arg(QCoreApplication::applicationPid());
    // A failed run takes its partial file and side files along and passes the error on, so the
    // next call starts again from nothing.
    try {
        generateShopFile(partial, factor);
    } catch (...) {
        for (const char* suffix : {"", "-wal", "-shm"})
            QFile::remove(partial + QString::fromUtf8(suffix));
        throw;
    }
    // QFile::rename does not replace an existing file, and under the lock none has appeared since
    // the check above. Both names lie in the same folder, so no data has to be copied.
    if (!QFile::rename(partial, path))
        throw std::runtime_error("cannot keep the generated shop file");
    return path;
}

}  // namespace tavro::bench
