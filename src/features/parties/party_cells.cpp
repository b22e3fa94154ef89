/*
 * Draws table cells made of several styled lines and supplies the shared pieces around the party
 * lists: menus, buttons, a question dialog, background jobs and page selection. The delegate's
 * paint and sizeHint take fonts and heights from the same two helpers, so a row is measured as it
 * is drawn. The jobs do their slow work through runAsync and report errors in a snack bar. The
 * selection helpers build on pageIds, which turns the table's current page into row ids.
 */
#include "features/parties/party_cells.h"

#include "core/async.h"
#include "core/platform/shell.h"
#include "core/sync/sync_engine.h"
#include "core/text/csv.h"
#include "features/operations/operations_repository.h"
#include "features/operations/parties/party_service.h"
#include "ui/icons.h"
#include "ui/paged_table.h"
#include "ui/progress_ring.h"
#include "ui/screen_parts.h"
#include "ui/snack_bar.h"
#include "ui/theme.h"

#include <QAbstractItemModel>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QStyleOptionButton>
#include <QTableView>
#include <QToolButton>
#include <QVBoxLayout>

namespace tavro::parties {

namespace {

// Left free on both sides of a cell: one 200 pixels wide has 180 for its lines.
constexpr int kPadding = 10;
constexpr int kBadgeHeightExtra = 6;

// The position sets the size and the style sets the weight: alerts and badges come out bold as
// well, since only Plain is not.
QFont lineFont(const QFont& base, int position, CellLine::Style style) {
    QFont font = base;
    font.setPointSize(position == 0 ? 12 : 11);
    font.setBold(style != CellLine::Style::Plain);
    return font;
}

// A badge gets more height than other lines because its rounded ground needs room around the text;
// paint takes 2 of the 6 extra pixels back as a gap above and below the box.
int lineHeight(const QFont& font, CellLine::Style style) {
    return QFontMetrics(font).height() + (style == CellLine::Style::Badge ? kBadgeHeightExtra : 2);
}

}  // namespace

QColor toneColor(Tone tone) {
    switch (tone) {
        case Tone::Red:
            return ui::color::error;
        case Tone::Amber:
            return ui::color::warning;
        case Tone::Green:
            return ui::color::success;
        // Grey leaves the switch and shares the final return, which also covers a value outside
        // the enum.
        case Tone::Grey:
            break;
    }
    return ui::color::onSurfaceVariant;
}

QStringList lineTexts(const CellLines& lines) {
    QStringList texts;
    for (const CellLine& line : lines) texts << line.text;
    return texts;
}

CellLinesDelegate::CellLinesDelegate(int linesRole, QObject* parent)
    : QStyledItemDelegate(parent), linesRole_(linesRole) {}

void CellLinesDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                              const QModelIndex& index) const {
    QStyleOptionViewItem opt = option;
    initStyleOption(&opt, index);
    // The style draws the background, the selection and the focus, but its text must be removed
    // first or it would show beneath the lines.
    opt.text.clear();
    opt.features &= ~QStyleOptionViewItem::HasDisplay;
    const QWidget* widget = option.widget;
    QStyle* style = widget ? widget->style() : QApplication::style();
    style->drawControl(QStyle::CE_ItemViewItem, &opt, painter, widget);

    const CellLines lines = index.data(linesRole_).value<CellLines>();
    if (lines.isEmpty()) return;
    // A first pass adds up the heights so that the block can be centred. In a row from 0 to 59 the
    // centre is 29, so lines of 40 in total start at 29 - 20 = 9.
    int total = 0;
    for (int i = 0; i < lines.size(); ++i)
        total += lineHeight(lineFont(option.font, i, lines[i].style), lines[i].style);
    const QRect area = option.rect.adjusted(kPadding, 0, -kPadding, 0);
    const bool rtl = option.direction == Qt::RightToLeft;
    // Gives the right side in a right-to-left layout and marks the result as absolute, so the
    // painter does not mirror it a second time.
    const Qt::Alignment leading = QStyle::visualAlignment(option.direction, Qt::AlignLeft);
    int y = area.center().y() - total / 2;
    // The view uses one painter for many cells, so the font, pen and hint set here must be undone
    // at the end.
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    for (int i = 0; i < lines.size(); ++i) {
        const CellLine& line = lines[i];
        const QFont font = lineFont(option.font, i, line.style);
        const QFontMetrics metrics(font);
        const int height = lineHeight(font, line.style);
        painter->setFont(font);
        if (line.style == CellLine::Style::Badge) {
            // The badge is as wide as its text plus 20, up to the width of the cell. The text is
            // cut at the box width less 8, so it is shortened only when the cell is too narrow.
            const int width = qMin(metrics.horizontalAdvance(line.text) + 20, area.width());
            // QRect::right() is the last pixel inside, hence the + 1: with an area from 10 to 189,
            // a badge 60 wide starts at 130 and ends at 189.
            const QRect box(rtl ? area.right() + 1 - width : area.left(), y + 1, width, height - 2);
            QColor ground = line.color;
            // A faint tint of the badge's own colour, so the text in the full colour stays
            // readable on it.
            ground.setAlphaF(0.10);
            QPainterPath path;
            path.addRoundedRect(box, 12, 12);
            painter->fillPath(path, ground);
            painter->setPen(line.color);
            painter->drawText(box, Qt::AlignCenter,
                              metrics.elidedText(line.text, Qt::ElideRight, box.width() - 8));
        } else {
            // The position picks the colour and an alert overrides it; line.color is used by
            // badges alone.
            QColor pen = i == 0 ? ui::color::onSurface : ui::color::onSurfaceVariant;
            if (line.style == CellLine::Style::Alert) pen = ui::color::error;
            painter->setPen(pen);
            const QRect box(area.left(), y, area.width(), height);
            painter->drawText(box, int(leading | Qt::AlignVCenter),
                              metrics.elidedText(line.text, Qt::ElideRight, area.width()));
        }
        y += height;
    }
    painter->restore();
}

