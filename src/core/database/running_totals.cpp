#include "core/database/running_totals.h"

#include "core/database/app_database.h"
#include "core/domain/document_types.h"
#include "core/domain/statuses.h"

namespace tavro::running_totals {

namespace {

// Raised whenever the tables or the triggers below change: a file holding another form has
// them made and summed again.
constexpr int64_t kVersion = 1;

// The live sale or return document `D` (a row alias or old/new) and one of its lines `L`:
// its slot and what the line adds to the slot's cost. Integer division truncates toward zero,
// so the slot of a date before 1970 is rounded down by hand.
const QString kSlotOf =
    QStringLiteral("((D.\"document_date\" - ((D.\"document_date\" % 900) + 900) % 900) / 900)");
const QString kLineCost = QStringLiteral(
    "(CASE WHEN D.\"document_type\" = '$SALE' THEN 1 ELSE -1 END * (CASE WHEN (c) >= 0 THEN "
    "((c) + 500) / 1000 ELSE ((c) - 500) / 1000 END))");
const QString kLineCostOperand = QStringLiteral(
    "CASE WHEN D.\"document_type\" = '$SALE' THEN L.\"quantity_milli\" ELSE "
    "ABS(L.\"quantity_milli\") END * L.\"unit_cost_snapshot_minor\"");
const QString kLive = QStringLiteral(
    "D.\"status\" = '$POSTED' AND D.\"deleted_at\" IS NULL AND D.\"document_type\" IN "
    "('$SALE', '$RETURN')");

const QString kAddToSlot = QStringLiteral(
    " ON CONFLICT (\"slot\") DO UPDATE SET \"cost_minor\" = \"cost_minor\" + "
    "excluded.\"cost_minor\"");

// The placeholders of the statements below.
QString expanded(QString sql) {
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
    return expanded(
               QStringLiteral("INSERT INTO \"figure_cost_slots\" (\"slot\", \"cost_minor\") SELECT "
                              "$SLOT, $SIGN $COST FROM \"documents\" D WHERE D.\"id\" = "
                              "L.\"document_id\" AND $LIVE") +
               kAddToSlot + QStringLiteral(";"))
        .replace(QLatin1String("$SIGN"), sign)
        .replace(QLatin1String("L."), l + QLatin1Char('.'));
}

QString stockMoved(const QString& m, const QString& sign) {
    return QStringLiteral(
               "INSERT INTO \"figure_stock\" VALUES (M.\"product_id\", M.\"warehouse_id\", "
               "$SIGN M.\"quantity_milli\") ON CONFLICT (\"product_id\", \"warehouse_id\") DO "
               "UPDATE SET \"quantity_milli\" = \"quantity_milli\" + excluded.\"quantity_milli\"; "
               "INSERT INTO \"figure_product_stock\" VALUES (M.\"product_id\", $SIGN "
               "M.\"quantity_milli\") ON CONFLICT (\"product_id\") DO UPDATE SET "
               "\"quantity_milli\" = \"quantity_milli\" + excluded.\"quantity_milli\";")
        .replace(QLatin1String("$SIGN"), sign)
        .replace(QLatin1String("M."), m + QLatin1Char('.'));
}

QString accountMoved(const QString& j, const QString& sign) {
    return QStringLiteral(
               "INSERT INTO \"figure_accounts\" VALUES (J.\"account_id\", $SIGN J.\"debit_minor\", "
               "$SIGN J.\"credit_minor\") ON CONFLICT (\"account_id\") DO UPDATE SET "
               "\"debit_minor\" = \"debit_minor\" + excluded.\"debit_minor\", \"credit_minor\" = "
               "\"credit_minor\" + excluded.\"credit_minor\";")
        .replace(QLatin1String("$SIGN"), sign)
        .replace(QLatin1String("J."), j + QLatin1Char('.'));
}

QString trigger(const char* name, const char* when, const QString& body) {
    return QStringLiteral("CREATE TRIGGER \"%1\" %2 BEGIN %3 END;")
        .arg(QLatin1String(name), QLatin1String(when), body);
}

// The tables, their sums from the rows, then the triggers that keep them.
QString schema() {
    QString sql = expanded(QStringLiteral(R"sql(
CREATE TABLE "figure_version" ("version" INTEGER NOT NULL);
CREATE TABLE "figure_stock" ("product_id" TEXT NOT NULL, "warehouse_id" TEXT NOT NULL,
  "quantity_milli" INTEGER NOT NULL, PRIMARY KEY ("product_id", "warehouse_id")) WITHOUT ROWID;
CREATE TABLE "figure_product_stock" ("product_id" TEXT PRIMARY KEY,
  "quantity_milli" INTEGER NOT NULL) WITHOUT ROWID;
CREATE TABLE "figure_accounts" ("account_id" TEXT PRIMARY KEY,
  "debit_minor" INTEGER NOT NULL, "credit_minor" INTEGER NOT NULL) WITHOUT ROWID;
CREATE TABLE "figure_cost_slots" ("slot" INTEGER PRIMARY KEY, "cost_minor" INTEGER NOT NULL);
INSERT INTO "figure_stock" SELECT "product_id", "warehouse_id", SUM("quantity_milli")
  FROM "stock_movements" GROUP BY "warehouse_id", "product_id";
INSERT INTO "figure_product_stock" SELECT "product_id", SUM("quantity_milli")
  FROM "figure_stock" GROUP BY "product_id";
INSERT INTO "figure_accounts" SELECT "account_id", SUM("debit_minor"), SUM("credit_minor")
  FROM "journal_lines" GROUP BY "account_id";
INSERT INTO "figure_cost_slots" SELECT $SLOT AS "slot", SUM($COST) FROM "documents" D
  JOIN "document_lines" L ON L."document_id" = D."id" WHERE $LIVE GROUP BY 1;
)sql"));
    sql += trigger("figure_movement_insert", "AFTER INSERT ON \"stock_movements\"",
                   stockMoved(QStringLiteral("new"), QString()));
    sql += trigger("figure_movement_delete", "AFTER DELETE ON \"stock_movements\"",
                   stockMoved(QStringLiteral("old"), QStringLiteral("-")));
    sql += trigger("figure_movement_update",
                   "AFTER UPDATE OF \"product_id\", \"warehouse_id\", \"quantity_milli\" ON "
                   "\"stock_movements\"",
                   stockMoved(QStringLiteral("old"), QStringLiteral("-")) +
                       stockMoved(QStringLiteral("new"), QString()));
    sql += trigger("figure_journal_line_insert", "AFTER INSERT ON \"journal_lines\"",
                   accountMoved(QStringLiteral("new"), QString()));
    sql += trigger("figure_journal_line_delete", "AFTER DELETE ON \"journal_lines\"",
                   accountMoved(QStringLiteral("old"), QStringLiteral("-")));
    sql += trigger("figure_journal_line_update",
                   "AFTER UPDATE OF \"account_id\", \"debit_minor\", \"credit_minor\" ON "
                   "\"journal_lines\"",
                   accountMoved(QStringLiteral("old"), QStringLiteral("-")) +
                       accountMoved(QStringLiteral("new"), QString()));
    // A line counts while its document is live; a document's own changes move all its lines.
    // Deleting a document takes its lines off before the deletion cascades to them, and a
    // line deleted after its document has nothing left to take off.
    sql += trigger("figure_line_insert", "AFTER INSERT ON \"document_lines\"",
                   lineMoved(QStringLiteral("new"), QString()));
    sql += trigger("figure_line_delete", "AFTER DELETE ON \"document_lines\"",
                   lineMoved(QStringLiteral("old"), QStringLiteral("-")));
    sql += trigger("figure_line_update",
                   "AFTER UPDATE OF \"document_id\", \"quantity_milli\", "
                   "\"unit_cost_snapshot_minor\" ON \"document_lines\"",
                   lineMoved(QStringLiteral("old"), QStringLiteral("-")) +
                       lineMoved(QStringLiteral("new"), QString()));
    sql += trigger("figure_document_insert", "AFTER INSERT ON \"documents\"",
                   documentLinesMoved(QStringLiteral("new"), QString()));
    sql += trigger("figure_document_delete", "BEFORE DELETE ON \"documents\"",
                   documentLinesMoved(QStringLiteral("old"), QStringLiteral("-")));
    sql += trigger("figure_document_update",
                   "AFTER UPDATE OF \"id\", \"document_type\", \"document_date\", \"status\", "
                   "\"deleted_at\" ON \"documents\"",
                   documentLinesMoved(QStringLiteral("old"), QStringLiteral("-")) +
                       documentLinesMoved(QStringLiteral("new"), QString()));
    sql += QStringLiteral("INSERT INTO \"figure_version\" VALUES (%1);").arg(kVersion);
    return sql;
}

constexpr int64_t kTriggers = 12;
constexpr int64_t kTables = 5;

}  // namespace

void ensure(AppDatabase& database) {
    const auto objects = database.customSelect(QStringLiteral(
        "SELECT COALESCE(SUM(\"type\" = 'table'), 0) AS tables, COALESCE(SUM(\"type\" = "
        "'trigger'), 0) AS triggers FROM main.sqlite_master WHERE \"name\" LIKE 'figure\\_%' "
        "ESCAPE '\\'"));
    const int64_t tables = objects.front().integer(QStringLiteral("tables"));
    const int64_t triggers = objects.front().integer(QStringLiteral("triggers"));
    if (tables == kTables && triggers == kTriggers) {
        const auto version = database.customSelect(
            QStringLiteral("SELECT \"version\" AS v FROM main.\"figure_version\""));
        if (version.size() == 1 && version.front().integer(QStringLiteral("v")) == kVersion) return;
    }
    database.transaction([&] {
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

}  // namespace tavro::running_totals
