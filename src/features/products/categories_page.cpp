/*
 * Shows the product categories as summary cards and a filtered table, and lets the user add, edit,
 * archive and restore them. A watch on the catalogue delivers the list; the page stores it as a
 * shared snapshot, loads the product counts separately, and once both are there fills the cards
 * and hands the table model the snapshot with the positions of the rows to show. Search and status
 * changes rerun that last step on the data already held. Edits go from the dialog or the row menu
 * to the repository and then ask for a sync; the page does not patch its own list, which is
 * replaced when the watch reports a change.
 */
#include "features/products/categories_page.h"

#include "core/domain/seeded_ids.h"
#include "core/errors.h"
#include "features/products/products_table_model.h"
#include "ui/card.h"
#include "ui/icons.h"
#include "ui/page_header.h"
#include "ui/paged_table.h"
#include "ui/progress_ring.h"
#include "ui/search_field.h"
#include "ui/snack_bar.h"
#include "ui/stat_card.h"
#include "ui/switch_button.h"
#include "ui/table_delegates.h"
#include "ui/theme.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QStackedWidget>
#include <QTableView>
#include <QVBoxLayout>

namespace tavro {

using namespace ui;

namespace category_list {

// Archived categories are counted apart and left out of the other three figures, while a live one
// can add to several. Two active top-level categories, one inactive child and one archived
// category give total 3, topLevel 2, inactive 1, archived 1.
Cards cards(const std::vector<Category>& categories) {
    Cards c;
    for (const auto& category : categories) {
        if (category.deletedAt) {
            ++c.archived;
            continue;
        }
        ++c.total;
        if (!category.parentId) ++c.topLevel;
        if (!category.isActive) ++c.inactive;
    }
    return c;
}

// Returns positions instead of copies, so the result is meaningful only together with the same
// vector. For an active, an archived and an inactive category, in that order, the inactive filter
// with no search gives {2}.
std::vector<int> shown(const std::vector<Category>& categories, const QString& search,
                       const QString& status) {
    // Both sides are lowered, so the search ignores case; a search of nothing but spaces trims to
    // empty and lets all names through.
    const QString needle = search.trimmed().toLower();
    std::vector<int> rows;
    for (int i = 0; i < int(categories.size()); ++i) {
        const Category& c = categories[size_t(i)];
        if (!needle.isEmpty() && !c.name.toLower().contains(needle)) continue;
        const bool archived = c.deletedAt.has_value();
        // Archived is tested ahead of the active flag, so an archived category appears under
        // neither active nor inactive. A status that matches none of the three, such as kAll, lets
        // everything pass, archived ones included.
        const bool passes = status == kActive     ? !archived && c.isActive
                            : status == kInactive ? !archived && !c.isActive
                            : status == kArchived ? archived
                                                  : true;
        if (passes) rows.push_back(i);
    }
    return rows;
}

// Searches the list it is given, so the caller should pass the full one: a parent hidden by the
// current filter or archived is then still named. An id that is not found gives the same dash as
// no parent.
QString parentName(const std::vector<Category>& categories, const Category& category) {
    if (!category.parentId) return QStringLiteral("—");
    for (const auto& c : categories)
        if (c.id == *category.parentId) return c.name;
    return QStringLiteral("—");
}

// Archiving takes precedence over the active flag, which may still be set on an archived category.
// statusColor tests in the same order, so text and colour agree.
QString statusText(const Category& category) {
    if (category.deletedAt) return QStringLiteral("مؤرشف");
    return category.isActive ? QStringLiteral("نشط") : QStringLiteral("متوقف");
}

QColor statusColor(const Category& category) {
    if (category.deletedAt) return color::red;
    return category.isActive ? color::green : color::onSurfaceVariant;
}

// Any status other than kSynced reads as waiting for upload; syncColor draws the same line.
QString syncText(const QString& syncStatus) {
    return syncStatus == QLatin1String(status::kSynced) ? QStringLiteral("متزامن")
                                                        : QStringLiteral("بانتظار الرفع");
}

QColor syncColor(const QString& syncStatus) {
    return syncStatus == QLatin1String(status::kSynced) ? color::green : color::amber;
}

}  // namespace category_list

// --- the table ---------------------------------------------------------------------------

void CategoriesTableModel::setRows(std::shared_ptr<const std::vector<Category>> all,
                                   std::vector<int> rows, QMap<QString, int64_t> counts) {
    // The list and the positions into it have to change together inside one reset, or a view could
    // look up an old position in a new list. Sharing the list keeps it alive for the model after
    // the page has moved on to a newer snapshot.
    beginResetModel();
    all_ = std::move(all);
    rows_ = std::move(rows);
    counts_ = std::move(counts);
    endResetModel();
}

// Two steps: table row to list position, then position to category. With rows_ {2, 5}, row 1 is
// the sixth category of the list. The row must lie between 0 and rowCount() - 1, and the reference
// should not be kept past the next setRows.
const Category& CategoriesTableModel::category(int row) const {
    return (*all_)[size_t(rows_[size_t(row)])];
}

int CategoriesTableModel::rowCount(const QModelIndex& parent) const {
    // A valid parent means a cell is asked for children; a flat table has none. columnCount
    // follows the same rule.
    return parent.isValid() ? 0 : int(rows_.size());
}

int CategoriesTableModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant CategoriesTableModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= int(rows_.size())) return {};
    const Category& c = category(index.row());
    // Answered for whichever column is asked, so the table can identify a row from any of its
    // cells.
    if (role == IdRole) return c.id;
    if (role == Qt::FontRole && index.column() == NameColumn) {
        QFont bold;
        bold.setBold(true);
        return bold;
    }
    // The badge columns get their colour through this role; other columns answer with an empty
    // value.
    if (role == ColorRole) {
        if (index.column() == StatusColumn) return category_list::statusColor(c);
        if (index.column() == SyncColumn) return category_list::syncColor(c.syncStatus);
        return {};
    }
    if (role != Qt::DisplayRole) return {};
    switch (index.column()) {
        case NameColumn:
            return c.name;
        case ParentColumn:
            return category_list::parentName(*all_, c);
        case ProductsColumn:
            // A category missing from the counts shows 0, which is also what a newly added one
            // shows until the counts are loaded again.
            return QString::number(counts_.value(c.id, 0)) + QStringLiteral(" منتج");
        case StatusColumn:
            return category_list::statusText(c);
        case SyncColumn:
            return category_list::syncText(c.syncStatus);
        // The actions column has no text of its own; the row menu delegate set by the page serves
        // it.
        default:
            return {};
    }
}

