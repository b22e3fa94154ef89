/*
 * Stores pulled sales, purchases, returns, purchase orders and parked carts, together with the
 * rows and files that hang on them. A document or order is saved through saveVersioned first, and
 * its child rows are touched only when that reports a save. Child rows are read in full, given
 * their parent's id, and then put in place of the stored ones. A purchase also refreshes the links
 * between its products and the supplier, and attachments are decoded, checked and written to the
 * document's folder last. registerTradeAppliers ties these functions to their entity types.
 */
#include "core/domain/document_types.h"
#include "core/domain/entity_types.h"
#include "core/platform/app_log.h"
#include "core/platform/environment.h"
#include "core/sync/applier_support.h"
#include "core/sync/appliers.h"
#include "core/sync/attachment_files.h"
#include "core/sync/page_files.h"
#include "core/sync/sync_names.h"

#include <QDir>
#include <QFileInfo>

// Sales, purchases and their returns with lines, payment entries and attachment files, purchase
// orders and parked carts.
namespace tavro::sync {

namespace {

using namespace keymap;

using Document = DocumentsCompanion;
// One table serves all four document types. Lines, payments and attachments are not listed,
// because applyDocument reads them apart into tables of their own.
const Fields<Document> kDocumentKeys = {
    required("document_type", &Document::documentType),
    required("document_number", &Document::documentNumber),
    optional("party_id", &Document::partyId),
    optional("supplier_reference", &Document::supplierReference),
    required("document_date", &Document::documentDate),
    optional("due_date", &Document::dueDate),
    required("status", &Document::status),
    required("subtotal_minor", &Document::subtotalMinor),
    required("tax_minor", &Document::taxMinor),
    required("total_minor", &Document::totalMinor),
    required("paid_minor", &Document::paidMinor),
    required("payment_method", &Document::paymentMethod),
    optional("notes", &Document::notes),
    dateOrNow("updated_at", &Document::updatedAt),
};

using Line = LocalDocumentLine;
// The parent is no key of a line: applyDocument sets documentId after reading. A line without
// unit_cost_snapshot_minor gets 0 instead of failing.
const Fields<Line> kLineKeys = {
    required("id", &Line::id),
    required("line_number", &Line::lineNumber),
    required("product_id", &Line::productId),
    required("description", &Line::description),
    required("quantity_milli", &Line::quantityMilli),
    required("unit_price_minor", &Line::unitPriceMinor),
    orDefault("unit_cost_snapshot_minor", &Line::unitCostSnapshotMinor, 0),
    required("tax_rate_bps", &Line::taxRateBps),
    required("line_subtotal_minor", &Line::lineSubtotalMinor),
    required("line_tax_minor", &Line::lineTaxMinor),
    required("line_total_minor", &Line::lineTotalMinor),
};

using Payment = DocumentPaymentsCompanion;
// These are the payload's part of a payment; applyDocument adds documentId and createdAt before
// the rows are inserted.
const Fields<Payment> kPaymentKeys = {
    required("id", &Payment::id),
    required("method", &Payment::method),
    required("amount_minor", &Payment::amountMinor),
    required("tendered_minor", &Payment::tenderedMinor),
    required("status", &Payment::status),
    optional("reference", &Payment::reference),
    optional("bank_name", &Payment::bankName),
    optional("due_date", &Payment::dueDate),
};

using Attachment = LocalDocumentAttachment;
// The key content_base64 is left out because it goes to a file and not to a column.
// replaceAttachments reads it separately and fills in the remaining columns.
const Fields<Attachment> kAttachmentKeys = {
    required("id", &Attachment::id),
    required("file_name", &Attachment::fileName),
    required("mime_type", &Attachment::mimeType),
    required("file_size", &Attachment::fileSize),
};

using Order = PurchaseOrdersCompanion;
const Fields<Order> kOrderKeys = {
    required("supplier_id", &Order::supplierId),
    required("order_number", &Order::orderNumber),
    required("status", &Order::status),
    required("order_date", &Order::orderDate),
    optional("expected_delivery_date", &Order::expectedDeliveryDate),
    optional("notes", &Order::notes),
    dateOrNow("updated_at", &Order::updatedAt),
};

using OrderItem = LocalPurchaseOrderItem;
// The item's purchaseOrderId is taken from the change by applyPurchaseOrder, not from the payload.
const Fields<OrderItem> kOrderItemKeys = {
    required("id", &OrderItem::id),
    required("product_id", &OrderItem::productId),
    required("description", &OrderItem::description),
    required("quantity_milli", &OrderItem::quantityMilli),
    required("unit_cost_minor", &OrderItem::unitCostMinor),
};

using SuspendedSale = LocalSuspendedSale;
const Fields<SuspendedSale> kSuspendedSaleKeys = {
    required("label", &SuspendedSale::label),
    required("payment_method", &SuspendedSale::paymentMethod),
    required("cart_json", &SuspendedSale::cartJson),
    optional("customer_id", &SuspendedSale::customerId),
    required("created_at", &SuspendedSale::createdAt),
};

template <class Row>
std::vector<Row> rowsOf(const Fields<Row>& fields, const Json& array, const QDateTime& now) {
    // Rows keep the order of the array and share one `now`. If an item fails to read, the
    // exception leaves before the caller has got a single row, so no partial list is ever stored.
    std::vector<Row> rows;
    for (const Json& item : array) rows.push_back(read(fields, item, now));
    return rows;
}

// A purchase keeps each product's link to its supplier current: the last line's price, and a
// new link is primary only when the product has none.
void updateSupplierLinks(const ApplierContext& c, const QDateTime& now, const QString& supplierId,
                         const std::vector<Line>& lines) {
    AppDatabase& db = c.db;
    const auto& links = db.productSuppliers();
    for (const Line& line : lines) {
        // Looked up anew for each line, since an earlier line of the same purchase may have just
        // created the link. Two lines of a new product at 500 and then 450 give one link: the
        // first inserts it, the second finds it and sets the price to 450.
        const auto found = db.select(links)
                               .where(links.productId.equals(line.productId) &&
                                      links.supplierId.equals(supplierId))
                               .getSingleOrNull();
        // A server could leave two primary links; one is enough to answer.
        const bool hasPrimary =
            !db.select(links)
                 .where(links.productId.equals(line.productId) && links.isPrimary.equals(true))
                 .limit(1)
                 .get()
                 .empty();
        ProductSuppliersCompanion link;
        // Reusing the found id makes the write below an update of that link; a fresh id is drawn
        // only for a product and supplier not yet linked.
        link.id = found ? found->id : c.uuid->v4();
        link.productId = line.productId;
        link.supplierId = supplierId;
        // A purchase line carries no supplier SKU, so the stored one is copied over; the upsert
        // would otherwise have nothing to keep it by.
        link.supplierSku = found ? found->supplierSku : std::nullopt;
        link.lastPurchasePriceMinor = line.unitPriceMinor;
        // A known link keeps its flag even when no link of the product is primary. A new one
        // becomes primary only if hasPrimary is false, so buying once from a second supplier does
        // not displace the first.
        link.isPrimary = found ? found->isPrimary : !hasPrimary;
        link.createdAt = found ? found->createdAt : now;
        link.updatedAt = now;
        db.insertOnConflictUpdate(links, link);
    }
}

// Strict standard Base64; any other text fails the page.
QByteArray decodeBase64(const QString& text) {
    // The decoder stops at an illegal character but can accept a text whose closing "=" is left
    // off. The length test covers that case: "QUI" has 3 characters and is refused, "QUI=" has 4
    // and passes.
    auto decoded =
        QByteArray::fromBase64Encoding(text.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded || text.size() % 4 != 0)
        throw FormatException(QStringLiteral("An attachment's content is not valid Base64."));
    return *std::move(decoded);
}

void logSkippedAttachment(const QString& documentId, const QString& attachmentId,
                          const QString& why) {
    platform::appendLogLine(
        QStringLiteral("Pulled attachment %1 of document %2 stored without its file: %3")
            .arg(attachmentId, documentId, why));
}

// Whether `path`, links resolved, is a file directly inside `folder` as it really is.
bool staysInside(const QString& folder, const QString& path) {
    // canonicalFilePath is empty for a path that does not exist, so the folder must be made before
    // this is called; a missing folder gives false.
    const QString realFolder = QFileInfo(folder).canonicalFilePath();
    if (realFolder.isEmpty()) return false;
    const QFileInfo target(path);
    // An existing target is followed through its links: a.pdf linked to /tmp/x has the parent /tmp
    // and is refused. A target that does not exist has no canonical path, so its parent folder is
    // compared instead.
    const QString realTarget = target.exists() ? target.canonicalFilePath() : path;
    return QFileInfo(QFileInfo(realTarget).absolutePath()).canonicalFilePath() == realFolder;
}

// Rows and files of a document's attachments. A hostile, oversized or unwritable item is
// stored as a row without a file, so it neither writes outside the folder nor holds back
// later changes.
void replaceAttachments(AppDatabase& db, const RemoteChange& change, const QDateTime& now,
                        const Json& items) {
    const QString& documentId = change.entityId;
    const auto& table = db.documentAttachments();
    // The payload's list takes the place of the stored rows, so an attachment dropped at the
    // server loses its row here, and an empty list leaves none.
    db.deleteWhere(table, table.documentId.equals(documentId));
    for (const Json& item : items) {
        auto row = read(kAttachmentKeys, item, now);
        const auto content = keys::optionalText(item, "content_base64");
        row.documentId = documentId;
        row.syncStatus = QString(status::kSynced);
        row.createdAt = now;
        // An empty path marks a row without a file. It stays so for a rejected item and is filled
        // in only after the checks and the write below.
        row.localPath = QString();
        const AttachmentFileName stored = attachmentFileName(documentId, row.id, row.fileName);
        // From here on an empty rejection means the item is still accepted, and each later step
        // runs only then. The first reason found is the one that gets logged.
        QString rejection = stored.rejection;
        // Four Base64 characters carry three bytes: an oversized body is refused undecoded.
        if (rejection.isEmpty() && content && content->size() / 4 * 3 > kMaxAttachmentBytes + 2)
            rejection = QStringLiteral("the content is above 25 MB");
        std::optional<QByteArray> bytes;
        if (rejection.isEmpty() && content) {
            // This stands outside the try block on purpose of its effect: bad Base64 throws out of
            // the method and fails the page, while a size, path or write problem rejects just this
            // item.
            bytes = decodeBase64(*content);
            // The estimate above counts padding as data, hence its allowance of 2: "QQ==" counts
            // as 3 bytes but carries 1. The decoded size settles the limit exactly.
            if (bytes->size() > kMaxAttachmentBytes)
                rejection = QStringLiteral("the content is above 25 MB");
        }
        if (rejection.isEmpty()) {
            const QString folder = documentFolder(documentId);
            // The name may be dereferenced only because the rejection is empty; a refused file
            // name never gets here.
            const QString path = QDir(folder).filePath(*stored.name);
            try {
                // The folder has to exist before staysInside can resolve it, and that check has to
                // come before the write, which would otherwise follow a link out of the folder.
                platform::makePrivateFolder(folder);
                if (!staysInside(folder, path))
                    rejection = QStringLiteral("the file would land outside its folder");
                else if (bytes && change.files)
                    change.files->write(path, *bytes);
                else if (bytes)
                    PageFiles::writeWhole(path, *bytes);
            } catch (const Error& e) {
                // An Error from making the folder or writing the file becomes a reason for this
                // item alone, and the loop goes on to the next attachment.
                rejection = e.text();
            }
            // Set only once nothing above has failed. An item without content writes no file but
            // still gets the path where its file belongs.
            if (rejection.isEmpty()) row.localPath = path;
        }
        if (!rejection.isEmpty()) logSkippedAttachment(documentId, row.id, rejection);
        db.insert(table, row);
    }
}

void applyDocument(const ApplierContext& c, const QDateTime& now, const RemoteChange& change,
                   const Json& payload) {
    AppDatabase& db = c.db;
    const auto saved = saveVersioned(
        db, db.documents(), kDocumentKeys, change, payload, now,
        [&](Document& row, const auto&) { row.deletedAt = archivedAt(change, payload, now); });
    // Without a save the method ends here, so the stored lines, payments, supplier links and
    // attachments stay as they are.
    if (!saved) return;
    const QString& id = change.entityId;

    // Lines and payments are both read before the deletes below, so a malformed item throws while
    // the stored ones still stand.
    auto lines = rowsOf(kLineKeys, keys::array(payload, "lines"), now);
    for (auto& line : lines) line.documentId = id;
    auto payments = rowsOf(kPaymentKeys, items(payload, "payments"), now);
    for (auto& payment : payments) {
        payment.documentId = id;
        payment.createdAt = now;
    }
    const auto& lineTable = db.documentLines();
    db.deleteWhere(lineTable, lineTable.documentId.equals(id));
    db.batch([&](db::Batch& batch) { batch.insertAll(lineTable, lines); });
    const auto& paymentTable = db.documentPayments();
    // The delete runs even when the payload has no payments, so the document then ends with none;
    // only the insert is skipped.
    db.deleteWhere(paymentTable, paymentTable.documentId.equals(id));
    if (!payments.empty())
        db.batch([&](db::Batch& batch) { batch.insertAll(paymentTable, payments); });

    // Only a purchase that names a party touches the supplier links. A purchase return shares this
    // method but must not set a last purchase price.
    const auto partyId = keys::optionalText(payload, "party_id");
    if (keys::text(payload, "document_type") == document_type::kPurchase && partyId)
        updateSupplierLinks(c, now, *partyId, lines);

    replaceAttachments(db, change, now, items(payload, "attachments"));
}

void applyPurchaseOrder(const ApplierContext& c, const QDateTime& now, const RemoteChange& change,
                        const Json& payload) {
    AppDatabase& db = c.db;
    // Fetched ahead of the save, so that a failure to get the array comes before the order row is
    // written.
    const Json& itemArray = keys::array(payload, "items");
    if (!saveVersioned(db, db.purchaseOrders(), kOrderKeys, change, payload, now,
                       [](Order&, const auto&) {}))
        return;
    // All items are read before the old ones are deleted, so one bad item cannot leave the order
    // with its item rows gone.
    auto orderItems = rowsOf(kOrderItemKeys, itemArray, now);
    for (auto& item : orderItems) item.purchaseOrderId = change.entityId;
    const auto& table = db.purchaseOrderItems();
    db.deleteWhere(table, table.purchaseOrderId.equals(change.entityId));
    db.batch([&](db::Batch& batch) { batch.insertAll(table, orderItems); });
}

void applySuspendedSale(const ApplierContext& c, const QDateTime& now, const RemoteChange& change,
                        const Json& payload) {
    AppDatabase& db = c.db;
    const auto& table = db.suspendedSales();
    // Tested before the payload is read, so a delete does not depend on the cart's required keys.
    // The row is really removed here, whereas applyDocument records a deletion in deletedAt.
    if (change.isDelete()) {
        db.deleteWhere(table, table.id.equals(change.entityId));
        return;
    }
    auto row = read(kSuspendedSaleKeys, payload, now);
    row.id = change.entityId;
    db.insertOnConflictUpdate(table, row);
}

}  // namespace

void registerTradeAppliers(ChangeAppliers& appliers, const ApplierContext& context) {
    // The four document types share one applier, which is why applyDocument looks at document_type
    // again to single out purchases. A further type stored the same way needs its name in this
    // list.
    appliers.add({QString(document_type::kSale), QString(document_type::kPurchase),
                  QString(document_type::kSaleReturn), QString(document_type::kPurchaseReturn)},
                 bindApplier(context, applyDocument));
    appliers.add(entity_type::kPurchaseOrder, bindApplier(context, applyPurchaseOrder));
    appliers.add(entity_type::kSuspendedSale, bindApplier(context, applySuspendedSale));
}

}  // namespace tavro::sync
