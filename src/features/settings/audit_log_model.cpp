/*
 * Supplies the audit list with its texts and icons. The free functions turn an action or a time
 * into what is displayed, and the model applies them on each data() call, so the rows stay as they
 * were read. Other views of an entry can call the same functions and word it alike.
 */
#include "features/settings/audit_log_model.h"

#include "core/domain/audit_actions.h"
#include "core/text/date_time_text.h"
#include "core/text/labels.h"
#include "ui/bidi_text.h"
#include "ui/icons.h"

namespace tavro {

QString auditActionLabel(const QString& action) {
    return label::text(label::auditActions(), action);
}

char16_t auditActionGlyph(const QString& action) {
    namespace glyph = ui::glyph;
    // An action needs a pair here to get an icon of its own; its label comes from a separate
    // table.
    const std::pair<QLatin1String, char16_t> marks[] = {
        {audit_action::kCreate, glyph::addCircle}, {audit_action::kUpdate, glyph::edit},
        {audit_action::kDelete, glyph::archive},   {audit_action::kPrint, glyph::print},
        {audit_action::kBackup, glyph::backup},    {audit_action::kRestore, glyph::restore},
    };
    for (const auto& [word, mark] : marks) {
        if (action == word) return mark;
    }
    return glyph::history;
}

QString auditTimeText(const QDateTime& time) {
    return dateTimeText(time.toLocalTime());
}

void AuditLogListModel::setRows(std::vector<LocalAuditLog> rows) {
    // The swap must happen between the two reset calls, so that views drop their old indexes and
    // ask for the row count again.
    beginResetModel();
    rows_ = std::move(rows);
    endResetModel();
}

int AuditLogListModel::rowCount(const QModelIndex& parent) const {
    // A flat list: rows exist only under the invalid root index, and no row has children.
    return parent.isValid() ? 0 : int(rows_.size());
}

QVariant AuditLogListModel::data(const QModelIndex& index, int role) const {
    // Also checks the row against rowCount(), which keeps the subscript below in range.
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const LocalAuditLog& r = rows_[size_t(index.row())];
    switch (role) {
        case Qt::DisplayRole:
            return ui::isolateLeftToRightRuns(r.description);
        case AuditSubtitleRole:
            return ui::isolateLeftToRightRuns(r.userName) + QStringLiteral("  •  ") +
                   auditTimeText(r.createdAt);
        case AuditChipRole:
            return auditActionLabel(r.action);
        case AuditGlyphRole:
            // Sent as an int, which the delegate reads with toInt() and casts back to char16_t.
            return int(auditActionGlyph(r.action));
        default:
            return {};
    }
}

}  // namespace tavro
