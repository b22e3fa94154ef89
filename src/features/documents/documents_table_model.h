#pragma once

#include "features/documents/document_register.h"

#include <QAbstractTableModel>
#include <QHash>

#include <memory>
#include <vector>

namespace tavro::documents {

// The register's rows: the filtered and sorted documents of one emission, all pages; the
// paged table shows one page of them.
class DocumentsTableModel : public QAbstractTableModel {
    Q_OBJECT
  public:
    enum Column {
        NumberColumn,
        PartyColumn,
        DateColumn,
        TotalColumn,
        PaidColumn,
        RemainingColumn,
        MethodColumn,
        PaymentColumn,
        SyncColumn,
        ActionsColumn,
        ColumnCount
    };
    static constexpr int IdRole = Qt::UserRole + 1;
    // The tag's colour (a QColor) in the three tag columns.
    static constexpr int ColorRole = Qt::UserRole + 2;
    // Minor units in the amount columns, for the money delegate.
    static constexpr int AmountRole = Qt::EditRole;

    explicit DocumentsTableModel(RegisterKind kind, QObject* parent = nullptr);

    void setParties(QHash<QString, QString> names);
    void setRows(std::shared_ptr<const RegisterIndex> index, std::vector<int> positions);

    // The register position of a row, and its document.
    int position(int row) const { return positions_.at(row); }
    const LocalDocument& document(int row) const;
    const RegisterIndex* registerIndex() const { return index_.get(); }
    QString partyName(const LocalDocument& document, bool inTable) const;

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

  private:
    RegisterKind kind_;
    QHash<QString, QString> parties_;
    std::shared_ptr<const RegisterIndex> index_;
    std::vector<int> positions_;
};

// The theme colour of a tag's tone.
QColor toneColor(Tone tone);

}  // namespace tavro::documents
