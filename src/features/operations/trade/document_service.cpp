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
#include "core/platform/environment.h"
#include "core/sync/attachment_files.h"
#include "core/text/quantity_text.h"
#include "core/text/typed_date.h"
#include "features/operations/parties/customer_reads.h"
#include "features/operations/parties/party_checks.h"
#include "features/operations/stock/cash_book.h"
#include "features/operations/trade/document_amounts.h"
#include "features/operations/trade/document_payload.h"
#include "features/operations/write/write_scope.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSet>

#include <sqlite3.h>

#include <limits>

namespace tavro {

namespace {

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
    const bool negative = numerator < 0;
    const __int128 magnitude = negative ? -numerator : numerator;
    __int128 q = magnitude / denominator;
    if ((magnitude % denominator) * 2 >= denominator) ++q;
    return negative ? -q : q;
}

std::optional<QString> trimmedOrNone(const std::optional<QString>& text) {
    if (!text) return std::nullopt;
    const QString trimmed = text->trimmed();
    if (trimmed.isEmpty()) return std::nullopt;
    return trimmed;
}

QString mimeTypeOf(const QString& fileName) {
    const QString lower = fileName.toLower();
    if (lower.endsWith(QLatin1String(".pdf"))) return QStringLiteral("application/pdf");
    if (lower.endsWith(QLatin1String(".png"))) return QStringLiteral("image/png");
    return QStringLiteral("image/jpeg");
}

// What the lines of one product need to know of its stock.
struct ProductStock {
    int64_t availableMilli = 0;
    int64_t averageCostMinor = 0;
    bool hasIncoming = false;
};

// `availableMilli` is the stock of the main warehouse, which a sale issues from; the average
// cost counts the incoming movements of every warehouse.
ProductStock stockOf(AppDatabase& database, const QString& productId) {
    __int128 available = 0;
    __int128 incomingQuantity = 0;
    __int128 incomingCost = 0;
    database.run([&](db::Connection& c) {
        c.query(QStringLiteral("SELECT \"quantity_milli\", \"unit_cost_minor\", "
                               "\"warehouse_id\" = ? FROM \"stock_movements\" WHERE "
                               "\"product_id\" = ?"),
                {QString(warehouse::kMainId), productId}, [&](sqlite3_stmt* stmt) {
                    const int64_t quantity = sqlite3_column_int64(stmt, 0);
                    if (sqlite3_column_int64(stmt, 2) != 0) available += quantity;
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
    if (stock.hasIncoming)
        stock.averageCostMinor = checked(roundDiv(incomingCost, incomingQuantity));
    return stock;
}

// The copies of a document's attachments. Until the document is stored they are the
// operation's own: a failure removes them again.
class AttachmentCopies {
  public:
    explicit AttachmentCopies(const QString& documentId)
        : folder_(sync::documentFolder(documentId)) {}

    // Copies `source` into the document's folder under its own name, or under a numbered
    // variant when an earlier attachment of the document took that name; never overwrites.
    QString copy(const QString& source, const QString& fileName) {
        if (!folderMade_) {
            folderExisted_ = QFileInfo::exists(folder_);
            platform::makePrivateFolder(folder_);
            folderMade_ = true;
        }
        const QString target = freeName(fileName);
        QFile in(source);
        if (!in.open(QIODevice::ReadOnly))
            throw StateError(QStringLiteral("تعذر نسخ المرفق ") + fileName);
        platform::createPrivateFile(target);
        files_.push_back(target);
        QFile out(target);
        if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate))
            throw StateError(QStringLiteral("تعذر نسخ المرفق ") + fileName);
        while (!in.atEnd()) {
            const QByteArray chunk = in.read(1 << 20);
            if (chunk.isEmpty() && in.error() != QFileDevice::NoError)
                throw StateError(QStringLiteral("تعذر نسخ المرفق ") + fileName);
            if (out.write(chunk) != chunk.size())
                throw StateError(QStringLiteral("تعذر نسخ المرفق ") + fileName);
        }
        if (!out.flush()) throw StateError(QStringLiteral("تعذر نسخ المرفق ") + fileName);
        return target;
    }

    void removeAll() {
        for (const QString& file : files_) QFile::remove(file);
        files_.clear();
        if (folderMade_ && !folderExisted_) QDir().rmdir(folder_);
    }

  private:
    QString freeName(const QString& fileName) {
        const QDir dir(folder_);
        QString candidate = dir.filePath(fileName);
        if (!QFileInfo::exists(candidate)) return candidate;
        const QFileInfo info(fileName);
        const QString stem = info.completeBaseName();
        const QString suffix =
            info.suffix().isEmpty() ? QString() : QLatin1Char('.') + info.suffix();
        for (int n = 2;; ++n) {
            candidate = dir.filePath(QStringLiteral("%1 (%2)%3").arg(stem).arg(n).arg(suffix));
            if (!QFileInfo::exists(candidate)) return candidate;
        }
    }

    QString folder_;
    bool folderMade_ = false;
    bool folderExisted_ = false;
    std::vector<QString> files_;
};

}  // namespace

DocumentService::DocumentService(WriteContext& context) : context_(context) {}

QString DocumentService::createDocument(const std::vector<DocumentItemInput>& items,
                                        const QString& notes, int64_t paidMinor,
                                        const std::optional<QString>& partyId,
                                        const QString& paymentMethod, const QString& type,
                                        const DocumentExtras& extras) {
    const bool sale = type == document_type::kSale;
    const auto write =
        context_.begin({sale ? Permission::SalesCreate : Permission::PurchasesManage});
    if ((!sale && type != document_type::kPurchase) || items.empty())
        throw InvalidArgument(QStringLiteral("نوع المستند أو البنود غير صحيحة."));

    auto& database = write.database();
    const Instant now = write.now();
    const QDateTime stamp = now.stored();
    const QString documentId = write.newId();
    AttachmentCopies copies(documentId);

    try {
        return write.transact([&] {
            const auto supplierReference = trimmedOrNone(extras.supplierReference);
            const auto& documents = database.documents();
            if (!sale && partyId && supplierReference) {
                const bool used =
                    !database.select(documents)
                         .where(documents.documentType.equals(QString(document_type::kPurchase)) &&
                                documents.partyId.equals(*partyId) &&
                                documents.supplierReference.equals(*supplierReference) &&
                                documents.deletedAt.isNull())
                         .limit(1)
                         .get()
                         .empty();
                if (used)
                    throw StateError(QStringLiteral("رقم فاتورة المورد مسجل سابقًا لهذا المورد."));
            }
            const QString number = QStringLiteral("%1-%2-%3")
                                       .arg(cash_register::kCode)
                                       .arg(sale ? QStringLiteral("S") : QStringLiteral("P"))
                                       .arg(write.nextNumberMicros());

            const auto& products = database.products();
            std::vector<LocalDocumentLine> lines;
            lines.reserve(items.size());
            QHash<QString, LocalProduct> productsById;
            QHash<QString, ProductStock> stockById;
            QHash<QString, int64_t> soldById;  // the document's lines so far, per product
            // The point of sale shows the same amounts for its cart.
            const DocumentAmounts amounts = documentAmounts(items);
            for (const auto& item : items) {
                if (item.quantityMilli <= 0 || item.unitPriceMinor < 0 ||
                    item.quantityMilli > bounds::kMaxQuantityMilli ||
                    item.unitPriceMinor > bounds::kMaxAmountMinor)
                    throw InvalidArgument(badQuantityOrPrice());
                const DocumentLineAmounts& lineAmounts = amounts.lines[lines.size()];
                bounded(lineAmounts.subtotalMinor);
                bounded(lineAmounts.totalMinor);

                auto product = productsById.find(item.productId);
                if (product == productsById.end()) {
                    product = productsById.insert(item.productId,
                                                  database.select(products)
                                                      .where(products.id.equals(item.productId))
                                                      .getSingle());
                    stockById.insert(item.productId, stockOf(database, item.productId));
                }
                const ProductStock& stock = stockById[item.productId];
                if (sale && product->trackInventory && !product->allowNegativeStock) {
                    // Two lines of one product draw on the same stock.
                    const __int128 wanted =
                        __int128{soldById.value(item.productId)} + item.quantityMilli;
                    if (stock.availableMilli < wanted)
                        throw StateError(QStringLiteral("الرصيد غير كافٍ للمنتج ") + product->name +
                                         QStringLiteral(". المتاح ") +
                                         quantityText(stock.availableMilli) + QStringLiteral("."));
                }
                soldById[item.productId] =
                    checked(__int128{soldById.value(item.productId)} + item.quantityMilli);
                const int64_t snapshot = !sale               ? item.unitPriceMinor
                                         : stock.hasIncoming ? stock.averageCostMinor
                                                             : product->purchasePriceMinor;
                lines.push_back({.id = write.newId(),
                                 .documentId = documentId,
                                 .lineNumber = static_cast<int64_t>(lines.size()) + 1,
                                 .productId = item.productId,
                                 .description = item.description,
                                 .quantityMilli = item.quantityMilli,
                                 .unitPriceMinor = item.unitPriceMinor,
                                 .unitCostSnapshotMinor = snapshot,
                                 .taxRateBps = item.taxRateBps,
                                 .lineSubtotalMinor = lineAmounts.subtotalMinor,
                                 .lineTaxMinor = lineAmounts.taxMinor,
                                 .lineTotalMinor = lineAmounts.totalMinor});
            }
            const int64_t subtotalMinor = bounded(amounts.subtotalMinor);
            const int64_t taxMinor = bounded(amounts.taxMinor);
            const int64_t totalMinor = bounded(amounts.totalMinor);

            __int128 paidSum = paidMinor;
            if (!extras.payments.empty()) {
                paidSum = 0;
                for (const auto& entry : extras.payments) paidSum += entry.amountMinor;
            }
            if (paidSum < 0 || paidSum > totalMinor)
                throw InvalidArgument(QStringLiteral("المبلغ المدفوع غير صحيح."));
            const int64_t paid = static_cast<int64_t>(paidSum);

            if (sale && paid < totalMinor) {
                if (!partyId)
                    throw StateError(QStringLiteral("يجب اختيار عميل عند البيع الجزئي أو الآجل."));
                const auto& parties = database.parties();
                const auto party =
                    database.select(parties).where(parties.id.equals(*partyId)).getSingle();
                if (!party.isActive) throw StateError(QStringLiteral("حساب العميل موقوف."));
                if (party.creditLimitMinor > 0 &&
                    customer_balance::exceedsCreditLimit(party.creditLimitMinor,
                                                         customer_balance::of(database, *partyId),
                                                         totalMinor - paid))
                    throw StateError(QStringLiteral(
                        "العملية تتجاوز سقف ائتمان العميل وتتطلب موافقة المدير وسببًا واضحًا."));
            }

            if (partyId) {
                if (sale)
                    party_checks::requireCustomer(database, *partyId);
                else
                    party_checks::requireSupplier(database, *partyId);
            }

            const LocalDocument document{
                .id = documentId,
                .organizationId = kOrganizationId,
                .documentType = type,
                .documentNumber = number,
                .partyId = partyId,
                .supplierReference = supplierReference,
                .documentDate = stamp,
                .dueDate = paid < totalMinor ? std::optional<QDateTime>(storedTime(
                                                   now.micros + document_due::kAfterMicros))
                                             : std::nullopt,
                .status = QString(status::kPosted),
                .subtotalMinor = subtotalMinor,
                .taxMinor = taxMinor,
                .totalMinor = totalMinor,
                .paidMinor = paid,
                .paymentMethod =
                    extras.payments.size() >= 2 ? QString(payment_method::kMixed) : paymentMethod,
                .notes = trimmedOrNone(notes),
                .version = 0,
                .syncStatus = QString(status::kPending),
                .createdAt = stamp,
                .updatedAt = stamp,
                .deletedAt = std::nullopt};
            database.insert(documents, document);

            std::vector<LocalDocumentPayment> entries;
            int64_t cashMinor = 0;
            for (const auto& entry : extras.payments) {
                const bool cash = entry.method == payment_method::kCash;
                const bool check = entry.method == payment_method::kCheck;
                if ((!cash && !check && entry.method != payment_method::kCard) ||
                    entry.amountMinor <= 0 || entry.tenderedMinor < entry.amountMinor ||
                    entry.tenderedMinor > bounds::kMaxAmountMinor ||
                    !text::isTypedDateInRange(entry.dueDate))
                    throw InvalidArgument(QStringLiteral("تفاصيل وسيلة الدفع غير صحيحة."));
                const auto reference = trimmedOrNone(entry.reference);
                if (check && (!reference || !entry.dueDate))
                    throw InvalidArgument(QStringLiteral("رقم الشيك وتاريخ استحقاقه مطلوبان."));
                if (cash) cashMinor += entry.amountMinor;
                entries.push_back({.id = write.newId(),
                                   .documentId = documentId,
                                   .method = entry.method,
                                   .amountMinor = entry.amountMinor,
                                   .tenderedMinor = entry.tenderedMinor,
                                   .reference = reference,
                                   .bankName = trimmedOrNone(entry.bankName),
                                   .dueDate = entry.dueDate,
                                   .status = QString(cash ? status::kSettled : status::kPending),
                                   .createdAt = stamp});
            }
            if (extras.payments.empty() && paymentMethod == payment_method::kCash) cashMinor = paid;
            database.batch([&](db::Batch& batch) {
                batch.insertAll(database.documentPayments(), entries);
                batch.insertAll(database.documentLines(), lines);
            });

            std::vector<LocalDocumentAttachment> attachments;
            for (const QString& path : extras.attachmentPaths) {
                const QFileInfo source(path);
                if (!source.isFile()) continue;
                const QString fileName = source.fileName();
                const QString copy = copies.copy(path, fileName);
                LocalDocumentAttachment attachment{.id = write.newId(),
                                                   .documentId = documentId,
                                                   .fileName = fileName,
                                                   .localPath = copy,
                                                   .mimeType = mimeTypeOf(fileName),
                                                   .fileSize = QFileInfo(copy).size(),
                                                   .syncStatus = QString(status::kPending),
                                                   .createdAt = stamp};
                database.insert(database.documentAttachments(), attachment);
                attachments.push_back(std::move(attachment));
            }

            const auto& movements = database.stockMovements();
            if (!sale) {
                for (const auto& line : lines)
                    database.insert(movements,
                                    LocalStockMovement{.id = write.newId(),
                                                       .organizationId = kOrganizationId,
                                                       .warehouseId = warehouse::kMainId,
                                                       .productId = line.productId,
                                                       .movementType = QString(
                                                           stock_movement_type::kPurchaseReceipt),
                                                       .quantityMilli = line.quantityMilli,
                                                       .unitCostMinor = line.unitPriceMinor,
                                                       .sourceType = type,
                                                       .sourceId = documentId,
                                                       .occurredAt = stamp,
                                                       .createdAt = stamp});
                if (partyId) {
                    const auto& links = database.productSuppliers();
                    for (const auto& line : lines) {
                        auto existing = database.select(links)
                                            .where(links.productId.equals(line.productId) &&
                                                   links.supplierId.equals(*partyId))
                                            .limit(1)
                                            .get();
                        bool primary = false;
                        if (existing.empty())
                            primary = database.select(links)
                                          .where(links.productId.equals(line.productId) &&
                                                 links.isPrimary.equals(true))
                                          .limit(1)
                                          .get()
                                          .empty();
                        const LocalProductSupplier* old =
                            existing.empty() ? nullptr : &existing.front();
                        database.insertOnConflictUpdate(
                            links, LocalProductSupplier{
                                       .id = old ? old->id : write.newId(),
                                       .productId = line.productId,
                                       .supplierId = *partyId,
                                       .supplierSku = old ? old->supplierSku : std::nullopt,
                                       .lastPurchasePriceMinor = line.unitPriceMinor,
                                       .isPrimary = old ? old->isPrimary : primary,
                                       .createdAt = old ? old->createdAt : stamp,
                                       .updatedAt = stamp});
                    }
                }
            } else {
                for (const auto& line : lines) {
                    if (!productsById[line.productId].trackInventory) continue;
                    database.insert(
                        movements,
                        LocalStockMovement{.id = write.newId(),
                                           .organizationId = kOrganizationId,
                                           .warehouseId = warehouse::kMainId,
                                           .productId = line.productId,
                                           .movementType = QString(stock_movement_type::kSaleIssue),
                                           .quantityMilli = -line.quantityMilli,
                                           .unitCostMinor = line.unitCostSnapshotMinor,
                                           .sourceType = type,
                                           .sourceId = documentId,
                                           .occurredAt = stamp,
                                           .createdAt = stamp});
                }
            }

            write.postDocumentJournal(document, lines);

            if (cashMinor > 0)
                cash_book::recordInOpenShift(write,
                                             {.amountMinor = cashMinor,
                                              .description = number,
                                              .type = QString(sale ? cash_movement_type::kSale
                                                                   : cash_movement_type::kPurchase),
                                              .sourceType = type,
                                              .sourceId = documentId});

            write.audit(audit_action::kCreate, type, documentId, QStringLiteral("إنشاء ") + number);
            write.queue(type, documentId,
                        document_payload::build(write, document, lines, attachments));
            return documentId;
        });
    } catch (...) {
        copies.removeAll();
        throw;
    }
}

}  // namespace tavro
