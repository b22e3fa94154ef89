/*
 * Extends the operations fixture with short ways to set up products, parties, stock and a cash
 * shift, and to create sales and purchases from them. Master data and incoming stock are written
 * straight to the tables, whereas documents and shifts go through the repository's services, so
 * the behaviour under test is the services' own. The remaining helpers read back what a document
 * left behind: table counts, attachment files, journal lines, cash movements and outbox rows. A
 * typical test takes a snapshot, acts, and compares.
 */
#pragma once

#include "support/operations_fixture.h"

#include "core/domain/stock_movement_types.h"
#include "features/operations/parties/customer_reads.h"
#include "features/operations/stock/cash_shift_service.h"
#include "features/operations/trade/document_reads.h"
#include "features/operations/trade/document_service.h"
#include "features/operations/trade/return_service.h"
#include "features/operations/trade/suspended_sale_service.h"

#include <QDir>
#include <QFile>
#include <QStringList>

#include <map>

namespace tavro::test {

// Products with stock, customers with limits, and the sales and purchases made of them.
class DocumentsTest : public OperationsTest {
  protected:
    void SetUp() override {
        OperationsTest::SetUp();
        // Set after the base SetUp, so this value stands whatever that one assigns.
        checkBooksAtEnd = true;
    }

    // The defaults describe a tracked product that may not go below zero, which is the case
    // expectBooksBalance checks for negative stock.
    struct ProductSpec {
        int64_t purchasePriceMinor = 0;
        bool trackInventory = true;
        bool allowNegativeStock = false;
    };

    QString product() { return product(ProductSpec{}); }
    QString product(ProductSpec spec) {
        const QString id = insertProduct();
        // insertProduct() takes none of these settings here, so they are written to the finished
        // row. The flags are bound as integers, 1 or 0.
        db->customStatement(QStringLiteral("UPDATE products SET purchase_price_minor = ?, "
                                           "track_inventory = ?, allow_negative_stock = ? "
                                           "WHERE id = ?"),
                            {spec.purchasePriceMinor, int64_t{spec.trackInventory},
                             int64_t{spec.allowNegativeStock}, id});
        return id;
    }
    QString productName(const QString& id) {
        const auto& products = db->products();
        return db->select(products).where(products.id.equals(id)).getSingle().name;
    }
    // An incoming movement written as another device would.
    void receive(const QString& productId, int64_t quantityMilli, int64_t unitCostMinor,
                 const QString& warehouseId = warehouse::kMainId) {
        // The counter is static and runs on across the tests of one process, so the ids never
        // repeat but also depend on which tests ran before. Do not expect a particular "in-…" id.
        // The row is a bare stock movement: no journal entry or document is written with it.
        static int n = 0;
        db->insert(db->stockMovements(),
                   LocalStockMovement{.id = QStringLiteral("in-%1").arg(++n),
                                      .organizationId = kOrganizationId,
                                      .warehouseId = warehouseId,
                                      .productId = productId,
                                      .movementType = QStringLiteral("adjustment"),
                                      .quantityMilli = quantityMilli,
                                      .unitCostMinor = unitCostMinor,
                                      .sourceType = QStringLiteral("adjustment"),
                                      .sourceId = QStringLiteral("adj"),
                                      .occurredAt = nowUtc(),
                                      .createdAt = nowUtc()});
    }
    QString warehouse2() {
        // The id is fixed and the insert is an upsert, so calling this repeatedly in a test keeps
        // returning the same warehouse instead of failing on a duplicate.
        const QString id = QStringLiteral("eeeeeeee-eeee-4eee-8eee-eeeeeeeeeeee");
        db->insertOnConflictUpdate(
            db->warehouses(),
            WarehousesCompanion::insert(id, kOrganizationId, QStringLiteral("SHOP"),
                                        QStringLiteral("مخزن المعرض"), nowUtc(), nowUtc()));
        return id;
    }
    QString customer(int64_t creditLimitMinor = 0, bool active = true) {
        const QString id = insertParty();
        // Limit and active flag are set directly on the row, so a test can start from an inactive
        // customer without going through a service.
        db->customStatement(
            QStringLiteral("UPDATE parties SET credit_limit_minor = ?, is_active = ? WHERE id = ?"),
            {creditLimitMinor, int64_t{active}, id});
        return id;
    }
    void openShift(int64_t openingMinor = 0) {
        repo->cash().openCashShift(QStringLiteral("أمين"), openingMinor);
    }

