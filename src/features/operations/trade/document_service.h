#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>
#include <vector>

namespace tavro {

class WriteContext;

// One line of a new document.
struct DocumentItemInput {
    QString productId;
    QString description;
    int64_t quantityMilli = 0;
    int64_t unitPriceMinor = 0;  // without tax
    int64_t taxRateBps = 0;
};

// One payment entry of a new document.
struct DocumentPaymentInput {
    QString method;  // "cash", "card" or "check"
    int64_t amountMinor = 0;
    int64_t tenderedMinor = 0;
    std::optional<QString> reference = std::nullopt;
    std::optional<QString> bankName = std::nullopt;
    std::optional<QDateTime> dueDate = std::nullopt;
};

// The optional parts of a new document.
struct DocumentExtras {
    std::vector<DocumentPaymentInput> payments = {};
    QStringList attachmentPaths = {};
    std::optional<QString> supplierReference = std::nullopt;
};

// Sales and purchases: the document with its lines, payment entries and attachment copies, its
// stock, journal entry, cash, audit row and outbox rows, all or nothing.
class DocumentService {
  public:
    explicit DocumentService(WriteContext& context);

    // Returns the new document's id.
    QString createDocument(const std::vector<DocumentItemInput>& items, const QString& notes,
                           int64_t paidMinor, const std::optional<QString>& partyId,
                           const QString& paymentMethod, const QString& type,
                           const DocumentExtras& extras = {});

  private:
    WriteContext& context_;
};

}  // namespace tavro