QVariant CategoriesTableModel::headerData(int section, Qt::Orientation orientation,
                                          int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return {};
    // The order must follow the Column enum, since the section number is used directly as the
    // index. value() gives an empty string for a section outside the list.
    static const QStringList titles = {
        QStringLiteral("اسم التصنيف"), QStringLiteral("التصنيف الأب"), QStringLiteral("المنتجات"),
        QStringLiteral("الحالة"),      QStringLiteral("المزامنة"),     QStringLiteral("إجراءات")};
    return titles.value(section);
}

// --- the dialog --------------------------------------------------------------------------

CategoryDialog::CategoryDialog(ProductRepository& products, std::optional<Category> category,
                               std::vector<Category> known, QWidget* parent)
    : FormDialog(category ? QStringLiteral("تعديل التصنيف") : QStringLiteral("تصنيف جديد"),
                 glyph::category, parent),
      products_(products),
      category_(std::move(category)),
      known_(std::move(known)) {
    setObjectName(QStringLiteral("categoryDialog"));
    name_ = addField(QStringLiteral("اسم التصنيف *"), QStringLiteral("categoryName"),
                     category_ ? category_->name : QString());
    parent_ = addCombo(QStringLiteral("التصنيف الأب"), QStringLiteral("categoryParent"));
    active_ = addSwitch(QStringLiteral("التصنيف نشط"), QStringLiteral("categoryActive"));
    active_->setChecked(category_ ? category_->isActive : true);
    setSaveText(QStringLiteral("حفظ"), glyph::save);
    // Comes after the fields are built because it fills parent_ and selects in it.
    loadParents();
}

void CategoryDialog::loadParents() {
    // The top entry carries an empty string as its data, which save() turns back into "no parent".
    parent_->addItem(QStringLiteral("تصنيف رئيسي"), QString());
    const std::optional<QString> stored = category_ ? category_->parentId : std::nullopt;
    // With no stored parent there is nothing to look for, so no marked entry is added.
    bool storedOffered = !stored;
    // Read once when the dialog opens; a short local read.
    for (const auto& c : products_.getCategories()) {
        // A category must not become its own parent, so its own entry is left out when editing.
        if (category_ && c.id == category_->id) continue;
        parent_->addItem(c.name, c.id);
        if (stored && c.id == *stored) storedOffered = true;
    }
    if (!storedOffered) {
        // The stored parent is inactive, archived or gone: kept, and marked as such.
        QString label = QStringLiteral("تصنيف غير متاح");
        for (const auto& c : known_)
            if (c.id == *stored)
                label = c.name +
                        (c.deletedAt ? QStringLiteral(" (مؤرشف)") : QStringLiteral(" (غير نشط)"));
        parent_->addItem(label, *stored);
    }
    // Runs after the possible extra entry was added, so a stored parent can be found whether it
    // was offered or not. With none stored, the selection ends on the top entry.
    const int at = parent_->findData(stored.value_or(QString()));
    parent_->setCurrentIndex(at < 0 ? 0 : at);
}

