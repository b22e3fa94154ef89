#include "bench/support/shop_file_generator.h"

#include "core/database/app_database.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>

#include <sqlite3.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace tavro::bench {

namespace {

// Bump when the generated rows change, so that cached files are made again.
constexpr int kFormat = 3;
constexpr uint64_t kSeed = 0x7a7207e5c0ffeeULL;
constexpr int64_t kStart = 1'640'995'200;  // 2022-01-01 00:00:00 UTC
constexpr int64_t kDays = 1096;
constexpr int64_t kDay = 86'400;
constexpr int64_t kOpenSeconds = 14 * 3600;  // trading from 08:00 to 22:00

constexpr const char* kOrg = "11111111-1111-4111-8111-111111111111";
constexpr const char* kGeneralCategory = "aaaaaaaa-aaaa-4aaa-8aaa-aaaaaaaaaaaa";
constexpr const char* kPiece = "bbbbbbbb-bbbb-4bbb-8bbb-bbbbbbbbbbbb";
constexpr const char* kKilogram = "dddddddd-dddd-4ddd-8ddd-dddddddddddd";
constexpr const char* kMainWarehouse = "cccccccc-cccc-4ccc-8ccc-cccccccccccc";

// ---------------------------------------------------------------------------------------------
// Deterministic randomness: every row draws from a generator seeded by what it is, so each
// table can be written in its own pass and still agree with the others.

uint64_t mix(uint64_t x) {
    x += 0x9e3779b97f4a7c15ULL;
    x = (x ^ (x >> 30)) * 0xbf58476d1ce4e5b9ULL;
    x = (x ^ (x >> 27)) * 0x94d049bb133111ebULL;
    return x ^ (x >> 31);
}

uint64_t hashOf(uint64_t tag, int64_t n) {
    return mix(mix(tag ^ kSeed) ^ static_cast<uint64_t>(n));
}

class Rng {
  public:
    explicit Rng(uint64_t seed) : state_(seed) {}
    uint64_t next() { return mix(state_ += 0x9e3779b97f4a7c15ULL); }
    // Inclusive on both ends.
    int64_t between(int64_t lo, int64_t hi) {
        return lo + static_cast<int64_t>(next() % static_cast<uint64_t>(hi - lo + 1));
    }
    double unit() { return static_cast<double>(next() >> 11) * 0x1.0p-53; }
    bool chance(double p) { return unit() < p; }
    template <class T, size_t N>
    const T& pick(const T (&items)[N]) {
        return items[next() % N];
    }

  private:
    uint64_t state_;
};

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
    out[19] = "89ab"[b & 3];
    return out;
}

std::string num(int64_t v) {
    return std::to_string(v);
}

std::string padded(int64_t v, int width) {
    std::string s = std::to_string(v);
    return s.size() >= static_cast<size_t>(width) ? s : std::string(width - s.size(), '0') + s;
}

// Half away from zero, for the positive amounts generated here.
int64_t roundDiv(int64_t a, int64_t b) {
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
    int64_t salePrice;
    int64_t cost;
    int64_t taxBps;
    int64_t category;  // -1 for the general category
    bool kilogram;
    bool tracked;
    bool allowNegative;
    bool archived;
};

Product productOf(const ShopFileSize& s, int64_t p) {
    Rng r(hashOf(kProduct, p));
    Product out;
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

std::string productName(int64_t p) {
    Rng r(hashOf(kProduct + 500, p));
    return std::string(r.pick(kProductWords)) + " " + r.pick(kBrands) + " " + r.pick(kSizes);
}

std::string barcodeOf(const char* prefix, int64_t p) {
    std::string code = std::string(prefix) + padded(p, 9);
    int sum = 0;
    for (int i = 0; i < 12; ++i) sum += (code[i] - '0') * (i % 2 ? 3 : 1);
    return code + static_cast<char>('0' + (10 - sum % 10) % 10);
}

// Popular products sell far more often than the long tail.
int64_t popularProduct(Rng& r, int64_t count) {
    const double u = r.unit();
    return std::min<int64_t>(count - 1, static_cast<int64_t>(static_cast<double>(count) * u * u));
}

enum DocType { kSale, kPurchase, kSaleReturn, kPurchaseReturn };
const char* const kDocTypes[] = {"sale", "purchase", "sale_return", "purchase_return"};
const char* const kDocPrefixes[] = {"POS01-S-", "POS01-P-", "POS01-SR-", "POS01-PR-"};
const char* const kDocWords[] = {"فاتورة بيع ", "فاتورة شراء ", "مرتجع بيع ", "مرتجع شراء "};
const char* const kCashTypes[] = {"sale", "purchase", "sale_return", "purchase_return"};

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
    Line lines[10];
    int64_t subtotal;
    int64_t tax;
    int64_t total;
    int64_t paid;
    int64_t cash;  // the paid part in cash
    int64_t card;  // the paid part by card
    int64_t cost;  // cost of the tracked goods
    const char* method;
    std::string number;
};

int64_t timeOf(const ShopFileSize& s, int64_t i) {
    const int64_t open = (i * s.days * kOpenSeconds) / s.documents;
    return kStart + (open / kOpenSeconds) * kDay + 8 * 3600 + open % kOpenSeconds;
}

