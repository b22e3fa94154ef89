/*
 * Posts a sale or a purchase as one unit: document row, payments, lines, attachments, stock
 * movements, journal, cash, audit entry and queued payload are written in one transaction. The
 * helpers pass a NewDocument along and fill it step by step, so their order matters: pricing
 * supplies the totals that the payment and credit checks need, and the written row supplies what
 * the cash, journal and payload steps read. Refusals are exceptions, which leave the transaction
 * and also remove the attachment files copied so far. Quantities and amounts are integers, with
 * 128-bit intermediates where sums or products could overflow.
 */
#include "features/operations/trade/document_service.h"

#include "core/domain/amount_bounds.h"
#include "core/domain/audit_actions.h"
#include "core/domain/cash_movement_types.h"
#include "core/domain/document_types.h"
#include "core/domain/payment_methods.h"
#include "core/domain/register.h"
#include "core/domain/statuses.h"
#include "core/domain/stock_movement_types.h"
#include "core/errors.h"
#include "core/text/quantity_text.h"
#include "core/text/typed_date.h"
#include "features/operations/parties/customer_reads.h"
#include "features/operations/parties/party_checks.h"
#include "features/operations/stock/cash_book.h"
#include "features/operations/trade/attachment_copies.h"
#include "features/operations/trade/document_amounts.h"
#include "features/operations/trade/document_payload.h"
#include "features/operations/write/write_scope.h"

#include <QFileInfo>
#include <QHash>

#include <sqlite3.h>

#include <limits>

