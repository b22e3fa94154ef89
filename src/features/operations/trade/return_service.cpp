/*
 * Takes back sales and purchases, in full or in part, by writing a new return document next to the
 * source. Both public methods load the source, refuse other document types and archived sources,
 * and look up earlier returns. They then build the return's row and lines in memory and hand them
 * to writeReturn, which does all the inserting, posting and queuing. Nothing in the source row
 * records that it was returned: earlier returns are found through the "RETURN:" marker in their
 * notes, so the code writing that marker and the code searching for it must stay in step.
 */
#include "features/operations/trade/return_service.h"

#include "core/domain/audit_actions.h"
#include "core/domain/cash_movement_types.h"
#include "core/domain/document_types.h"
#include "core/domain/payment_methods.h"
#include "core/domain/register.h"
#include "core/domain/statuses.h"
#include "core/domain/stock_movement_types.h"
#include "core/errors.h"
#include "core/text/quantity_text.h"
#include "core/text/rounding.h"
#include "features/operations/stock/cash_book.h"
#include "features/operations/trade/document_payload.h"
#include "features/operations/write/write_scope.h"

#include <QHash>

#include <algorithm>

namespace tavro {

namespace {

// Treats whatever is not a sale as a purchase, so both public methods check the source's type
// before they get here.
QString returnTypeOf(const LocalDocument& source) {
    return source.documentType == document_type::kSale ? QString(document_type::kSaleReturn)
                                                       : QString(document_type::kPurchaseReturn);
}

// Joins the register code, SR for a sale or PR for a purchase, and the next number, with dashes
// between them.
QString returnNumber(const WriteScope& write, const LocalDocument& source) {
    return QStringLiteral("%1-%2-%3")
        .arg(cash_register::kCode)
        .arg(source.documentType == document_type::kSale ? QStringLiteral("SR")
                                                         : QStringLiteral("PR"))
        .arg(write.nextNumberMicros());
}

// Archived documents are found too; refuseArchived turns them down afterwards with its own
// message.
LocalDocument sourceDocument(AppDatabase& database, const QString& documentId) {
    const auto& documents = database.documents();
    return database.select(documents).where(documents.id.equals(documentId)).getSingle();
}

// The live returns of `source`, full or partial, matched on their notes exactly: an id holding
// "%" or "_" must not match other documents' returns.
std::vector<LocalDocument> earlierReturns(AppDatabase& database, const LocalDocument& source) {
    // A full return's notes equal the marker exactly, while a partial return's notes begin with
    // the longer marker and end in the free-text reason. For source id a1 the query accepts
    // "RETURN:a1", or notes whose first 18 characters are "RETURN:a1:PARTIAL:". A return of id a12
    // matches neither form.
    const auto& documents = database.documents();
    const QString full = QStringLiteral("RETURN:") + source.id;
    const QString partial = full + QStringLiteral(":PARTIAL:");
    // The three bound values follow the order of the question marks: the full marker, the length
    // of the partial marker, the partial marker itself.
    const db::Expr notesMatch{QStringLiteral("(\"notes\" = ? OR substr(\"notes\", 1, ?) = ?)"),
                              {full, static_cast<int64_t>(partial.size()), partial}};
    return database.select(documents)
        .where(documents.documentType.equals(returnTypeOf(source)) &&
               documents.deletedAt.isNull() && notesMatch)
        .get();
}

// The source row as the return's: the fields a return keeps, the rest replaced. The archive
// time is never copied: a return is live.
LocalDocument returnRow(const WriteScope& write, const LocalDocument& source,
                        const QString& number) {
    // Starting from a copy keeps the party, the payment method and the money amounts. A full
    // return uses those amounts as they are; a partial return overwrites them after its lines are
    // worked out.
    LocalDocument row = source;
    const QDateTime stamp = write.now().stored();
    row.id = write.newId();
    row.documentType = returnTypeOf(source);
    row.documentNumber = number;
    row.documentDate = stamp;
    row.version = 0;
    row.syncStatus = QString(status::kPending);
    row.createdAt = stamp;
    row.updatedAt = stamp;
    row.deletedAt = std::nullopt;
    return row;
}

// A purchase return issues its goods from the main warehouse: a product that tracks stock and
// forbids negative stock must hold them there (two lines of one product add up).
void checkIssuedStock(AppDatabase& database, const std::vector<LocalDocumentLine>& lines) {
    QHash<QString, int64_t> issued;
    for (const auto& line : lines) issued[line.productId] += line.quantityMilli;
    const auto& products = database.products();
    for (auto it = issued.cbegin(); it != issued.cend(); ++it) {
        const auto product =
            database.select(products).where(products.id.equals(it.key())).getSingleOrNull();
        // Products with no row, without stock tracking or with negative stock allowed are not
        // limited by the warehouse balance.
        if (!product || !product->trackInventory || product->allowNegativeStock) continue;
        // The balance is the sum of signed movements. COALESCE turns the null sum of a product
        // without movements into 0, so returning a positive quantity of it is refused.
        const auto rows = database.customSelect(
            QStringLiteral("SELECT COALESCE(SUM(\"quantity_milli\"), 0) AS q FROM "
                           "\"stock_movements\" WHERE \"product_id\" = ? AND \"warehouse_id\" = ?"),
            {it.key(), warehouse::kMainId});
        const int64_t available = rows.front().integer(QStringLiteral("q"));
        // Equality passes: returning 5000 out of 5000 leaves a balance of 0.
        if (available < it.value())
            throw StateError(QStringLiteral("الرصيد غير كافٍ للمنتج ") + product->name +
                             QStringLiteral(". المتاح ") + quantityText(available) +
                             QStringLiteral("."));
    }
}

// Writes one movement per return line, with the direction in the sign: goods from a sale return
// come in as positive, goods from a purchase return go out as negative. The unit cost is the
// snapshot copied from the source line, not a current cost.
void insertMovements(const WriteScope& write, const LocalDocument& returned,
                     const std::vector<LocalDocumentLine>& lines) {
    auto& database = write.database();
    const bool sale = returned.documentType == document_type::kSaleReturn;
    const QDateTime stamp = write.now().stored();
    // Must run before the inserts, since the new negative movements would count in the balance.
    // With 5000 in stock and 3000 going back, the check sees 5000 now but would see 2000
    // afterwards and refuse.
    if (!sale) checkIssuedStock(database, lines);
    for (const auto& line : lines)
        database.insert(
            database.stockMovements(),
            LocalStockMovement{.id = write.newId(),
                               .organizationId = kOrganizationId,
                               .warehouseId = warehouse::kMainId,
                               .productId = line.productId,
                               .movementType = returned.documentType,
                               .quantityMilli = sale ? line.quantityMilli : -line.quantityMilli,
                               .unitCostMinor = line.unitCostSnapshotMinor,
                               .sourceType = returned.documentType,
                               .sourceId = returned.id,
                               .occurredAt = stamp,
                               .createdAt = stamp});
}

// The order by line number matters to linesLeft and to the partial return, which both use up a
// product's lines from first to last.
std::vector<LocalDocumentLine> linesOf(AppDatabase& database, const QString& documentId) {
    const auto& lines = database.documentLines();
    return database.select(lines)
        .where(lines.documentId.equals(documentId))
        .orderBy({lines.lineNumber.asc()})
        .get();
}

void refuseArchived(const LocalDocument& source) {
    if (source.deletedAt) throw StateError(QStringLiteral("الفاتورة غير متاحة للإرجاع."));
}

// What the live returns of a document took back so far.
struct ReturnedSoFar {
    QHash<QString, int64_t> quantityById;
    // Wider than the stored amounts, so adding up many returns cannot overflow.
    __int128 paidMinor = 0;
};

// Adds up quantities by product, not by source line, because a return line does not record which
// source line it came from. Full returns count as well, so a partial request after one finds
// nothing left.
ReturnedSoFar returnedSoFar(AppDatabase& database, const LocalDocument& source) {
    ReturnedSoFar out;
    for (const auto& earlier : earlierReturns(database, source)) {
        out.paidMinor += earlier.paidMinor;
        for (const auto& line : linesOf(database, earlier.id))
            out.quantityById[line.productId] += line.quantityMilli;
    }
    return out;
}

// What is left of each line, and of each product: earlier returns of a product used up its
// lines in line order, and a request is split over them the same way.
struct LinesLeft {
    // Runs parallel to the source lines: entry i belongs to line i of the vector given to
    // linesLeft.
    std::vector<int64_t> byLine;
    QHash<QString, int64_t> byProduct;
};

// Takes the returned quantities by value because it uses them up while walking the lines. Example:
// two lines of one product hold 3000 and 2000, and 4000 came back earlier. The first line absorbs
// 3000 and has 0 left, the second absorbs the remaining 1000 and has 1000 left, so byProduct is
// 1000.
LinesLeft linesLeft(const std::vector<LocalDocumentLine>& lines,
                    QHash<QString, int64_t> returnedById) {
    LinesLeft out;
    out.byLine.resize(lines.size());
    for (size_t i = 0; i < lines.size(); ++i) {
        const auto& line = lines[i];
        int64_t& already = returnedById[line.productId];
        // A line absorbs at most its own quantity and the rest moves on to the product's next
        // line. std::clamp requires the line quantity to be 0 or more.
        const int64_t used = std::clamp<int64_t>(already, 0, line.quantityMilli);
        already -= used;
        out.byLine[i] = line.quantityMilli - used;
        out.byProduct[line.productId] += out.byLine[i];
    }
    return out;
}

// `line` of the source as the return's line number `number`.
LocalDocumentLine returnLine(const WriteScope& write, const LocalDocument& returned,
                             const LocalDocumentLine& line, int64_t number) {
    // The copy keeps the product, description, unit price, tax rate and cost snapshot of the
    // source line, so a return is valued at the source's terms.
    LocalDocumentLine copy = line;
    copy.id = write.newId();
    copy.documentId = returned.id;
    copy.lineNumber = number;
    return copy;
}

// How one kind of return names itself in its entry and its audit row, and whether it pays the
// paid amount back from the drawer.
struct ReturnKind {
    QString entryDescription;
    AuditAction action;
    QString auditText;
    bool refundsCash = false;
};

// What every return writes once its row and lines are made: the rows, the stock back, the
// reversing entry, the cash (a full return of a cash document), the audit row and the outbox
// row.
void writeReturn(const WriteScope& write, const LocalDocument& source,
                 const LocalDocument& returned, const std::vector<LocalDocumentLine>& lines,
                 const ReturnKind& kind) {
    // Both callers run this inside write.transact. That matters because the stock check in
    // insertMovements can still throw after the document and its lines were inserted.
    auto& database = write.database();
    database.insert(database.documents(), returned);
    database.batch([&](db::Batch& batch) { batch.insertAll(database.documentLines(), lines); });
    insertMovements(write, returned, lines);

    // The amounts come from the return and the cost from its own lines, so a partial return posts
    // only its share.
    write.postJournal({.description = kind.entryDescription,
                       .lines = posting::returnLines(returned.documentType, returned.subtotalMinor,
                                                     returned.taxMinor, returned.totalMinor,
                                                     returned.paidMinor, posting::costOf(lines)),
                       .sourceId = returned.id,
                       .sourceType = returned.documentType,
                       .entryDate = std::nullopt,
                       .partyId = source.partyId});

    // The amount is positive for both kinds of return; the movement type tells whether it belongs
    // to a sale or a purchase. The payment method is read from the source document.
    if (kind.refundsCash && returned.paidMinor > 0 && source.paymentMethod == payment_method::kCash)
        cash_book::recordInOpenShift(write,
                                     {.amountMinor = returned.paidMinor,
                                      .description = returned.documentNumber,
                                      .type = QString(source.documentType == document_type::kSale
                                                          ? cash_movement_type::kSaleReturn
                                                          : cash_movement_type::kPurchaseReturn),
                                      .sourceType = returned.documentType,
                                      .sourceId = returned.id});

    write.audit(kind.action, returned.documentType, returned.id, kind.auditText);
    write.queue(returned.documentType, returned.id,
                document_payload::build(write, returned, lines, {}, true));
}

}  // namespace

ReturnService::ReturnService(WriteContext& context) : context_(context) {}

// Copies the source with its amounts unchanged and all its lines. Sales and purchases both need
// Permission::SalesReturn.
void ReturnService::returnDocument(const QString& documentId) {
    const auto write = context_.begin({Permission::SalesReturn});
    auto& database = write.database();
    write.transact([&] {
        const LocalDocument source = sourceDocument(database, documentId);
        if (source.documentType != document_type::kSale &&
            source.documentType != document_type::kPurchase)
            throw StateError(QStringLiteral("لا يمكن إرجاع هذا المستند."));
        refuseArchived(source);
        // Partial returns count too: a full return after them would take goods and money
        // back twice.
        if (!earlierReturns(database, source).empty())
            throw StateError(QStringLiteral("تم إرجاع هذه الفاتورة سابقًا."));

        const auto sourceLines = linesOf(database, source.id);
        LocalDocument returned = returnRow(write, source, returnNumber(write, source));
        // Replaces the source's own notes with the exact marker that earlierReturns compares by
        // equality; text added here would hide this return from later calls.
        returned.notes = QStringLiteral("RETURN:") + source.id;
        std::vector<LocalDocumentLine> lines;
        lines.reserve(sourceLines.size());
        // Lines are numbered again from 1 in source order, whatever numbers the source used.
        for (const auto& line : sourceLines)
            lines.push_back(
                returnLine(write, returned, line, static_cast<int64_t>(lines.size()) + 1));
        writeReturn(write, source, returned, lines,
                    {.entryDescription = QStringLiteral("مرتجع ") + source.documentNumber,
                     .action = audit_action::kReturn,
                     .auditText = QStringLiteral("مرتجع ") + source.documentNumber,
                     .refundsCash = true});
    });
}

// Works out what earlier returns left, spreads the requested quantities over the source lines,
// prices each resulting line again and limits the paid amount to what has not been given back yet.
// The reason is required and ends up in the notes and the audit text.
QString ReturnService::returnDocumentPartially(const QString& documentId,
                                               const std::vector<PartialReturnItem>& items,
                                               const QString& reason) {
    const auto write = context_.begin({Permission::SalesReturn});
    const QString why = reason.trimmed();
    if (items.empty() || why.isEmpty())
        throw InvalidArgument(QStringLiteral("اختر أصناف المرتجع واكتب السبب."));
    auto& database = write.database();
    return write.transact([&] {
        const LocalDocument source = sourceDocument(database, documentId);
        if (source.documentType != document_type::kSale &&
            source.documentType != document_type::kPurchase)
            throw StateError(QStringLiteral("نوع الفاتورة لا يدعم المرتجع الجزئي."));
        refuseArchived(source);
        const auto sourceLines = linesOf(database, source.id);

        const ReturnedSoFar earlier = returnedSoFar(database, source);
        const LinesLeft left = linesLeft(sourceLines, earlier.quantityById);
        QHash<QString, int64_t> requestedById;
        // Assigns rather than adds, so if a product is listed twice the last quantity counts.
        for (const auto& item : items) requestedById[item.productId] = item.quantityMilli;

        LocalDocument returned = returnRow(write, source, returnNumber(write, source));
        std::vector<LocalDocumentLine> lines;
        // The totals are summed in 128 bits and narrowed only when they are stored in the return
        // row.
        __int128 subtotal = 0;
        __int128 tax = 0;
        QHash<QString, bool> checkedById;
        for (size_t i = 0; i < sourceLines.size(); ++i) {
            const auto& line = sourceLines[i];
            // A reference into the hash, so what one line takes is gone when the product's next
            // line is reached. With 3000 and 2000 left on two lines and 4000 requested, the first
            // gives 3000 and the second 1000.
            int64_t& wanted = requestedById[line.productId];
            if (wanted < 1) continue;
            // Checked only at the product's first requested line, while wanted is still the full
            // request. Later it has been reduced, but byProduct still holds the product's whole
            // remainder.
            if (!checkedById.value(line.productId)) {
                checkedById[line.productId] = true;
                if (left.byProduct.value(line.productId) < wanted)
                    throw StateError(QStringLiteral("كمية مرتجع ") + line.description +
                                     QStringLiteral(" أكبر من الكمية المتبقية."));
            }
            const int64_t quantity = std::min(wanted, left.byLine[i]);
            // A line used up by earlier returns is passed over and the request moves on to the
            // product's next line.
            if (quantity < 1) continue;
            wanted -= quantity;
            // Quantities are in thousandths and tax rates in hundredths of a percent. A quantity
            // of 2500 at a unit price of 1200 gives a subtotal of 3000; a rate of 1500 on that
            // gives 450 tax and a line total of 3450.
            const int64_t lineSubtotal = mulDivRound(quantity, line.unitPriceMinor, 1000);
            const int64_t lineTax = mulDivRound(line.taxRateBps, lineSubtotal, 10000);
            LocalDocumentLine copy =
                returnLine(write, returned, line, static_cast<int64_t>(lines.size()) + 1);
            copy.quantityMilli = quantity;
            copy.lineSubtotalMinor = lineSubtotal;
            copy.lineTaxMinor = lineTax;
            copy.lineTotalMinor = lineSubtotal + lineTax;
            subtotal += lineSubtotal;
            tax += lineTax;
            lines.push_back(std::move(copy));
        }
        // Reached when all requested quantities are below 1 or none of the products is on the
        // source document.
        if (lines.empty()) throw StateError(QStringLiteral("لا توجد كمية صالحة للإرجاع."));

        returned.subtotalMinor = static_cast<int64_t>(subtotal);
        returned.taxMinor = static_cast<int64_t>(tax);
        returned.totalMinor = static_cast<int64_t>(subtotal + tax);
        // The paid part is what was paid on the source less what earlier returns took back, held
        // between 0 and this return's total. With 5000 paid, 3000 already taken back and a return
        // worth 3450, it is 2000; a return worth 1500 would get 1500.
        __int128 refund = __int128{source.paidMinor} - earlier.paidMinor;
        if (refund < 1) refund = 0;
        if (refund > returned.totalMinor) refund = returned.totalMinor;
        returned.paidMinor = static_cast<int64_t>(refund);
        // The reason comes last because earlierReturns compares only the fixed prefix, so its
        // wording cannot affect the match.
        returned.notes = QStringLiteral("RETURN:") + source.id + QStringLiteral(":PARTIAL:") + why;
        writeReturn(write, source, returned, lines,
                    {.entryDescription = QStringLiteral("مرتجع جزئي ") + source.documentNumber,
                     .action = audit_action::kPartialReturn,
                     .auditText = QStringLiteral("مرتجع جزئي: ") + why,
                     .refundsCash = false});
        return returned.id;
    });
}

}  // namespace tavro
