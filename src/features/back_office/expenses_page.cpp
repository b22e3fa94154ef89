/*
 * Builds a page that follows a watched query of expenses and lets the user filter, inspect, add
 * and export them. Each emission is copied into a shared snapshot, from which takeEmission()
 * refreshes the category choices and the cards before redraw() computes the listed rows and hands
 * them to the model. Filter changes go straight to redraw() on the same snapshot. New expenses are
 * saved by a form dialog and reach the table through the watch, not through the dialog. A stacked
 * widget switches between waiting, failure and content.
 */
#include "features/back_office/expenses_page.h"

#include "core/domain/payment_methods.h"
#include "core/errors.h"
#include "core/platform/shell.h"
#include "core/sync/sync_engine.h"
#include "core/text/csv.h"
#include "core/text/labels.h"
#include "core/text/money_text.h"
#include "core/text/typed_amount.h"
#include "features/back_office/expense_model.h"
#include "features/operations/operations_repository.h"
#include "features/operations/stock/expense_service.h"
#include "ui/form_dialog.h"
#include "ui/icon_button_delegate.h"
#include "ui/icons.h"
#include "ui/page_header.h"
#include "ui/paged_table.h"
#include "ui/progress_ring.h"
#include "ui/screen_parts.h"
#include "ui/search_field.h"
#include "ui/snack_bar.h"
#include "ui/stat_card.h"
#include "ui/table_delegates.h"
#include "ui/theme.h"

#include <QCalendarWidget>
#include <QComboBox>
#include <QCompleter>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QStringListModel>
#include <QTableView>
#include <QVBoxLayout>

namespace tavro::back_office {

using namespace ui;

namespace {

const QString kIncomplete = QStringLiteral("أكمل بيانات المصروف بصورة صحيحة.");

// The text is for reading; the stored method code travels as item data, which is what the filter
// and the save read back. With withAll the catch-all entry comes first and so becomes the initial
// choice of an empty box.
void addMethods(QComboBox* box, bool withAll) {
    if (withAll) box->addItem(QStringLiteral("كل الطرق"), kAll);
    for (QLatin1String method : {payment_method::kCash, payment_method::kBank,
                                 payment_method::kCard, payment_method::kCheck})
        box->addItem(expensePaymentWords(method), QString(method));
}

// A day picked in a calendar from 1 January 2020 to today; none when cancelled.
std::optional<QDate> pickDay(QWidget* parent, const QDate& start, const QDate& last) {
    QDialog dialog(parent);
    dialog.setWindowTitle(QStringLiteral("تاريخ المصروف"));
    auto* column = new QVBoxLayout(&dialog);
    auto* calendar = new QCalendarWidget(&dialog);
    calendar->setObjectName(QStringLiteral("calendar"));
    // The upper limit comes from the caller, which passes the current day, so a later day cannot
    // be chosen. The limits are set before the selection that has to lie within them.
    calendar->setDateRange(QDate(2020, 1, 1), last);
    calendar->setSelectedDate(start);
    column->addWidget(calendar);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    column->addWidget(buttons);
    // exec() blocks in its own event loop, so the dialog can live on the stack. Closing the window
    // counts as a rejection too and gives no day.
    if (dialog.exec() != QDialog::Accepted) return std::nullopt;
    return calendar->selectedDate();
}

// The new-expense form. Incomplete input is refused before any call; a refusal of the service
// keeps the dialog open with its input.
class ExpenseDialog : public FormDialog {
  public:
    // The expense date starts at the clock's present moment in local time. It is read through
    // clock_, since the parameter has already been moved from by then.
    ExpenseDialog(OperationsRepository& operations, const QStringList& categories,
                  std::shared_ptr<Clock> clock, QWidget* parent)
        : FormDialog(QStringLiteral("إضافة مصروف جديد"), glyph::payments, parent),
          operations_(operations),
          clock_(std::move(clock)),
          date_(QDateTime::fromMSecsSinceEpoch(clock_->nowMillis()).toLocalTime()) {
        setSaveText(QStringLiteral("حفظ المصروف"), glyph::save);
        category_ = addField(QStringLiteral("التصنيف *"), QStringLiteral("categoryField"));
        category_->setPlaceholderText(QStringLiteral("اختر تصنيفًا سابقًا أو اكتب تصنيفًا جديدًا"));
        // Earlier categories are suggestions matched anywhere in the name and regardless of case.
        // The field stays free text, so a new category is entered simply by typing it.
        auto* completer = new QCompleter(new QStringListModel(categories, this), this);
        completer->setCaseSensitivity(Qt::CaseInsensitive);
        completer->setFilterMode(Qt::MatchContains);
        category_->setCompleter(completer);

        auto* caption = new QLabel(QStringLiteral("البيان *"), bodyWidget());
        caption->setProperty("textStyle", "fieldLabel");
        body()->addWidget(caption);
        description_ = new QPlainTextEdit(bodyWidget());
        description_->setObjectName(QStringLiteral("descriptionField"));
        description_->setFixedHeight(64);
        // The buddy link ties the hand-made caption to the multi-line field, for keyboard focus
        // and accessibility.
        caption->setBuddy(description_);
        body()->addWidget(description_);

        amount_ = addField(QStringLiteral("المبلغ ₪ *"), QStringLiteral("amountField"));
        amount_->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
        method_ = addCombo(QStringLiteral("طريقة الدفع"), QStringLiteral("methodBox"));
        // No catch-all entry here: an expense has to be stored with one definite method.
        addMethods(method_, false);

        dateButton_ = new QPushButton(bodyWidget());
        dateButton_->setObjectName(QStringLiteral("dateButton"));
        dateButton_->setProperty("variant", "text");
        connect(dateButton_, &QPushButton::clicked, this, &ExpenseDialog::pickDate);
        body()->addWidget(dateButton_);
        // Comes last because it writes the label of the button created just above.
        showDate();
    }

