/*
 * Checks the stored books against each other by comparing sums over the journal lines with
 * balances worked out per party, and by adding up stock movements. It reads through the same
 * customer and supplier functions as the program, so a disagreement means that either the postings
 * or those reads are off. Failures are non-fatal, so one call can report several broken rules.
 */
#include "support/book_invariants.h"

#include "core/accounting/chart.h"
#include "features/operations/parties/customer_reads.h"
#include "features/operations/parties/supplier_reads.h"

#include <gtest/gtest.h>

namespace tavro::test {

namespace {

int64_t accountBalance(AppDatabase& database, QLatin1String account, bool debitNormal) {
    const auto rows = database.customSelect(
        QStringLiteral("SELECT COALESCE(SUM(debit_minor), 0) - COALESCE(SUM(credit_minor), 0) AS b "
                       "FROM journal_lines WHERE account_id = ?"),
        {QString(account)});
    // SUM over no lines is NULL, so COALESCE turns an untouched account into 0. For a
    // credit-normal account with debits of 200 and credits of 500 the query gives -300, which is
    // returned as 300.
    const int64_t debit = rows.front().integer(QStringLiteral("b"));
    return debitNormal ? debit : -debit;
}

}  // namespace

void expectBooksBalance(AppDatabase& database) {
    for (const auto& row : database.customSelect(QStringLiteral(
             "SELECT journal_entry_id AS e, SUM(debit_minor) AS d, SUM(credit_minor) AS c FROM "
             "journal_lines GROUP BY journal_entry_id HAVING SUM(debit_minor) <> "
             "SUM(credit_minor)")))
        ADD_FAILURE() << "entry " << row.text(QStringLiteral("e")).toStdString() << " debits "
                      << row.integer(QStringLiteral("d")) << ", credits "
                      << row.integer(QStringLiteral("c"));

    int64_t customers = 0;
    int64_t suppliers = 0;
    for (const auto& row :
         database.customSelect(QStringLiteral("SELECT id, kind FROM parties ORDER BY rowid"))) {
        const QString id = row.text(QStringLiteral("id"));
        const QString kind = row.text(QStringLiteral("kind"));
        // A party of kind "both" passes this test and the next one, so it counts towards both
        // sums.
        if (kind != QLatin1String("supplier")) customers += customer_balance::of(database, id);
        if (kind != QLatin1String("customer"))
            suppliers += supplier_due::summaryOf(database, id).dueMinor;
    }
    EXPECT_EQ(customers, accountBalance(database, chart::kReceivables, true))
        << "the customers' balances against account 113";
    EXPECT_EQ(suppliers, accountBalance(database, chart::kPayables, false))
        << "the suppliers' dues against account 21";

    // Grouping by warehouse keeps a surplus in one from hiding a shortage in another: 5000 in the
    // first and -1000 in the second still fails.
    for (const auto& row : database.customSelect(QStringLiteral(
             "SELECT m.product_id AS p, m.warehouse_id AS w, SUM(m.quantity_milli) AS q FROM "
             "stock_movements m JOIN products p ON p.id = m.product_id WHERE p.track_inventory = 1 "
             "AND p.allow_negative_stock = 0 GROUP BY m.product_id, m.warehouse_id HAVING "
             "SUM(m.quantity_milli) < 0")))
        ADD_FAILURE() << "product " << row.text(QStringLiteral("p")).toStdString()
                      << " in warehouse " << row.text(QStringLiteral("w")).toStdString() << ": "
                      << row.integer(QStringLiteral("q"));
}

}  // namespace tavro::test