QSize CellLinesDelegate::sizeHint(const QStyleOptionViewItem& option,
                                  const QModelIndex& index) const {
    const CellLines lines = index.data(linesRole_).value<CellLines>();
    int height = 0;
    int width = 0;
    for (int i = 0; i < lines.size(); ++i) {
        const QFont font = lineFont(option.font, i, lines[i].style);
        height += lineHeight(font, lines[i].style);
        // The 20 that a badge adds to its text is counted for every line, so a 100 pixel text asks
        // for 100 + 20 + 2 * 10 = 140. A cell without lines still gets 20 by 12.
        width = qMax(width, QFontMetrics(font).horizontalAdvance(lines[i].text) + 20);
    }
    return {width + 2 * kPadding, height + 12};
}

QComboBox* addChoiceMenu(QHBoxLayout* row, const QString& caption, const QString& name,
                         const QList<std::pair<QString, QString>>& entries, int width,
                         QWidget* parent) {
    auto* cell = new QWidget(parent);
    auto* column = new QVBoxLayout(cell);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(2);
    auto* label = new QLabel(caption, cell);
    label->setProperty("textStyle", "secondary");
    column->addWidget(label);
    auto* combo = new QComboBox(cell);
    combo->setObjectName(name);
    // The first entry added becomes the current one, so the menu starts on it until showChoice is
    // called.
    for (const auto& [key, text] : entries) combo->addItem(text, key);
    combo->setFixedWidth(width);
    column->addWidget(combo);
    row->addWidget(cell);
    return combo;
}

void showChoice(QComboBox* combo, const QString& key) {
    // An unknown key gives -1, which leaves the box with nothing selected. A changed index emits
    // currentIndexChanged just as a user's pick does.
    combo->setCurrentIndex(combo->findData(key));
}

QToolButton* toolIconButton(char16_t glyph, const QString& tip, const QString& name,
                            QWidget* parent) {
    auto* b = new QToolButton(parent);
    b->setObjectName(name);
    b->setIcon(ui::glyphIcon(glyph, ui::color::iconButton, 22));
    b->setIconSize(QSize(22, 22));
    b->setToolTip(tip);
    b->setAutoRaise(true);
    b->setCursor(Qt::PointingHandCursor);
    return b;
}

QWidget* busyPage(const QString& ringName, QWidget* parent) {
    auto* busy = new QWidget(parent);
    auto* column = new QVBoxLayout(busy);
    auto* ring = new ui::ProgressRing(40, busy);
    ring->setObjectName(ringName);
    column->addWidget(ring, 0, Qt::AlignCenter);
    return busy;
}

void restoreThenSync(QWidget* context, OperationsRepository& operations, SyncEngine* sync,
                     const LocalParty& party, std::function<void()> done) {
    OperationsRepository* ops = &operations;
    // `done` runs only after the sync has ended; if the restore throws, the sync is skipped and
    // the error is shown instead.
    runAsync(
        context,
        [ops, sync, party] {
            ops->parties().restoreParty(party);
            syncAndWait(sync);
        },
        std::move(done), [context](const QString& error) { ui::SnackBar::show(context, error); });
}

void exportCsvLater(QWidget* context, const QString& prefix, int64_t nowMs,
                    std::function<QString()> csvText) {
    // `csvText` runs on the worker, so it should own the data it reads and keep away from widgets.
    // The file is revealed only after the write has returned.
    runAsync(
        context,
        [prefix, nowMs, csvText = std::move(csvText)] {
            const QString path = csv::exportPath(prefix, nowMs);
            csv::writeFile(path, csvText());
            platform::Shell::instance().revealFile(path);
        },
        [] {}, [context](const QString& error) { ui::SnackBar::show(context, error); });
}