  protected:
    // Reads the widgets first, checks the values, then hands copies to submit(), so the submitted
    // work itself touches no widget of the form.
    void save() override {
        const QString category = category_->text();
        const QString description = description_->toPlainText();
        const std::optional<int64_t> amount =
            parseTypedAmount(amount_->text(), AmountKind::Money, DecimalComma::Accepted);
        // Trimming serves the check alone; the texts go to the service as typed. A description of
        // three spaces is refused, and so is an amount that cannot be parsed, or one such as 0
        // that parses but is not positive.
        if (category.trimmed().isEmpty() || description.trimmed().isEmpty() || !amount ||
            *amount <= 0) {
            SnackBar::show(this, kIncomplete);
            return;
        }
        submit([&operations = operations_, amount = *amount, category, description, date = date_,
                method = method_->currentData().toString()] {
            // Whatever is thrown is turned into one error type with a lead-in that says the save
            // failed, so the user sees both the failed action and its cause.
            try {
                operations.expenses().createExpense(amount, category, description, date, method);
            } catch (...) {
                throw Error(QStringLiteral("تعذر حفظ المصروف: ") +
                            tavro::errorText(std::current_exception()));
            }
        });
    }

  private:
    // Today is read again at each click, so a form left open past midnight offers the new day as
    // well.
    void pickDate() {
        const QDate today =
            QDateTime::fromMSecsSinceEpoch(clock_->nowMillis()).toLocalTime().date();
        const std::optional<QDate> day = pickDay(this, date_.date(), today);
        // A cancelled calendar leaves the date and its label as they were.
        if (!day) return;
        // The picked day keeps the chosen hours and minutes; seconds become 0.
        date_ = QDateTime(*day, QTime(date_.time().hour(), date_.time().minute()), Qt::LocalTime);
        showDate();
    }
    void showDate() {
        dateButton_->setText(QStringLiteral("تاريخ المصروف: ") + expenseDateTimeText(date_));
    }