    static DocumentItemInput item(const QString& productId, int64_t quantityMilli,
                                  int64_t unitPriceMinor, int64_t taxRateBps = 0) {
        // The description contains the product id, which keeps the lines of different products
        // apart when a test reads them back.
        return {.productId = productId,
                .description = QStringLiteral("بند ") + productId,
                .quantityMilli = quantityMilli,
                .unitPriceMinor = unitPriceMinor,
                .taxRateBps = taxRateBps};
    }
    QString sale(const std::vector<DocumentItemInput>& items, int64_t paidMinor,
                 std::optional<QString> partyId = std::nullopt, DocumentExtras extras = {},
                 const QString& method = QStringLiteral("cash")) {
        // The note goes in with a blank on either side, which a test comparing the stored note has
        // to take into account. The method stays "cash" even when nothing is paid, unless the
        // caller passes another.
        return repo->documents().createDocument(items, QStringLiteral(" ملاحظة "), paidMinor,
                                                partyId, method, document_type::kSale, extras);
    }
    QString purchase(const std::vector<DocumentItemInput>& items, int64_t paidMinor,
                     std::optional<QString> supplierId, DocumentExtras extras = {}) {
        // The payment method follows from the amount: paying 0 makes it "credit", and a part
        // payment such as 300 of 1000 makes it "cash".
        return repo->documents().createDocument(
            items, QString(), paidMinor, supplierId,
            paidMinor > 0 ? QStringLiteral("cash") : QStringLiteral("credit"),
            document_type::kPurchase, extras);
    }

    LocalDocument document(const QString& id) { return repo->documentReads().documentById(id); }

    // Rows of every table a document writes, and the attachment files on disk.
    std::map<QString, int64_t> counts() {
        // Two of these maps, taken before and after an operation, compare equal when it added or
        // removed no rows or files. A table that a document newly writes to must be added to the
        // list, or a leftover row there goes unnoticed.
        std::map<QString, int64_t> out;
        for (const char* table :
             {"documents", "document_lines", "document_payments", "document_attachments",
              "stock_movements", "product_suppliers", "journal_entries", "journal_lines",
              "cash_movements", "cash_shifts", "audit_logs", "sync_outbox"})
            out[QString::fromLatin1(table)] =
                db->customSelect(QStringLiteral("SELECT COUNT(*) AS n FROM ") +
                                 QString::fromLatin1(table))
                    .front()
                    .integer(QStringLiteral("n"));
        out[QStringLiteral("files")] = attachmentFiles().size();
        return out;
    }
    QStringList attachmentFiles() {
        QStringList files;
        // Looks exactly one folder deep and returns paths such as "folder/file.pdf" relative to
        // the root. If the root does not exist yet, entryList() is empty and so is the result.
        const QDir root(qEnvironmentVariable("APPDATA") + QStringLiteral("/TavroPOS/documents"));
        for (const QString& folder : root.entryList(QDir::Dirs | QDir::NoDotAndDotDot))
            for (const QString& file : QDir(root.filePath(folder)).entryList(QDir::Files))
                files << folder + QLatin1Char('/') + file;
        return files;
    }
    QString writeFile(const QString& folder, const QString& name, const QByteArray& content) {
        const QString dir = qEnvironmentVariable("USERPROFILE") + QLatin1Char('/') + folder;
        QDir().mkpath(dir);
        QFile file(dir + QLatin1Char('/') + name);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(content);
        // The QFile is closed as it goes out of scope, so the content has been flushed by the time
        // the caller uses the returned path.
        return file.fileName();
    }

    // The entry a document or return posted, as (account, debit, credit).
    std::vector<JournalLineInput> entryLines(const QString& sourceId) {
        const auto& entries = db->journalEntries();
        // Looked up by the source's id, so this suits sources that posted a single entry.
        const auto entry = db->select(entries).where(entries.sourceId.equals(sourceId)).getSingle();
        std::vector<JournalLineInput> out;
        for (const auto& line : journalLines(entry.id))
            out.push_back({line.accountId, line.debitMinor, line.creditMinor});
        return out;
    }
    std::vector<LocalCashMovement> cashMovements() {
        // Sorted on SQLite's rowid, because neither the ids nor times taken from a fixed clock
        // need follow the order of insertion.
        return db->select(db->cashMovements()).orderBy({{QStringLiteral("rowid"), false}}).get();
    }
    std::vector<QString> outboxTypesSince(size_t from) {
        std::vector<QString> types;
        const auto rows = outbox();
        // `from` is normally the outbox size noted before the action. A value at or past the end
        // gives an empty list.
        for (size_t i = from; i < rows.size(); ++i) types.push_back(rows[i].entityType);
        return types;
    }
    // The last `n` outbox rows' types: coalescing may take out earlier rows of the same entity.
    std::vector<QString> lastOutboxTypes(size_t n) {
        const auto rows = outbox();
        // The sizes are unsigned: with 2 rows and n = 5 the subtraction would wrap to a huge index
        // and return nothing, so a short outbox is returned whole from 0.
        return outboxTypesSince(rows.size() < n ? 0 : rows.size() - n);
    }
    int64_t mainStock(const QString& productId) {
        // A product without an entry in the map reads as 0.
        return repo->documentReads().productStockMap().value(productId);
    }

    // What all customers owe is what the customers account holds, and every entry balances.
    void expectBalancesMatchTheAccount() {
        // Stays 0 if the receivables account is not among the balances, which then matches only
        // customers who owe nothing in total.
        int64_t account = 0;
        for (const auto& b : repo->journalReads().accountBalances())
            if (b.account.id == chart::kReceivables) account = b.balanceMinor();
        int64_t balances = 0;
        for (const auto& row : repo->customers().customerCatalog().rows)
            balances += repo->customers().customerBalance(row.party.id);
        EXPECT_EQ(balances, account);
        expectBalanced();
    }
};

}  // namespace tavro::test