int64_t dayOf(int64_t at) {
    return (at - kStart) / kDay;
}

// The n-th of `count` events spread evenly over the days, each at `hour` o'clock or a little after.
int64_t spreadTime(const ShopFileSize& s, int64_t n, int64_t count, int64_t hour) {
    return kStart + (n * s.days / count) * kDay + hour * 3600 + (n % 30) * 60;
}

Document documentOf(const ShopFileSize& s, int64_t i) {
    Rng r(hashOf(kDocument, i));
    Document d{};
    const double kind = r.unit();
    d.type = kind < 0.88   ? kSale
             : kind < 0.95 ? kPurchase
             : kind < 0.99 ? kSaleReturn
                           : kPurchaseReturn;
    d.at = timeOf(s, i);
    d.number = std::string(kDocPrefixes[d.type]) + num(d.at * 1'000'000 + i % 1'000'000);
    const bool sale = d.type == kSale || d.type == kSaleReturn;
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
        if (d.type == kPurchase)
            l.quantity = p.kilogram ? r.between(5, 50) * 1000 : r.between(10, 100) * 1000;
        else
            l.quantity = p.kilogram ? r.between(250, 3000) : r.between(1, 4) * 1000;
        l.price = sale ? p.salePrice : p.cost;
        l.cost = sale ? p.cost * r.between(95, 105) / 100 : l.price;
        l.taxBps = p.taxBps;
        l.subtotal = roundDiv(l.quantity * l.price, 1000);
        l.tax = roundDiv(l.taxBps * l.subtotal, 10000);
        l.tracked = p.tracked;
        d.subtotal += l.subtotal;
        d.tax += l.tax;
        if (l.tracked) d.cost += roundDiv(l.quantity * l.cost, 1000);
    }
    d.total = d.subtotal + d.tax;

    d.method = "cash";
    if (d.type == kSale) {
        const double pay = r.unit();
        if (d.party >= 0 && pay < 0.45) {
            d.method = "credit";
            d.cash = r.chance(0.3) ? d.total * r.between(20, 80) / 100 : 0;
        } else if (d.party >= 0 && pay < 0.55) {
            d.method = "mixed";
            d.cash = d.total * r.between(30, 70) / 100;
            d.card = d.total - d.cash;
        } else if (d.party < 0 && pay < 0.25) {
            d.card = d.total;
        } else {
            d.cash = d.total;
        }
    } else if (d.type == kPurchase && r.chance(0.6)) {
        d.method = "credit";
    } else {
        d.cash = d.total;
    }
    d.paid = d.cash + d.card;
    return d;
}

bool onCredit(const Document& d) {
    return d.paid < d.total;
}

// The n-th document from a spread-out start that `wanted` accepts.
template <class F>
int64_t findDocument(const ShopFileSize& s, Tag tag, int64_t n, F wanted) {
    int64_t i = static_cast<int64_t>(hashOf(tag + 2000, n) % static_cast<uint64_t>(s.documents));
    for (int64_t tries = 0; tries < s.documents; ++tries, i = (i + 1) % s.documents)
        if (wanted(documentOf(s, i))) return i;
    return -1;
}

struct JournalLine {
    const char* account;
    int64_t debit;
    int64_t credit;
};

// The balanced entry that posting a document writes.
std::vector<JournalLine> documentJournal(const Document& d) {
    std::vector<JournalLine> out;
    auto debit = [&](const char* a, int64_t v) {
        if (v > 0) out.push_back({a, v, 0});
    };
    auto credit = [&](const char* a, int64_t v) {
        if (v > 0) out.push_back({a, 0, v});
    };
    switch (d.type) {
        case kSale:
            debit("acc-111", d.cash);
            debit("acc-112", d.card);
            debit("acc-113", d.total - d.paid);
            credit("acc-41", d.subtotal);
            credit("acc-22", d.tax);
            debit("acc-51", d.cost);
            credit("acc-114", d.cost);
            break;
        case kPurchase:
            debit("acc-114", d.subtotal);
            debit("acc-22", d.tax);
            credit("acc-111", d.cash);
            credit("acc-21", d.total - d.paid);
            break;
        case kSaleReturn:
            debit("acc-41", d.subtotal);
            debit("acc-22", d.tax);
            credit("acc-111", d.cash);
            debit("acc-114", d.cost);
            credit("acc-51", d.cost);
            break;
        default:
            debit("acc-111", d.cash);
            credit("acc-114", d.subtotal);
            credit("acc-22", d.tax);
            break;
    }
    return out;
}

struct CustomerPayment {
    int64_t document;
    int64_t party;
    int64_t amount;
    int64_t at;
    const char* method;
    bool allocated;
};

struct Adjustment {
    int64_t product;
    bool waste;
    int64_t quantity;
    int64_t at;
};

Adjustment adjustmentOf(const ShopFileSize& s, int64_t a) {
    Rng r(hashOf(kMovement + 1, a));
    Adjustment out;
    out.product = popularProduct(r, s.products);
    out.waste = r.chance(0.4);
    out.quantity = r.between(1, 5) * 1000 * (out.waste || r.chance(0.6) ? -1 : 1);
    out.at = spreadTime(s, a, s.adjustments, 20);
    return out;
}