void CategoryDialog::save() {
    // A blank name leaves the dialog open and submits nothing.
    if (name_->text().trimmed().isEmpty()) return;
    const QString chosen = parent_->currentData().toString();
    const std::optional<QString> parentId =
        chosen.isEmpty() ? std::nullopt : std::optional<QString>(chosen);
    // The task gets copies of the field values and a pointer to the repository rather than the
    // dialog, so it reads no widget while it runs. The repository has to outlive it.
    ProductRepository* products = &products_;
    // No id tells saveCategory that this is a new category; an id names the one being edited.
    const std::optional<QString> id = category_ ? std::optional(category_->id) : std::nullopt;
    const bool active = active_->isChecked();
    const QString name = name_->text();
    submit([products, id, active, name, parentId] {
        try {
            products->saveCategory(id, active, name, parentId);
        } catch (const Error& e) {
            // The dialog shows the refusal without its first prefix.
            QString text = e.text();
            const QString prefix = QStringLiteral("Invalid argument(s): ");
            const int at = text.indexOf(prefix);
            // Removes just the first occurrence: "Invalid argument(s): X" becomes "X". The error
            // is thrown again so that the submission still fails.
            if (at >= 0) text.remove(at, prefix.size());
            throw Error(text);
        }
    });
}

// --- the page ----------------------------------------------------------------------------

