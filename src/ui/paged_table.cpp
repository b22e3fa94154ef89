/*
 * Shows one page of a larger model in a table view, with a pager below and a message or busy ring
 * in place of the rows. PageProxy cuts out the page by shifting row numbers; PagedTable keeps the
 * page index and size and passes them on in refresh, which also updates the labels, buttons and
 * visible stack page. Selection is kept as a set of ids: showSelection paints it onto the view,
 * takeSelection reads clicks back, and restoring_ keeps the first from triggering the second.
 */
#include "ui/paged_table.h"

#include "ui/icons.h"
#include "ui/progress_ring.h"
#include "ui/theme.h"

#include <QAbstractProxyModel>
#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QStackedWidget>
#include <QTableView>
#include <QToolButton>
#include <QVBoxLayout>

namespace tavro::ui {

// One page of the source's rows, as rows 0..n of a flat table. Every change of the source's
// rows resets it: a page holds at most a few hundred rows, and a row inserted before the page
// shifts every row of it anyway.
class PageProxy : public QAbstractProxyModel {
  public:
    using QAbstractProxyModel::QAbstractProxyModel;

    // One begin and one end handler serve all the structural signals, since the source sends them
    // in pairs around each change. A sort of the source is therefore also a reset here, and
    // indexes into the page do not outlive it.
    void setSourceModel(QAbstractItemModel* source) override {
        beginResetModel();
        if (sourceModel()) sourceModel()->disconnect(this);
        QAbstractProxyModel::setSourceModel(source);
        if (source) {
            const auto begin = [this] { beginResetModel(); };
            const auto end = [this] { endResetModel(); };
            connect(source, &QAbstractItemModel::modelAboutToBeReset, this, begin);
            connect(source, &QAbstractItemModel::modelReset, this, end);
            connect(source, &QAbstractItemModel::rowsAboutToBeInserted, this, begin);
            connect(source, &QAbstractItemModel::rowsInserted, this, end);
            connect(source, &QAbstractItemModel::rowsAboutToBeRemoved, this, begin);
            connect(source, &QAbstractItemModel::rowsRemoved, this, end);
            connect(source, &QAbstractItemModel::rowsAboutToBeMoved, this, begin);
            connect(source, &QAbstractItemModel::rowsMoved, this, end);
            connect(source, &QAbstractItemModel::columnsAboutToBeInserted, this, begin);
            connect(source, &QAbstractItemModel::columnsInserted, this, end);
            connect(source, &QAbstractItemModel::columnsAboutToBeRemoved, this, begin);
            connect(source, &QAbstractItemModel::columnsRemoved, this, end);
            connect(source, &QAbstractItemModel::columnsAboutToBeMoved, this, begin);
            connect(source, &QAbstractItemModel::columnsMoved, this, end);
            connect(source, &QAbstractItemModel::layoutAboutToBeChanged, this, begin);
            connect(source, &QAbstractItemModel::layoutChanged, this, end);
            connect(source, &QAbstractItemModel::dataChanged, this, &PageProxy::forwardData);
            connect(source, &QAbstractItemModel::headerDataChanged, this,
                    &QAbstractItemModel::headerDataChanged);
        }
        endResetModel();
    }

    // The offset counts source rows, not pages. Equal values return early, so a refresh that stays
    // on the same page causes no extra reset.
    void setPage(int offset, int size) {
        if (offset == offset_ && size == size_) return;
        beginResetModel();
        offset_ = offset;
        size_ = size;
        endResetModel();
    }

