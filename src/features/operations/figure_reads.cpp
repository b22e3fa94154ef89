/*
 * Computes sales, expense, payment, stock and account figures with SQL sums, so that single
 * documents are not loaded. The period reads take a half-open range of whole seconds, as secondsOf
 * makes it, and those over documents share one filter for posted, undeleted ones. Stock and
 * account totals of all time live in temporary tables of the connection: keepRunningTotals fills
 * them, and triggers then adjust them with every write made through that connection.
 * accountBalance reads one of these tables, so keepRunningTotals has to run before it on the same
 * connection.
 */
#include "features/operations/figure_reads.h"

#include "core/accounting/chart.h"
#include "core/clock.h"
#include "core/domain/document_types.h"
#include "core/domain/statuses.h"

#include <QDate>
#include <QTime>

#include <algorithm>
#include <map>
#include <set>

namespace tavro::figures {

namespace {

// Smallest whole second not before `time`.
int64_t secondsCeil(const QDateTime& time) {
    // Rounding up suits both ends of a half-open range over whole seconds: a start of 1500 ms
    // becomes 2, as second 1 lies before it, and an end of 1500 ms becomes 2, which keeps second 1
    // in. Before the epoch the division already truncates towards zero, which is upwards: -1500 ms
    // gives -1.
    const int64_t ms = time.toMSecsSinceEpoch();
    return ms >= 0 ? (ms + 999) / 1000 : -((-ms) / 1000);
}

// round(x / 1000), halves away from zero, as SQL over an integer expression (SQLite's integer
// division truncates toward zero).
QString perMilleRounded(const QString& x) {
    // Quantities are in thousandths, so quantity times price has to be divided by 1000. 1499 gives
    // 1999 / 1000 = 1, 1500 gives 2 and -1500 gives -2. The expression is pasted in three times,
    // so its parameters must be numbered; plain question marks would each ask for a value of their
    // own.
    return QStringLiteral(
               "CASE WHEN (%1) >= 0 THEN ((%1) + 500) / 1000 ELSE ((%1) - 500) / 1000 "
               "END")
        .arg(x);
}

// The live documents of the period, over the document alias "d"; binds status, from, to.
const QString kLivePeriod = QStringLiteral(
    "d.\"status\" = ?1 AND d.\"deleted_at\" IS NULL AND d.\"document_date\" >= ?2 AND "
    "d.\"document_date\" < ?3");

std::vector<db::SqlValue> livePeriodParams(Seconds period) {
    // The order matches ?1 to ?3 of kLivePeriod. Callers append their own values after these,
    // starting at ?4.
    return {QString(status::kPosted), period.from, period.to};
}

int64_t single(AppDatabase& database, const QString& sql,
               const std::vector<db::SqlValue>& params = {}) {
    // The statement has to name its result column n. No row at all reads as 0.
    const auto rows = database.customSelect(sql, params);
    return rows.empty() ? 0 : rows.front().integer(QStringLiteral("n"));
}

// The temporary triggers of the running totals; each moves a total by what one row adds or
// takes off, in the writing statement's own transaction, so a rollback takes it back too.
const QString kTotalsSchema = QStringLiteral(R"sql(
CREATE TEMP TABLE IF NOT EXISTS "figure_stock" ("product_id" TEXT NOT NULL,
  "warehouse_id" TEXT NOT NULL, "quantity_milli" INTEGER NOT NULL,
  PRIMARY KEY ("product_id", "warehouse_id")) WITHOUT ROWID;
CREATE TEMP TABLE IF NOT EXISTS "figure_product_stock" ("product_id" TEXT PRIMARY KEY,
  "quantity_milli" INTEGER NOT NULL) WITHOUT ROWID;
CREATE TEMP TABLE IF NOT EXISTS "figure_accounts" ("account_id" TEXT PRIMARY KEY,
  "debit_minor" INTEGER NOT NULL, "credit_minor" INTEGER NOT NULL) WITHOUT ROWID;
CREATE TEMP TABLE IF NOT EXISTS "figure_state" ("data_version" INTEGER NOT NULL);
DROP TRIGGER IF EXISTS temp."figure_stock_insert";
DROP TRIGGER IF EXISTS temp."figure_stock_delete";
DROP TRIGGER IF EXISTS temp."figure_stock_update";
DROP TRIGGER IF EXISTS temp."figure_lines_insert";
DROP TRIGGER IF EXISTS temp."figure_lines_delete";
DROP TRIGGER IF EXISTS temp."figure_lines_update";
CREATE TEMP TRIGGER "figure_stock_insert" AFTER INSERT ON main."stock_movements" BEGIN
  INSERT INTO "figure_stock" VALUES (new."product_id", new."warehouse_id", new."quantity_milli")
    ON CONFLICT ("product_id", "warehouse_id")
    DO UPDATE SET "quantity_milli" = "quantity_milli" + excluded."quantity_milli";
  INSERT INTO "figure_product_stock" VALUES (new."product_id", new."quantity_milli")
    ON CONFLICT ("product_id")
    DO UPDATE SET "quantity_milli" = "quantity_milli" + excluded."quantity_milli";
END;
CREATE TEMP TRIGGER "figure_stock_delete" AFTER DELETE ON main."stock_movements" BEGIN
  INSERT INTO "figure_stock" VALUES (old."product_id", old."warehouse_id", -old."quantity_milli")
    ON CONFLICT ("product_id", "warehouse_id")
    DO UPDATE SET "quantity_milli" = "quantity_milli" + excluded."quantity_milli";
  INSERT INTO "figure_product_stock" VALUES (old."product_id", -old."quantity_milli")
    ON CONFLICT ("product_id")
    DO UPDATE SET "quantity_milli" = "quantity_milli" + excluded."quantity_milli";
END;
CREATE TEMP TRIGGER "figure_stock_update"
AFTER UPDATE OF "product_id", "warehouse_id", "quantity_milli" ON main."stock_movements" BEGIN
  INSERT INTO "figure_stock" VALUES (old."product_id", old."warehouse_id", -old."quantity_milli")
    ON CONFLICT ("product_id", "warehouse_id")
    DO UPDATE SET "quantity_milli" = "quantity_milli" + excluded."quantity_milli";
  INSERT INTO "figure_product_stock" VALUES (old."product_id", -old."quantity_milli")
    ON CONFLICT ("product_id")
    DO UPDATE SET "quantity_milli" = "quantity_milli" + excluded."quantity_milli";
  INSERT INTO "figure_stock" VALUES (new."product_id", new."warehouse_id", new."quantity_milli")
    ON CONFLICT ("product_id", "warehouse_id")
    DO UPDATE SET "quantity_milli" = "quantity_milli" + excluded."quantity_milli";
  INSERT INTO "figure_product_stock" VALUES (new."product_id", new."quantity_milli")
    ON CONFLICT ("product_id")
    DO UPDATE SET "quantity_milli" = "quantity_milli" + excluded."quantity_milli";
END;
CREATE TEMP TRIGGER "figure_lines_insert" AFTER INSERT ON main."journal_lines" BEGIN
  UPDATE "figure_accounts" SET "debit_minor" = "debit_minor" + new."debit_minor",
    "credit_minor" = "credit_minor" + new."credit_minor" WHERE "account_id" = new."account_id";
END;
CREATE TEMP TRIGGER "figure_lines_delete" AFTER DELETE ON main."journal_lines" BEGIN
  UPDATE "figure_accounts" SET "debit_minor" = "debit_minor" - old."debit_minor",
    "credit_minor" = "credit_minor" - old."credit_minor" WHERE "account_id" = old."account_id";
END;
CREATE TEMP TRIGGER "figure_lines_update"
AFTER UPDATE OF "account_id", "debit_minor", "credit_minor" ON main."journal_lines" BEGIN
  UPDATE "figure_accounts" SET "debit_minor" = "debit_minor" - old."debit_minor",
    "credit_minor" = "credit_minor" - old."credit_minor" WHERE "account_id" = old."account_id";
  UPDATE "figure_accounts" SET "debit_minor" = "debit_minor" + new."debit_minor",
    "credit_minor" = "credit_minor" + new."credit_minor" WHERE "account_id" = new."account_id";
END;
)sql");
// Has to equal the number of triggers in the schema above. With any other number keepRunningTotals
// would find the set incomplete on each call, and make the triggers and sum all the tables again
// every time.
constexpr int64_t kTotalsTriggers = 6;

// The accounts whose all-time totals the figures show.
const QLatin1String kTotalledAccounts[] = {chart::kCashBox, chart::kReceivables, chart::kPayables};

// Every line of the account, posted or not, from the (account, debit, credit) index alone.
std::pair<int64_t, int64_t> allLineTotals(AppDatabase& database, const QString& accountId) {
    const auto rows = database.customSelect(
        QStringLiteral("SELECT COALESCE(SUM(\"debit_minor\"), 0) AS debit, "
                       "COALESCE(SUM(\"credit_minor\"), 0) AS credit FROM main.\"journal_lines\" "
                       "WHERE \"account_id\" = ?"),
        {accountId});
    // A sum without GROUP BY gives exactly one row even for an account without lines, so front()
    // has something to read, and COALESCE turns the null sums into 0.
    return {rows.front().integer(QStringLiteral("debit")),
            rows.front().integer(QStringLiteral("credit"))};
}

// Slots of 15 minutes: every UTC offset in use is a multiple of them, so a slot mostly lies in
// one local hour and one local day; one that does not is summed second by second.
constexpr int64_t kSlot = 900;

}  // namespace

Seconds secondsOf(const QDateTime& from, const QDateTime& to) {
    // Both ends round the same way, so the end of one period is the start of the next, and a
    // second on the edge belongs to just one of them.
    return {secondsCeil(from), secondsCeil(to)};
}

QDateTime previousStart(const QDateTime& from, const QDateTime& to) {
    const QDateTime f = from.toLocalTime();
    const QDateTime t = to.toLocalTime();
    // Counted in calendar days of local time, not in elapsed hours: a week in which the clocks
    // change is still 7 days, though it lasts 167 or 169 hours.
    const int64_t days = f.date().daysTo(t.date());
    if (days > 0) {
        const QDate start = f.date().addDays(-days);
        // Midnight to midnight stays on day starts. From one Monday to the next gives the Monday
        // before, and startOfDay finds the first moment of a day whose midnight is skipped.
        if (f == f.date().startOfDay() && t == t.date().startOfDay()) return start.startOfDay();
        // Equal clock times move back by whole days as well: 08:00 today to 08:00 two days later
        // is compared with a period that starts at 08:00 two days ago.
        if (f.time() == t.time()) {
            const QDateTime candidate(start, f.time());
            // A clock time that the day skips keeps the elapsed-time rule.
            if (candidate.isValid() && candidate.time() == f.time()) return candidate;
        }
    }
    // Any other period is preceded by one of the same length: 10:00 to 14:00 gives a start of
    // 06:00.
    return from.addMSecs(-from.msecsTo(to));
}

SaleTotals saleTotals(AppDatabase& database, Seconds period) {
    SaleTotals out;
    // The order fixes the numbers in the SQL: ?1 to ?3 for the shared filter, ?4 for sales, ?5 for
    // returns and ?6 for purchases.
    const auto params = std::vector<db::SqlValue>{QString(status::kPosted),
                                                  period.from,
                                                  period.to,
                                                  QString(document_type::kSale),
                                                  QString(document_type::kSaleReturn),
                                                  QString(document_type::kPurchase)};
    // One row for each type that has documents. A type without any gives no row, and its fields
    // stay as SaleTotals sets them up.
    for (const auto& row : database.customSelect(
             QStringLiteral("SELECT d.\"document_type\" AS type, COUNT(*) AS n, "
                            "SUM(d.\"total_minor\") AS total, SUM(ABS(d.\"total_minor\")) AS "
                            "absolute FROM \"documents\" d WHERE d.\"document_type\" IN (?4, ?5, "
                            "?6) AND ") +
                 kLivePeriod + QStringLiteral(" GROUP BY d.\"document_type\""),
             params)) {
        const QString type = row.text(QStringLiteral("type"));
        if (type == document_type::kSale) {
            out.saleCount = row.integer(QStringLiteral("n"));
            out.salesMinor = row.integer(QStringLiteral("total"));
        } else if (type == document_type::kSaleReturn) {
            // The absolute sum makes returns positive whichever sign they are stored with: totals
            // of -500 and 300 count as 800.
            out.returnsMinor = row.integer(QStringLiteral("absolute"));
        } else {
            out.purchaseCount = row.integer(QStringLiteral("n"));
            out.purchasesMinor = row.integer(QStringLiteral("total"));
        }
    }
    // Sales add their lines' cost, returns take theirs off by the absolute quantity.
    const QString cost = perMilleRounded(
        QStringLiteral("CASE WHEN d.\"document_type\" = ?4 THEN l.\"quantity_milli\" ELSE "
                       "ABS(l.\"quantity_milli\") END * l.\"unit_cost_snapshot_minor\""));
    // Each line is rounded before the sum. Two lines of 500 thousandths at 101 cost 50.5 each,
    // rounded to 51, so together 102, where rounding the sum would give 101. The inner query is
    // again called d, so that the outer CASE can test its document type.
    out.costMinor = single(
        database,
        QStringLiteral("SELECT COALESCE(SUM(CASE WHEN d.\"document_type\" = ?4 THEN c ELSE -c "
                       "END), 0) AS n FROM (SELECT d.\"document_type\" AS \"document_type\", ") +
            cost +
            QStringLiteral(
                " AS c FROM \"documents\" d JOIN \"document_lines\" l ON l.\"document_id\" = "
                "d.\"id\" WHERE d.\"document_type\" IN (?4, ?5) AND ") +
            kLivePeriod + QStringLiteral(") d"),
        {params[0], params[1], params[2], params[3], params[4]});
    return out;
}

int64_t expensesTotal(AppDatabase& database, Seconds period) {
    // Expenses are filtered by deletion and date alone, without a status. COALESCE gives 0 for a
    // period without any.
    return single(database,
                  QStringLiteral("SELECT COALESCE(SUM(\"amount_minor\"), 0) AS n FROM \"expenses\" "
                                 "WHERE \"deleted_at\" IS NULL AND \"expense_date\" >= ? AND "
                                 "\"expense_date\" < ?"),
                  {period.from, period.to});
}

OrderedSums<QString> entryPaymentsByMethod(AppDatabase& database, Seconds period) {
    OrderedSums<QString> out;
    // No document type is asked for, so payments of every posted document in the period count. The
    // smallest rowid of each group orders the methods by their earliest payment row, which keeps
    // the order steady from one call to the next.
    for (const auto& row : database.customSelect(
             QStringLiteral("SELECT p.\"method\" AS method, SUM(p.\"amount_minor\") AS amount, "
                            "MIN(p.rowid) AS first FROM \"documents\" d JOIN "
                            "\"document_payments\" p ON p.\"document_id\" = d.\"id\" WHERE ") +
                 kLivePeriod + QStringLiteral(" GROUP BY p.\"method\" ORDER BY first"),
             livePeriodParams(period)))
        out.push_back({row.text(QStringLiteral("method")), row.integer(QStringLiteral("amount"))});
    return out;
}

OrderedSums<QString> uncoveredPaymentsByMethod(AppDatabase& database, Seconds period) {
    // Materialized, so that each sale's entries are summed once and not again for the filter.
    auto params = livePeriodParams(period);
    params.push_back(QString(document_type::kSale));
    OrderedSums<QString> out;
    // Finds what a sale records as paid beyond its payment entries, under the sale's own method.
    // Paid 1000 with entries of 600 adds 400; with entries of 1000 or more the rest is 0 or
    // negative, and the filter drops it, so an excess on one sale does not lower another's amount.
    for (const auto& row : database.customSelect(
             QStringLiteral(
                 "WITH u AS MATERIALIZED (SELECT d.\"payment_method\" AS method, d.rowid AS "
                 "first, d.\"paid_minor\" - COALESCE((SELECT SUM(p.\"amount_minor\") FROM "
                 "\"document_payments\" p WHERE p.\"document_id\" = d.\"id\"), 0) AS uncovered "
                 "FROM \"documents\" d WHERE d.\"document_type\" = ?4 AND ") +
                 kLivePeriod +
                 QStringLiteral(
                     ") SELECT method, SUM(uncovered) AS amount, MIN(first) AS first FROM "
                     "u WHERE uncovered >= 1 GROUP BY method ORDER BY first"),
             params))
        out.push_back({row.text(QStringLiteral("method")), row.integer(QStringLiteral("amount"))});
    return out;
}

std::vector<BucketSum> netSalesByBucket(AppDatabase& database, Seconds period,
                                        const std::function<int64_t(int64_t)>& bucketOf) {
    // Keyed by the bucket's start, which both merges the slots of one bucket and returns the
    // buckets in rising order.
    std::map<int64_t, BucketSum> buckets;
    auto add = [&](int64_t bucket, const QString& type, int64_t net) {
        auto& sum = buckets[bucket];
        sum.start = bucket;
        sum.netMinor += net;
        // Set by sales only, so a bucket with nothing but returns can be told from one whose sales
        // and returns cancel out to 0.
        if (type == document_type::kSale) sum.hasSale = true;
    };
    // Grouped by slot and type; the net is the total for sales and minus the absolute total
    // for returns.
    const QString select = QStringLiteral(
        "SELECT %1 AS at, d.\"document_type\" AS type, SUM(CASE WHEN d.\"document_type\" = ?4 "
        "THEN d.\"total_minor\" ELSE -ABS(d.\"total_minor\") END) AS net FROM \"documents\" d "
        "WHERE d.\"document_type\" IN (?4, ?5) AND ");
    auto params = livePeriodParams(period);
    params.push_back(QString(document_type::kSale));
    params.push_back(QString(document_type::kSaleReturn));
    // Slots on the quarter hours of the clock, so that their edges are those of local hours
    // and days wherever the offset is a whole number of quarter hours.
    const int64_t base = floorDiv(period.from, kSlot) * kSlot;
    // A period from second 1000 has its base at 900, and a document at 1850 falls in slot (1850 -
    // 900) / 900 = 1, which starts at 1800. As no document of the period lies before the base, the
    // difference is not negative and SQLite's truncating division rounds down as needed.
    params.push_back(base);
    const auto slots = database.customSelect(
        select.arg(QStringLiteral("(d.\"document_date\" - ?6) / %1").arg(kSlot)) + kLivePeriod +
            QStringLiteral(" GROUP BY at, type"),
        params);
    // A slot returns one row for each type, so one that crosses an edge can turn up twice. The set
    // lets only its first row start the reading by seconds, which covers both types; otherwise
    // they would be added twice.
    std::set<int64_t> split;
    for (const auto& row : slots) {
        const int64_t start = base + row.integer(QStringLiteral("at")) * kSlot;
        // The outer slots can reach beyond the period, so both ends are cut to it. The last second
        // is inclusive here, hence the minus one.
        const int64_t first = std::max(start, period.from);
        const int64_t last = std::min(start + kSlot, period.to) - 1;
        const int64_t bucket = bucketOf(first);
        // Only the two ends are compared, which holds as long as bucketOf gives each bucket one
        // unbroken stretch of time.
        if (bucket == bucketOf(last)) {
            add(bucket, row.text(QStringLiteral("type")), row.integer(QStringLiteral("net")));
            continue;
        }
        // A slot across a bucket's edge: its seconds one by one, once for all its types.
        if (!split.insert(start).second) continue;
        auto inSlot = params;
        // The shared filter's from and to are narrowed to this slot; adding one turns the
        // inclusive last second back into an open end.
        inSlot[1] = first;
        inSlot[2] = last + 1;
        for (const auto& second :
             database.customSelect(select.arg(QStringLiteral("d.\"document_date\"")) + kLivePeriod +
                                       QStringLiteral(" GROUP BY at, type"),
                                   inSlot))
            add(bucketOf(second.integer(QStringLiteral("at"))), second.text(QStringLiteral("type")),
                second.integer(QStringLiteral("net")));
    }
    std::vector<BucketSum> out;
    out.reserve(buckets.size());
    // Buckets without sales or returns are absent from the result, not present with 0.
    for (const auto& [start, sum] : buckets) out.push_back(sum);
    return out;
}

int64_t localDayStart(int64_t seconds) {
    // Going through the date, not subtracting the time of day, stays right on days when the clocks
    // change; startOfDay also copes with a midnight that does not exist.
    return QDateTime::fromSecsSinceEpoch(seconds).date().startOfDay().toSecsSinceEpoch();
}

int64_t localHourStart(int64_t seconds) {
    const QTime time = QDateTime::fromSecsSinceEpoch(seconds).time();
    // At 10:37:20 this takes off 2240 seconds. Working on the seconds themselves keeps the two
    // passes of an hour apart when the clocks go back, which a rebuilt local time could not tell
    // from each other.
    return seconds - time.minute() * 60 - time.second();
}

void keepRunningTotals(AppDatabase& database) {
    // A table dropped and made again takes its triggers with it: then everything is made anew.
    const bool triggersIn =
        single(database,
               QStringLiteral("SELECT COUNT(*) AS n FROM temp.sqlite_master WHERE \"type\" = "
                              "'trigger' AND \"name\" LIKE 'figure\\_%' ESCAPE '\\'")) ==
        kTotalsTriggers;
    // The tables are made only if absent and the triggers are dropped first, so the script can run
    // over a set that is partly there.
    if (!triggersIn) database.customStatement(kTotalsSchema);
    // SQLite changes this number when another connection commits, not for this connection's own
    // writes. That is the gap to cover, as temporary triggers do not fire for other connections.
    // It is read before the summing, so a commit that comes in between shows up as a new number on
    // the next call.
    const int64_t version =
        single(database, QStringLiteral("SELECT \"data_version\" AS n FROM pragma_data_version"));
    const auto seen = database.customSelect(
        QStringLiteral("SELECT \"data_version\" AS n FROM temp.\"figure_state\""));
    // The totals are current only if the triggers were in place already, a version was recorded
    // and it is still the same. Triggers just made have missed earlier writes, so they force a new
    // sum even when the version matches.
    if (triggersIn && !seen.empty() && seen.front().integer(QStringLiteral("n")) == version) return;

    // Summed again from the tables: the first time on this connection, or after another
    // connection wrote. Stock from the (warehouse, product, quantity) index alone.
    database.customStatement(QStringLiteral(
        "DELETE FROM temp.\"figure_stock\"; INSERT INTO temp.\"figure_stock\" SELECT "
        "\"product_id\", \"warehouse_id\", SUM(\"quantity_milli\") FROM main.\"stock_movements\" "
        "GROUP BY \"warehouse_id\", \"product_id\"; DELETE FROM temp.\"figure_product_stock\"; "
        "INSERT INTO temp.\"figure_product_stock\" SELECT \"product_id\", SUM(\"quantity_milli\") "
        "FROM temp.\"figure_stock\" GROUP BY \"product_id\"; DELETE FROM "
        "temp.\"figure_accounts\";"));
    // Each of these accounts gets a row even with totals of 0. The journal triggers only update
    // existing rows, so an account without one is not tracked, whereas the stock triggers insert a
    // missing row themselves.
    for (const QLatin1String account : kTotalledAccounts) {
        const auto [debit, credit] = allLineTotals(database, account);
        database.customStatement(
            QStringLiteral("INSERT INTO temp.\"figure_accounts\" VALUES (?, ?, ?)"),
            {QString(account), debit, credit});
    }
    // Recorded after the sums: if another connection's write led here and a step above fails, the
    // old number stays and the next call sums again. Deleting first keeps the table at one row.
    database.customStatement(QStringLiteral("DELETE FROM temp.\"figure_state\""));
    database.customStatement(QStringLiteral("INSERT INTO temp.\"figure_state\" VALUES (?)"),
                             {version});
}

int64_t accountBalance(AppDatabase& database, const QString& accountId) {
    const auto accounts = database.customSelect(
        QStringLiteral("SELECT \"normal_balance\" AS side FROM \"accounts\" WHERE \"id\" = ?"),
        {accountId});
    // An unknown account has no side to compute a balance for, and counts as 0.
    if (accounts.empty()) return 0;
    // Every line of the account, from the running totals when it has them, less the lines of
    // the entries that are not posted: the system writes none, so the status index finds them
    // at once and their lines follow by entry (the reference keeps every line's entry).
    const auto kept = database.customSelect(
        QStringLiteral("SELECT \"debit_minor\" AS debit, \"credit_minor\" AS credit FROM "
                       "temp.\"figure_accounts\" WHERE \"account_id\" = ?"),
        {accountId});
    // Only the accounts in kTotalledAccounts have a kept row. For the others the lines are summed
    // on the spot, with the same meaning: posted and unposted together.
    const auto [allDebit, allCredit] =
        kept.empty() ? allLineTotals(database, accountId)
                     : std::pair{kept.front().integer(QStringLiteral("debit")),
                                 kept.front().integer(QStringLiteral("credit"))};
    // The form of the query steers SQLite's planner. Two range tests stand in for "not equal",
    // which could not use the status index; CROSS JOIN makes the entries the outer loop; and the
    // plus sign keeps the account index from being chosen for the lines. Without these the query
    // could walk through all lines of the account.
    const auto unposted = database.customSelect(
        QStringLiteral("SELECT COALESCE(SUM(l.\"debit_minor\"), 0) AS debit, "
                       "COALESCE(SUM(l.\"credit_minor\"), 0) AS credit FROM "
                       "main.\"journal_entries\" e CROSS JOIN main.\"journal_lines\" l ON "
                       "l.\"journal_entry_id\" = e.\"id\" WHERE (e.\"status\" < ?2 OR "
                       "e.\"status\" > ?2) AND +l.\"account_id\" = ?1"),
        {accountId, QString(status::kPosted)});
    // With 900 debit and 200 credit in all, and 100 of the debit unposted, 800 and 200 remain.
    // That is 600 for an account with a debit side and -600 for one with a credit side.
    const int64_t debit = allDebit - unposted.front().integer(QStringLiteral("debit"));
    const int64_t credit = allCredit - unposted.front().integer(QStringLiteral("credit"));
    return accounts.front().text(QStringLiteral("side")) == QLatin1String("debit") ? debit - credit
                                                                                   : credit - debit;
}

int64_t suspendedSaleCount(AppDatabase& database) {
    // Every row of the table counts, without a filter on date or status.
    return single(database, QStringLiteral("SELECT COUNT(*) AS n FROM \"suspended_sales\""));
}

int64_t syncErrorCount(AppDatabase& database) {
    // Counts the outbox rows that failed or ended in a conflict; rows in other states are left
    // out.
    return single(database,
                  QStringLiteral("SELECT COUNT(*) AS n FROM \"sync_outbox\" WHERE \"status\" IN "
                                 "(?, ?)"),
                  {QString(status::kFailed), QString(status::kConflict)});
}

}  // namespace tavro::figures
