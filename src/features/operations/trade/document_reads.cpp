/*
 * Answers each read with one query built on the context's database, and the calls share nothing
 * but that context. watchDocuments hands back a watch that keeps delivering, while the others
 * return a finished result once. The stock map differs from the rest: it reads kept totals instead
 * of movement rows, so it first makes sure those totals are maintained, in the same transaction as
 * the read.
 */
#include "features/operations/trade/document_reads.h"

#include "core/database/running_totals.h"
#include "core/domain/stock_movement_types.h"

#include <sqlite3.h>

namespace tavro {

DocumentReads::DocumentReads(ReadContext context) : context_(std::move(context)) {}

db::Watch<std::vector<LocalDocument>>* DocumentReads::watchDocuments(const QString& documentType,
                                                                     QObject* parent) {
    auto& database = context_.database();
    const auto& documents = database.documents();
    return database.select(documents)
        .where(documents.documentType.equals(documentType) && documents.deletedAt.isNull())
        .orderBy({documents.documentDate.desc()})
        .watch(parent);
}

// Unlike watchDocuments, this does not filter on deletedAt, so a document marked as deleted can
// still be opened by its id.
LocalDocument DocumentReads::documentById(const QString& documentId) {
    auto& database = context_.database();
    const auto& documents = database.documents();
    return database.select(documents).where(documents.id.equals(documentId)).getSingle();
}

std::vector<LocalDocumentLine> DocumentReads::documentLines(const QString& documentId) {
    auto& database = context_.database();
    const auto& lines = database.documentLines();
    return database.select(lines)
        .where(lines.documentId.equals(documentId))
        .orderBy({lines.lineNumber.asc()})
        .get();
}

std::vector<LocalDocumentPayment> DocumentReads::documentPayments(const QString& documentId) {
    auto& database = context_.database();
    const auto& payments = database.documentPayments();
    return database.select(payments)
        .where(payments.documentId.equals(documentId))
        .orderBy({payments.createdAt.desc()})
        .get();
}

std::vector<LocalDocumentAttachment> DocumentReads::documentAttachments(const QString& documentId) {
    auto& database = context_.database();
    const auto& attachments = database.documentAttachments();
    return database.select(attachments)
        .where(attachments.documentId.equals(documentId))
        .orderBy({attachments.createdAt.desc()})
        .get();
}

std::vector<LocalStockMovement> DocumentReads::documentStockMovements(const QString& documentId) {
    auto& database = context_.database();
    const auto& movements = database.stockMovements();
    // Matched by source id alone, whatever the warehouse or source type of the movement.
    return database.select(movements)
        .where(movements.sourceId.equals(documentId))
        .orderBy({movements.occurredAt.desc()})
        .get();
}

QHash<QString, int64_t> DocumentReads::productStockMap() {
    auto& database = context_.database();
    QHash<QString, int64_t> stock;
    database.transaction([&] {
        // A table made again (an upgrade) takes the triggers of the totals with it.
        running_totals::ensure(database);
        // The kept stock per product in the main warehouse: the sum of its movements there,
        // without reading them. A total of 0 may be left by movements since deleted; a product
        // counts only while it has one there.
        database.run([&](db::Connection& c) {
            // ?1 is bound once and used twice, so the total and the existence check always mean
            // the same warehouse. A product with movements of 5000 and -5000 is returned with 0;
            // one whose total is 0 with no movement left is dropped.
            c.query(QStringLiteral("SELECT t.\"product_id\", t.\"quantity_milli\" FROM ") +
                        QLatin1String(running_totals::kStock) +
                        QStringLiteral(
                            " t WHERE t.\"warehouse_id\" = ?1 AND (t.\"quantity_milli\" <> 0 OR "
                            "EXISTS (SELECT 1 FROM main.\"stock_movements\" m WHERE "
                            "m.\"product_id\" = t.\"product_id\" AND m.\"warehouse_id\" = ?1))"),
                    {warehouse::kMainId}, [&](sqlite3_stmt* stmt) {
                        // SQLite owns this text only until the statement moves on, so it is copied
                        // into a QString here. The text is fetched before its byte count, the
                        // order SQLite asks for.
                        const auto* text =
                            reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0));
                        stock.insert(QString::fromUtf8(text, sqlite3_column_bytes(stmt, 0)),
                                     sqlite3_column_int64(stmt, 1));
                    });
        });
    });
    return stock;
}

std::vector<LocalProduct> DocumentReads::getActiveProducts() {
    auto& database = context_.database();
    const auto& products = database.products();
    // Both conditions are needed: a product can be switched off without being deleted, and either
    // state takes it out of the list.
    return database.select(products)
        .where(products.isActive.equals(true) && products.deletedAt.isNull())
        .orderBy({products.name.asc()})
        .get();
}

}  // namespace tavro