    int rowCount(const QModelIndex& parent = {}) const override {
        if (parent.isValid() || !sourceModel()) return 0;
        // With size 25, 60 source rows leave 10 at offset 50; at offset 75 the difference of -15
        // is raised to 0.
        return qBound(0, sourceModel()->rowCount() - offset_, size_);
    }
    int columnCount(const QModelIndex& parent = {}) const override {
        if (parent.isValid() || !sourceModel()) return 0;
        return sourceModel()->columnCount();
    }
    QModelIndex index(int row, int column, const QModelIndex& parent = {}) const override {
        if (!hasIndex(row, column, parent)) return {};
        return createIndex(row, column);
    }
    QModelIndex parent(const QModelIndex&) const override { return {}; }
    // Answered from the page's own counts, because the base class would ask the source, which can
    // have rows while this page has none.
    bool hasChildren(const QModelIndex& parent = {}) const override {
        return !parent.isValid() && rowCount() > 0 && columnCount() > 0;
    }
    QModelIndex sibling(int row, int column, const QModelIndex&) const override {
        return index(row, column);
    }
    QModelIndex mapToSource(const QModelIndex& proxy) const override {
        if (!proxy.isValid() || !sourceModel()) return {};
        return sourceModel()->index(proxy.row() + offset_, proxy.column());
    }
    // At offset 25, source row 10 becomes -15, which hasIndex rejects in index, so rows on other
    // pages map to an invalid index.
    QModelIndex mapFromSource(const QModelIndex& source) const override {
        if (!source.isValid() || source.parent().isValid()) return {};
        return index(source.row() - offset_, source.column());
    }
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override {
        if (!sourceModel()) return {};
        if (orientation == Qt::Vertical) section += offset_;
        return sourceModel()->headerData(section, orientation, role);
    }

  private:
    // Clips a change in the source to the rows on this page. At offset 25 with 25 rows shown, a
    // change of source rows 20 to 30 becomes page rows 0 to 5. A change wholly before or after the
    // page, or one that comes while the page is empty, leaves first above last and is dropped.
    void forwardData(const QModelIndex& topLeft, const QModelIndex& bottomRight,
                     const QList<int>& roles) {
        const int rows = rowCount();
        const int first = qMax(topLeft.row() - offset_, 0);
        const int last = qMin(bottomRight.row() - offset_, rows - 1);
        if (topLeft.parent().isValid() || first > last) return;
        Q_EMIT dataChanged(index(first, topLeft.column()), index(last, bottomRight.column()),
                           roles);
    }

