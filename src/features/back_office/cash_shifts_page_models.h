#pragma once

#include "features/operations/stock/cash_shift_service.h"

#include <QAbstractTableModel>

#include <vector>

namespace tavro::back_office {

// The listed shifts, one row each, with the page's ten columns.
class CashShiftsModel : public QAbstractTableModel {
    Q_OBJECT
  public:
    enum Column {
        Shift,
        Cashier,
        Times,
        Opening,
        InOut,
        Expected,
        Counted,
        Difference,
        Status,
        Details,
        ColumnCount
    };
    // The badge colour of the status column, and the amount of the money columns.
    enum Role { ColorRole = Qt::UserRole + 1, AmountRole };

    explicit CashShiftsModel(QObject* parent = nullptr);

    void setShifts(std::vector<CashShiftSummary> shifts);
    const CashShiftSummary& shiftAt(int row) const { return shifts_.at(size_t(row)); }

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

  private:
    std::vector<CashShiftSummary> shifts_;
};

// One shift's movements, newest first, with the report's six columns.
class ShiftMovementsModel : public QAbstractTableModel {
    Q_OBJECT
  public:
    enum Column { Time, Kind, Description, Source, In, Out, ColumnCount };

    explicit ShiftMovementsModel(std::vector<LocalCashMovement> movements,
                                 QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

  private:
    std::vector<LocalCashMovement> movements_;
};

}  // namespace tavro::back_office
