#pragma once

#include "core/database/app_database.h"

#include <QObject>
#include <QString>

#include <vector>

namespace tavro {

class WriteContext;

// Card payments waiting for the card company's money, and their settlement.
class CardSettlementService {
  public:
    explicit CardSettlementService(WriteContext& context);

    db::Watch<std::vector<LocalDocumentPayment>>* watchPendingCardPayments(
        QObject* parent = nullptr);
    // Needs Permission::AccountingManage.
    void settleCardPayment(const QString& paymentId);

  private:
    WriteContext& context_;
};

}  // namespace tavro