    int offset_ = 0;
    int size_ = 25;
};

namespace {

QToolButton* pagerButton(char16_t glyph, const QString& name, QWidget* parent) {
    auto* button = new QToolButton(parent);
    button->setObjectName(name);
    button->setIcon(glyphIcon(glyph, color::iconButton, 22));
    button->setIconSize(QSize(22, 22));
    button->setAutoRaise(true);
    button->setCursor(Qt::PointingHandCursor);
    return button;
}

}  // namespace

// The default texts are set in the initialiser list because setPageSizes at the end already calls
// them through refresh. The layout direction is read here once, for the header alignment and the
// arrows.
PagedTable::PagedTable(QWidget* parent)
    : QWidget(parent),
      proxy_(new PageProxy(this)),
      rangeText_([](int first, int last, int total) {
          return QStringLiteral("عرض %1–%2 من %3").arg(first).arg(last).arg(total);
      }),
      pageText_([](int page, int pages) { return QStringLiteral("%1 / %2").arg(page).arg(pages); }),
      sizeText_([](int size) { return QString::number(size) + QStringLiteral(" صف"); }) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);

    stack_ = new QStackedWidget(this);
    view_ = new QTableView(stack_);
    view_->setObjectName(QStringLiteral("pagedTableView"));
    view_->setModel(proxy_);
    view_->viewport()->setAttribute(Qt::WA_Hover);
    view_->verticalHeader()->hide();
    view_->verticalHeader()->setDefaultSectionSize(52);
    view_->setShowGrid(false);
    view_->setSelectionBehavior(QAbstractItemView::SelectRows);
    view_->setSelectionMode(QAbstractItemView::NoSelection);
    view_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    view_->setWordWrap(false);
    view_->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    view_->viewport()->setAutoFillBackground(false);
    QHeaderView* header = view_->horizontalHeader();
    header->setHighlightSections(false);
    header->setSectionsClickable(false);
    // The header does not mirror its alignment, so name the reading side itself.
    header->setDefaultAlignment((layoutDirection() == Qt::RightToLeft
                                     ? Qt::AlignRight | Qt::AlignAbsolute
                                     : Qt::AlignLeft) |
                                Qt::AlignVCenter);
    header->setSectionResizeMode(QHeaderView::Stretch);
    // The order in which pages join stack_ matters: refresh picks them by number, 0 for the view,
    // 1 for the message and 2 for the ring.
    stack_->addWidget(view_);

    auto* messageBox = new QWidget(stack_);
    auto* messageColumn = new QVBoxLayout(messageBox);
    message_ = new QLabel(messageBox);
    message_->setObjectName(QStringLiteral("pagedTableMessage"));
    message_->setProperty("textStyle", "secondary");
    message_->setAlignment(Qt::AlignCenter);
    message_->setWordWrap(true);
    messageColumn->addStretch(1);
    messageColumn->addWidget(message_);
    messageColumn->addStretch(1);
    stack_->addWidget(messageBox);

    auto* ringBox = new QWidget(stack_);
    auto* ringColumn = new QVBoxLayout(ringBox);
    ring_ = new ProgressRing(36, ringBox);
    ring_->setObjectName(QStringLiteral("pagedTableBusy"));
    ringColumn->addWidget(ring_, 0, Qt::AlignCenter);
    stack_->addWidget(ringBox);
    column->addWidget(stack_, 1);

    pager_ = new QWidget(this);
    pager_->setObjectName(QStringLiteral("pager"));
    auto* row = new QHBoxLayout(pager_);
    row->setContentsMargins(8, 0, 8, 0);
    row->setSpacing(8);
    range_ = new QLabel(pager_);
    range_->setObjectName(QStringLiteral("pagerRange"));
    range_->setProperty("textStyle", "secondary");
    row->addWidget(range_);
    row->addStretch(1);
    sizes_ = new QComboBox(pager_);
    sizes_->setObjectName(QStringLiteral("pageSizeCombo"));
    row->addWidget(sizes_);
    // The previous page lies at the reading start: an arrow that points there.
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    previous_ = pagerButton(rtl ? glyph::chevronRight : glyph::chevronLeft,
                            QStringLiteral("previousPageButton"), pager_);
    row->addWidget(previous_);
    page_ = new QLabel(pager_);
    page_->setObjectName(QStringLiteral("pagerPage"));
    row->addWidget(page_);
    next_ = pagerButton(rtl ? glyph::chevronLeft : glyph::chevronRight,
                        QStringLiteral("nextPageButton"), pager_);
    row->addWidget(next_);
    column->addWidget(pager_);

    connect(previous_, &QToolButton::clicked, this, [this] { setPageIndex(pageIndex_ - 1); });
    connect(next_, &QToolButton::clicked, this, [this] { setPageIndex(pageIndex_ + 1); });
    // activated fires for the user's choice and not for setCurrentIndex, so setPageSizes does not
    // run this. pageChanged is sent even if the index was already 0.
    connect(sizes_, &QComboBox::activated, this, [this](int index) {
        pageSize_ = sizes_->itemData(index).toInt();
        pageIndex_ = 0;
        refresh();
        Q_EMIT pageChanged(pageIndex_);
    });
    // Connected after view_->setModel, so on modelReset the view's selection model has dropped its
    // old state before showSelection puts the highlight back. From the start of the reset until
    // then, restoring_ stops takeSelection from reading the page as clicks.
    connect(proxy_, &QAbstractItemModel::modelAboutToBeReset, this, [this] { restoring_ = true; });
    connect(proxy_, &QAbstractItemModel::modelReset, this, [this] { showSelection(); });
    connect(view_->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            [this] { takeSelection(); });
    connect(view_, &QAbstractItemView::activated, this,
            [this](const QModelIndex& index) { Q_EMIT rowActivated(sourceIndex(index)); });
    // Has to come last: it runs refresh, which writes to the labels, buttons and stack made above.
    // With no model yet, the table starts in the empty state.
    setPageSizes({25, 50, 100}, 25);
}

