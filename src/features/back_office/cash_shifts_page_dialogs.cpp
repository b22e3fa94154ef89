/*
 * Three small forms write to the cash service, and one read-only report reads from it. Each form
 * builds its inputs in the constructor; its save() copies the typed values into locals and passes
 * submit() a closure that makes a single service call. The report draws its figures at once from
 * the summary it receives, then fetches the shift's movements asynchronously and switches a
 * stacked area from the ring to a table or a message. All four hold or capture the service by
 * reference, so it must outlive the dialogs and any call still pending.
 */
#include "features/back_office/cash_shifts_page_dialogs.h"

#include "core/async.h"
#include "core/errors.h"
#include "core/text/money_text.h"
#include "core/text/typed_amount.h"
#include "features/back_office/cash_shifts_page_models.h"
#include "ui/icon_button.h"
#include "ui/icons.h"
#include "ui/progress_ring.h"
#include "ui/screen_parts.h"
#include "ui/theme.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QStackedWidget>
#include <QTableView>
#include <QVBoxLayout>

namespace tavro::back_office {

namespace {

// The page's typed-amount rule: "," as ".", unreadable text 0.
int64_t minor(const QString& text) {
    return typedAmount(text, AmountKind::Money, DecimalComma::Accepted);
}

// Keeps digits reading left to right inside a right-to-left form. The hint only steers on-screen
// keyboards and validates nothing, so other text can still be typed and minor() has to cope with
// it. Returning the same pointer lets a call wrap addField() directly.
QLineEdit* decimalField(QLineEdit* field) {
    field->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    field->setLayoutDirection(Qt::LeftToRight);
    field->setAlignment(Qt::AlignRight);
    return field;
}

QPlainTextEdit* twoLines(ui::FormDialog* dialog, const QString& label, const QString& name) {
    auto* caption = new QLabel(label, dialog->bodyWidget());
    caption->setProperty("textStyle", "label");
    dialog->body()->addWidget(caption);
    auto* edit = new QPlainTextEdit(dialog->bodyWidget());
    edit->setObjectName(name);
    // A plain text edit normally inserts a tab character; this makes Tab move on to the next
    // control instead.
    edit->setTabChangesFocus(true);
    const int line = edit->fontMetrics().lineSpacing();
    // The height is fixed once from the font in use at construction: with a line spacing of 16
    // pixels it is 2 * 16 + 20 = 52. A font set on the edit later does not resize it.
    edit->setFixedHeight(2 * line + 20);
    dialog->body()->addWidget(edit);
    return edit;
}

}  // namespace

OpenShiftDialog::OpenShiftDialog(CashShiftService& cash, QWidget* parent)
    : FormDialog(QStringLiteral("فتح وردية جديدة"), ui::glyph::pointOfSale, parent), cash_(cash) {
    cashier_ = addField(QStringLiteral("اسم الكاشير"), QStringLiteral("cashierField"),
                        QStringLiteral("الكاشير الرئيسي"));
    opening_ = decimalField(addField(QStringLiteral("الرصيد الافتتاحي ₪"),
                                     QStringLiteral("openingField"), QStringLiteral("0")));
    setSaveText(QStringLiteral("حفظ"));
}

void OpenShiftDialog::save() {
    const QString name = cashier_->text();
    const int64_t opening = minor(opening_->text());
    // The closure owns copies of the name and amount and refers to the service, not to the dialog,
    // so it touches no widget when it runs.
    submit([&cash = cash_, name, opening] { cash.openCashShift(name, opening); });
}

CloseShiftDialog::CloseShiftDialog(CashShiftService& cash, QWidget* parent)
    : FormDialog(QStringLiteral("إغلاق ومطابقة الوردية"), ui::glyph::pointOfSale, parent),
      cash_(cash) {
    counted_ = decimalField(
        addField(QStringLiteral("النقد المعدود فعليًا ₪"), QStringLiteral("countedField")));
    notes_ = twoLines(this, QStringLiteral("ملاحظات الإغلاق أو سبب الفرق"),
                      QStringLiteral("notesField"));
    setSaveText(QStringLiteral("حفظ"));
}

void CloseShiftDialog::save() {
    const int64_t counted = minor(counted_->text());
    const QString notes = notes_->toPlainText();
    // The values are read from the widgets before submit(), for the same reason as in
    // OpenShiftDialog::save().
    submit([&cash = cash_, counted, notes] { cash.closeCashShift(counted, notes); });
}

CashMovementDialog::CashMovementDialog(CashShiftService& cash, QWidget* parent)
    : FormDialog(QStringLiteral("حركة صندوق يدوية"), ui::glyph::payments, parent), cash_(cash) {
    kind_ = addCombo(QStringLiteral("نوع الحركة"), QStringLiteral("kindField"));
    // The visible text is for the user, while the item data is the word that save() passes to the
    // service. Changing the data strings changes what the service receives. The first item added
    // to an empty combo becomes current, so a deposit is the default.
    kind_->addItem(QStringLiteral("إيداع"), QStringLiteral("deposit"));
    kind_->addItem(QStringLiteral("سحب"), QStringLiteral("withdrawal"));
    amount_ = decimalField(addField(QStringLiteral("المبلغ ₪"), QStringLiteral("amountField")));
    reason_ = twoLines(this, QStringLiteral("سبب الحركة *"), QStringLiteral("reasonField"));
    setSaveText(QStringLiteral("تسجيل الحركة"));
}

void CashMovementDialog::save() {
    // Trimming comes before the check, so a reason made only of blanks or line breaks counts as
    // missing. The trimmed text is also what gets sent.
    const QString reason = reason_->toPlainText().trimmed();
    if (reason.isEmpty()) {
        // A missing reason ends the save here: the message is shown in the dialog and the service
        // is not called.
        showError(InvalidArgument(QStringLiteral("سبب حركة الصندوق مطلوب.")).text());
        return;
    }
    const int64_t amount = minor(amount_->text());
    const QString kind = kind_->currentData().toString();
    submit([&cash = cash_, amount, reason, kind] { cash.addCashMovement(amount, reason, kind); });
}

// The summary is used only while the constructor runs; whatever the later read needs is copied out
// of it. The figures therefore show the moment the summary was made, while the movements are read
// afresh.
ShiftReportDialog::ShiftReportDialog(CashShiftService& cash, const CashShiftSummary& summary,
                                     QWidget* parent)
    : QDialog(parent) {
    setObjectName(QStringLiteral("shiftReport"));
    const LocalCashShift& shift = summary.shift;
    setWindowTitle(QStringLiteral("تقرير الوردية — ") + shift.registerCode);
    resize(880, 600);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(24, 20, 24, 20);
    column->setSpacing(14);

    auto* title = ui::dialogTitle(ui::glyph::pointOfSale,
                                  QStringLiteral("تقرير الوردية — ") + shift.registerCode, this);
    auto* close = new ui::IconButton(ui::glyph::close, QStringLiteral("إغلاق"), this);
    close->setObjectName(QStringLiteral("closeButton"));
    // There is nothing to save, so closing simply rejects the dialog.
    connect(close, &QAbstractButton::clicked, this, &QDialog::reject);
    title->addWidget(close);
    column->addLayout(title);

    auto* figures = new QGridLayout;
    figures->setHorizontalSpacing(18);
    // The order here fixes both the grid column and the object name of each value: the opening
    // cash is figure0 and the expected cash is figure6. Inserting an item in the middle renames
    // those after it.
    const std::pair<QString, int64_t> items[] = {
        {QStringLiteral("الافتتاحي"), shift.openingCashMinor},
        {QStringLiteral("المبيعات النقدية"), summary.cashSalesMinor},
        {QStringLiteral("قبض العملاء"), summary.customerReceiptsMinor},
        {QStringLiteral("الإيداعات"), summary.depositsMinor},
        {QStringLiteral("السحوبات"), summary.withdrawalsMinor},
        {QStringLiteral("المصروفات"), summary.expensesMinor},
        {QStringLiteral("المتوقع"), shift.expectedCashMinor}};
    int at = 0;
    for (const auto& [label, amount] : items) {
        auto* caption = new QLabel(label, this);
        caption->setProperty("textStyle", "secondary");
        auto* value = new QLabel(moneyText(amount), this);
        value->setObjectName(QStringLiteral("figure%1").arg(at));
        // font() gives a copy, so the bold version has to be set back on the label.
        QFont bold = value->font();
        bold.setBold(true);
        value->setFont(bold);
        figures->addWidget(caption, 0, at);
        figures->addWidget(value, 1, at);
        ++at;
    }
    column->addLayout(figures);

    auto* stack = new QStackedWidget(this);
    stack->setObjectName(QStringLiteral("movementsArea"));
    auto* ring = new ui::ProgressRing(36, stack);
    // The first page added to a stacked widget becomes the current one, so the ring shows until
    // one of the callbacks below picks another page.
    stack->addWidget(ring);
    auto* empty = new QLabel(QStringLiteral("لا توجد حركات في هذه الوردية."), stack);
    empty->setObjectName(QStringLiteral("noMovements"));
    empty->setAlignment(Qt::AlignCenter);
    stack->addWidget(empty);
    auto* table = new QTableView(stack);
    table->setObjectName(QStringLiteral("movementsTable"));
    table->verticalHeader()->hide();
    table->horizontalHeader()->setStretchLastSection(true);
    table->setSelectionMode(QAbstractItemView::NoSelection);
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    stack->addWidget(table);
    // The stretch factor gives the movements area the spare height when the dialog grows.
    column->addWidget(stack, 1);

    // Absent notes and empty notes are treated alike: no label is added.
    if (shift.notes && !shift.notes->isEmpty()) {
        auto* notes = new QLabel(QStringLiteral("ملاحظات الإغلاق: ") + *shift.notes, this);
        notes->setObjectName(QStringLiteral("closingNotes"));
        notes->setWordWrap(true);
        column->addWidget(notes);
    }

    // The id is copied because the summary belongs to the caller and may be gone by the time the
    // read runs.
    const QString id = shift.id;
    runAsync(
        this, [&cash, id] { return cash.shiftMovements(id); },
        [this, stack, empty, table](std::vector<LocalCashMovement> movements) {
            // With no movements the label keeps its initial text; the table is left without a
            // model and never shown.
            if (movements.empty()) {
                stack->setCurrentWidget(empty);
                return;
            }
            // A view does not take ownership of its model, so the table is made the model's parent
            // and deletes it along with itself. Column sizing must follow setModel(), since it
            // measures the model's contents.
            table->setModel(new ShiftMovementsModel(std::move(movements), table));
            table->resizeColumnsToContents();
            stack->setCurrentWidget(table);
        },
        [stack, empty](const QString& error) {
            // A failed read reuses the label of the empty page, replacing its text with the error,
            // so the ring does not stay up.
            empty->setText(error);
            stack->setCurrentWidget(empty);
        });
}

}  // namespace tavro::back_office
