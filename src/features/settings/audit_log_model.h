#pragma once

#include "features/operations/system/audit_reads.h"

#include <QAbstractListModel>
#include <QDateTime>
#include <QString>

#include <vector>

namespace tavro {

// The label of an audit action, or the word itself for an action the list does not name.
QString auditActionLabel(const QString& action);
// The icon of an audit action: history for any action without one of its own.
char16_t auditActionGlyph(const QString& action);
// The time as the audit list writes it: dateTimeText in local time.
QString auditTimeText(const QDateTime& time);

// What the list's model gives of each line besides its title (Qt::DisplayRole).
enum AuditLineRole { AuditSubtitleRole = Qt::UserRole + 1, AuditChipRole, AuditGlyphRole };

// The listed rows: the description as title, user and time below it, the action's chip. Texts
// come with their left-to-right runs (paths, codes) isolated, so they keep their order inside
// the Arabic line.
class AuditLogListModel : public QAbstractListModel {
    Q_OBJECT
  public:
    using QAbstractListModel::QAbstractListModel;

    void setRows(std::vector<LocalAuditLog> rows);
    const LocalAuditLog& row(int n) const { return rows_[size_t(n)]; }

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;

  private:
    std::vector<LocalAuditLog> rows_;
};

}  // namespace tavro
