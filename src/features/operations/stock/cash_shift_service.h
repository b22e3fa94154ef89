#pragma once

#include "core/database/app_database.h"

#include <QObject>
#include <QString>

#include <cstdint>
#include <optional>
#include <vector>

namespace tavro {

class WriteContext;

// One shift with its movements, newest first, and the screen's totals by movement type.
struct CashShiftSummary {
    LocalCashShift shift;
    std::vector<LocalCashMovement> movements;
    int64_t cashSalesMinor = 0;         // "sale"
    int64_t customerReceiptsMinor = 0;  // "customer_payment"
    int64_t depositsMinor = 0;          // "deposit", "purchase_return"
    int64_t withdrawalsMinor = 0;       // "withdrawal"
    int64_t expensesMinor = 0;          // "expense", "purchase", "supplier_payment"
    int64_t movementCount = 0;
    bool operator==(const CashShiftSummary&) const = default;
};

// The register's cash shifts: opening, closing, manual movements and the shift list. Cash of
// sales, returns, expenses and payments is recorded by their writers through cash_book.
class CashShiftService {
  public:
    explicit CashShiftService(WriteContext& context);

    // The shift that receives cash (see cash_book::currentShift), or none.
    std::optional<LocalCashShift> currentCashShift();
    // Needs Permission::ShiftsManage.
    void openCashShift(const QString& cashierName, int64_t openingCashMinor);
    // Needs Permission::ShiftsManage. Closes the current shift against its stored expected
    // cash, so cash recorded while the count was being made is not lost.
    void closeCashShift(int64_t countedCashMinor, const QString& notes);
    // Needs Permission::ShiftsManage. `type` is "deposit" or "withdrawal".
    void addCashMovement(int64_t amountMinor, const QString& description, const QString& type);

    // Every shift, latest opened first.
    db::Watch<std::vector<LocalCashShift>>* watchCashShifts(QObject* parent = nullptr);
    // What a summary holds of the movements: all of them, or their count alone (the list of
    // shifts needs only the sums and the count; one shift's report reads shiftMovements).
    enum class Movements { Included, Counted };
    // One summary per given shift, in the given order.
    std::vector<CashShiftSummary> cashShiftSummaries(const std::vector<LocalCashShift>& shifts,
                                                     Movements movements = Movements::Included);
    // The shift's movements, newest first.
    std::vector<LocalCashMovement> shiftMovements(const QString& shiftId);

  private:
    WriteContext& context_;
};

}  // namespace tavro