    OperationsRepository& operations_;
    // Must stay declared before date_: members are initialised in declaration order, and date_ is
    // computed from this clock.
    std::shared_ptr<Clock> clock_;
    QDateTime date_;
    QLineEdit* category_;
    QPlainTextEdit* description_;
    QLineEdit* amount_;
    QComboBox* method_;
    QPushButton* dateButton_;
};

// The expense may be a reference into the model's vector, which a new emission can replace while
// exec() runs its event loop. Everything is therefore read into labels and titles before exec(),
// and the reference must not be used after it.
void showExpense(QWidget* parent, const LocalExpense& expense) {
    QDialog dialog(parent);
    dialog.setWindowTitle(expense.expenseNumber);
    auto* column = new QVBoxLayout(&dialog);
    column->addLayout(dialogTitle(glyph::receipt, expense.expenseNumber, &dialog));
    auto* form = new QFormLayout;
    // Adds one captioned row. The value wraps when long and can be selected with the mouse, so it
    // can be copied out of the dialog.
    const auto line = [&](const QString& label, const QString& value) {
        auto* text = new QLabel(value, &dialog);
        text->setWordWrap(true);
        text->setTextInteractionFlags(Qt::TextSelectableByMouse);
        form->addRow(label, text);
    };
    line(QStringLiteral("التاريخ"), expenseDateTimeText(expense.expenseDate));
    line(QStringLiteral("التصنيف"), expense.category);
    line(QStringLiteral("البيان"), expense.description);
    line(QStringLiteral("طريقة الدفع"), expensePaymentWords(expense.paymentMethod));
    line(QStringLiteral("المبلغ"), moneyText(expense.amountMinor));
    line(QStringLiteral("المزامنة"), expenseSyncWords(expense.syncStatus));
    column->addLayout(form);
    auto* close = textButton(QStringLiteral("إغلاق"), QStringLiteral("closeButton"), &dialog);
    QObject::connect(close, &QPushButton::clicked, &dialog, &QDialog::accept);
    column->addWidget(close, 0, Qt::AlignLeading);
    dialog.setMinimumWidth(420);
    dialog.exec();
}

}  // namespace

ExpensesPage::ExpensesPage(OperationsRepository& operations, SyncEngine* sync,
                           std::shared_ptr<Clock> clock, QWidget* parent)
    : QWidget(parent), operations_(operations), sync_(sync), clock_(std::move(clock)) {
    setObjectName(QStringLiteral("expensesPage"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(24, 20, 24, 20);
    column->setSpacing(16);
    buildHeader(column);
    stack_ = new QStackedWidget(this);
    // The order of the three addWidget calls fixes the page numbers used elsewhere: 0 for waiting,
    // 1 for the failure text, 2 for the content.
    stack_->addWidget(new ProgressRing(36, stack_));
    failure_ = new QLabel(stack_);
    failure_->setObjectName(QStringLiteral("loadFailure"));
    failure_->setAlignment(Qt::AlignCenter);
    failure_->setWordWrap(true);
    stack_->addWidget(failure_);
    stack_->addWidget(buildContent());
    column->addWidget(stack_, 1);

    // Subscribed after every widget is built, because the handlers write to the cards, the boxes
    // and the stack.
    auto* watch = operations_.expenses().watchExpenses(this);
    connect(watch, &db::WatchBase::changed, this, [this, watch] {
        // A fresh snapshot is made for each emission instead of changing the old one. The model
        // can keep its former vector and row positions, which belong together, until redraw()
        // replaces both.
        expenses_ = std::make_shared<const std::vector<LocalExpense>>(watch->value());
        takeEmission();
    });
    // The last snapshot is kept on failure; the next successful emission switches back to the
    // content page.
    connect(watch, &db::WatchBase::failed, this, [this](const QString& message) {
        failure_->setText(QStringLiteral("تعذر تحميل المصروفات: ") + message);
        stack_->setCurrentIndex(1);
    });
}

void ExpensesPage::buildHeader(QVBoxLayout* column) {
    auto* header = new PageHeader(QStringLiteral("المصروفات"), this);
    export_ = new QPushButton(glyphIcon(glyph::download, color::onPrimary), QStringLiteral("تصدير"),
                              header);
    export_->setObjectName(QStringLiteral("exportButton"));
    // Stays off until redraw() has found at least one row to export.
    export_->setEnabled(false);
    connect(export_, &QPushButton::clicked, this, &ExpensesPage::exportRows);
    header->addAction(export_);
    auto* add = new QPushButton(glyphIcon(glyph::add, color::onPrimary),
                                QStringLiteral("مصروف جديد"), header);
    add->setObjectName(QStringLiteral("newExpenseButton"));
    add->setProperty("variant", "filled");
    connect(add, &QPushButton::clicked, this, &ExpensesPage::addExpense);
    header->addAction(add);
    column->addWidget(header);
}

// Creates the widgets that takeEmission() and redraw() rely on, so it has to run before the watch
// is connected.
QWidget* ExpensesPage::buildContent() {
    auto* content = new QWidget(stack_);
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(16);
    auto* cards = new QHBoxLayout;
    cards->setSpacing(12);
    // The order matters: takeEmission() fills the cards by position from its own list of five
    // values.
    const std::pair<char16_t, QString> cardTitles[] = {
        {glyph::schedule, QStringLiteral("مصروفات اليوم")},
        {glyph::barChart, QStringLiteral("مصروفات الشهر")},
        {glyph::wallet, QStringLiteral("النقدي")},
        {glyph::creditCard, QStringLiteral("غير النقدي")},
        {glyph::trendingUp, QStringLiteral("متوسط المصروف")},
    };
    for (const auto& [icon, title] : cardTitles) {
        cards_.push_back(new StatCard(icon, title, moneyText(0), content));
        cards->addWidget(cards_.back(), 1);
    }
    column->addLayout(cards);

    auto* bar = new QHBoxLayout;
    bar->setSpacing(10);
    search_ = new SearchField(QStringLiteral("ابحث برقم المصروف أو التصنيف أو البيان..."), content);
    search_->setObjectName(QStringLiteral("searchField"));
    // A changed search gives a different list, so the table goes back to its first page.
    connect(search_, &SearchField::searchChanged, this, [this] { redraw(true); });
    bar->addWidget(search_, 1);
    period_ = new QComboBox(content);
    period_->setObjectName(QStringLiteral("periodBox"));
    period_->setAccessibleName(QStringLiteral("الفترة"));
    // Each period is stored as an integer, which filter() casts back to PeriodWord.
    period_->addItem(QStringLiteral("كل الفترات"), int(PeriodWord::All));
    period_->addItem(QStringLiteral("اليوم"), int(PeriodWord::Today));
    period_->addItem(QStringLiteral("آخر 7 أيام"), int(PeriodWord::Week));
    period_->addItem(QStringLiteral("هذا الشهر"), int(PeriodWord::Month));
    period_->addItem(QStringLiteral("هذه السنة"), int(PeriodWord::Year));
    // Index 3 is the current month, counting from 0 in the order added above, so the page opens on
    // that period and not on the whole history.
    period_->setCurrentIndex(3);
    category_ = new QComboBox(content);
    category_->setObjectName(QStringLiteral("categoryBox"));
    category_->setAccessibleName(QStringLiteral("التصنيف"));
    category_->addItem(QStringLiteral("كل التصنيفات"), kAll);
    payment_ = new QComboBox(content);
    payment_->setObjectName(QStringLiteral("paymentBox"));
    payment_->setAccessibleName(QStringLiteral("الدفع"));
    addMethods(payment_, true);
    for (QComboBox* box : {period_, category_, payment_}) {
        // activated fires on a user's choice, not on changes made by code. takeEmission() can
        // therefore clear and refill the category box without setting off a redraw at each step.
        connect(box, &QComboBox::activated, this, [this] { redraw(true); });
        bar->addWidget(box);
    }
    column->addLayout(bar);

    model_ = new ExpenseModel(this);
    table_ = new PagedTable(content);
    table_->setObjectName(QStringLiteral("expensesTable"));
    table_->setModel(model_);
    table_->setIdRole(ExpenseModel::IdRole);
    table_->setPageSizes({25, 50, 100}, 25);
    table_->setEmptyText(QStringLiteral("لا توجد مصروفات تطابق الفلاتر."));
    QTableView* view = table_->view();
    view->setItemDelegateForColumn(ExpenseModel::CategoryColumn,
                                   new BadgeDelegate(ExpenseModel::BadgeColorRole, view));
    view->setItemDelegateForColumn(ExpenseModel::SyncColumn,
                                   new BadgeDelegate(ExpenseModel::BadgeColorRole, view));
    view->setItemDelegateForColumn(ExpenseModel::AmountColumn, new MoneyDelegate(view));
    auto* details = new IconButtonDelegate(glyph::visibility, view);
    // The delegate reports a row of the view, which holds one page of the list. sourceRow() turns
    // it into the model row that showDetails() expects.
    connect(details, &IconButtonDelegate::clicked, this,
            [this](const QModelIndex& index) { showDetails(table_->sourceRow(index.row())); });
    view->setItemDelegateForColumn(ExpenseModel::DetailsColumn, details);
    view->setTextElideMode(Qt::ElideRight);
    // The general mode is set first and then overridden for the description, which takes the
    // remaining width and is elided on the right when too long.
    view->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    view->horizontalHeader()->setSectionResizeMode(ExpenseModel::DescriptionColumn,
                                                   QHeaderView::Stretch);
    column->addWidget(table_, 1);
    return content;
}

// Computed at each call in local time, so a page left open overnight uses the new day from its
// next redraw or emission.
QDate ExpensesPage::today() const {
    return QDateTime::fromMSecsSinceEpoch(clock_->nowMillis()).toLocalTime().date();
}

// The boxes' item data is used, not their visible text, so rewording an entry does not change what
// is filtered.
ExpenseFilter ExpensesPage::filter() const {
    return {search_->query(), category_->currentData().toString(),
            payment_->currentData().toString(), PeriodWord(period_->currentData().toInt())};
}

// The user's category has to be read before the box is cleared. The new category list is also
// stored, because the next new-expense form offers it as suggestions.
void ExpensesPage::takeEmission() {
    // The categories offered are those of the expenses now; a chosen one no longer used falls
    // back to every category.
    const QString chosen = shownCategory(category_->currentData().toString(),
                                         categories_ = expenseCategories(*expenses_));
    category_->clear();
    category_->addItem(QStringLiteral("كل التصنيفات"), kAll);
    for (const QString& c : categories_) category_->addItem(c, c);
    // findData() gives -1 for a value that is not in the box; the maximum turns that into 0, the
    // entry for every category.
    category_->setCurrentIndex(std::max(0, category_->findData(chosen)));

    // The cards are computed from the complete snapshot, so the search and the filters do not
    // change them.
    const ExpenseCards cards = expenseCards(*expenses_, today());
    const int64_t values[] = {cards.todayMinor, cards.monthMinor, cards.cashMinor, cards.otherMinor,
                              cards.averageMinor};
    // Cards and values are paired by index and must have the same length: a card added in
    // buildContent() needs a value here.
    for (size_t i = 0; i < cards_.size(); ++i) cards_[i]->setValue(moneyText(values[i]));
    stack_->setCurrentIndex(2);
    // The page is not reset, so an emission that arrives while someone reads page 3 does not send
    // them back to page 1.
    redraw(false);
    Q_EMIT shown();
}

// Recomputes the rows from the current snapshot and filters. Before the first emission there is no
// snapshot, and nothing happens.
void ExpensesPage::redraw(bool resetPage) {
    if (!expenses_) return;
    std::vector<int> rows = listedExpenses(*expenses_, filter(), today());
    // Has to precede the next statement, which moves the rows away.
    export_->setEnabled(!rows.empty());
    model_->show(expenses_, std::move(rows));
    if (resetPage) table_->setPageIndex(0);
}

void ExpensesPage::addExpense() {
    // open() returns at once, so the dialog lives on the heap and deletes itself on closing.
    auto* dialog = new ExpenseDialog(operations_, categories_, clock_, this);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    // Runs after a successful save, not after a cancel, and asks for an immediate sync when the
    // page was given an engine. The table is not reloaded here, since its rows come from the
    // watch.
    connect(dialog, &QDialog::accepted, this, [this] {
        if (sync_) sync_->syncNow();
    });
    dialog->open();
}

// Takes a model row, not a row of the visible page; an out-of-range row makes expense() throw.
void ExpensesPage::showDetails(int row) {
    showExpense(this, model_->expense(row));
}

// Exports every row that passes the filters, not just the visible page. The rows are listed anew
// instead of being taken from the model, so the current day is applied at the moment of the click.
void ExpensesPage::exportRows() {
    if (!expenses_) return;
    std::vector<int> rows = listedExpenses(*expenses_, filter(), today());
    const QString text = expensesCsv(*expenses_, rows);
    const int64_t now = clock_->nowMillis();
    // A failed write or file manager shows nothing on the page.
    runAsync(
        this,
        [text, now] {
            // The file is written before it is revealed; if writing throws, the file manager is
            // not called.
            const QString path = csv::exportPath(QStringLiteral("expenses_"), now);
            csv::writeFile(path, text);
            platform::Shell::instance().revealFile(path);
        },
        [] {}, [](const QString&) {});
}

}  // namespace tavro::back_office
