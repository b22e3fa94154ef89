#pragma once

#include <QString>

#include <cstdint>
#include <vector>

namespace tavro {

class WriteContext;

// One product to take back.
struct PartialReturnItem {
    QString productId;
    int64_t quantityMilli = 0;  // 0 or less leaves the product out
};

// Returns of sales and purchases: a new document of the return type that moves the stock back
// and reverses the source document's journal; the source document is never changed.
class ReturnService {
  public:
    explicit ReturnService(WriteContext& context);

    // Takes back the whole document; refused once any return of it exists.
    void returnDocument(const QString& documentId);
    // Takes back the quantities requested, within what earlier returns left. Returns the
    // return document's id.
    QString returnDocumentPartially(const QString& documentId,
                                    const std::vector<PartialReturnItem>& items,
                                    const QString& reason);

  private:
    WriteContext& context_;
};

}  // namespace tavro