namespace tavro {

namespace {

// One message serves overflow, out-of-range sums and bad item input alike, so the user reads the
// same text whichever check refused the line.
QString badQuantityOrPrice() {
    return QStringLiteral("الكمية أو السعر غير صحيح.");
}

bool fits64(__int128 value) {
    return value >= std::numeric_limits<int64_t>::min() &&
           value <= std::numeric_limits<int64_t>::max();
}

// A sum or product that must still be a 64-bit value.
int64_t checked(__int128 value) {
    if (!fits64(value)) throw InvalidArgument(badQuantityOrPrice());
    return static_cast<int64_t>(value);
}

// A line's or the document's sum, within the bounds of a stored amount.
int64_t bounded(int64_t amount) {
    if (!bounds::amountInRange(amount)) throw InvalidArgument(badQuantityOrPrice());
    return amount;
}

// numerator / denominator (denominator > 0), halves away from zero.
__int128 roundDiv(__int128 numerator, __int128 denominator) {
    // Division works on the magnitude and the sign is put back afterwards, so both signs round
    // alike: 7/2 gives 3 remainder 1, and 1*2 >= 2 lifts it to 4, while -7/2 gives -4. 7/3 stays
    // 2, because 1*2 < 3.
    const bool negative = numerator < 0;
    const __int128 magnitude = negative ? -numerator : numerator;
    __int128 q = magnitude / denominator;
    if ((magnitude % denominator) * 2 >= denominator) ++q;
    return negative ? -q : q;
}

// Missing, empty and blank-only text all become nullopt, so later code has a single form of "not
// given" to test, and references compare without stray outer spaces.
std::optional<QString> trimmedOrNone(const std::optional<QString>& text) {
    if (!text) return std::nullopt;
    const QString trimmed = text->trimmed();
    if (trimmed.isEmpty()) return std::nullopt;
    return trimmed;
}

// Decided by the file name's ending alone, in any letter case; the content is not opened. Any
// ending other than .pdf and .png is recorded as JPEG.
QString mimeTypeOf(const QString& fileName) {
    const QString lower = fileName.toLower();
    if (lower.endsWith(QLatin1String(".pdf"))) return QStringLiteral("application/pdf");
    if (lower.endsWith(QLatin1String(".png"))) return QStringLiteral("image/png");
    return QStringLiteral("image/jpeg");
}

// What the lines of one product need to know of its stock.
struct ProductStock {
    // May be negative, since products that allow negative stock can be sold below zero.
    int64_t availableMilli = 0;
    int64_t averageCostMinor = 0;
    // Tells "nothing ever came in" apart from "came in at a cost of 0"; averageCostMinor is 0 in
    // both cases.
    bool hasIncoming = false;
};

// `availableMilli` is the stock of the main warehouse, which a sale issues from; the average
// cost counts the incoming movements of every warehouse.
ProductStock stockOf(AppDatabase& database, const QString& productId) {
    // Quantity times cost can exceed 64 bits even for a single movement, so the sums stay 128-bit
    // until the final results are narrowed by checked().
    __int128 available = 0;
    __int128 incomingQuantity = 0;
    __int128 incomingCost = 0;
    database.run([&](db::Connection& c) {
        // The placeholders bind in order of appearance: the warehouse in the select list first,
        // then the product. The third column is 1 for a movement in the main warehouse and 0
        // elsewhere.
        c.query(QStringLiteral("SELECT \"quantity_milli\", \"unit_cost_minor\", "
                               "\"warehouse_id\" = ? FROM \"stock_movements\" WHERE "
                               "\"product_id\" = ?"),
                {QString(warehouse::kMainId), productId}, [&](sqlite3_stmt* stmt) {
                    const int64_t quantity = sqlite3_column_int64(stmt, 0);
                    if (sqlite3_column_int64(stmt, 2) != 0) available += quantity;
                    // Issues carry negative quantities and leave the average alone. Receipts of
                    // 2000 at 500 and 1000 at 800 followed by an issue of 1500, all in the main
                    // warehouse, give 1800000 / 3000 = 600 as the average and 1500 available.
                    if (quantity > 0) {
                        incomingQuantity += quantity;
                        incomingCost +=
                            static_cast<__int128>(quantity) * sqlite3_column_int64(stmt, 1);
                    }
                });
    });
    ProductStock stock;
    stock.availableMilli = checked(available);
    stock.hasIncoming = incomingQuantity > 0;
    // Guards the division: without incoming movements the denominator would be 0.
    if (stock.hasIncoming)
        stock.averageCostMinor = checked(roundDiv(incomingCost, incomingQuantity));
    return stock;
}

// What the steps of one new document build up inside its one transaction.
struct NewDocument {
    // Held by reference, so the WriteScope must outlive this struct; createDocument declares it
    // first.
    const WriteScope& write;
    QString type;
    bool sale = false;
    QString id;
    // One moment for the whole document: its date, payments, attachments and stock movements all
    // carry this same value.
    QDateTime stamp;
    std::optional<QString> partyId;
    QString number = {};
    DocumentAmounts amounts = {};
    // Its size doubles as the index of the item being priced and, plus one, as the next line
    // number.
    std::vector<LocalDocumentLine> lines = {};
    QHash<QString, LocalProduct> products = {};  // the lines' products by id
    LocalDocument row = {};
};

// A supplier's invoice number names one live purchase of his.
void refuseUsedSupplierReference(AppDatabase& database, const std::optional<QString>& partyId,
                                 const std::optional<QString>& reference) {
    // Without a supplier or without a reference there is nothing that could clash, so such
    // purchases may repeat freely. The reference arrives already trimmed.
    if (!partyId || !reference) return;
    const auto& documents = database.documents();
    const bool used =
        !database.select(documents)
             .where(documents.documentType.equals(QString(document_type::kPurchase)) &&
                    documents.partyId.equals(*partyId) &&
                    documents.supplierReference.equals(*reference) && documents.deletedAt.isNull())
             .limit(1)
             .get()
             .empty();
    if (used) throw StateError(QStringLiteral("رقم فاتورة المورد مسجل سابقًا لهذا المورد."));
}

// Called inside the transaction. The S or P between register code and running number keeps sales
// and purchases apart at sight.
QString businessNumber(const WriteScope& write, bool sale) {
    return QStringLiteral("%1-%2-%3")
        .arg(cash_register::kCode)
        .arg(sale ? QStringLiteral("S") : QStringLiteral("P"))
        .arg(write.nextNumberMicros());
}

// A sale may not take more than the stock of a product that forbids negative stock; `wanted`
// counts the document's earlier lines of the product too.
void checkStock(const LocalProduct& product, const ProductStock& stock, __int128 wanted) {
    // Untracked products, and those allowed to go negative, skip the comparison altogether.
    // Selling exactly what is available passes; only a larger quantity is refused.
    if (!product.trackInventory || product.allowNegativeStock) return;
    if (stock.availableMilli < wanted)
        throw StateError(QStringLiteral("الرصيد غير كافٍ للمنتج ") + product.name +
                         QStringLiteral(". المتاح ") + quantityText(stock.availableMilli) +
                         QStringLiteral("."));
}

// A sold line's cost is the product's average incoming cost, or its purchase price before
// any stock came in; a purchased line's is its own price.
int64_t costSnapshot(const NewDocument& doc, const DocumentItemInput& item,
                     const LocalProduct& product, const ProductStock& stock) {
    if (!doc.sale) return item.unitPriceMinor;
    // The choice rests on hasIncoming and not on the average being nonzero, so goods received free
    // of charge are costed at 0 instead of falling back to the purchase price.
    return stock.hasIncoming ? stock.averageCostMinor : product.purchasePriceMinor;
}

// The line number comes from the lines already stored in doc, so each result must be appended
// before the next line is built; the first line gets 1.
LocalDocumentLine lineOf(const NewDocument& doc, const DocumentItemInput& item,
                         const DocumentLineAmounts& amounts, int64_t costMinor) {
    return {.id = doc.write.newId(),
            .documentId = doc.id,
            .lineNumber = static_cast<int64_t>(doc.lines.size()) + 1,
            .productId = item.productId,
            .description = item.description,
            .quantityMilli = item.quantityMilli,
            .unitPriceMinor = item.unitPriceMinor,
            .unitCostSnapshotMinor = costMinor,
            .taxRateBps = item.taxRateBps,
            .lineSubtotalMinor = amounts.subtotalMinor,
            .lineTaxMinor = amounts.taxMinor,
            .lineTotalMinor = amounts.totalMinor};
}

// The lines at the amounts the point of sale shows for its cart, each line's product loaded
// and, on a sale, its stock checked, in item order.
void priceLines(NewDocument& doc, const std::vector<DocumentItemInput>& items) {
    auto& database = doc.write.database();
    const auto& products = database.products();
    // Each product's stock is read once per document. It stays valid through the loop because the
    // movements are written later, by moveStock, which is also why earlier lines have to be
    // counted separately in soldById.
    QHash<QString, ProductStock> stockById;
    QHash<QString, int64_t> soldById;  // the document's lines so far, per product
    doc.amounts = documentAmounts(items);
    doc.lines.reserve(items.size());
    for (const auto& item : items) {
        // A price of 0 is accepted, for goods given away, but a quantity of 0 is not. A failure on
        // a later item abandons the whole document.
        if (item.quantityMilli <= 0 || item.unitPriceMinor < 0 ||
            item.quantityMilli > bounds::kMaxQuantityMilli ||
            item.unitPriceMinor > bounds::kMaxAmountMinor)
            throw InvalidArgument(badQuantityOrPrice());
        // The amounts were computed for all items up front. Each pass appends exactly one line, so
        // the number of lines so far is the index of the current item; skipping an item here would
        // shift every amount after it.
        const DocumentLineAmounts& amounts = doc.amounts.lines[doc.lines.size()];
        bounded(amounts.subtotalMinor);
        bounded(amounts.totalMinor);
        if (!doc.products.contains(item.productId)) {
            doc.products.insert(
                item.productId,
                database.select(products).where(products.id.equals(item.productId)).getSingle());
            stockById.insert(item.productId, stockOf(database, item.productId));
        }
        const LocalProduct& product = doc.products[item.productId];
        const ProductStock& stock = stockById[item.productId];
        // With 5000 available, two lines of 3000 each fit on their own, but the second one is
        // checked with wanted = 6000 and refused.
        const __int128 wanted = __int128{soldById.value(item.productId)} + item.quantityMilli;
        if (doc.sale) checkStock(product, stock, wanted);
        soldById[item.productId] = checked(wanted);
        doc.lines.push_back(lineOf(doc, item, amounts, costSnapshot(doc, item, product, stock)));
    }
    // Lines that are each within bounds can still add up to more than a stored amount may hold, so
    // the document's sums are checked again.
    bounded(doc.amounts.subtotalMinor);
    bounded(doc.amounts.taxMinor);
    bounded(doc.amounts.totalMinor);
}

// The payment entries' sum, or without entries the amount given; 0 up to the total.
int64_t paidAmount(int64_t paidMinor, const std::vector<DocumentPaymentInput>& payments,
                   int64_t totalMinor) {
    // Entries take precedence: with paidMinor 0 and entries of 3000 and 2000 on a total of 5000,
    // the result is 5000. Only the sum is judged here; paymentEntry later refuses an entry that is
    // zero or negative.
    __int128 paid = paidMinor;
    if (!payments.empty()) {
        paid = 0;
        for (const auto& entry : payments) paid += entry.amountMinor;
    }
    if (paid < 0 || paid > totalMinor)
        throw InvalidArgument(QStringLiteral("المبلغ المدفوع غير صحيح."));
    // The range check bounds the value by a 64-bit total, so this narrowing loses nothing.
    return static_cast<int64_t>(paid);
}

// What a sale leaves unpaid goes to an active customer, within his credit limit when he has
// one.
void checkCredit(AppDatabase& database, const std::optional<QString>& partyId,
                 int64_t unpaidMinor) {
    // Called only when something stays unpaid, so a fully paid sale needs no customer.
    if (!partyId) throw StateError(QStringLiteral("يجب اختيار عميل عند البيع الجزئي أو الآجل."));
    const auto& parties = database.parties();
    const auto party = database.select(parties).where(parties.id.equals(*partyId)).getSingle();
    if (!party.isActive) throw StateError(QStringLiteral("حساب العميل موقوف."));
    // A limit of 0 means no limit. The balance is read before this sale is written, so the new
    // debt is passed alongside it; calling this after writeDocument would change what the balance
    // covers.
    if (party.creditLimitMinor > 0 &&
        customer_balance::exceedsCreditLimit(party.creditLimitMinor,
                                             customer_balance::of(database, *partyId), unpaidMinor))
        throw StateError(
            QStringLiteral("العملية تتجاوز سقف ائتمان العميل وتتطلب موافقة المدير وسببًا واضحًا."));
}

// A sale names a customer, a purchase a supplier (or a party that is both), when it names one.
void checkPartyKind(AppDatabase& database, bool sale, const std::optional<QString>& partyId) {
    // A document without a party is allowed here; a sale that leaves money unpaid has already been
    // stopped by checkCredit in that case.
    if (!partyId) return;
    if (sale)
        party_checks::requireCustomer(database, *partyId);
    else
        party_checks::requireSupplier(database, *partyId);
}

// The document's row, "posted" and waiting to be pushed; what is left unpaid falls due after
// the usual delay.
void writeDocument(NewDocument& doc, int64_t paidMinor, const QString& paymentMethod,
                   const QString& notes, const DocumentExtras& extras,
                   const std::optional<QString>& supplierReference) {
    // Any shortfall counts: 4999 paid on a total of 5000 gets a due date, 5000 paid gets none.
    const bool unpaid = paidMinor < doc.amounts.totalMinor;
    // The row is kept in doc because the cash, journal and payload steps read it. Two or more
    // payment entries mark the document as mixed even when they use the same method; with one or
    // none the caller's method is stored.
    doc.row = {.id = doc.id,
               .organizationId = kOrganizationId,
               .documentType = doc.type,
               .documentNumber = doc.number,
               .partyId = doc.partyId,
               .supplierReference = supplierReference,
               .documentDate = doc.stamp,
               .dueDate = unpaid ? std::optional<QDateTime>(storedTime(doc.write.now().micros +
                                                                       document_due::kAfterMicros))
                                 : std::nullopt,
               .status = QString(status::kPosted),
               .subtotalMinor = doc.amounts.subtotalMinor,
               .taxMinor = doc.amounts.taxMinor,
               .totalMinor = doc.amounts.totalMinor,
               .paidMinor = paidMinor,
               .paymentMethod =
                   extras.payments.size() >= 2 ? QString(payment_method::kMixed) : paymentMethod,
               .notes = trimmedOrNone(notes),
               .version = 0,
               .syncStatus = QString(status::kPending),
               .createdAt = doc.stamp,
               .updatedAt = doc.stamp,
               .deletedAt = std::nullopt};
    auto& database = doc.write.database();
    database.insert(database.documents(), doc.row);
}

// One payment entry as stored: cash is settled at once, cards and checks wait.
LocalDocumentPayment paymentEntry(const NewDocument& doc, const DocumentPaymentInput& entry) {
    const bool cash = entry.method == payment_method::kCash;
    const bool check = entry.method == payment_method::kCheck;
    // The tendered sum may exceed the amount, as when 5000 is handed over for 4500, but may not
    // fall short of it. A method other than cash, check or card is refused.
    if ((!cash && !check && entry.method != payment_method::kCard) || entry.amountMinor <= 0 ||
        entry.tenderedMinor < entry.amountMinor || entry.tenderedMinor > bounds::kMaxAmountMinor ||
        !text::isTypedDateInRange(entry.dueDate))
        throw InvalidArgument(QStringLiteral("تفاصيل وسيلة الدفع غير صحيحة."));
    // Trimmed before the test below, so a check number made of blanks counts as missing.
    const auto reference = trimmedOrNone(entry.reference);
    if (check && (!reference || !entry.dueDate))
        throw InvalidArgument(QStringLiteral("رقم الشيك وتاريخ استحقاقه مطلوبان."));
    return {.id = doc.write.newId(),
            .documentId = doc.id,
            .method = entry.method,
            .amountMinor = entry.amountMinor,
            .tenderedMinor = entry.tenderedMinor,
            .reference = reference,
            .bankName = trimmedOrNone(entry.bankName),
            .dueDate = entry.dueDate,
            .status = QString(cash ? status::kSettled : status::kPending),
            .createdAt = doc.stamp};
}

// Writes the payment entries and the lines; returns the cash the document brings or pays.
int64_t writeLinesAndPayments(const NewDocument& doc,
                              const std::vector<DocumentPaymentInput>& payments,
                              const QString& paymentMethod) {
    // All entries are validated and built before the batch starts, so a bad one throws before any
    // payment or line is inserted.
    std::vector<LocalDocumentPayment> entries;
    int64_t cashMinor = 0;
    for (const auto& entry : payments) {
        entries.push_back(paymentEntry(doc, entry));
        // Counts the amount settled, not the sum tendered: 5000 handed over for 4500 adds 4500,
        // since the change goes back.
        if (entry.method == payment_method::kCash) cashMinor += entry.amountMinor;
    }
    // Without entries the document's own method decides, and the whole paid amount is cash or none
    // of it is. This reads doc.row, so writeDocument must have run before.
    if (payments.empty() && paymentMethod == payment_method::kCash) cashMinor = doc.row.paidMinor;
    auto& database = doc.write.database();
    database.batch([&](db::Batch& batch) {
        batch.insertAll(database.documentPayments(), entries);
        batch.insertAll(database.documentLines(), doc.lines);
    });
    return cashMinor;
}

// Copies each attachment file that exists into the document's folder and writes its row.
std::vector<LocalDocumentAttachment> writeAttachments(const NewDocument& doc,
                                                      AttachmentCopies& copies,
                                                      const QStringList& paths) {
    auto& database = doc.write.database();
    std::vector<LocalDocumentAttachment> attachments;
    for (const QString& path : paths) {
        const QFileInfo source(path);
        // A path that is missing or names a folder is passed over silently; the document is still
        // posted, without that attachment.
        if (!source.isFile()) continue;
        const QString fileName = source.fileName();
        const QString copy = copies.copy(path, fileName);
        // The row keeps the source's file name for display but points at the copy, and the size is
        // measured on the copy, so later changes to the source file do not matter.
        LocalDocumentAttachment attachment{.id = doc.write.newId(),
                                           .documentId = doc.id,
                                           .fileName = fileName,
                                           .localPath = copy,
                                           .mimeType = mimeTypeOf(fileName),
                                           .fileSize = QFileInfo(copy).size(),
                                           .syncStatus = QString(status::kPending),
                                           .createdAt = doc.stamp};
        database.insert(database.documentAttachments(), attachment);
        attachments.push_back(std::move(attachment));
    }
    return attachments;
}

// The caller sets the sign: positive receives, negative issues. Movements go to the main
// warehouse, the same one stockOf counts as available.
void writeMovement(const NewDocument& doc, const LocalDocumentLine& line, QLatin1String type,
                   int64_t quantityMilli, int64_t unitCostMinor) {
    auto& database = doc.write.database();
    database.insert(database.stockMovements(), LocalStockMovement{.id = doc.write.newId(),
                                                                  .organizationId = kOrganizationId,
                                                                  .warehouseId = warehouse::kMainId,
                                                                  .productId = line.productId,
                                                                  .movementType = QString(type),
                                                                  .quantityMilli = quantityMilli,
                                                                  .unitCostMinor = unitCostMinor,
                                                                  .sourceType = doc.type,
                                                                  .sourceId = doc.id,
                                                                  .occurredAt = doc.stamp,
                                                                  .createdAt = doc.stamp});
}

// A purchase keeps each product's link to its supplier current: the line's price, and a new
// link is primary only when the product has none.
void keepSupplierLinks(const NewDocument& doc) {
    auto& database = doc.write.database();
    const auto& links = database.productSuppliers();
    // Links are written line by line, not batched, so a second line of the same product finds the
    // link made by the first. Lines at 500 and then 450 leave one link with 450 as the last price.
    for (const auto& line : doc.lines) {
        auto existing = database.select(links)
                            .where(links.productId.equals(line.productId) &&
                                   links.supplierId.equals(*doc.partyId))
                            .limit(1)
                            .get();
        bool primary = false;
        if (existing.empty())
            primary =
                database.select(links)
                    .where(links.productId.equals(line.productId) && links.isPrimary.equals(true))
                    .limit(1)
                    .get()
                    .empty();
        const LocalProductSupplier* old = existing.empty() ? nullptr : &existing.front();
        // Reusing the old id turns the insert into an update of that link. The supplier's SKU, the
        // primary flag and the creation time are carried over, since otherwise the update would
        // overwrite them.
        database.insertOnConflictUpdate(
            links, LocalProductSupplier{.id = old ? old->id : doc.write.newId(),
                                        .productId = line.productId,
                                        .supplierId = *doc.partyId,
                                        .supplierSku = old ? old->supplierSku : std::nullopt,
                                        .lastPurchasePriceMinor = line.unitPriceMinor,
                                        .isPrimary = old ? old->isPrimary : primary,
                                        .createdAt = old ? old->createdAt : doc.stamp,
                                        .updatedAt = doc.stamp});
    }
}

// A purchase receives every line at its price; a sale issues the lines of tracked products at
// their cost.
void moveStock(const NewDocument& doc) {
    if (!doc.sale) {
        for (const auto& line : doc.lines)
            writeMovement(doc, line, stock_movement_type::kPurchaseReceipt, line.quantityMilli,
                          line.unitPriceMinor);
        // keepSupplierLinks dereferences partyId without a test, so this condition is its
        // precondition.
        if (doc.partyId) keepSupplierLinks(doc);
        return;
    }
    // The lookup needs no test for a missing product, because priceLines loaded one for every
    // line. A sold quantity of 3000 is written as -3000, at the cost fixed when the line was
    // priced.
    for (const auto& line : doc.lines)
        if (doc.products.constFind(line.productId)->trackInventory)
            writeMovement(doc, line, stock_movement_type::kSaleIssue, -line.quantityMilli,
                          line.unitCostSnapshotMinor);
}

// Documents paid by card or check, or left wholly unpaid, bring 0 and leave the cash book
// untouched. The amount passed on is positive for sales and purchases alike; the movement type
// tells them apart.
void recordCash(const NewDocument& doc, int64_t cashMinor) {
    if (cashMinor <= 0) return;
    cash_book::recordInOpenShift(
        doc.write,
        {.amountMinor = cashMinor,
         .description = doc.number,
         .type = QString(doc.sale ? cash_movement_type::kSale : cash_movement_type::kPurchase),
         .sourceType = doc.type,
         .sourceId = doc.id});
}

}  // namespace

// Only a reference is kept, so the context must outlive the service.
DocumentService::DocumentService(WriteContext& context) : context_(context) {}

QString DocumentService::createDocument(const std::vector<DocumentItemInput>& items,
                                        const QString& notes, int64_t paidMinor,
                                        const std::optional<QString>& partyId,
                                        const QString& paymentMethod, const QString& type,
                                        const DocumentExtras& extras) {
    // A type that is not a sale is held to the purchase permission first, and only then is an
    // unknown type refused, so no type gets past the permission request.
    const bool sale = type == document_type::kSale;
    const auto write =
        context_.begin({sale ? Permission::SalesCreate : Permission::PurchasesManage});
    if ((!sale && type != document_type::kPurchase) || items.empty())
        throw InvalidArgument(QStringLiteral("نوع المستند أو البنود غير صحيحة."));

    // The id is drawn before the transaction because AttachmentCopies needs it as well as the
    // rows.
    NewDocument doc{.write = write,
                    .type = type,
                    .sale = sale,
                    .id = write.newId(),
                    .stamp = write.now().stored(),
                    .partyId = partyId};
    // Declared outside the try block so that the handler can still reach the list of copies.
    AttachmentCopies copies(doc.id);
    try {
        return write.transact([&] {
            const auto supplierReference = trimmedOrNone(extras.supplierReference);
            // Runs before this purchase's own row exists; after writeDocument the query would find
            // the new document and refuse it as its own duplicate.
            if (!sale) refuseUsedSupplierReference(write.database(), partyId, supplierReference);
            doc.number = businessNumber(write, sale);
            priceLines(doc, items);
            const int64_t paid = paidAmount(paidMinor, extras.payments, doc.amounts.totalMinor);
            if (sale && paid < doc.amounts.totalMinor)
                checkCredit(write.database(), partyId, doc.amounts.totalMinor - paid);
            // The last check of the party before anything is inserted.
            checkPartyKind(write.database(), sale, partyId);
            writeDocument(doc, paid, paymentMethod, notes, extras, supplierReference);
            const int64_t cashMinor = writeLinesAndPayments(doc, extras.payments, paymentMethod);
            const auto attachments = writeAttachments(doc, copies, extras.attachmentPaths);
            moveStock(doc);
            write.postDocumentJournal(doc.row, doc.lines);
            recordCash(doc, cashMinor);
            write.audit(audit_action::kCreate, type, doc.id, QStringLiteral("إنشاء ") + doc.number);
            // Comes last because the payload needs the finished row, the lines and the attachment
            // rows. Queuing inside the transaction ties the queued entry to the document it
            // describes.
            write.queue(type, doc.id,
                        document_payload::build(write, doc.row, doc.lines, attachments));
            return doc.id;
        });
    } catch (...) {
        // Copied files are not covered by the database transaction, so they are deleted by hand on
        // any failure. The bare throw then passes the original exception on to the caller
        // unchanged.
        copies.removeAll();
        throw;
    }
}

}  // namespace tavro