void PagedTable::setModel(QAbstractItemModel* model) {
    if (model_) model_->disconnect(this);
    model_ = model;
    // The proxy must connect to the model before the table does, as Qt calls slots in the order of
    // connection. When modelChanged runs, the proxy has then finished its own reset, and refresh
    // can safely start another through setPage.
    proxy_->setSourceModel(model);
    if (model) {
        connect(model, &QAbstractItemModel::modelReset, this, &PagedTable::modelChanged);
        connect(model, &QAbstractItemModel::rowsInserted, this, &PagedTable::modelChanged);
        connect(model, &QAbstractItemModel::rowsRemoved, this, &PagedTable::modelChanged);
        connect(model, &QAbstractItemModel::layoutChanged, this, &PagedTable::modelChanged);
    }
    modelChanged();
}

QModelIndex PagedTable::sourceIndex(const QModelIndex& viewIndex) const {
    return proxy_->mapToSource(viewIndex);
}

int PagedTable::sourceRow(int viewRow) const {
    return pageIndex_ * pageSize_ + viewRow;
}

// The initial size must be above zero, since pageCount divides by it, and should be one of the
// sizes, or findData gives -1 and the combo shows no choice. Going back to the first page here
// sends no pageChanged.
void PagedTable::setPageSizes(const QList<int>& sizes, int initial) {
    sizes_->clear();
    for (int size : sizes) sizes_->addItem(sizeText_(size), size);
    pageSize_ = initial;
    sizes_->setCurrentIndex(sizes_->findData(initial));
    sizes_->setVisible(sizes.size() > 1);
    pageIndex_ = 0;
    refresh();
}

void PagedTable::setRangeText(RangeText text) {
    rangeText_ = std::move(text);
    refresh();
}

void PagedTable::setPageText(PageText text) {
    pageText_ = std::move(text);
    refresh();
}

void PagedTable::setSizeText(SizeText text) {
    sizeText_ = std::move(text);
    for (int i = 0; i < sizes_->count(); ++i)
        sizes_->setItemText(i, sizeText_(sizes_->itemData(i).toInt()));
}

void PagedTable::setPagerVisible(bool visible) {
    pager_->setVisible(visible);
}

// Rounds up: 51 rows at 25 a page give (51 + 24) / 25 = 3. No rows still count as one page, which
// keeps the upper bound pageCount() - 1 from going below 0 in setPageIndex and refresh.
int PagedTable::pageCount() const {
    const int total = model_ ? model_->rowCount() : 0;
    return qMax(1, (total + pageSize_ - 1) / pageSize_);
}

// Out-of-range values land on the nearest page, so the buttons can pass pageIndex_ plus or minus 1
// unchecked.
void PagedTable::setPageIndex(int index) {
    const int bounded = qBound(0, index, pageCount() - 1);
    if (bounded == pageIndex_) return;
    pageIndex_ = bounded;
    refresh();
    Q_EMIT pageChanged(pageIndex_);
}

QString PagedTable::rangeLabel() const {
    return range_->text();
}

QString PagedTable::pageLabel() const {
    return page_->text();
}

void PagedTable::setEmptyText(const QString& text) {
    emptyText_ = text;
    refresh();
}

void PagedTable::setBusy(bool busy) {
    busy_ = busy;
    refresh();
}

void PagedTable::showFailure(const QString& text) {
    failure_ = text;
    refresh();
}

void PagedTable::clearFailure() {
    failure_.clear();
    refresh();
}

// The order of the checks is the priority: a failure hides the ring, and the ring hides the rows
// or the empty text. A failure counts just while its text is not empty, so showFailure with an
// empty string acts like clearFailure.
PagedTable::State PagedTable::state() const {
    if (!failure_.isEmpty()) return State::failure;
    if (busy_) return State::busy;
    if (!model_ || model_->rowCount() == 0) return State::empty;
    return State::rows;
}

QString PagedTable::stateText() const {
    switch (state()) {
        case State::failure:
            return failure_;
        case State::empty:
            return emptyText_;
        default:
            return {};
    }
}

void PagedTable::setIdRole(int role) {
    idRole_ = role;
    showSelection();
}

