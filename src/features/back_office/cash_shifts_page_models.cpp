/*
 * Two read-only table models translate stored shifts and movements into the text, colours and
 * fonts that views ask for. The shifts model can be refilled as a whole through setShifts(), while
 * the movements model receives its rows once, in its constructor. Both keep the order of the
 * vector they are given and do no sorting or filtering. Which amounts count as in or out, and the
 * words for a movement, come from the page's logic functions, so the screen and the export share
 * the same cash totals.
 */
#include "features/back_office/cash_shifts_page_models.h"

#include "core/text/date_time_text.h"
#include "core/text/money_text.h"
#include "features/back_office/cash_shifts_page_logic.h"
#include "ui/theme.h"

#include <QFont>

namespace tavro::back_office {

namespace {

const QString kDash = QStringLiteral("—");

QString time(const QDateTime& at) {
    return dateTimeText(at.toLocalTime());
}

}  // namespace

CashShiftsModel::CashShiftsModel(QObject* parent) : QAbstractTableModel(parent) {}

// The swap has to sit between the two reset calls: views then drop their old indexes and read
// everything again. Rows noted before the call may point at other shifts afterwards.
void CashShiftsModel::setShifts(std::vector<CashShiftSummary> shifts) {
    beginResetModel();
    shifts_ = std::move(shifts);
    endResetModel();
}

// The table is flat, so a valid parent, meaning a cell, has no rows beneath it. Only the invalid
// root index reports the shifts.
int CashShiftsModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(shifts_.size());
}

int CashShiftsModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant CashShiftsModel::data(const QModelIndex& index, int role) const {
    // Checking the row first keeps the unchecked vector access below within bounds.
    if (!index.isValid() || index.row() >= rowCount()) return {};
    const CashShiftSummary& s = shifts_[size_t(index.row())];
    const LocalCashShift& shift = s.shift;
    // Any status other than "open" is presented as closed in the cells below.
    const bool open = shift.status == QLatin1String("open");
    if (role == Qt::DisplayRole) {
        switch (index.column()) {
            case Shift:
                // The cell has two lines: the register code, then the number of movements.
                return shift.registerCode + QLatin1Char('\n') + QString::number(s.movementCount) +
                       QStringLiteral(" حركة");
            case Cashier:
                return shift.cashierName;
            case Times:
                // Opening time above, closing time below, with a dash in place of the second until
                // the shift has a closing time.
                return time(shift.openedAt) + QLatin1Char('\n') +
                       (shift.closedAt ? time(*shift.closedAt) : kDash);
            case Opening:
                return moneyText(shift.openingCashMinor);
            case InOut:
                return moneyText(cashIn(s)) + QStringLiteral(" / ") + moneyText(cashOut(s));
            case Expected:
                return moneyText(shift.expectedCashMinor);
            case Counted:
                // A dash means that no count was recorded; a count of zero is shown as an amount.
                return shift.countedCashMinor ? moneyText(*shift.countedCashMinor) : kDash;
            case Difference:
                // The stored difference is hidden while the shift is open, and the colour rule
                // further down skips open shifts as well.
                return open ? kDash : moneyText(shift.differenceMinor);
            case Status:
                return open ? QStringLiteral("مفتوحة") : QStringLiteral("مغلقة");
            // The details column lands here: it has no text of its own, only the tooltip given
            // below.
            default:
                return {};
        }
    }
    if (role == Qt::ToolTipRole && index.column() == Details)
        return QStringLiteral("تقرير الوردية");
    if (role == ColorRole && index.column() == Status)
        return open ? ui::color::success : ui::color::onSurfaceVariant;
    // Surplus and shortage get the same error colour; only an exact zero gets the success colour.
    // For an open shift the code falls through to an empty value, which leaves the view's default
    // colour.
    if (role == Qt::ForegroundRole && index.column() == Difference && !open)
        return shift.differenceMinor != 0 ? ui::color::error : ui::color::success;
    if (role == Qt::FontRole && (index.column() == Difference || index.column() == Shift)) {
        QFont bold;
        bold.setBold(true);
        return bold;
    }
    // Leading alignment follows the layout direction, so cells line up on the right in a
    // right-to-left view. The flags are cast to int to be stored in the variant.
    if (role == Qt::TextAlignmentRole) return int(Qt::AlignVCenter | Qt::AlignLeading);
    return {};
}

QVariant CashShiftsModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return {};
    // The titles must follow the order of the Column enum, because the section number is used as
    // the index. value() gives an empty string for a section outside the list.
    static const QStringList titles{QStringLiteral("الوردية"),
                                    QStringLiteral("الكاشير"),
                                    QStringLiteral("وقت الفتح / الإغلاق"),
                                    QStringLiteral("الافتتاحي"),
                                    QStringLiteral("داخل / خارج"),
                                    QStringLiteral("المتوقع"),
                                    QStringLiteral("المعدود"),
                                    QStringLiteral("الفرق"),
                                    QStringLiteral("الحالة"),
                                    QStringLiteral("التفاصيل")};
    return titles.value(section);
}

ShiftMovementsModel::ShiftMovementsModel(std::vector<LocalCashMovement> movements, QObject* parent)
    : QAbstractTableModel(parent), movements_(std::move(movements)) {}

int ShiftMovementsModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(movements_.size());
}

int ShiftMovementsModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant ShiftMovementsModel::data(const QModelIndex& index, int role) const {
    // Only display text is provided; every other role gets an empty value and so the view's
    // defaults.
    if (!index.isValid() || index.row() >= rowCount() || role != Qt::DisplayRole) return {};
    const LocalCashMovement& m = movements_[size_t(index.row())];
    // This one flag fills both money columns, so each row has the amount on one side and a dash on
    // the other: a withdrawal shows a dash under In and its amount under Out.
    const bool incoming = isIncomingMovement(m.movementType);
    switch (index.column()) {
        case Time:
            return time(m.occurredAt);
        case Kind:
            return movementWords(m.movementType);
        case Description:
            return m.description;
        case Source:
            // A movement without a source type is labelled as manual.
            return m.sourceType.value_or(QStringLiteral("يدوي"));
        case In:
            return incoming ? moneyText(m.amountMinor) : kDash;
        case Out:
            return incoming ? kDash : moneyText(m.amountMinor);
        default:
            return {};
    }
}

QVariant ShiftMovementsModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return {};
    // These six titles are matched to the Column enum by position, as in the shifts model.
    static const QStringList titles{QStringLiteral("الوقت"),  QStringLiteral("نوع الحركة"),
                                    QStringLiteral("البيان"), QStringLiteral("المصدر"),
                                    QStringLiteral("داخل"),   QStringLiteral("خارج")};
    return titles.value(section);
}

}  // namespace tavro::back_office
