#pragma once

#include <QSet>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>

class QAbstractItemModel;
class QComboBox;
class QLabel;
class QModelIndex;
class QStackedWidget;
class QTableView;
class QToolButton;

namespace tavro::ui {

class PageProxy;
class ProgressRing;

// A list of many rows: a QTableView that shows one page of any model, the pager under it, and
// in place of the rows an empty text, a busy ring or a failure text. The model holds the whole
// filtered and sorted list; the page's owner keeps filters and sort in its own state.
//
//     auto* table = new PagedTable(this);
//     table->setModel(model_);                       // e.g. a QAbstractTableModel of rows
//     table->setIdRole(PartiesModel::IdRole);         // selection is kept by id
//     table->setPageSizes({25, 50, 100}, 25);
//     table->setRangeText([](int first, int last, int total) { return ...; });
//     table->setEmptyText(QStringLiteral("لا يوجد عملاء"));
//     table->view()->setItemDelegateForColumn(Balance, new MoneyDelegate(table->view()));
//
// Indexes from view() belong to the page; sourceIndex() maps them to the model's.
class PagedTable : public QWidget {
    Q_OBJECT
  public:
    enum class State { rows, empty, busy, failure };
    using RangeText = std::function<QString(int first, int last, int total)>;
    using PageText = std::function<QString(int page, int pages)>;
    using SizeText = std::function<QString(int size)>;

    explicit PagedTable(QWidget* parent = nullptr);

    void setModel(QAbstractItemModel* model);
    QAbstractItemModel* model() const { return model_; }
    QTableView* view() const { return view_; }
    QModelIndex sourceIndex(const QModelIndex& viewIndex) const;
    // The model's row shown at `viewRow` of the page.
    int sourceRow(int viewRow) const;

    // Pager. The texts default to "عرض 1–25 من 120", "1 / 5" and "25 صف".
    void setPageSizes(const QList<int>& sizes, int initial);
    void setRangeText(RangeText text);
    void setPageText(PageText text);
    void setSizeText(SizeText text);
    void setPagerVisible(bool visible);
    int pageSize() const { return pageSize_; }
    int pageIndex() const { return pageIndex_; }
    int pageCount() const;
    void setPageIndex(int index);
    QString rangeLabel() const;
    QString pageLabel() const;

    // What the table area shows. A failure stays until clearFailure() or the next change of the
    // model; busy shows the ring until setBusy(false).
    void setEmptyText(const QString& text);
    void setBusy(bool busy);
    void showFailure(const QString& text);
    void clearFailure();
    State state() const;
    QString stateText() const;

    // Selection by the id the model gives in `role` (Qt::UserRole unless set). A click toggles
    // a row; the ids stay selected across pages, filters and new emissions of the model, also
    // while their rows are not listed.
    void setIdRole(int role);
    void setSelectionEnabled(bool enabled);
    const QSet<QString>& selectedIds() const { return selected_; }
    // The selected ids among the model's rows, in the model's order.
    QStringList selectedListedIds() const;
    void setSelectedIds(const QSet<QString>& ids);
    void clearSelection();

  Q_SIGNALS:
    void selectionChanged();
    void pageChanged(int pageIndex);
    // A double click or Enter on a row, with the model's index.
    void rowActivated(const QModelIndex& sourceIndex);

  private:
    void modelChanged();
    void refresh();
    void showSelection();
    void takeSelection();

    QAbstractItemModel* model_ = nullptr;
    PageProxy* proxy_;
    QStackedWidget* stack_;
    QTableView* view_;
    QLabel* message_;
    ProgressRing* ring_;
    QWidget* pager_;
    QLabel* range_;
    QComboBox* sizes_;
    QToolButton* previous_;
    QLabel* page_;
    QToolButton* next_;
    RangeText rangeText_;
    PageText pageText_;
    SizeText sizeText_;
    QString emptyText_;
    QString failure_;
    bool busy_ = false;
    int pageSize_ = 25;
    int pageIndex_ = 0;
    int idRole_ = Qt::UserRole;
    bool selectable_ = false;
    bool restoring_ = false;
    QSet<QString> selected_;
};

}  // namespace tavro::ui
