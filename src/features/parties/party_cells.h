#pragma once

#include "features/parties/catalog_list.h"

#include <QColor>
#include <QIcon>
#include <QList>
#include <QMetaType>
#include <QStringList>
#include <QStyledItemDelegate>

#include <cstdint>
#include <functional>
#include <utility>

// What the two party lists draw alike: the state colours, cells of several small lines with
// alert lines and badges, and the page's check box in the table header.
class QComboBox;
class QHBoxLayout;
class QTableView;
class QToolButton;

namespace tavro {
class OperationsRepository;
class SyncEngine;
}  // namespace tavro
namespace tavro::ui {
class PagedTable;
}

namespace tavro::parties {

QColor toneColor(Tone tone);

// One line of a cell: the first is drawn in 12 points, the others in 11 points in dark grey;
// an alert line in red and bold; a badge as the parties badge in its colour.
struct CellLine {
    enum class Style { Plain, Bold, Alert, Badge };
    QString text;
    Style style = Style::Plain;
    QColor color = {};

    static CellLine plain(const QString& text) { return {text, Style::Plain, {}}; }
    static CellLine bold(const QString& text) { return {text, Style::Bold, {}}; }
    // Red and bold when `alert`, else plain.
    static CellLine flagged(const QString& text, bool alert) {
        return {text, alert ? Style::Alert : Style::Plain, {}};
    }
    static CellLine badge(const Badge& b) { return {b.text, Style::Badge, toneColor(b.tone)}; }
};
using CellLines = QList<CellLine>;

// Texts of the lines of a cell, for tests.
QStringList lineTexts(const CellLines& lines);

// Draws the CellLines of `linesRole`, each cut with an ellipsis to one line.
class CellLinesDelegate : public QStyledItemDelegate {
    Q_OBJECT
  public:
    explicit CellLinesDelegate(int linesRole, QObject* parent = nullptr);

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

  private:
    int linesRole_;
};

// A drop-down of `entries` (key, label) under a small caption, added to `row`; the keys are the
// items' data.
QComboBox* addChoiceMenu(QHBoxLayout* row, const QString& caption, const QString& name,
                         const QList<std::pair<QString, QString>>& entries, int width,
                         QWidget* parent);
// Selects the item whose key is `key`.
void showChoice(QComboBox* combo, const QString& key);

// An icon button of the toolbars.
QToolButton* toolIconButton(char16_t glyph, const QString& tip, const QString& name,
                            QWidget* parent);

// Runs one cycle of `sync` and waits for it; nothing without an engine. Off the interface
// thread only.
void syncAndWait(SyncEngine* sync);

// A question with "إلغاء" and `acceptText`; true when accepted. `name` names the dialog.
bool confirmAction(QWidget* parent, const QString& name, const QString& title, const QString& text,
                   const QString& acceptText);

// Gives `column` of `view` what the other columns leave of the view's width, but never less
// than `minimum`: the table scrolls sideways instead of squeezing the names.
void fillWithColumn(QTableView* view, int column, int minimum);

// A centred busy ring on a page of its own, as the lists show before their first catalogue.
QWidget* busyPage(const QString& ringName, QWidget* parent);
// Restores `party` and runs one sync cycle off the interface thread; then `done`, or the
// error's text in a snack bar over `context`.
void restoreThenSync(QWidget* context, OperationsRepository& operations, SyncEngine* sync,
                     const LocalParty& party, std::function<void()> done);
// Writes what `csvText` makes (off the interface thread) to the exports folder as `prefix`,
// the milliseconds and ".csv", and reveals it; a failure shows its text over `context`.
void exportCsvLater(QWidget* context, const QString& prefix, int64_t nowMs,
                    std::function<QString()> csvText);

// A check box drawn as an icon, for the header of the selection column.
QIcon checkBoxIcon(bool checked);

// The ids of the rows on the table's page, in their order.
QStringList pageIds(const ui::PagedTable& table, int idRole);
// The header box: selects every row of the page, or clears them when all are selected.
void tickOrClearPage(ui::PagedTable& table, int idRole);
// Whether the page has rows and every one of them is selected.
bool pageTicked(const ui::PagedTable& table, int idRole);

}  // namespace tavro::parties

Q_DECLARE_METATYPE(tavro::parties::CellLines)
