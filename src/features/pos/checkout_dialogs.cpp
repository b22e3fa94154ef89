/*
 * Provides the two dialogs of a checkout: one splits a total over cash, card and cheque, the other
 * shows the result of a stored sale. The payment dialog keeps what is typed as text and a picked
 * due date in dueDate_, and save() gives both to mixedPayments, which makes all the decisions
 * about them. Only a result from there fills entries_ and closes the dialog as accepted, so the
 * caller reads entries() after acceptance. The sale dialog just displays the amounts it is given.
 */
#include "features/pos/checkout_dialogs.h"

#include "core/text/money_text.h"
#include "ui/icons.h"
#include "ui/screen_parts.h"
#include "ui/snack_bar.h"
#include "ui/theme.h"

#include <QCalendarWidget>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace tavro::pos {

namespace {

// Serves as the row's text until a date is chosen and as the picker's title.
const QString kNoDate = QStringLiteral("تاريخ استحقاق الشيك");

}  // namespace

// In a right-to-left dialog this keeps digits and the decimal point in typing order, while the
// right alignment lines the number up with the other fields. The hint only suggests a keyboard and
// blocks no characters; mixedPayments judges the text. Returning the field lets the call wrap
// addField.
QLineEdit* amountField(QLineEdit* field) {
    field->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    field->setLayoutDirection(Qt::LeftToRight);
    field->setAlignment(Qt::AlignRight);
    return field;
}

// The total and customerChosen are kept beyond the display, because save() needs both to judge the
// amounts.
MixedPaymentDialog::MixedPaymentDialog(int64_t totalMinor, bool customerChosen, QWidget* parent)
    : FormDialog(QStringLiteral("الدفع المتعدد"), ui::glyph::payments, parent),
      totalMinor_(totalMinor),
      customerChosen_(customerChosen) {
    setObjectName(QStringLiteral("mixedPaymentDialog"));
    setBodyWidth(440);
    auto* total =
        new QLabel(QStringLiteral("إجمالي الفاتورة: ") + moneyText(totalMinor), bodyWidget());
    total->setObjectName(QStringLiteral("mixedTotal"));
    QFont bold = total->font();
    bold.setBold(true);
    total->setFont(bold);
    body()->addWidget(total);
    cash_ = amountField(addField(QStringLiteral("نقدي"), QStringLiteral("cashField")));
    card_ = amountField(addField(QStringLiteral("بطاقة"), QStringLiteral("cardField")));
    check_ = amountField(addField(QStringLiteral("شيك"), QStringLiteral("checkField")));
    checkNumber_ = addField(QStringLiteral("رقم الشيك"), QStringLiteral("checkNumberField"));
    bank_ = addField(QStringLiteral("البنك"), QStringLiteral("bankField"));
    dateRow_ = new QPushButton(kNoDate, bodyWidget());
    dateRow_->setIcon(ui::glyphIcon(ui::glyph::schedule, ui::color::primary));
    dateRow_->setObjectName(QStringLiteral("dueDateRow"));
    dateRow_->setFlat(true);
    connect(dateRow_, &QPushButton::clicked, this, &MixedPaymentDialog::pickDate);
    body()->addWidget(dateRow_);
    // For a total of 100.00 with 40.00 in cash and 30.00 by card, the remaining 30.00 becomes the
    // customer's debt. This is why the dialog has to know whether a customer is chosen.
    auto* note =
        new QLabel(QStringLiteral("أي مبلغ متبقٍ يُسجل دينًا على العميل المختار."), bodyWidget());
    note->setProperty("textStyle", "secondary");
    note->setWordWrap(true);
    body()->addWidget(note);
    setSaveText(QStringLiteral("اعتماد الدفعات"));
}

// A later choice replaces the date; nothing in the dialog clears it again. The fixed pattern shows
// 5 January 2030 as 2030-01-05.
void MixedPaymentDialog::chooseDueDate(const QDate& date) {
    dueDate_ = date;
    dateRow_->setText(date.toString(QStringLiteral("yyyy-MM-dd")));
}

