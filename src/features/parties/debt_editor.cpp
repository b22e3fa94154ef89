/*
 * Gathers one manual debt from a form and turns it into a CustomerDebtInput on save. The due date
 * is kept in dueDate_, not read back from the button: a picked day goes through setDueDate, which
 * stores it and shows it as the button's text. The fields are not checked here; save passes them
 * on in a job that submit is given.
 */
#include "features/parties/debt_editor.h"

#include "core/text/typed_amount.h"
#include "features/operations/parties/receivable_service.h"
#include "features/parties/party_form_parts.h"
#include "features/parties/statement_pdf.h"
#include "ui/icons.h"

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace tavro::parties {

// The base class is built first, so party.name is read for the title before party is moved into
// party_.
DebtEditor::DebtEditor(LocalParty party, ReceivableService& receivables, QWidget* parent)
    : FormDialog(QStringLiteral("دين جديد — ") + party.name, ui::glyph::receiptLong, parent),
      party_(std::move(party)),
      receivables_(receivables) {
    setObjectName(QStringLiteral("debtEditor"));
    setBodyWidth(480);
    amount_ = decimalField(addField(QStringLiteral("مبلغ الدين ₪"), QStringLiteral("amountField")));
    reason_ = addField(QStringLiteral("سبب الدين *"), QStringLiteral("reasonField"));
    dueLine_ = dateLine(QStringLiteral("تاريخ الاستحقاق (اختياري)"), QStringLiteral("dueDateLine"),
                        bodyWidget());
    connect(dueLine_, &QPushButton::clicked, this, &DebtEditor::pickDueDate);
    body()->addWidget(dueLine_);
    notes_ =
        notesBox(body(), bodyWidget(), QStringLiteral("ملاحظات"), QStringLiteral("notesField"), 2);
    setSaveText(QStringLiteral("تسجيل الدين"));
}

void DebtEditor::setDueDate(const QDate& day) {
    dueDate_ = day;
    dueLine_->setText(statementDateText(day));
}

void DebtEditor::pickDueDate() {
    // Read once, so the picker and its bounds agree on the day even around midnight. An empty pick
    // leaves dueDate_ as it was.
    const QDate today = QDate::currentDate();
    if (const auto day =
            pickDay(this, QStringLiteral("تاريخ الاستحقاق"), today, dueDateBounds(today)))
        setDueDate(*day);
}

void DebtEditor::save() {
    CustomerDebtInput input{
        .amountMinor = typedAmount(amount_->text(), AmountKind::Money, DecimalComma::Accepted),
        .description = reason_->text(),
        .dueDate = dueDate_ ? std::optional(startOfLocalDay(*dueDate_)) : std::nullopt,
        .notes = notes_->toPlainText(),
        .partyId = party_.id};
    // The job holds its own copy of the input and reads no widget.
    submit([&receivables = receivables_, input] { receivables.createCustomerDebt(input); });
}

}  // namespace tavro::parties
