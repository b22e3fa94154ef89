#pragma once

#include "core/database/app_database.h"
#include "features/operations/read_context.h"

#include <QHash>
#include <QObject>
#include <QString>

#include <cstdint>
#include <vector>

namespace tavro {

// What the registers, the point of sale and the purchase dialog read of documents and stock.
// Nothing here checks a permission.
class DocumentReads {
  public:
    explicit DocumentReads(ReadContext context);

    // Live documents of the type, latest first; again on every change of the documents.
    db::Watch<std::vector<LocalDocument>>* watchDocuments(const QString& documentType,
                                                          QObject* parent = nullptr);
    LocalDocument documentById(const QString& documentId);
    std::vector<LocalDocumentLine> documentLines(const QString& documentId);
    std::vector<LocalDocumentPayment> documentPayments(const QString& documentId);
    std::vector<LocalDocumentAttachment> documentAttachments(const QString& documentId);
    std::vector<LocalStockMovement> documentStockMovements(const QString& documentId);
    // Stock of the main warehouse per product; products without a movement there are absent.
    QHash<QString, int64_t> productStockMap();
    std::vector<LocalProduct> getActiveProducts();

  private:
    ReadContext context_;
};

}  // namespace tavro