// Switching selection off clears the highlight but keeps selected_, so switching it on again
// brings the same rows back.
void PagedTable::setSelectionEnabled(bool enabled) {
    selectable_ = enabled;
    view_->setSelectionMode(enabled ? QAbstractItemView::MultiSelection
                                    : QAbstractItemView::NoSelection);
    showSelection();
}

QStringList PagedTable::selectedListedIds() const {
    QStringList ids;
    if (!model_) return ids;
    for (int row = 0; row < model_->rowCount(); ++row) {
        const QString id = model_->index(row, 0).data(idRole_).toString();
        if (selected_.contains(id)) ids.append(id);
    }
    return ids;
}

void PagedTable::setSelectedIds(const QSet<QString>& ids) {
    if (ids == selected_) return;
    selected_ = ids;
    showSelection();
    Q_EMIT selectionChanged();
}

void PagedTable::clearSelection() {
    setSelectedIds({});
}

void PagedTable::modelChanged() {
    // A new emission is a new answer: an old failure no longer describes it.
    failure_.clear();
    refresh();
}

// The steps build on each other: the page index is clamped first, because the model may have
// shrunk below it, then the proxy gets its offset, and the labels read the proxy's new row count.
// A page index moved by this clamp is not announced with pageChanged.
void PagedTable::refresh() {
    const int total = model_ ? model_->rowCount() : 0;
    pageIndex_ = qBound(0, pageIndex_, pageCount() - 1);
    proxy_->setPage(pageIndex_ * pageSize_, pageSize_);
    const int shown = proxy_->rowCount();
    // With 40 rows, 25 a page and page index 1, the range is 26 to 25 + 15 = 40. An empty model
    // gives 0 to 0 of 0.
    const int first = total == 0 ? 0 : pageIndex_ * pageSize_ + 1;
    range_->setText(rangeText_(first, pageIndex_ * pageSize_ + shown, total));
    page_->setText(pageText_(pageIndex_ + 1, pageCount()));
    previous_->setEnabled(pageIndex_ >= 1);
    next_->setEnabled(pageIndex_ + 1 < pageCount());
    switch (state()) {
        case State::rows:
            stack_->setCurrentIndex(0);
            break;
        case State::empty:
        case State::failure:
            message_->setText(stateText());
            message_->setProperty("role", state() == State::failure ? "errorText" : "");
            // Style sheet rules that depend on a property are matched when a widget is polished,
            // so a changed role needs a repolish to show.
            message_->style()->unpolish(message_);
            message_->style()->polish(message_);
            stack_->setCurrentIndex(1);
            break;
        case State::busy:
            stack_->setCurrentIndex(2);
            break;
    }
    showSelection();
}

// Rebuilds the highlight of this page from selected_, replacing what the view had. The select call
// makes the selection model emit selectionChanged, and restoring_ keeps takeSelection from
// answering it.
void PagedTable::showSelection() {
    restoring_ = true;
    QItemSelection selection;
    if (selectable_) {
        for (int row = 0; row < proxy_->rowCount(); ++row) {
            const QModelIndex first = proxy_->index(row, 0);
            if (selected_.contains(first.data(idRole_).toString()))
                selection.select(first, proxy_->index(row, proxy_->columnCount() - 1));
        }
    }
    view_->selectionModel()->select(selection, QItemSelectionModel::ClearAndSelect);
    restoring_ = false;
}

// Starts from a copy of selected_ and changes just the ids on this page, so the others survive:
// with A here and B on another page, deselecting A leaves B. Ids must be unique within a page, as
// a later row with the same id overrides an earlier one.
void PagedTable::takeSelection() {
    if (restoring_ || !selectable_) return;
    QSet<QString> ids = selected_;
    const QItemSelectionModel* model = view_->selectionModel();
    for (int row = 0; row < proxy_->rowCount(); ++row) {
        const QString id = proxy_->index(row, 0).data(idRole_).toString();
        if (model->isRowSelected(row, {})) {
            ids.insert(id);
        } else {
            ids.remove(id);
        }
    }
    if (ids == selected_) return;
    selected_ = ids;
    Q_EMIT selectionChanged();
}

}  // namespace tavro::ui