struct SupplierPayment {
    int64_t document;
    int64_t at;
    const char* method;
};

const char* const kCustomerMethods[] = {"cash", "cash",  "cash",  "cash",
                                        "card", "check", "check", "bank_transfer"};
const char* const kSupplierMethods[] = {"cash", "cash", "check", "bank"};

const char* paymentAccount(std::string_view method) {
    if (method == "card") return "acc-112";
    if (method == "check") return "acc-115";
    if (method == "cash") return "acc-111";
    return "acc-116";
}

int64_t endOfData(const ShopFileSize& s) {
    return kStart + s.days * kDay - 1;
}

// ---------------------------------------------------------------------------------------------
// Writing rows: one prepared insert per table, all its rows in one transaction.

class Sqlite {
  public:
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
    int64_t integer(const std::string& sql) {
        sqlite3_stmt* stmt = nullptr;
        if (sqlite3_prepare_v2(db_, sql.c_str(), -1, &stmt, nullptr) != SQLITE_OK) fail();
        int64_t v = 0;
        if (sqlite3_step(stmt) == SQLITE_ROW) v = sqlite3_column_int64(stmt, 0);
        sqlite3_finalize(stmt);
        return v;
    }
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

class Table {
  public:
    Table(Sqlite& db, const char* name, std::initializer_list<const char*> columns)
        : db_(db), name_(name) {
        std::string sql = std::string("INSERT INTO \"") + name + "\" (";
        std::string marks;
        for (const char* c : columns) {
            if (!marks.empty()) {
                sql += ", ";
                marks += ", ";
            }
            sql += std::string("\"") + c + "\"";
            marks += "?";
        }
        sql += ") VALUES (" + marks + ")";
        db_.exec("BEGIN");
        if (sqlite3_prepare_v2(db_.handle(), sql.c_str(), -1, &stmt_, nullptr) != SQLITE_OK)
            db_.fail();
        timer_.start();
    }
    // Ends the table's transaction; a failure shows in the checks after generation.
    ~Table() {
        sqlite3_finalize(stmt_);
        sqlite3_exec(db_.handle(), "COMMIT", nullptr, nullptr, nullptr);
        std::fprintf(stderr, "  %-22s %9lld rows %6.1f s\n", name_, static_cast<long long>(rows_),
                     static_cast<double>(timer_.elapsed()) / 1000.0);
    }

    Table& text(std::string_view v) {
        sqlite3_bind_text(stmt_, ++column_, v.data(), static_cast<int>(v.size()), SQLITE_TRANSIENT);
        return *this;
    }
    Table& integer(int64_t v) {
        sqlite3_bind_int64(stmt_, ++column_, v);
        return *this;
    }
    Table& null() {
        sqlite3_bind_null(stmt_, ++column_);
        return *this;
    }
    Table& optional(bool present, std::string_view v) { return present ? text(v) : null(); }
    void row() {
        if (sqlite3_step(stmt_) != SQLITE_DONE) db_.fail();
        sqlite3_reset(stmt_);
        column_ = 0;
        ++rows_;
    }

  private:
    Sqlite& db_;
    const char* name_;
    sqlite3_stmt* stmt_ = nullptr;
    int column_ = 0;
    int64_t rows_ = 0;
    QElapsedTimer timer_;
};

std::string json(std::initializer_list<std::pair<const char*, std::string>> fields) {
    std::string out = "{";
    for (const auto& [key, value] : fields) {
        if (out.size() > 1) out += ",";
        out += std::string("\"") + key + "\":" + value;
    }
    return out + "}";
}

std::string quotedJson(const std::string& s) {
    return "\"" + s + "\"";
}

// ---------------------------------------------------------------------------------------------

class Generator {
  public:
    Generator(Sqlite& db, const ShopFileSize& s) : db_(db), s_(s) {}