CategoriesPage::CategoriesPage(ProductRepository& products, SyncEngine* sync, QWidget* parent)
    : QWidget(parent), products_(products), sync_(sync) {
    setObjectName(QStringLiteral("categoriesPage"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto* header = new PageHeader(QStringLiteral("إدارة التصنيفات"), this);
    header->setObjectName(QStringLiteral("categoriesHeader"));
    header->setFixedHeight(72);
    styleCatalogHeader(header);
    auto* add = new QPushButton(QStringLiteral("تصنيف جديد"), header);
    add->setObjectName(QStringLiteral("newCategoryButton"));
    add->setIcon(glyphIcon(glyph::add, color::onPrimary, 18));
    connect(add, &QPushButton::clicked, this, [this] { showDialog(std::nullopt); });
    header->addAction(add);
    column->addWidget(header);

    body_ = new QStackedWidget(this);
    busy_ = new QWidget(body_);
    auto* busyColumn = new QVBoxLayout(busy_);
    busyColumn->addStretch(1);
    busyColumn->addWidget(new ProgressRing(36, busy_), 0, Qt::AlignCenter);
    busyColumn->addStretch(1);
    body_->addWidget(busy_);
    content_ = buildContent();
    body_->addWidget(content_);
    // The ring stays in front until listChanged has received the first counts, so the cards and
    // the table are not shown empty.
    body_->setCurrentWidget(busy_);
    column->addWidget(body_, 1);

    // Started last, because listChanged uses the stack, the cards and the model that were built
    // above.
    watch_ = products_.watchCategoryCatalog(this);
    connect(watch_, &db::WatchBase::changed, this, &CategoriesPage::listChanged);
}

QWidget* CategoriesPage::buildContent() {
    auto* box = new QWidget(this);
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(24, 16, 24, 16);
    column->setSpacing(12);

    auto* cards = new QHBoxLayout;
    cards->setSpacing(12);
    totalCard_ = new StatCard(glyph::category, QStringLiteral("إجمالي التصنيفات"), {}, box);
    topCard_ = new StatCard(glyph::gridView, QStringLiteral("تصنيفات رئيسية"), {}, box);
    inactiveCard_ = new StatCard(glyph::pauseCircle, QStringLiteral("غير نشط"), {}, box);
    archivedCard_ = new StatCard(glyph::archive, QStringLiteral("مؤرشف"), {}, box);
    totalCard_->setObjectName(QStringLiteral("totalCard"));
    topCard_->setObjectName(QStringLiteral("topLevelCard"));
    inactiveCard_->setObjectName(QStringLiteral("inactiveCard"));
    archivedCard_->setObjectName(QStringLiteral("archivedCard"));
    for (StatCard* card : {totalCard_, topCard_, inactiveCard_, archivedCard_})
        cards->addWidget(card, 1);
    column->addLayout(cards);

    auto* filters = new Card(box);
    auto* bar = new QHBoxLayout(filters);
    bar->setContentsMargins(16, 12, 16, 12);
    bar->setSpacing(12);
    searchField_ = new SearchField(QStringLiteral("ابحث باسم التصنيف..."), filters);
    searchField_->setObjectName(QStringLiteral("categorySearch"));
    bar->addWidget(searchField_, 1);
    connect(searchField_, &SearchField::searchChanged, this, &CategoriesPage::setSearch);
    auto* statusLabel = new QLabel(QStringLiteral("الحالة"), filters);
    bar->addWidget(statusLabel);
    statusField_ = new QComboBox(filters);
    statusField_->setObjectName(QStringLiteral("categoryStatus"));
    statusField_->setAccessibleName(QStringLiteral("الحالة"));
    statusField_->addItem(QStringLiteral("كل الحالات"), category_list::kAll);
    statusField_->addItem(QStringLiteral("نشط"), category_list::kActive);
    statusField_->addItem(QStringLiteral("غير نشط"), category_list::kInactive);
    statusField_->addItem(QStringLiteral("مؤرشف"), category_list::kArchived);
    // Index 1 is the active entry and must agree with the initial value of status_; otherwise the
    // field would name one filter while the table used another.
    statusField_->setCurrentIndex(1);
    statusLabel->setBuddy(statusField_);
    // activated is emitted for a choice by the user and not for setCurrentIndex, so setStatus can
    // move the field without being called again.
    connect(statusField_, &QComboBox::activated, this,
            [this] { setStatus(statusField_->currentData().toString()); });
    bar->addWidget(statusField_);
    column->addWidget(filters);

    table_ = new PagedTable(box);
    table_->setObjectName(QStringLiteral("categoriesTable"));
    model_ = new CategoriesTableModel(table_);
    table_->setModel(model_);
    table_->setIdRole(CategoriesTableModel::IdRole);
    // The tree is short: one page holds it.
    table_->setPageSizes({100000}, 100000);
    table_->setPagerVisible(false);
    table_->setEmptyText(QStringLiteral("لا توجد تصنيفات مطابقة للبحث."));
    QTableView* view = table_->view();
    view->verticalHeader()->setDefaultSectionSize(48);
    // One delegate serves both badge columns. The view does not take ownership of delegates set
    // per column, so they are given the view as parent.
    auto* badges = new FittedBadgeDelegate(CategoriesTableModel::ColorRole, view);
    view->setItemDelegateForColumn(CategoriesTableModel::StatusColumn, badges);
    view->setItemDelegateForColumn(CategoriesTableModel::SyncColumn, badges);
    auto* menu = new RowMenuDelegate(view);
    menu->setMenuBuilder([this](QMenu& m, const QModelIndex& index) {
        // The index comes from the view, so it is mapped back to the model's row before the
        // category is looked up.
        fillRowMenu(m, table_->sourceIndex(index).row());
    });
    view->setItemDelegateForColumn(CategoriesTableModel::ActionsColumn, menu);
    QHeaderView* header = view->horizontalHeader();
    // The call without a column sets all of them, so it has to precede the two that stretch the
    // name and parent columns. The model is set earlier, since a column must exist before its mode
    // can be set.
    header->setSectionResizeMode(QHeaderView::ResizeToContents);
    header->setSectionResizeMode(CategoriesTableModel::NameColumn, QHeaderView::Stretch);
    header->setSectionResizeMode(CategoriesTableModel::ParentColumn, QHeaderView::Stretch);
    column->addWidget(table_, 1);
    return box;
}

// Before the first list arrives an empty static one is returned, so the reference is valid from
// the start. Once a list is there, copy what must last beyond the next change.
const std::vector<Category>& CategoriesPage::categories() const {
    static const std::vector<Category> none;
    return list_ ? *list_ : none;
}

void CategoriesPage::listChanged() {
    // A new vector is made for each change instead of altering the old one, because the model may
    // still be showing that one.
    list_ = std::make_shared<const std::vector<Category>>(watch_->value());
    // Until the first counts the ring stands in; later lists keep the counts shown.
    if (counts_) refresh();
    // The counts are loaded again for each new list, as a change in the catalogue can leave the
    // old ones out of date. The task holds the repository pointer and not the page.
    ProductRepository* products = &products_;
    runLatest(
        this, countsLoad_, [products] { return products->categoryProductCounts(); },
        [this](QMap<QString, int64_t> counts) {
            counts_ = std::move(counts);
            // Fills the cards and the table before the stack turns to them, so the first view
            // already has its figures.
            refresh();
            body_->setCurrentWidget(content_);
        },
        [](const QString&) {});
}

void CategoriesPage::setSearch(const QString& text) {
    search_ = text;
    refresh();
}

// Serves both the combo box and callers in code. For the latter the field is moved to the matching
// entry; when the user made the choice it is there already, and the index check skips the call.
void CategoriesPage::setStatus(const QString& status) {
    status_ = status;
    const int at = statusField_->findData(status);
    if (at >= 0 && at != statusField_->currentIndex()) statusField_->setCurrentIndex(at);
    refresh();
}

// Does nothing until both the list and the counts are there, so a search or status set earlier is
// just stored and takes effect with the first full refresh.
void CategoriesPage::refresh() {
    if (!list_ || !counts_) return;
    // The cards count the whole list, so they do not change with the search or the status filter.
    const category_list::Cards c = category_list::cards(*list_);
    totalCard_->setValue(QString::number(c.total));
    topCard_->setValue(QString::number(c.topLevel));
    inactiveCard_->setValue(QString::number(c.inactive));
    archivedCard_->setValue(QString::number(c.archived));
    // The positions are computed from the same list_ that is passed along, which is what keeps
    // them valid in the model.
    model_->setRows(list_, category_list::shown(*list_, search_, status_), *counts_);
}

void CategoriesPage::fillRowMenu(QMenu& menu, int row) {
    // An index that maps to no row arrives here as -1 and leaves the menu empty.
    if (row < 0 || row >= model_->rowCount()) return;
    // A copy, since the actions run later and the model may have been given another list while the
    // menu was open.
    const Category category = model_->category(row);
    const auto add = [&menu](const QString& text, const QString& value) {
        QAction* action = menu.addAction(text);
        // Gives each action a fixed key that does not depend on its visible text.
        action->setProperty("menuValue", value);
        return action;
    };
    if (!category.deletedAt) {
        connect(add(QStringLiteral("تعديل"), QStringLiteral("edit")), &QAction::triggered, this,
                [this, category] { showDialog(category); });
        // The seeded general category can be edited but gets no archive entry.
        if (category.id != QLatin1String(seeded::kGeneralCategoryId))
            connect(add(QStringLiteral("أرشفة"), QStringLiteral("archive")), &QAction::triggered,
                    this, [this, category] { archive(category); });
    } else {
        connect(add(QStringLiteral("استعادة"), QStringLiteral("restore")), &QAction::triggered,
                this, [this, category] { restore(category); });
    }
}

// open() returns at once, so the caller gets the dialog while it is still showing. It deletes
// itself on closing, and the pointer must not be used after that. A sync is requested only if it
// was accepted.
CategoryDialog* CategoriesPage::showDialog(std::optional<Category> category) {
    auto* dialog = new CategoryDialog(products_, std::move(category), categories(), this);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    connect(dialog, &QDialog::accepted, this, &CategoriesPage::syncAfterWrite);
    dialog->open();
    return dialog;
}

// The category is copied into the task, as the reference may not last until it runs. Success shows
// no message; a failure shows its text and asks for no sync.
void CategoriesPage::archive(const Category& category) {
    ProductRepository* products = &products_;
    runAsync(
        this, [products, category] { products->deleteCategory(category); },
        [this] { syncAfterWrite(); }, [this](const QString& error) { notify(error); });
}

// Works as archive does but also confirms success, since a restored row drops out of the archived
// filter the user is likely looking at.
void CategoriesPage::restore(const Category& category) {
    ProductRepository* products = &products_;
    runAsync(
        this, [products, category] { products->restoreCategory(category); },
        [this] {
            syncAfterWrite();
            notify(QStringLiteral("تمت استعادة التصنيف."));
        },
        [this](const QString& error) { notify(error); });
}

void CategoriesPage::syncAfterWrite() {
    // Without the manual flag: nothing happens while automatic sync is off.
    if (sync_) (void)sync_->syncNow();
}

void CategoriesPage::notify(const QString& text) {
    // The work may finish after the user has gone to another page; the message is then dropped
    // instead of being shown for a hidden one.
    if (isVisible()) SnackBar::show(this, text);
}

}  // namespace tavro
