#pragma once

#include "features/operations/figures/journal_reads.h"

#include <QAbstractTableModel>

#include <memory>
#include <vector>

namespace tavro::back_office {

// The trial balance: the listed accounts of the latest read, by code.
class AccountModel : public QAbstractTableModel {
    Q_OBJECT
  public:
    enum Column {
        CodeColumn,
        NameColumn,
        TypeColumn,
        NatureColumn,
        DebitColumn,
        CreditColumn,
        BalanceColumn,
        LedgerColumn,
        ColumnCount
    };
    static constexpr int IdRole = Qt::UserRole;
    // True for an account under a parent: the name is indented one step.
    static constexpr int IndentRole = Qt::UserRole + 1;

    explicit AccountModel(QObject* parent = nullptr);

    void show(std::shared_ptr<const std::vector<AccountBalance>> balances, std::vector<int> rows);
    const AccountBalance& balance(int row) const;

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

  private:
    std::shared_ptr<const std::vector<AccountBalance>> balances_;
    std::vector<int> rows_;
};

}  // namespace tavro::back_office
