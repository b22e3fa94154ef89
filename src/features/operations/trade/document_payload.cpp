/*
 * Assembles the JSON that the outbox carries for a document. Lines and attachments come from the
 * caller, but payment entries are read from the database here, so they must be stored before build
 * is called. One instant of the write scope gives the document date, the update time and a newly
 * set due date. Absent optional values are sent as null, so the set of keys does not change.
 */
#include "features/operations/trade/document_payload.h"

#include "core/domain/document_types.h"
#include "core/errors.h"
#include "core/text/iso_time.h"
#include "features/operations/write/write_scope.h"

#include <QFile>

namespace tavro::document_payload {

namespace {

Json paymentObject(const LocalDocumentPayment& payment) {
    Json object = Json::object();
    object["id"] = payment.id;
    object["method"] = payment.method;
    object["amount_minor"] = payment.amountMinor;
    object["tendered_minor"] = payment.tenderedMinor;
    object["reference"] = nullable(payment.reference);
    object["bank_name"] = nullable(payment.bankName);
    object["due_date"] = nullableIso(payment.dueDate);
    object["status"] = payment.status;
    return object;
}

// Amounts are passed on as stored, not worked out again, so the payload cannot differ from the
// local row by a rounding.
Json lineObject(const LocalDocumentLine& line) {
    Json object = Json::object();
    object["id"] = line.id;
    object["line_number"] = line.lineNumber;
    object["product_id"] = line.productId;
    object["description"] = line.description;
    object["quantity_milli"] = line.quantityMilli;
    object["unit_price_minor"] = line.unitPriceMinor;
    object["unit_cost_snapshot_minor"] = line.unitCostSnapshotMinor;
    object["tax_rate_bps"] = line.taxRateBps;
    object["line_subtotal_minor"] = line.lineSubtotalMinor;
    object["line_tax_minor"] = line.lineTaxMinor;
    object["line_total_minor"] = line.lineTotalMinor;
    return object;
}

Json attachmentObject(const LocalDocumentAttachment& attachment) {
    // An unreadable copy stops the whole build with an exception, so no payload is made that lacks
    // one of its files.
    QFile file(attachment.localPath);
    if (!file.open(QIODevice::ReadOnly))
        throw StateError(QStringLiteral("تعذر قراءة المرفق ") + attachment.fileName);
    // The whole file is held in memory, and its base64 text takes four characters for every three
    // bytes: 3 MB of content adds about 4 MB to the payload.
    const QByteArray content = file.readAll();
    Json object = Json::object();
    object["id"] = attachment.id;
    object["file_name"] = attachment.fileName;
    object["mime_type"] = attachment.mimeType;
    object["file_size"] = attachment.fileSize;
    object["content_base64"] = QString::fromLatin1(content.toBase64());
    return object;
}

}  // namespace

Json build(const WriteScope& write, const LocalDocument& document,
           const std::vector<LocalDocumentLine>& lines,
           const std::vector<LocalDocumentAttachment>& attachments, bool dueDateReadBack) {
    auto& database = write.database();
    // Reading in rowid order gives the entries a fixed sequence in the payload.
    const auto& payments = database.documentPayments();
    const auto entries = database.select(payments)
                             .where(payments.documentId.equals(document.id))
                             .orderBy({{QStringLiteral("rowid"), false}})
                             .get();
    const int64_t micros = write.now().micros;

    Json payload = Json::object();
    payload["organization_id"] = document.organizationId;
    payload["document_type"] = document.documentType;
    payload["document_number"] = document.documentNumber;
    payload["party_id"] = nullable(document.partyId);
    payload["supplier_reference"] = nullable(document.supplierReference);
    // Taken from the operation's instant, not from document.documentDate.
    payload["document_date"] = text::isoUtc(micros);
    // Three cases: no due date gives null; one read back from the database is sent as its stored
    // value; a new one is worked out from the operation's instant, as QDateTime keeps only
    // milliseconds. In the last case document.dueDate is tested only for presence, so the caller
    // must have set it with the same offset.
    if (!document.dueDate)
        payload["due_date"] = nullptr;
    else if (dueDateReadBack)
        payload["due_date"] = text::isoText(*document.dueDate);
    else
        payload["due_date"] = text::isoUtc(micros + document_due::kAfterMicros);
    payload["status"] = document.status;
    payload["subtotal_minor"] = document.subtotalMinor;
    payload["tax_minor"] = document.taxMinor;
    payload["total_minor"] = document.totalMinor;
    payload["paid_minor"] = document.paidMinor;
    payload["payment_method"] = document.paymentMethod;
    // A document without payments sends an empty array, not null; the same holds for lines and
    // attachments.
    Json paymentList = Json::array();
    for (const auto& entry : entries) paymentList.push_back(paymentObject(entry));
    payload["payments"] = std::move(paymentList);
    payload["notes"] = nullable(document.notes);
    Json lineList = Json::array();
    for (const auto& line : lines) lineList.push_back(lineObject(line));
    payload["lines"] = std::move(lineList);
    Json attachmentList = Json::array();
    for (const auto& attachment : attachments)
        attachmentList.push_back(attachmentObject(attachment));
    payload["attachments"] = std::move(attachmentList);
    payload["updated_at"] = text::isoUtc(micros);
    return payload;
}

}  // namespace tavro::document_payload