void syncAndWait(SyncEngine* sync) {
    // Blocks the calling thread for the whole cycle, which would freeze the window if called
    // there.
    if (sync) sync->syncNow().waitForFinished();
}

bool confirmAction(QWidget* parent, const QString& name, const QString& title, const QString& text,
                   const QString& acceptText) {
    QDialog dialog(parent);
    dialog.setObjectName(name);
    dialog.setWindowTitle(title);
    auto* column = new QVBoxLayout(&dialog);
    column->setContentsMargins(24, 20, 24, 16);
    column->setSpacing(14);
    column->addLayout(ui::dialogTitle(0, title, &dialog));
    auto* label = new QLabel(text, &dialog);
    label->setWordWrap(true);
    column->addWidget(label);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    QPushButton* cancel =
        ui::textButton(QStringLiteral("إلغاء"), QStringLiteral("cancelButton"), &dialog);
    buttons->addWidget(cancel);
    auto* accept = new QPushButton(acceptText, &dialog);
    accept->setObjectName(QStringLiteral("acceptButton"));
    accept->setProperty("buttonStyle", "danger");
    buttons->addWidget(accept);
    column->addLayout(buttons);
    QObject::connect(cancel, &QPushButton::clicked, &dialog, &QDialog::reject);
    QObject::connect(accept, &QPushButton::clicked, &dialog, &QDialog::accept);
    dialog.setMinimumWidth(420);
    // Closing the window or pressing Escape rejects the dialog too, so only the accept button
    // leads to true.
    return dialog.exec() == QDialog::Accepted;
}

namespace {

// Listens to the viewport rather than the view, so a vertical scroll bar that appears and narrows
// the rows also triggers a refill. The view owns it as its parent.
class ColumnFiller : public QObject {
  public:
    ColumnFiller(QTableView* view, int column, int minimum)
        : QObject(view), view_(view), column_(column), minimum_(minimum) {
        view->viewport()->installEventFilter(this);
    }
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Resize) fill();
        // The event is only observed; returning true would keep the resize from the view.
        return false;
    }
    void fill() {
        QHeaderView* header = view_->horizontalHeader();
        int others = 0;
        for (int i = 0; i < header->count(); ++i)
            if (i != column_) others += header->sectionSize(i);
        // With a viewport of 900, other columns of 700 and a minimum of 240, the 200 left over are
        // too few, so the column takes 240 and the table scrolls by 40.
        header->resizeSection(column_, qMax(minimum_, view_->viewport()->width() - others));
    }

  private:
    QTableView* view_;
    int column_;
    int minimum_;
};

}  // namespace

void fillWithColumn(QTableView* view, int column, int minimum) {
    // A stretched section ignores resizeSection, so the column has to be interactive, and the last
    // one must not claim the free space for itself.
    view->horizontalHeader()->setSectionResizeMode(column, QHeaderView::Interactive);
    view->horizontalHeader()->setStretchLastSection(false);
    (new ColumnFiller(view, column, minimum))->fill();
}

QIcon checkBoxIcon(bool checked) {
    QPixmap pixmap(18, 18);
    // A new pixmap has undefined contents, so it is cleared before the style draws on it.
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    QStyleOptionButton box;
    box.rect = pixmap.rect();
    box.state = QStyle::State_Enabled | (checked ? QStyle::State_On : QStyle::State_Off);
    QApplication::style()->drawPrimitive(QStyle::PE_IndicatorCheckBox, &box, &painter);
    return QIcon(pixmap);
}

QStringList pageIds(const ui::PagedTable& table, int idRole) {
    QStringList ids;
    const QAbstractItemModel* model = table.model();
    if (!model) return ids;
    // With 120 rows, 50 to a page and page index 2, this covers rows 100 to 119. A page past the
    // end gives no ids.
    const int first = table.pageIndex() * table.pageSize();
    const int end = qMin(model->rowCount(), first + table.pageSize());
    for (int row = first; row < end; ++row) ids << model->index(row, 0).data(idRole).toString();
    return ids;
}

bool pageTicked(const ui::PagedTable& table, int idRole) {
    const QStringList ids = pageIds(table, idRole);
    // An empty page would otherwise pass the loop below and count as fully selected.
    if (ids.isEmpty()) return false;
    for (const QString& id : ids)
        if (!table.selectedIds().contains(id)) return false;
    return true;
}

void tickOrClearPage(ui::PagedTable& table, int idRole) {
    QSet<QString> selected = table.selectedIds();
    // Decided once, before the copy changes: a partly selected page is filled and only a full one
    // is cleared. Ids on other pages stay in the set, and the table gets the result in a single
    // call.
    const bool clear = pageTicked(table, idRole);
    for (const QString& id : pageIds(table, idRole)) {
        if (clear) {
            selected.remove(id);
        } else {
            selected.insert(id);
        }
    }
    table.setSelectedIds(selected);
}

}  // namespace tavro::parties
