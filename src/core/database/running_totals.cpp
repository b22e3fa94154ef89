/*
 * Keeps sums and dated copies of stock movements, journal lines and document rows in extra SQLite
 * tables, and lets triggers adjust them as the source rows change. On a mismatch in the number of
 * tables and triggers or in the stored version, ensure calls rebuild, which drops the old objects
 * and runs the text of schema. That text fills the tables before it creates the triggers. The
 * builders above it write SQL with placeholders and one-letter aliases, so one statement serves
 * for old and new rows, added or taken off.
 */
#include "core/database/running_totals.h"

#include "core/database/app_database.h"
#include "core/domain/document_types.h"
#include "core/domain/statuses.h"

#include <sqlite3.h>

namespace tavro::running_totals {

namespace {

// Raised whenever the tables or the triggers below change: a file holding another form has
// them made and summed again.
constexpr int64_t kVersion = 5;

// The live sale or return document `D` (a row alias or old/new) and one of its lines `L`:
// its slot and what the line adds to the slot's cost. Integer division truncates toward zero,
// so the slot of a date before 1970 is rounded down by hand.
const QString kSlotOf =
    QStringLiteral("((D.\"document_date\" - ((D.\"document_date\" % 900) + 900) % 900) / 900)");
// Rounds thousandths to the nearest whole, halves away from zero, and makes a return count against
// the sales. The 500 takes the sign of the operand because the division truncates. A sale of 1500
// at a unit cost of 333 gives 499500, then 500000 / 1000 = 500; the same line on a return gives
// -500.
const QString kLineCost = QStringLiteral(
    "(CASE WHEN D.\"document_type\" = '$SALE' THEN 1 ELSE -1 END * (CASE WHEN (c) >= 0 THEN "
    "((c) + 500) / 1000 ELSE ((c) - 500) / 1000 END))");
// A return's quantity loses its sign, so at a unit cost of 333 a return line stored as 1500 or as
// -1500 gives -500 either way. A sale keeps its sign.
const QString kLineCostOperand = QStringLiteral(
    "CASE WHEN D.\"document_type\" = '$SALE' THEN L.\"quantity_milli\" ELSE "
    "ABS(L.\"quantity_milli\") END * L.\"unit_cost_snapshot_minor\"");
const QString kLive = QStringLiteral(
    "D.\"status\" = '$POSTED' AND D.\"deleted_at\" IS NULL AND D.\"document_type\" IN "
    "('$SALE', '$RETURN')");

// SQLite would read ON right after a FROM clause as a join condition, so each SELECT this follows
// must have a WHERE. A slot that falls back to 0 keeps its row.
const QString kAddToSlot = QStringLiteral(
    " ON CONFLICT (\"slot\") DO UPDATE SET \"cost_minor\" = \"cost_minor\" + "
    "excluded.\"cost_minor\"");

// The placeholders of the statements below.
QString expanded(QString sql) {
    // The order matters: $COST brings in (c), whose operand brings in $SALE, and $LIVE brings in
    // $SALE, $RETURN and $POSTED, so each text goes in before the marks it holds are replaced.
    // $SIGN and the aliases are left to the callers.
    return sql.replace(QLatin1String("$SLOT"), kSlotOf)
        .replace(QLatin1String("$COST"), kLineCost)
        .replace(QLatin1String("(c)"), QLatin1Char('(') + kLineCostOperand + QLatin1Char(')'))
        .replace(QLatin1String("$LIVE"), kLive)
        .replace(QLatin1String("$SALE"), document_type::kSale)
        .replace(QLatin1String("$RETURN"), document_type::kSaleReturn)
        .replace(QLatin1String("$POSTED"), status::kPosted);
}

// The lines of document `D` (old or new of a documents trigger) moved by `sign`.
QString documentLinesMoved(const QString& d, const QString& sign) {
    // GROUP BY makes a document without lines give no row; a bare SUM would give one with NULL,
    // which the NOT NULL cost refuses. The alias is swapped last, once the texts that use it are
    // in. The match is case-sensitive, so excluded. is left alone.
    return expanded(
               QStringLiteral("INSERT INTO \"figure_cost_slots\" (\"slot\", \"cost_minor\") SELECT "
                              "$SLOT, $SIGN SUM($COST) FROM \"document_lines\" L WHERE "
                              "L.\"document_id\" = D.\"id\" AND $LIVE GROUP BY 1") +
               kAddToSlot + QStringLiteral(";"))
        .replace(QLatin1String("$SIGN"), sign)
        .replace(QLatin1String("D."), d + QLatin1Char('.'));
}

// One line `L` (old or new of a lines trigger) with its document looked up, moved by `sign`.
QString lineMoved(const QString& l, const QString& sign) {
    // When the document is missing or not live, the SELECT gives no row and the slot stays as it
    // is. Each line is rounded by itself here and in the document's SUM, so lines moved singly or
    // together come to the same cost.
    return expanded(
               QStringLiteral("INSERT INTO \"figure_cost_slots\" (\"slot\", \"cost_minor\") SELECT "
                              "$SLOT, $SIGN $COST FROM \"documents\" D WHERE D.\"id\" = "
                              "L.\"document_id\" AND $LIVE") +
               kAddToSlot + QStringLiteral(";"))
        .replace(QLatin1String("$SIGN"), sign)
        .replace(QLatin1String("L."), l + QLatin1Char('.'));
}

// Moves one movement in the total per warehouse and product and in the total per product. The
// second INSERT sets off the triggers on figure_product_stock, which in turn move the product
// totals. Taking off a movement of 2000 adds -2000 to both rows.
QString stockMoved(const QString& m, const QString& sign) {
    return QStringLiteral(
               "INSERT INTO \"figure_stock\" VALUES (M.\"product_id\", M.\"warehouse_id\", "
               "$SIGN M.\"quantity_milli\") ON CONFLICT (\"warehouse_id\", \"product_id\") DO "
               "UPDATE SET \"quantity_milli\" = \"quantity_milli\" + excluded.\"quantity_milli\"; "
               "INSERT INTO \"figure_product_stock\" VALUES (M.\"product_id\", $SIGN "
               "M.\"quantity_milli\") ON CONFLICT (\"product_id\") DO UPDATE SET "
               "\"quantity_milli\" = \"quantity_milli\" + excluded.\"quantity_milli\";")
        .replace(QLatin1String("$SIGN"), sign)
        .replace(QLatin1String("M."), m + QLatin1Char('.'));
}

// Unlike the account slots, these totals take in a line whatever the status of its entry. No entry
// is looked up, so the move also works once the entry is deleted.
QString accountMoved(const QString& j, const QString& sign) {
    return QStringLiteral(
               "INSERT INTO \"figure_accounts\" VALUES (J.\"account_id\", $SIGN J.\"debit_minor\", "
               "$SIGN J.\"credit_minor\") ON CONFLICT (\"account_id\") DO UPDATE SET "
               "\"debit_minor\" = \"debit_minor\" + excluded.\"debit_minor\", \"credit_minor\" = "
               "\"credit_minor\" + excluded.\"credit_minor\";")
        .replace(QLatin1String("$SIGN"), sign)
        .replace(QLatin1String("J."), j + QLatin1Char('.'));
}

// The posted lines per slot of their entry's date and account. `E` is an entry (alias or
// old/new), `L` a line (alias or old/new).
const QString kEntrySlot =
    QStringLiteral("((E.\"entry_date\" - ((E.\"entry_date\" % 900) + 900) % 900) / 900)");
// The key is slot and account together, so an account has one row per 900 units of date: dates 900
// to 1799 share slot 1, and 1800 opens slot 2.
const QString kAddToAccountSlot = QStringLiteral(
    " ON CONFLICT (\"slot\", \"account_id\") DO UPDATE SET \"debit_minor\" = \"debit_minor\" + "
    "excluded.\"debit_minor\", \"credit_minor\" = \"credit_minor\" + excluded.\"credit_minor\";");

// Callers pass an empty name for the alias their own FROM declares, and that one is left as it is;
// the other becomes old or new. A date of -1 falls in slot -1: its remainder -1 is shifted to 899,
// and (-1 - 899) / 900 is -1.
QString slotted(QString sql, const QString& e, const QString& l, const QString& sign) {
    sql.replace(QLatin1String("$SLOT"), kEntrySlot)
        .replace(QLatin1String("$POSTED"), status::kPosted)
        .replace(QLatin1String("$SIGN"), sign);
    if (!e.isEmpty()) sql.replace(QLatin1String("E."), e + QLatin1Char('.'));
    if (!l.isEmpty()) sql.replace(QLatin1String("L."), l + QLatin1Char('.'));
    return sql + kAddToAccountSlot;
}

// One line (old or new) with its entry looked up, moved by `sign`.
QString accountSlotLineMoved(const QString& l, const QString& sign) {
    return slotted(QStringLiteral("INSERT INTO \"figure_account_slots\" SELECT $SLOT, "
                                  "L.\"account_id\", $SIGN L.\"debit_minor\", $SIGN "
                                  "L.\"credit_minor\" FROM \"journal_entries\" E WHERE E.\"id\" = "
                                  "L.\"journal_entry_id\" AND E.\"status\" = '$POSTED'"),
                   {}, l, sign);
}

// Every line of an entry (old or new), moved by `sign`.
QString accountSlotEntryMoved(const QString& e, const QString& sign) {
    // Grouped because an entry may hold several lines of one account. The lines are read from
    // their table when the trigger runs, so they must still be there when their entry is taken
    // off.
    return slotted(QStringLiteral("INSERT INTO \"figure_account_slots\" SELECT $SLOT, "
                                  "L.\"account_id\", $SIGN SUM(L.\"debit_minor\"), $SIGN "
                                  "SUM(L.\"credit_minor\") FROM \"journal_lines\" L WHERE "
                                  "L.\"journal_entry_id\" = E.\"id\" AND E.\"status\" = "
                                  "'$POSTED' GROUP BY L.\"account_id\""),
                   e, {}, sign);
}

// The code points of the white space QString::trimmed removes.
const QString kWhiteSpaceCodes = QStringLiteral(
    "9, 10, 11, 12, 13, 32, 133, 160, 5760, 8192, 8193, 8194, 8195, 8196, 8197, 8198, 8199, 8200, "
    "8201, 8202, 8232, 8233, 8239, 8287, 12288");

// The stock figures of product rows `rows` (price, minimum, active, tracked, deleted, barcode,
// q for the stock and s for the sign of each) added to the one row of product totals. Only a
// barcode that begins with white space can be blank after trimming.
QString productTotalsOf(const QString& rows) {
    // With s as 1 or -1, each condition, worth 0 or 1, counts up or down. At price 250, stock 1500
    // and minimum 2000, an active, tracked, undeleted product is worth (375000 + 500) / 1000 = 375
    // and counts as low but not as out. The first three figures also take in deleted products, the
    // last three don't. COALESCE turns the NULL sum of no rows into 0.
    return QStringLiteral(
               "SELECT COALESCE(SUM(s * v), 0) "
               "AS v, COALESCE(SUM(s * (active AND tracked AND minimum >= q)), 0) AS l, "
               "COALESCE(SUM(s * (active AND missing)), 0) AS m, COALESCE(SUM(s * (live * v)), 0) "
               "AS va, COALESCE(SUM(s * (live AND tracked AND q <= minimum)), 0) AS la, "
               "COALESCE(SUM(s * (live AND tracked AND q <= 0)), 0) AS oa FROM (SELECT s, q, "
               "minimum, active <> 0 AS active, tracked <> 0 AS tracked, active <> 0 AND deleted "
               "IS NULL AS live, CASE WHEN q * price >= 0 THEN (q * price + 500) / 1000 ELSE (q * "
               "price - 500) / 1000 END AS v, (barcode IS NULL OR barcode = '' OR "
               "(unicode(barcode) IN ($SPACES) AND trim(barcode, char($SPACES)) = '')) AS missing "
               "FROM ($ROWS))")
        .replace(QLatin1String("$SPACES"), kWhiteSpaceCodes)
        .replace(QLatin1String("$ROWS"), rows);
}
// Needs the single row of zeros that schema puts in. The UPDATE has no WHERE, and the aggregate it
// joins gives exactly one row, so each total is raised once.
QString productTotalsMoved(const QString& rows) {
    return QStringLiteral(
               "UPDATE \"figure_product_totals\" SET \"value_all\" = \"value_all\" + c.v, "
               "\"low_all\" = \"low_all\" + c.l, \"missing_all\" = \"missing_all\" + c.m, "
               "\"value_active\" = \"value_active\" + c.va, \"low_active\" = \"low_active\" + "
               "c.la, \"out_active\" = \"out_active\" + c.oa FROM (") +
           productTotalsOf(rows) + QStringLiteral(") c;");
}

// A product row `P` (old or new of a products trigger) with its stock, signed.
QString productRow(const QString& p, const char* sign) {
    // The sign fills the lone %2, since arg takes the lowest-numbered mark. A product with no row
    // in figure_product_stock has stock 0, and one inserted after its movements has them counted
    // here.
    return QStringLiteral(
               "SELECT %2 AS s, P.\"purchase_price_minor\" AS price, P.\"minimum_stock_milli\" "
               "AS minimum, P.\"is_active\" AS active, P.\"track_inventory\" AS tracked, "
               "P.\"deleted_at\" AS deleted, P.\"barcode\" AS barcode, COALESCE((SELECT "
               "\"quantity_milli\" FROM \"figure_product_stock\" WHERE \"product_id\" = P.\"id\"), "
               "0) "
               "AS q")
        .arg(QLatin1String(sign))
        .replace(QLatin1String("P."), p + QLatin1Char('.'));
}

// The product row of a stock total with the quantity `q`, signed.
QString stockRow(const QString& q, const QString& productId, const char* sign) {
    // The quantity is passed in because the triggers need the product at both its former and its
    // new stock. Moving only the difference would not do, as the value is rounded: at price 250 a
    // stock of 1 is worth 0 and a stock of 2 is worth 1. An id without a product gives no row and
    // changes nothing.
    return QStringLiteral(
               "SELECT %1 AS s, P.\"purchase_price_minor\" AS price, P.\"minimum_stock_milli\" "
               "AS minimum, P.\"is_active\" AS active, P.\"track_inventory\" AS tracked, "
               "P.\"deleted_at\" AS deleted, P.\"barcode\" AS barcode, %2 AS q FROM "
               "\"products\" P WHERE P.\"id\" = %3")
        .arg(QLatin1String(sign), q, productId);
}

// The copies by date: a period's entries and sale lines are then one range of one index
// instead of a look-up per document. A copy written over is replaced, so that a copy gone
// astray can never refuse a sale. `D` is a document (alias or old/new), `L` a line, `E` an
// entry.
const QString kLiveAny = QStringLiteral("D.\"status\" = '$POSTED' AND D.\"deleted_at\" IS NULL");
const QString kLiveSale = QStringLiteral(
    "D.\"status\" = '$POSTED' AND D.\"deleted_at\" IS NULL AND D.\"document_type\" = '$SALE'");
// Rounds as kLineCost does for a sale. It is used together with kLiveSale, which lets only sales
// through, so returns need no branch.
const QString kSaleLineCost = QStringLiteral(
    "CASE WHEN L.\"quantity_milli\" * L.\"unit_cost_snapshot_minor\" >= 0 THEN "
    "(L.\"quantity_milli\" * L.\"unit_cost_snapshot_minor\" + 500) / 1000 ELSE "
    "(L.\"quantity_milli\" * L.\"unit_cost_snapshot_minor\" - 500) / 1000 END");

// The longer marks go first: expanded would otherwise replace the $LIVE in $LIVE_ANY and the $SALE
// in $SALE_COST and leave broken SQL. An empty name leaves that alias as the statement's FROM
// declares it.
QString aliased(QString sql, const QString& d, const QString& l, const QString& e) {
    sql = expanded(sql.replace(QLatin1String("$LIVE_ANY"), kLiveAny)
                       .replace(QLatin1String("$LIVE_SALE"), kLiveSale)
                       .replace(QLatin1String("$SALE_COST"), kSaleLineCost));
    if (!d.isEmpty()) sql.replace(QLatin1String("D."), d + QLatin1Char('.'));
    if (!l.isEmpty()) sql.replace(QLatin1String("L."), l + QLatin1Char('.'));
    if (!e.isEmpty()) sql.replace(QLatin1String("E."), e + QLatin1Char('.'));
    return sql;
}

// Entry `E` (old or new) with its document looked up: copied, or its copy removed.
QString entryCopied(const QString& e) {
    return aliased(
        QStringLiteral(
            "INSERT OR REPLACE INTO \"figure_period_entries\" SELECT D.\"document_date\", E.rowid, "
            "E.\"method\", E.\"amount_minor\" FROM \"documents\" D WHERE D.\"id\" = "
            "E.\"document_id\" AND $LIVE_ANY;"),
        {}, {}, e);
}
// Looking up the date lets the DELETE use the key, which begins with it. If the document is
// already gone nothing is found, and figure_document_delete has removed the copy before.
QString entryRemoved(const QString& e) {
    return aliased(
        QStringLiteral("DELETE FROM \"figure_period_entries\" WHERE \"entry\" = E.rowid AND "
                       "\"document_date\" IN (SELECT D.\"document_date\" FROM \"documents\" D "
                       "WHERE D.\"id\" = E.\"document_id\");"),
        {}, {}, e);
}
// Sale line `L` (old or new) with its document looked up.
QString saleLineCopied(const QString& l) {
    return aliased(
        QStringLiteral(
            "INSERT OR REPLACE INTO \"figure_period_sale_lines\" SELECT D.\"document_date\", "
            "L.rowid, L.\"product_id\", L.\"quantity_milli\", L.\"line_total_minor\", "
            "$SALE_COST FROM \"documents\" D WHERE D.\"id\" = L.\"document_id\" AND "
            "$LIVE_SALE;"),
        {}, l, {});
}
// Doesn't test whether the document is live or a sale, since removing a copy that was never made
// does nothing.
QString saleLineRemoved(const QString& l) {
    return aliased(
        QStringLiteral("DELETE FROM \"figure_period_sale_lines\" WHERE \"line\" = L.rowid AND "
                       "\"document_date\" IN (SELECT D.\"document_date\" FROM \"documents\" D "
                       "WHERE D.\"id\" = L.\"document_id\");"),
        {}, l, {});
}
// Every entry and sale line of document `D` (old or new).
QString documentCopied(const QString& d) {
    // Needed when the document itself goes live or changes date, as no payment or line trigger
    // runs then. Payments are copied for any document type, lines for sales alone.
    return aliased(
        QStringLiteral(
            "INSERT OR REPLACE INTO \"figure_period_entries\" SELECT D.\"document_date\", "
            "E.rowid, E.\"method\", E.\"amount_minor\" FROM \"document_payments\" E "
            "WHERE E.\"document_id\" = D.\"id\" AND $LIVE_ANY; INSERT OR REPLACE INTO "
            "\"figure_period_sale_lines\" SELECT D.\"document_date\", L.rowid, "
            "L.\"product_id\", L.\"quantity_milli\", L.\"line_total_minor\", $SALE_COST "
            "FROM \"document_lines\" L WHERE L.\"document_id\" = D.\"id\" AND "
            "$LIVE_SALE;"),
        d, {}, {});
}
// Uses the date of the row it is given: after an update the documents table already holds the new
// date, while the copies lie under the old one. Payments and lines must still exist, since their
// rowids tell which copies to delete.
QString documentRemoved(const QString& d) {
    return aliased(
        QStringLiteral("DELETE FROM \"figure_period_entries\" WHERE \"document_date\" = "
                       "D.\"document_date\" AND \"entry\" IN (SELECT E.rowid FROM "
                       "\"document_payments\" E WHERE E.\"document_id\" = D.\"id\"); DELETE FROM "
                       "\"figure_period_sale_lines\" WHERE \"document_date\" = D.\"document_date\" "
                       "AND \"line\" IN (SELECT L.rowid FROM \"document_lines\" L WHERE "
                       "L.\"document_id\" = D.\"id\");"),
        d, {}, {});
}

// The body goes in as it is, so each statement in it must end with a semicolon. One arg call fills
// all three marks, so a % inside the body isn't taken for a mark.
QString trigger(const char* name, const char* when, const QString& body) {
    return QStringLiteral("CREATE TRIGGER \"%1\" %2 BEGIN %3 END;")
        .arg(QLatin1String(name), QLatin1String(when), body);
}

// The tables, their sums from the rows, then the triggers that keep them.
QString schema() {
    // The order matters: figure_product_stock is summed from figure_stock, and the product totals
    // further down read figure_product_stock. Triggers come after the filling, because one already
    // on figure_product_stock would add the stock to the totals and the sum over all products
    // would then add it again.
    QString sql = expanded(QStringLiteral(R"sql(
CREATE TABLE "figure_version" ("version" INTEGER NOT NULL);
CREATE TABLE "figure_stock" ("product_id" TEXT NOT NULL, "warehouse_id" TEXT NOT NULL,
  "quantity_milli" INTEGER NOT NULL, PRIMARY KEY ("warehouse_id", "product_id")) WITHOUT ROWID;
CREATE TABLE "figure_product_stock" ("product_id" TEXT PRIMARY KEY,
  "quantity_milli" INTEGER NOT NULL) WITHOUT ROWID;
CREATE TABLE "figure_accounts" ("account_id" TEXT PRIMARY KEY,
  "debit_minor" INTEGER NOT NULL, "credit_minor" INTEGER NOT NULL) WITHOUT ROWID;
CREATE TABLE "figure_cost_slots" ("slot" INTEGER PRIMARY KEY, "cost_minor" INTEGER NOT NULL);
CREATE TABLE "figure_account_slots" ("slot" INTEGER NOT NULL, "account_id" TEXT NOT NULL,
  "debit_minor" INTEGER NOT NULL, "credit_minor" INTEGER NOT NULL,
  PRIMARY KEY ("slot", "account_id")) WITHOUT ROWID;
CREATE TABLE "figure_period_entries" ("document_date" INTEGER NOT NULL,
  "entry" INTEGER NOT NULL, "method" TEXT NOT NULL, "amount_minor" INTEGER NOT NULL,
  PRIMARY KEY ("document_date", "entry")) WITHOUT ROWID;
CREATE TABLE "figure_period_sale_lines" ("document_date" INTEGER NOT NULL,
  "line" INTEGER NOT NULL, "product_id" TEXT NOT NULL, "quantity_milli" INTEGER NOT NULL,
  "line_total_minor" INTEGER NOT NULL, "cost_minor" INTEGER NOT NULL,
  PRIMARY KEY ("document_date", "line")) WITHOUT ROWID;
CREATE TABLE "figure_product_totals" ("value_all" INTEGER NOT NULL, "low_all" INTEGER NOT NULL,
  "missing_all" INTEGER NOT NULL, "value_active" INTEGER NOT NULL,
  "low_active" INTEGER NOT NULL, "out_active" INTEGER NOT NULL);
INSERT INTO "figure_product_totals" VALUES (0, 0, 0, 0, 0, 0);
INSERT INTO "figure_stock" SELECT "product_id", "warehouse_id", SUM("quantity_milli")
  FROM "stock_movements" GROUP BY "warehouse_id", "product_id";
INSERT INTO "figure_product_stock" SELECT "product_id", SUM("quantity_milli")
  FROM "figure_stock" GROUP BY "product_id";
INSERT INTO "figure_accounts" SELECT "account_id", SUM("debit_minor"), SUM("credit_minor")
  FROM "journal_lines" GROUP BY "account_id";
INSERT INTO "figure_cost_slots" SELECT $SLOT AS "slot", SUM($COST) FROM "documents" D
  JOIN "document_lines" L ON L."document_id" = D."id" WHERE $LIVE GROUP BY 1;
)sql"));
    // Replaces its marks by itself because $SLOT is the slot of the entry's date here, whereas
    // expanded would put in the document's.
    sql += QStringLiteral(
               "INSERT INTO \"figure_account_slots\" SELECT $SLOT, L.\"account_id\", "
               "SUM(L.\"debit_minor\"), SUM(L.\"credit_minor\") FROM \"journal_entries\" E JOIN "
               "\"journal_lines\" L ON L.\"journal_entry_id\" = E.\"id\" WHERE E.\"status\" = "
               "'$POSTED' GROUP BY 1, 2;")
               .replace(QLatin1String("$SLOT"), kEntrySlot)
               .replace(QLatin1String("$POSTED"), status::kPosted);
    sql += aliased(QStringLiteral("INSERT INTO \"figure_period_entries\" SELECT "
                                  "D.\"document_date\", E.rowid, E.\"method\", E.\"amount_minor\" "
                                  "FROM \"documents\" D JOIN \"document_payments\" E ON "
                                  "E.\"document_id\" = D.\"id\" WHERE $LIVE_ANY; INSERT INTO "
                                  "\"figure_period_sale_lines\" SELECT D.\"document_date\", "
                                  "L.rowid, L.\"product_id\", L.\"quantity_milli\", "
                                  "L.\"line_total_minor\", $SALE_COST FROM \"documents\" D JOIN "
                                  "\"document_lines\" L ON L.\"document_id\" = D.\"id\" WHERE "
                                  "$LIVE_SALE;"),
                   {}, {}, {});
    // Adds every product to the row of zeros. The LEFT JOIN keeps products without movements,
    // which count with stock 0 and so can be low or out.
    sql += productTotalsMoved(QStringLiteral(
        "SELECT 1 AS s, p.\"purchase_price_minor\" AS price, p.\"minimum_stock_milli\" AS "
        "minimum, p.\"is_active\" AS active, p.\"track_inventory\" AS tracked, p.\"deleted_at\" "
        "AS deleted, p.\"barcode\" AS barcode, COALESCE(t.\"quantity_milli\", 0) AS q FROM "
        "\"products\" p LEFT JOIN \"figure_product_stock\" t ON t.\"product_id\" = p.\"id\""));
    // A product's stock figures move with its row and with its stock.
    sql += trigger("figure_product_insert", "AFTER INSERT ON \"products\"",
                   productTotalsMoved(productRow(QStringLiteral("new"), "1")));
    sql += trigger("figure_product_delete", "AFTER DELETE ON \"products\"",
                   productTotalsMoved(productRow(QStringLiteral("old"), "-1")));
    // Lists the columns the totals depend on; one newly used in productTotalsOf must be added here
    // too, or its changes would go uncounted. When the id changes, each side reads the stock of
    // its own id.
    sql += trigger(
        "figure_product_update",
        "AFTER UPDATE OF \"id\", \"purchase_price_minor\", \"minimum_stock_milli\", "
        "\"is_active\", \"track_inventory\", \"deleted_at\", \"barcode\" ON "
        "\"products\"",
        productTotalsMoved(productRow(QStringLiteral("old"), "-1") + QStringLiteral(" UNION ALL ") +
                           productRow(QStringLiteral("new"), "1")));
    // Without a stock row a product counts with 0, so that state is taken off as the new one is
    // added. A live, tracked product with price 250 and minimum 0 that gets 1500 stops being low
    // and out and adds 375 to the value.
    sql += trigger("figure_product_stock_insert", "AFTER INSERT ON \"figure_product_stock\"",
                   productTotalsMoved(
                       stockRow(QStringLiteral("new.\"quantity_milli\""),
                                QStringLiteral("new.\"product_id\""), "1") +
                       QStringLiteral(" UNION ALL ") +
                       stockRow(QStringLiteral("0"), QStringLiteral("new.\"product_id\""), "-1")));
    // Runs when the upsert in stockMoved finds a row. Both quantities are worked out with the
    // product's present price and minimum; changes to those are moved by figure_product_update.
    sql += trigger("figure_product_stock_update", "AFTER UPDATE ON \"figure_product_stock\"",
                   productTotalsMoved(stockRow(QStringLiteral("new.\"quantity_milli\""),
                                               QStringLiteral("new.\"product_id\""), "1") +
                                      QStringLiteral(" UNION ALL ") +
                                      stockRow(QStringLiteral("old.\"quantity_milli\""),
                                               QStringLiteral("old.\"product_id\""), "-1")));
    sql += trigger("figure_product_stock_delete", "AFTER DELETE ON \"figure_product_stock\"",
                   productTotalsMoved(
                       stockRow(QStringLiteral("0"), QStringLiteral("old.\"product_id\""), "1") +
                       QStringLiteral(" UNION ALL ") +
                       stockRow(QStringLiteral("old.\"quantity_milli\""),
                                QStringLiteral("old.\"product_id\""), "-1")));
    sql += trigger("figure_movement_insert", "AFTER INSERT ON \"stock_movements\"",
                   stockMoved(QStringLiteral("new"), QString()));
    sql += trigger("figure_movement_delete", "AFTER DELETE ON \"stock_movements\"",
                   stockMoved(QStringLiteral("old"), QStringLiteral("-")));
    // Also right when old and new name the same product: a lone movement changed from 2000 to 5000
    // takes the stock through 0 to 5000, and the product totals follow each step.
    sql += trigger("figure_movement_update",
                   "AFTER UPDATE OF \"product_id\", \"warehouse_id\", \"quantity_milli\" ON "
                   "\"stock_movements\"",
                   stockMoved(QStringLiteral("old"), QStringLiteral("-")) +
                       stockMoved(QStringLiteral("new"), QString()));
    // A line counts in its slot while its entry is posted; an entry's own changes move all its
    // lines, and deleting an entry takes them off before the deletion cascades to them.
    sql += trigger("figure_journal_line_insert", "AFTER INSERT ON \"journal_lines\"",
                   accountMoved(QStringLiteral("new"), QString()) +
                       accountSlotLineMoved(QStringLiteral("new"), QString()));
    // When the line goes because its entry was deleted, the account total still moves here, while
    // the slot part finds no entry and does nothing.
    sql += trigger("figure_journal_line_delete", "AFTER DELETE ON \"journal_lines\"",
                   accountMoved(QStringLiteral("old"), QStringLiteral("-")) +
                       accountSlotLineMoved(QStringLiteral("old"), QStringLiteral("-")));
    sql += trigger("figure_journal_line_update",
                   "AFTER UPDATE OF \"journal_entry_id\", \"account_id\", \"debit_minor\", "
                   "\"credit_minor\" ON \"journal_lines\"",
                   accountMoved(QStringLiteral("old"), QStringLiteral("-")) +
                       accountMoved(QStringLiteral("new"), QString()) +
                       accountSlotLineMoved(QStringLiteral("old"), QStringLiteral("-")) +
                       accountSlotLineMoved(QStringLiteral("new"), QString()));
    sql += trigger("figure_journal_entry_insert", "AFTER INSERT ON \"journal_entries\"",
                   accountSlotEntryMoved(QStringLiteral("new"), QString()));
    sql += trigger("figure_journal_entry_delete", "BEFORE DELETE ON \"journal_entries\"",
                   accountSlotEntryMoved(QStringLiteral("old"), QStringLiteral("-")));
    // Each half tests the status on its own row: posting an entry only adds, and leaving that
    // status only takes off. A posted entry redated from 899 to 900 moves its lines from slot 0 to
    // slot 1.
    sql += trigger("figure_journal_entry_update",
                   "AFTER UPDATE OF \"id\", \"entry_date\", \"status\" ON \"journal_entries\"",
                   accountSlotEntryMoved(QStringLiteral("old"), QStringLiteral("-")) +
                       accountSlotEntryMoved(QStringLiteral("new"), QString()));
    // A line counts while its document is live; a document's own changes move all its lines.
    // Deleting a document takes its lines off before the deletion cascades to them, and a
    // line deleted after its document has nothing left to take off.
    sql += trigger(
        "figure_line_insert", "AFTER INSERT ON \"document_lines\"",
        lineMoved(QStringLiteral("new"), QString()) + saleLineCopied(QStringLiteral("new")));
    sql += trigger("figure_line_delete", "AFTER DELETE ON \"document_lines\"",
                   lineMoved(QStringLiteral("old"), QStringLiteral("-")) +
                       saleLineRemoved(QStringLiteral("old")));
    // The old copy must go before the new one is written: with document and rowid unchanged both
    // have the same key, and the reverse order would delete the fresh copy. The cost moves are
    // sums and could come in either order. The product and line total are listed for the copy
    // alone.
    sql +=
        trigger("figure_line_update",
                "AFTER UPDATE OF \"document_id\", \"product_id\", \"quantity_milli\", "
                "\"line_total_minor\", \"unit_cost_snapshot_minor\" ON \"document_lines\"",
                lineMoved(QStringLiteral("old"), QStringLiteral("-")) +
                    lineMoved(QStringLiteral("new"), QString()) +
                    saleLineRemoved(QStringLiteral("old")) + saleLineCopied(QStringLiteral("new")));
    sql += trigger("figure_entry_insert", "AFTER INSERT ON \"document_payments\"",
                   entryCopied(QStringLiteral("new")));
    sql += trigger("figure_entry_delete", "AFTER DELETE ON \"document_payments\"",
                   entryRemoved(QStringLiteral("old")));
    sql += trigger("figure_entry_update",
                   "AFTER UPDATE OF \"document_id\", \"method\", \"amount_minor\" ON "
                   "\"document_payments\"",
                   entryRemoved(QStringLiteral("old")) + entryCopied(QStringLiteral("new")));
    sql += trigger("figure_document_insert", "AFTER INSERT ON \"documents\"",
                   documentLinesMoved(QStringLiteral("new"), QString()) +
                       documentCopied(QStringLiteral("new")));
    sql += trigger("figure_document_delete", "BEFORE DELETE ON \"documents\"",
                   documentLinesMoved(QStringLiteral("old"), QStringLiteral("-")) +
                       documentRemoved(QStringLiteral("old")));
    // Setting deleted_at on a live document takes off its cost and copies, and the new half adds
    // none; clearing it brings them back from the lines and payments. Removal comes before copying
    // here too, since an unchanged date gives the same keys.
    sql +=
        trigger("figure_document_update",
                "AFTER UPDATE OF \"id\", \"document_type\", \"document_date\", \"status\", "
                "\"deleted_at\" ON \"documents\"",
                documentLinesMoved(QStringLiteral("old"), QStringLiteral("-")) +
                    documentLinesMoved(QStringLiteral("new"), QString()) +
                    documentRemoved(QStringLiteral("old")) + documentCopied(QStringLiteral("new")));
    sql += QStringLiteral("INSERT INTO \"figure_version\" VALUES (%1);").arg(kVersion);
    return sql;
}

// Both counts must equal what schema creates, under names that begin with figure_; a wrong one
// would make ensure rebuild everything at each call.
constexpr int64_t kTriggers = 24;
constexpr int64_t kTables = 9;

// Rows of `a` not in `b` and of `b` not in `a`.
QString differingRows(const QString& a, const QString& b) {
    // Columns are compared by position, so both queries must give them in the same order. A row
    // missing on one side counts once; one with 500 on one side and 700 on the other counts twice,
    // once in each direction.
    return QStringLiteral(
               "SELECT COUNT(*) FROM (SELECT * FROM (%1 EXCEPT %2) UNION ALL SELECT * "
               "FROM (%2 EXCEPT %1))")
        .arg(a, b);
}

// Per table, a query of the number of its rows that differ from a fresh sum of the rows it
// stands for (a total of 0 and no row are the same).
std::vector<std::pair<const char*, QString>> figureChecks() {
    std::vector<std::pair<const char*, QString>> checks;
    // Source quantities go in with plus and kept ones with minus, so a group that agrees sums to 0
    // and drops out. Movements of 5000 and -2000 against a kept 3000 give 0; against a kept 4000
    // they give -1000, and the group is counted.
    checks.emplace_back(
        "figure_stock",
        QStringLiteral("SELECT COUNT(*) FROM (SELECT 1 FROM (SELECT \"product_id\" AS p, "
                       "\"warehouse_id\" AS w, \"quantity_milli\" AS q FROM \"stock_movements\" "
                       "UNION ALL SELECT \"product_id\", \"warehouse_id\", -\"quantity_milli\" "
                       "FROM \"figure_stock\") GROUP BY p, w HAVING SUM(q) <> 0)"));
    checks.emplace_back(
        "figure_product_stock",
        QStringLiteral("SELECT COUNT(*) FROM (SELECT 1 FROM (SELECT \"product_id\" AS p, "
                       "\"quantity_milli\" AS q FROM \"stock_movements\" UNION ALL SELECT "
                       "\"product_id\", -\"quantity_milli\" FROM \"figure_product_stock\") GROUP "
                       "BY p HAVING SUM(q) <> 0)"));
    checks.emplace_back(
        "figure_accounts",
        QStringLiteral("SELECT COUNT(*) FROM (SELECT 1 FROM (SELECT \"account_id\" AS a, "
                       "\"debit_minor\" AS d, \"credit_minor\" AS k FROM \"journal_lines\" UNION "
                       "ALL SELECT \"account_id\", -\"debit_minor\", -\"credit_minor\" FROM "
                       "\"figure_accounts\") GROUP BY a HAVING SUM(d) <> 0 OR SUM(k) <> 0)"));
    // Uses the same slot and cost texts as the triggers, so both sides round line by line and
    // agree exactly.
    checks.emplace_back(
        "figure_cost_slots",
        expanded(QStringLiteral(
            "SELECT COUNT(*) FROM (SELECT 1 FROM (SELECT $SLOT AS slot, $COST AS x FROM "
            "\"documents\" D JOIN \"document_lines\" L ON L.\"document_id\" = D.\"id\" WHERE "
            "$LIVE UNION ALL SELECT \"slot\", -\"cost_minor\" FROM \"figure_cost_slots\") GROUP "
            "BY slot HAVING SUM(x) <> 0)")));
    checks.emplace_back(
        "figure_period_entries",
        differingRows(aliased(QStringLiteral("SELECT D.\"document_date\", E.rowid, E.\"method\", "
                                             "E.\"amount_minor\" FROM \"documents\" D JOIN "
                                             "\"document_payments\" E ON E.\"document_id\" = "
                                             "D.\"id\" WHERE $LIVE_ANY"),
                              {}, {}, {}),
                      QStringLiteral("SELECT * FROM \"figure_period_entries\"")));
    checks.emplace_back(
        "figure_period_sale_lines",
        differingRows(
            aliased(QStringLiteral("SELECT D.\"document_date\", L.rowid, L.\"product_id\", "
                                   "L.\"quantity_milli\", L.\"line_total_minor\", $SALE_COST "
                                   "FROM \"documents\" D JOIN \"document_lines\" L ON "
                                   "L.\"document_id\" = D.\"id\" WHERE $LIVE_SALE"),
                    {}, {}, {}),
            QStringLiteral("SELECT * FROM \"figure_period_sale_lines\"")));
    // Takes the stock from the movements and not from figure_product_stock, so an error kept there
    // shows up here. Each side is a single row, so the count is 0 when they agree and 2 when they
    // don't.
    checks.emplace_back(
        "figure_product_totals",
        differingRows(
            productTotalsOf(QStringLiteral(
                "SELECT 1 AS s, p.\"purchase_price_minor\" AS price, p.\"minimum_stock_milli\" "
                "AS minimum, p.\"is_active\" AS active, p.\"track_inventory\" AS tracked, "
                "p.\"deleted_at\" AS deleted, p.\"barcode\" AS barcode, COALESCE(t.q, 0) AS q "
                "FROM \"products\" p LEFT JOIN (SELECT \"product_id\", SUM(\"quantity_milli\") "
                "AS q FROM \"stock_movements\" GROUP BY \"product_id\") t ON t.\"product_id\" = "
                "p.\"id\"")),
            QStringLiteral("SELECT * FROM \"figure_product_totals\"")));
    return checks;
}

}  // namespace

std::vector<QString> differingTables(db::Connection& c) {
    std::vector<QString> differing;
    // One transaction around all the queries checks each table against the same state of the file.
    // SQLite doesn't nest BEGIN, so the connection must not be in a transaction already.
    c.execute(QStringLiteral("BEGIN"));
    try {
        for (const auto& [table, sql] : figureChecks()) {
            int64_t rows = 0;
            c.query(sql, {}, [&](sqlite3_stmt* stmt) {
                rows = db::readInteger(db::Connection::columnValue(stmt, 0), table);
            });
            if (rows != 0) differing.push_back(QString::fromLatin1(table));
        }
    } catch (...) {
        c.execute(QStringLiteral("ROLLBACK"));
        throw;
    }
    c.execute(QStringLiteral("COMMIT"));
    return differing;
}

void rebuild(AppDatabase& database) {
    // The new sums and the triggers that keep them are made in one transaction, so no change to
    // the source rows can fall between them uncounted.
    database.transaction([&] {
        // Triggers sort first, because dropping a table also drops its triggers and a later DROP
        // TRIGGER for one of them would fail. The underscore is escaped since LIKE takes it for
        // any character. Every table with this prefix is dropped, so none may hold data that can't
        // be computed again.
        for (const auto& row : database.customSelect(QStringLiteral(
                 "SELECT \"type\" AS type, \"name\" AS name FROM main.sqlite_master WHERE "
                 "\"name\" LIKE 'figure\\_%' ESCAPE '\\' AND \"type\" IN ('table', 'trigger') "
                 "ORDER BY \"type\" = 'table'")))
            database.customStatement(QStringLiteral("DROP %1 main.\"%2\"")
                                         .arg(row.text(QStringLiteral("type")).toUpper(),
                                              row.text(QStringLiteral("name"))));
        database.customStatement(schema());
    });
}

// Looks at the objects and the version, not at the sums; comparing those is left to
// differingTables.
void ensure(AppDatabase& database) {
    const auto objects = database.customSelect(QStringLiteral(
        "SELECT COALESCE(SUM(\"type\" = 'table'), 0) AS tables, COALESCE(SUM(\"type\" = "
        "'trigger'), 0) AS triggers FROM main.sqlite_master WHERE \"name\" LIKE 'figure\\_%' "
        "ESCAPE '\\'"));
    const int64_t tables = objects.front().integer(QStringLiteral("tables"));
    const int64_t triggers = objects.front().integer(QStringLiteral("triggers"));
    // The version is read only once the counts agree, since in a new file the table doesn't exist
    // and the SELECT would fail. No row, or more than one, leads to a rebuild as well.
    if (tables == kTables && triggers == kTriggers) {
        const auto version = database.customSelect(
            QStringLiteral("SELECT \"version\" AS v FROM main.\"figure_version\""));
        if (version.size() == 1 && version.front().integer(QStringLiteral("v")) == kVersion) return;
    }
    rebuild(database);
}

}  // namespace tavro::running_totals