    void run() {
        planPayments();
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

    void planPayments() {
        customerPayments_.resize(s_.customerPayments);
        for (int64_t k = 0; k < s_.customerPayments; ++k) {
            Rng r(hashOf(kCustomerPayment, k));
            CustomerPayment& p = customerPayments_[k];
            p.document = findDocument(s_, kCustomerPayment, k, [](const Document& d) {
                return d.type == kSale && onCredit(d);
            });
            const Document d = documentOf(s_, p.document);
            p.party = d.party;
            p.amount = d.total - d.paid;
            p.at = std::min(endOfData(s_), d.at + r.between(1, 60) * kDay);
            p.method = r.pick(kCustomerMethods);
            p.allocated = r.chance(0.8);
        }
        supplierPayments_.resize(s_.supplierPayments);
        for (int64_t k = 0; k < s_.supplierPayments; ++k) {
            Rng r(hashOf(kSupplierPayment, k));
            SupplierPayment& p = supplierPayments_[k];
            p.document = findDocument(s_, kSupplierPayment, k, [](const Document& d) {
                return d.type == kPurchase && onCredit(d);
            });
            p.at = std::min(endOfData(s_), documentOf(s_, p.document).at + r.between(7, 45) * kDay);
            p.method = r.pick(kSupplierMethods);
        }
    }

    void catalogue() {
        const int64_t created = kStart - 30 * kDay;
        {
            Table t(db_, "categories",
                    {"id", "organization_id", "parent_id", "name", "is_active", "version",
                     "sync_status", "created_at", "updated_at"});
            for (int64_t c = 0; c < s_.categories; ++c) {
                // The first twenty are top-level groups under the general category.
                const std::string parent =
                    c < 20 ? std::string(kGeneralCategory) : uuid(kCategory, c % 20);
                t.text(uuid(kCategory, c)).text(kOrg).text(parent);
                t.text(std::string(kCategoryWords[c % 12]) + " " + num(c + 1))
                    .integer(1)
                    .integer(1)
                    .text("synced");
                t.integer(created).integer(created).row();
            }
        }
        db_.exec(
            "INSERT INTO warehouses (id, organization_id, code, name, is_active, created_at, "
            "updated_at) "
            "VALUES ('" +
            uuid(kWarehouse, 1) + "', '" + kOrg + "', 'BR1', 'مخزن الفرع', 1, " + num(created) +
            ", " + num(created) + ")");
        {
            Table t(db_, "products",
                    {"id",
                     "organization_id",
                     "category_id",
                     "sku",
                     "barcode",
                     "name",
                     "product_type",
                     "sale_price_minor",
                     "purchase_price_minor",
                     "tax_rate_bps",
                     "unit_id",
                     "track_inventory",
                     "allow_negative_stock",
                     "is_scale_barcode",
                     "minimum_stock_milli",
                     "description",
                     "is_active",
                     "version",
                     "sync_status",
                     "created_at",
                     "updated_at",
                     "deleted_at"});
            for (int64_t p = 0; p < s_.products; ++p) {
                const Product pr = productOf(s_, p);
                const int64_t at = kStart + (p * s_.days * kDay / 4) / s_.products;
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
            Table t(db_, "product_barcodes",
                    {"id", "product_id", "barcode", "is_primary", "created_at"});
            for (int64_t p = 0; p < s_.products; ++p) {
                t.text(uuid(kBarcode, p))
                    .text(uuid(kProduct, p))
                    .text(barcodeOf("729", p))
                    .integer(1);
                t.integer(kStart).row();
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
            Table t(db_, "parties",
                    {"id", "organization_id", "kind", "code", "name", "phone", "contact_name",
                     "address", "tax_number", "credit_limit_minor", "notes", "is_active", "version",
                     "sync_status", "created_at", "updated_at"});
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
        Table t(db_, "product_suppliers",
                {"id", "product_id", "supplier_id", "supplier_sku", "last_purchase_price_minor",
                 "is_primary", "created_at", "updated_at"});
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

    void documents() {
        {
            Table t(db_, "documents",
                    {"id", "organization_id", "document_type", "document_number", "party_id",
                     "supplier_reference", "document_date", "due_date", "status", "subtotal_minor",
                     "tax_minor", "total_minor", "paid_minor", "payment_method", "notes", "version",
                     "sync_status", "created_at", "updated_at"});
            for (int64_t i = 0; i < s_.documents; ++i) {
                const Document d = documentOf(s_, i);
                t.text(docId(i)).text(kOrg).text(kDocTypes[d.type]).text(d.number);
                t.optional(d.party >= 0, d.party >= 0 ? partyIdOf(d.party) : std::string());
                t.optional(d.type == kPurchase, "INV-" + num(i));
                t.integer(d.at);
                if (std::string_view(d.method) == "credit")
                    t.integer(d.at + 30 * kDay);
                else
                    t.null();
                t.text("posted")
                    .integer(d.subtotal)
                    .integer(d.tax)
                    .integer(d.total)
                    .integer(d.paid)
                    .text(d.method);
                t.null().integer(1).text(i + 2000 < s_.documents ? "synced" : "pending");
                t.integer(d.at).integer(d.at).row();
            }
        }
        {
            Table t(db_, "document_lines",
                    {"id", "document_id", "line_number", "product_id", "description",
                     "quantity_milli", "unit_price_minor", "unit_cost_snapshot_minor",
                     "tax_rate_bps", "line_subtotal_minor", "line_tax_minor", "line_total_minor"});
            for (int64_t i = 0; i < s_.documents; ++i) {
                const Document d = documentOf(s_, i);
                const std::string id = docId(i);
                for (int k = 0; k < d.lineCount; ++k) {
                    const Line& l = d.lines[k];
                    t.text(uuid(kLine, i * 16 + k))
                        .text(id)
                        .integer(k + 1)
                        .text(uuid(kProduct, l.product));
                    t.text(productName(l.product))
                        .integer(l.quantity)
                        .integer(l.price)
                        .integer(l.cost);
                    t.integer(l.taxBps)
                        .integer(l.subtotal)
                        .integer(l.tax)
                        .integer(l.subtotal + l.tax)
                        .row();
                }
            }
        }
        {
            Table t(db_, "document_payments",
                    {"id", "document_id", "method", "amount_minor", "tendered_minor", "reference",
                     "status", "created_at"});
            for (int64_t i = 0; i < s_.documents; ++i) {
                const Document d = documentOf(s_, i);
                if (d.type != kSale) continue;
                if (d.cash > 0) {
                    const int64_t tendered = (d.cash + 999) / 1000 * 1000;
                    t.text(uuid(kDocumentPayment, i * 2))
                        .text(docId(i))
                        .text("cash")
                        .integer(d.cash);
                    t.integer(tendered).null().text("settled").integer(d.at).row();
                }
                if (d.card > 0) {
                    t.text(uuid(kDocumentPayment, i * 2 + 1))
                        .text(docId(i))
                        .text("card")
                        .integer(d.card);
                    t.integer(d.card).text("****" + padded(i % 10000, 4));
                    t.text(d.at < endOfData(s_) - 3 * kDay ? "settled" : "pending")
                        .integer(d.at)
                        .row();
                }
            }
        }
        Table t(db_, "document_attachments",
                {"id", "document_id", "file_name", "local_path", "mime_type", "file_size",
                 "sync_status", "created_at"});
        for (int64_t a = 0; a < s_.attachments; ++a) {
            const int64_t i = findDocument(s_, kAttachment, a,
                                           [](const Document& d) { return d.type == kPurchase; });
            const std::string name = "invoice-" + num(a + 1) + ".pdf";
            t.text(uuid(kAttachment, a)).text(docId(i)).text(name);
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
        Table t(db_, "stock_movements",
                {"id", "organization_id", "warehouse_id", "product_id", "movement_type",
                 "quantity_milli", "unit_cost_minor", "source_type", "source_id", "occurred_at",
                 "created_at"});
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
            const int64_t at = kStart + (p * s_.days * kDay / 4) / s_.products;
            movement(uuid(kMovement, kRange + p), kMainWarehouse, p, "opening_balance",
                     r.between(50, 500) * 1000, pr.cost, "product_opening", uuid(kProduct, p), at);
        }
        static const char* const kMoveTypes[] = {"sale_issue", "purchase_receipt", "sale_return",
                                                 "purchase_return"};
        for (int64_t i = 0; i < s_.documents; ++i) {
            const Document d = documentOf(s_, i);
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
            const std::string id = uuid(kMovement, 2 * kRange + a);
            const char* type = m.waste ? "waste" : "inventory_adjustment";
            movement(id, kMainWarehouse, m.product, type, m.quantity, productOf(s_, m.product).cost,
                     type, id, m.at);
        }
        for (int64_t n = 0; n < s_.transfers; ++n) {
            Rng r(hashOf(kTransfer, n));
            const int64_t p = popularProduct(r, s_.products);
            const int64_t quantity = r.between(1, 20) * 1000;
            const int64_t cost = productOf(s_, p).cost;
            const int64_t at = spreadTime(s_, n, s_.transfers, 7);
            const std::string transfer = uuid(kTransfer, n);
            movement(uuid(kMovement, 3 * kRange + 2 * n), kMainWarehouse, p, "transfer_out",
                     -quantity, cost, "transfer", transfer, at);
            movement(uuid(kMovement, 3 * kRange + 2 * n + 1), branch, p, "transfer_in", quantity,
                     cost, "transfer", transfer, at);
        }
    }

    void payments() {
        {
            Table t(db_, "customer_payments",
                    {"id", "organization_id", "party_id", "document_id", "payment_number",
                     "amount_minor", "payment_method", "notes", "reference", "status",
                     "reversed_payment_id", "payment_date", "version", "sync_status", "created_at",
                     "updated_at"});
            for (int64_t k = 0; k < s_.customerPayments; ++k) {
                const CustomerPayment& p = customerPayments_[k];
                const std::string_view method = p.method;
                t.text(uuid(kCustomerPayment, k)).text(kOrg).text(partyIdOf(p.party));
                t.optional(p.allocated, docId(p.document))
                    .text("PAY-" + num(p.at * 1'000'000 + k % 1'000'000));
                t.integer(p.amount).text(p.method).null();
                t.optional(method == "check" || method == "bank_transfer", "REF-" + num(k))
                    .text("posted")
                    .null();
                t.integer(p.at).integer(1).text("synced").integer(p.at).integer(p.at).row();
            }
        }
        {
            Table t(db_, "payment_allocations",
                    {"id", "payment_id", "document_id", "debt_id", "amount_minor", "created_at"});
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
            Table t(db_, "received_checks",
                    {"id", "payment_id", "check_number", "bank_name", "due_date", "status",
                     "collected_at", "return_fee_minor", "notes", "created_at", "updated_at"});
            for (int64_t k = 0; k < s_.customerPayments; ++k) {
                const CustomerPayment& p = customerPayments_[k];
                if (std::string_view(p.method) != "check") continue;
                Rng r(hashOf(kCheck, k));
                const int64_t due = p.at + 30 * kDay;
                const bool collected = due < endOfData(s_) && r.chance(0.95);
                t.text(uuid(kCheck, k))
                    .text(uuid(kCustomerPayment, k))
                    .text(padded(r.between(1, 9'999'999), 7));
                t.text(r.pick(kBanks)).integer(due).text(collected ? "collected" : "pending");
                if (collected)
                    t.integer(due + kDay);
                else
                    t.null();
                t.integer(0).null().integer(p.at).integer(collected ? due + kDay : p.at).row();
            }
        }
        Table t(db_, "supplier_payments",
                {"id", "organization_id", "supplier_id", "document_id", "payment_number",
                 "amount_minor", "payment_method", "reference", "notes", "payment_date", "version",
                 "sync_status", "created_at", "updated_at"});
        for (int64_t k = 0; k < s_.supplierPayments; ++k) {
            const SupplierPayment& p = supplierPayments_[k];
            const Document d = documentOf(s_, p.document);
            t.text(uuid(kSupplierPayment, k))
                .text(kOrg)
                .text(partyIdOf(d.party))
                .text(docId(p.document));
            t.text("SPAY-" + num(p.at * 1'000'000 + k % 1'000'000)).integer(d.total).text(p.method);
            t.optional(std::string_view(p.method) != "cash", "TRX-" + num(k))
                .null()
                .integer(p.at)
                .integer(1);
            t.text("synced").integer(p.at).integer(p.at).row();
        }
    }

    void receivables() {
        {
            Table t(db_, "customer_debts",
                    {"id", "organization_id", "party_id", "debt_number", "amount_minor",
                     "description", "debt_date", "due_date", "notes", "status", "version",
                     "sync_status", "created_at", "updated_at"});
            for (int64_t k = 0; k < s_.customerDebts; ++k) {
                Rng r(hashOf(kDebt, k));
                const int64_t at = spreadTime(s_, k, s_.customerDebts, 10);
                t.text(uuid(kDebt, k)).text(kOrg).text(partyIdOf(r.between(0, s_.customers - 1)));
                t.text("DEBT-" + num(at * 1'000'000 + k))
                    .integer(r.between(10, 2000) * 100)
                    .text("دين سابق");
                t.integer(at).integer(at + 60 * kDay).null().text("open").integer(1).text("synced");
                t.integer(at).integer(at).row();
            }
        }
        {
            Table t(db_, "customer_installments",
                    {"id", "organization_id", "party_id", "document_id", "debt_id",
                     "installment_number", "amount_minor", "paid_minor", "due_date", "status",
                     "notes", "created_at", "updated_at"});
            for (int64_t k = 0; k < s_.installments; ++k) {
                const int64_t i = findDocument(s_, kInstallment, k / 4, [](const Document& d) {
                    return d.type == kSale && onCredit(d);
                });
                const Document d = documentOf(s_, i);
                const int64_t due = d.at + (k % 4 + 1) * 30 * kDay;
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
        Table t(db_, "collection_promises",
                {"id", "organization_id", "party_id", "promised_amount_minor", "promised_date",
                 "status", "notes", "created_at", "updated_at"});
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
            Table t(db_, "purchase_orders",
                    {"id", "organization_id", "supplier_id", "order_number", "order_date",
                     "expected_delivery_date", "status", "notes", "version", "sync_status",
                     "created_at", "updated_at"});
            for (int64_t k = 0; k < s_.purchaseOrders; ++k) {
                Rng r(hashOf(kOrder, k));
                const int64_t at = spreadTime(s_, k, s_.purchaseOrders, 9);
                t.text(uuid(kOrder, k))
                    .text(kOrg)
                    .text(partyIdOf(s_.customers + r.between(0, s_.suppliers - 1)));
                t.text("PO-" + num(at * 1'000'000 + k)).integer(at).integer(at + 7 * kDay);
                t.text(at < endOfData(s_) - 30 * kDay ? "received" : "draft")
                    .null()
                    .integer(1)
                    .text("synced");
                t.integer(at).integer(at).row();
            }
        }
        Table t(db_, "purchase_order_items",
                {"id", "purchase_order_id", "product_id", "description", "quantity_milli",
                 "unit_cost_minor"});
        for (int64_t k = 0; k < s_.purchaseOrders; ++k) {
            Rng r(hashOf(kOrderItem, k));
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
        Table t(db_, "expenses",
                {"id", "organization_id", "expense_number", "category", "description",
                 "amount_minor", "expense_date", "payment_method", "version", "sync_status",
                 "created_at", "updated_at"});
        for (int64_t e = 0; e < s_.expenses; ++e) {
            Rng r(hashOf(kExpense, e));
            const int64_t at = expenseTime(e);
            const char* category = r.pick(kExpenseCategories);
            t.text(uuid(kExpense, e))
                .text(kOrg)
                .text("EXP-" + num(at * 1'000'000 + e % 1'000'000))
                .text(category);
            t.text(std::string("مصروف ") + category).integer(expenseAmount(e)).integer(at);
            t.text(expenseInCash(e) ? "cash" : "bank")
                .integer(1)
                .text("synced")
                .integer(at)
                .integer(at)
                .row();
        }
    }

    int64_t expenseTime(int64_t e) const { return spreadTime(s_, e, s_.expenses, 12); }
    int64_t expenseAmount(int64_t e) const {
        return Rng(hashOf(kExpense + 1, e)).between(20, 5000) * 100;
    }
    bool expenseInCash(int64_t e) const { return hashOf(kExpense + 2, e) % 3 != 0; }

    // Every posted event, in one numbering: what the entry is for, its lines and its party.
    struct Posting {
        int64_t key;  // numbers the entry and its lines
        std::string id;
        std::string sourceType;
        std::string sourceId;
        std::string description;
        std::string party;
        int64_t at;
        std::vector<JournalLine> lines;
    };

    template <class F>
    void eachPosting(F emit) const {
        Posting p;
        for (int64_t i = 0; i < s_.documents; ++i) {
            const Document d = documentOf(s_, i);
            p = {i,
                 uuid(kEntry, i),
                 kDocTypes[d.type],
                 docId(i),
                 kDocWords[d.type] + d.number,
                 d.party >= 0 ? partyIdOf(d.party) : std::string(),
                 d.at,
                 documentJournal(d)};
            emit(p);
        }
        for (int64_t k = 0; k < s_.customerPayments; ++k) {
            const CustomerPayment& c = customerPayments_[k];
            p = {kRange + k,
                 uuid(kEntry, kRange + k),
                 "customer_payment",
                 uuid(kCustomerPayment, k),
                 "سند قبض",
                 partyIdOf(c.party),
                 c.at,
                 {{paymentAccount(c.method), c.amount, 0}, {"acc-113", 0, c.amount}}};
            emit(p);
        }
        for (int64_t k = 0; k < s_.supplierPayments; ++k) {
            const SupplierPayment& sp = supplierPayments_[k];
            const Document d = documentOf(s_, sp.document);
            const char* paidFrom = std::string_view(sp.method) == "cash" ? "acc-111" : "acc-116";
            p = {2 * kRange + k,
                 uuid(kEntry, 2 * kRange + k),
                 "supplier_payment",
                 uuid(kSupplierPayment, k),
                 "سند صرف لمورد",
                 partyIdOf(d.party),
                 sp.at,
                 {{"acc-21", d.total, 0}, {paidFrom, 0, d.total}}};
            emit(p);
        }
        for (int64_t e = 0; e < s_.expenses; ++e) {
            const int64_t amount = expenseAmount(e);
            p = {3 * kRange + e,
                 uuid(kEntry, 3 * kRange + e),
                 "expense",
                 uuid(kExpense, e),
                 "مصروف تشغيلي",
                 std::string(),
                 expenseTime(e),
                 {{"acc-61", amount, 0}, {expenseInCash(e) ? "acc-111" : "acc-116", 0, amount}}};
            emit(p);
        }
        for (int64_t k = 0; k < s_.customerDebts; ++k) {
            Rng r(hashOf(kDebt, k));
            const std::string party = partyIdOf(r.between(0, s_.customers - 1));
            const int64_t amount = r.between(10, 2000) * 100;
            p = {4 * kRange + k,
                 uuid(kEntry, 4 * kRange + k),
                 "customer_debt",
                 uuid(kDebt, k),
                 "دين سابق",
                 party,
                 spreadTime(s_, k, s_.customerDebts, 10),
                 {{"acc-113", amount, 0}, {"acc-41", 0, amount}}};
            emit(p);
        }
        for (int64_t a = 0; a < s_.adjustments; ++a) {
            const Adjustment m = adjustmentOf(s_, a);
            const int64_t value =
                roundDiv(std::abs(m.quantity) * productOf(s_, m.product).cost, 1000);
            if (value == 0) continue;
            p = {5 * kRange + a,
                 uuid(kEntry, 5 * kRange + a),
                 m.waste ? "waste" : "inventory_adjustment",
                 uuid(kMovement, 2 * kRange + a),
                 m.waste ? "إتلاف مخزون" : "تسوية مخزون",
                 std::string(),
                 m.at,
                 m.quantity < 0
                     ? std::vector<JournalLine>{{"acc-51", value, 0}, {"acc-114", 0, value}}
                     : std::vector<JournalLine>{{"acc-114", value, 0}, {"acc-51", 0, value}}};
            emit(p);
        }
    }

    void journal() {
        {
            Table t(db_, "journal_entries",
                    {"id", "organization_id", "entry_number", "entry_date", "description",
                     "source_type", "source_id", "status", "created_at"});
            int64_t n = 0;
            eachPosting([&](const Posting& p) {
                t.text(p.id)
                    .text(kOrg)
                    .text("JE-" + num(p.at * 1'000'000 + n++ % 1'000'000))
                    .integer(p.at);
                t.text(p.description)
                    .text(p.sourceType)
                    .text(p.sourceId)
                    .text("posted")
                    .integer(p.at)
                    .row();
            });
        }
        Table t(db_, "journal_lines",
                {"id", "journal_entry_id", "line_number", "account_id", "party_id", "description",
                 "debit_minor", "credit_minor"});
        eachPosting([&](const Posting& p) {
            int64_t debits = 0, credits = 0;
            for (size_t k = 0; k < p.lines.size(); ++k) {
                const JournalLine& l = p.lines[k];
                t.text(uuid(kJournalLine, p.key * 8 + static_cast<int64_t>(k)));
                t.text(p.id)
                    .integer(static_cast<int64_t>(k) + 1)
                    .text(l.account)
                    .optional(!p.party.empty(), p.party);
                t.text(p.description).integer(l.debit).integer(l.credit).row();
                debits += l.debit;
                credits += l.credit;
            }
            if (debits != credits || debits == 0)
                throw std::logic_error("unbalanced entry " + p.id);
        });
    }

    void cash() {
        std::vector<int64_t> in(s_.days, 0), out(s_.days, 0);
        {
            Table t(db_, "cash_movements",
                    {"id", "shift_id", "movement_type", "amount_minor", "description",
                     "source_type", "source_id", "occurred_at"});
            for (int64_t i = 0; i < s_.documents; ++i) {
                const Document d = documentOf(s_, i);
                if (d.cash <= 0) continue;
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
                    .text("مصروف تشغيلي")
                    .text("expense")
                    .text(uuid(kExpense, e));
                t.integer(expenseTime(e)).row();
            }
            // The day's takings go to the bank on most evenings.
            for (int64_t day = 0; day < s_.days; ++day) {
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
        Table t(db_, "cash_shifts",
                {"id", "organization_id", "register_code", "cashier_name", "opened_at", "closed_at",
                 "opening_cash_minor", "expected_cash_minor", "counted_cash_minor",
                 "difference_minor", "status", "notes"});
        for (int64_t day = 0; day < s_.days; ++day) {
            Rng r(hashOf(kShift, day));
            const bool open = day == s_.days - 1;
            const int64_t expected = 50'000 + in[day] - out[day];
            const int64_t difference = r.chance(0.8) ? 0 : r.between(-500, 500);
            t.text(uuid(kShift, day)).text(kOrg).text("POS01").text(r.pick(kCashiers));
            t.integer(kStart + day * kDay + 7 * 3600 + 50 * 60);
            if (open)
                t.null()
                    .integer(50'000)
                    .integer(expected)
                    .null()
                    .integer(0)
                    .text("open")
                    .null()
                    .row();
            else
                t.integer(kStart + day * kDay + 22 * 3600 + 10 * 60)
                    .integer(50'000)
                    .integer(expected)
                    .integer(expected + difference)
                    .integer(difference)
                    .text("closed")
                    .null()
                    .row();
        }
    }

    void auditAndOutbox() {
        {
            Table t(db_, "audit_logs",
                    {"id", "action", "entity_type", "entity_id", "description", "user_name",
                     "created_at"});
            int64_t rows = 0;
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
        Table t(db_, "sync_outbox",
                {"operation_id", "organization_id", "entity_type", "entity_id", "action",
                 "base_version", "payload_json", "occurred_at", "status", "last_error",
                 "created_at", "updated_at"});
        for (int64_t j = 0; j < s_.outbox; ++j) {
            const int64_t i = std::max<int64_t>(0, s_.documents - 1 - j / 3);
            const Document d = documentOf(s_, i);
            std::string type, id, payload;
            switch (j % 3) {
                case 0:
                    type = "journal_entry";
                    id = uuid(kEntry, i);
                    payload = json({{"organization_id", quotedJson(kOrg)},
                                    {"entry_number", quotedJson("JE-" + num(d.at))},
                                    {"source_type", quotedJson(kDocTypes[d.type])},
                                    {"source_id", quotedJson(docId(i))},
                                    {"status", quotedJson("posted")},
                                    {"lines", "[]"}});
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
    const ShopFileSize& s_;
    std::vector<CustomerPayment> customerPayments_;
    std::vector<SupplierPayment> supplierPayments_;
};

QString factorText(double factor) {
    return QString::number(factor, 'g', 6);
}

}  // namespace

ShopFileSize shopFileSize(double factor) {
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
    s.days = kDays;
    return s;
}

QString productId(int64_t n) {
    return QString::fromStdString(uuid(kProduct, n));
}
QString partyId(int64_t n) {
    return QString::fromStdString(uuid(kParty, n));
}
QString documentId(int64_t n) {
    return QString::fromStdString(uuid(kDocument, n));
}

void generateShopFile(const QString& path, double factor) {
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
    Sqlite db(path);
    db.exec("PRAGMA journal_mode = OFF");
    db.exec("PRAGMA synchronous = OFF");
    db.exec("PRAGMA cache_size = -1000000");
    db.exec("PRAGMA temp_store = MEMORY");
    // Bulk rows first, secondary indexes after: sorting once beats growing each index row by row.
    const std::vector<std::string> indexes =
        db.texts("SELECT sql FROM sqlite_master WHERE type = 'index' AND sql IS NOT NULL");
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

    if (db.integer("SELECT count(*) FROM (SELECT 1 FROM journal_lines GROUP BY journal_entry_id "
                   "HAVING sum(debit_minor) <> sum(credit_minor))") != 0)
        throw std::logic_error("the generated journal does not balance");
    if (db.integer("SELECT count(*) FROM pragma_foreign_key_check") != 0)
        throw std::logic_error("the generated rows break a reference");
    db.exec("PRAGMA journal_mode = WAL");
    std::fprintf(stderr, "Generated in %.1f s, %.0f MB\n",
                 static_cast<double>(timer.elapsed()) / 1000.0,
                 static_cast<double>(QFileInfo(path).size()) / 1e6);
}

QString cachedShopFile(double factor) {
    const QString path =
        QStringLiteral("/tmp/tavro_shop_v%1_f%2.sqlite").arg(kFormat).arg(factorText(factor));
    if (QFileInfo::exists(path)) return path;
    const QString partial = path + QStringLiteral(".partial");
    generateShopFile(partial, factor);
    if (!QFile::rename(partial, path))
        throw std::runtime_error("cannot keep the generated shop file");
    return path;
}

}  // namespace tavro::bench
