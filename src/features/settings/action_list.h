#pragma once

#include <QColor>
#include <QListView>
#include <QString>
#include <QWidget>

#include <vector>

class QLabel;
class QStackedWidget;
class QStandardItemModel;

namespace tavro::ui {

// One row of an action list: an icon at the start, a title over a grey subtitle, and one
// action at the end: a round icon button when `actionGlyph` is set, else a filled button with
// `actionText`.
struct ActionRow {
    QString key;
    char16_t glyph = 0;
    QColor glyphColor;
    QString title;
    QString subtitle;
    char16_t actionGlyph = 0;
    QString actionText;
    QString actionToolTip;
};

// A card that lists rows through a model and a painting delegate (no widget per row), or a
// centred text while it has none. It grows with its rows up to a few, then scrolls.
class ActionList : public QWidget {
    Q_OBJECT
  public:
    ActionList(const QString& emptyText, QWidget* parent = nullptr);

    void setRows(std::vector<ActionRow> rows);
    const std::vector<ActionRow>& rows() const { return rows_; }
    QListView* view() const { return view_; }
    bool showsEmptyText() const;
    // The action's area of row `row`, in the view's viewport coordinates.
    QRect actionRect(int row) const;

  Q_SIGNALS:
    // `globalAnchor`: where a menu of the action opens.
    void actionClicked(int row, QPoint globalAnchor);

  private:
    void fitHeight();

    std::vector<ActionRow> rows_;
    QStackedWidget* stack_;
    QLabel* empty_;
    QListView* view_;
    QStandardItemModel* model_;
};

}  // namespace tavro::ui
