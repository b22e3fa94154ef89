#pragma once

#include "core/async.h"
#include "core/sync/sync_engine.h"
#include "features/products/product_repository.h"
#include "ui/form_dialog.h"

#include <QAbstractTableModel>
#include <QWidget>

#include <memory>
#include <optional>
#include <vector>

class QComboBox;
class QLineEdit;
class QStackedWidget;

namespace tavro {

namespace ui {
class PagedTable;
class SearchField;
class StatCard;
class SwitchButton;
}  // namespace ui

// The pure parts of the categories page, over the whole list as the catalogue gives it.
namespace category_list {

inline const QString kAll = QStringLiteral("all");
inline const QString kActive = QStringLiteral("active");
inline const QString kInactive = QStringLiteral("inactive");
inline const QString kArchived = QStringLiteral("archived");

struct Cards {
    int total = 0;     // live
    int topLevel = 0;  // live, without parent
    int inactive = 0;  // live, not active
    int archived = 0;
    bool operator==(const Cards&) const = default;
};
Cards cards(const std::vector<Category>& categories);

// The positions of the categories that pass the search and the status, in list order.
std::vector<int> shown(const std::vector<Category>& categories, const QString& search,
                       const QString& status);

// The parent's name among all categories, "—" without one.
QString parentName(const std::vector<Category>& categories, const Category& category);
QString statusText(const Category& category);
QColor statusColor(const Category& category);
QString syncText(const QString& syncStatus);
QColor syncColor(const QString& syncStatus);

}  // namespace category_list

// The categories page's table: the shown rows of one list with the counts of their products.
class CategoriesTableModel : public QAbstractTableModel {
    Q_OBJECT
  public:
    enum Column {
        NameColumn,
        ParentColumn,
        ProductsColumn,
        StatusColumn,
        SyncColumn,
        ActionsColumn,
        ColumnCount
    };
    static constexpr int IdRole = Qt::UserRole + 1;
    static constexpr int ColorRole = Qt::UserRole + 2;

    using QAbstractTableModel::QAbstractTableModel;

    void setRows(std::shared_ptr<const std::vector<Category>> all, std::vector<int> rows,
                 QMap<QString, int64_t> counts);
    const Category& category(int row) const;

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

  private:
    std::shared_ptr<const std::vector<Category>> all_;
    std::vector<int> rows_;
    QMap<QString, int64_t> counts_;
};

// Adds or edits one category. A stored parent that is no longer offered (inactive or archived)
// shows as one marked entry and stays unless another is chosen.
class CategoryDialog : public ui::FormDialog {
    Q_OBJECT
  public:
    // `known` names a stored parent that is not offered; the page passes its whole list.
    CategoryDialog(ProductRepository& products, std::optional<Category> category,
                   std::vector<Category> known = {}, QWidget* parent = nullptr);

    QLineEdit* nameField() const { return name_; }
    QComboBox* parentField() const { return parent_; }
    ui::SwitchButton* activeSwitch() const { return active_; }

  protected:
    void save() override;

  private:
    void loadParents();

    ProductRepository& products_;
    std::optional<Category> category_;
    std::vector<Category> known_;
    QLineEdit* name_ = nullptr;
    QComboBox* parent_ = nullptr;
    ui::SwitchButton* active_ = nullptr;
};

// The categories module: the figure cards, the search and status filter, and the table of the
// category tree with its row menu.
class CategoriesPage : public QWidget {
    Q_OBJECT
  public:
    // `sync` may be null (no sync engine configured).
    CategoriesPage(ProductRepository& products, SyncEngine* sync, QWidget* parent = nullptr);

    ui::PagedTable* table() const { return table_; }
    CategoriesTableModel* model() const { return model_; }
    const std::vector<Category>& categories() const;
    void setSearch(const QString& text);
    void setStatus(const QString& status);

    CategoryDialog* showDialog(std::optional<Category> category);
    // Row actions, also for tests.
    void archive(const Category& category);
    void restore(const Category& category);
    // The row menu of a shown row.
    void fillRowMenu(class QMenu& menu, int row);

  private:
    QWidget* buildContent();
    void listChanged();
    void refresh();
    void syncAfterWrite();
    void notify(const QString& text);

    ProductRepository& products_;
    SyncEngine* sync_;
    db::Watch<std::vector<Category>>* watch_ = nullptr;
    std::shared_ptr<const std::vector<Category>> list_;
    std::optional<QMap<QString, int64_t>> counts_;
    LatestRequest countsLoad_;
    QString search_;
    QString status_ = category_list::kActive;

    QStackedWidget* body_ = nullptr;
    QWidget* busy_ = nullptr;
    QWidget* content_ = nullptr;
    ui::StatCard* totalCard_ = nullptr;
    ui::StatCard* topCard_ = nullptr;
    ui::StatCard* inactiveCard_ = nullptr;
    ui::StatCard* archivedCard_ = nullptr;
    ui::SearchField* searchField_ = nullptr;
    QComboBox* statusField_ = nullptr;
    ui::PagedTable* table_ = nullptr;
    CategoriesTableModel* model_ = nullptr;
};

}  // namespace tavro