// exec() holds this method until the picker closes, so the picker can live on the stack and takes
// its child widgets with it. Cancelling leaves the earlier date as it was.
void MixedPaymentDialog::pickDate() {
    QDialog picker(this);
    picker.setWindowTitle(kNoDate);
    auto* column = new QVBoxLayout(&picker);
    auto* calendar = new QCalendarWidget(&picker);
    const QDate today = QDate::currentDate();
    // Limits the picker to today and the 3650 days after it, about ten years. The limits belong to
    // the calendar; chooseDueDate itself takes the date it is given.
    calendar->setMinimumDate(today);
    calendar->setMaximumDate(today.addDays(3650));
    // Reopens on the date chosen before, or on today when there is none.
    calendar->setSelectedDate(dueDate_.value_or(today));
    column->addWidget(calendar);
    // A double click or Enter on a day accepts it, the same as pressing OK.
    connect(calendar, &QCalendarWidget::activated, &picker, &QDialog::accept);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &picker);
    connect(buttons, &QDialogButtonBox::accepted, &picker, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, &picker, &QDialog::reject);
    column->addWidget(buttons);
    if (picker.exec() == QDialog::Accepted) chooseDueDate(calendar->selectedDate());
}

void MixedPaymentDialog::save() {
    // The braces fill the argument by position: cash, card, cheque, number, bank, due date. The
    // first five are all strings, so two in the wrong order would still compile.
    const auto entries = mixedPayments({cash_->text(), card_->text(), check_->text(),
                                        checkNumber_->text(), bank_->text(), dueDate_},
                                       totalMinor_, customerChosen_);
    // An empty result refuses the input as a whole; the dialog stays open with everything typed
    // still there.
    if (!entries) {
        ui::SnackBar::show(this, QStringLiteral("تحقق من مبالغ الدفع والعميل وبيانات الشيك."));
        return;
    }
    // Must come before accept(), which emits finished, and the checkout's handler reads entries()
    // right then.
    entries_ = *entries;
    accept();
}

SaleDoneDialog::SaleDoneDialog(int64_t totalMinor, int64_t changeMinor, QWidget* parent)
    : QDialog(parent) {
    setObjectName(QStringLiteral("saleDoneDialog"));
    setWindowTitle(QStringLiteral("تمت عملية البيع بنجاح"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(32, 28, 32, 24);
    column->setSpacing(12);
    column->addWidget(ui::iconDisc(ui::glyph::check, ui::color::success, 64, this), 0,
                      Qt::AlignHCenter);
    auto* title = new QLabel(QStringLiteral("تمت عملية البيع بنجاح"), this);
    title->setProperty("textStyle", "title");
    title->setAlignment(Qt::AlignCenter);
    column->addWidget(title);
    auto* total = new QLabel(QStringLiteral("الإجمالي: ") + moneyText(totalMinor), this);
    total->setObjectName(QStringLiteral("saleTotal"));
    total->setAlignment(Qt::AlignCenter);
    column->addWidget(total);
    // Shown for a change of 0 as well, which is what the checkout passes for a sale not paid in
    // cash.
    auto* change = new QLabel(QStringLiteral("الباقي للعميل: ") + moneyText(changeMinor), this);
    change->setObjectName(QStringLiteral("saleChange"));
    change->setAlignment(Qt::AlignCenter);
    QFont large = change->font();
    large.setBold(true);
    // The application font is sized in pixels.
    large.setPixelSize(22);
    change->setFont(large);
    column->addWidget(change);
    auto* next = new QPushButton(QStringLiteral("عملية جديدة"), this);
    next->setObjectName(QStringLiteral("newSaleButton"));
    next->setProperty("variant", "primary");
    // As the default button it answers Enter, so the cashier can go on without the mouse.
    next->setDefault(true);
    connect(next, &QPushButton::clicked, this, &QDialog::accept);
    column->addWidget(next);
}

}  // namespace tavro::pos
