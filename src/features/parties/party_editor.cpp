/*
 * Builds the dialog that adds or edits a customer or a supplier and hands the result to
 * PartyService. The constructor lays out the fields and fills them from the stored party when
 * there is one. A save first checks the code and the name, then copies the fields into a
 * PartyInput and submits a saveParty call. The credit limit and the active switch exist on the
 * customer form alone, so a null credit_ is what tells save() to send back the stored values
 * instead.
 */
#include "features/parties/party_editor.h"

#include "core/domain/party_kinds.h"
#include "core/text/typed_amount.h"
#include "features/operations/parties/party_service.h"
#include "features/parties/party_form_parts.h"
#include "ui/error_text.h"
#include "ui/form_field.h"
#include "ui/icons.h"
#include "ui/switch_button.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QVBoxLayout>

namespace tavro::parties {

namespace {

const QString kRequired = QStringLiteral("مطلوب");

// A field with its "مطلوب" line under it, hidden until a save finds the field empty.
QLineEdit* requiredField(QHBoxLayout* row, QWidget* parent, const QString& label,
                         const QString& name, const QString& text, int stretch,
                         ui::ErrorText** missing) {
    // `missing` hands the error line back to the caller, which keeps it for checkRequired(). The
    // stretch at the bottom takes the spare height, so when one of two neighbouring fields shows
    // its error and grows, the other stays at the top of the row.
    auto* column = new QVBoxLayout;
    column->setSpacing(2);
    auto* field = new ui::FormField(label, name, parent);
    field->edit()->setText(text);
    column->addWidget(field);
    *missing = new ui::ErrorText(parent);
    (*missing)->setObjectName(name + QStringLiteral("Required"));
    column->addWidget(*missing);
    column->addStretch(1);
    row->addLayout(column, stretch);
    return field->edit();
}

// The pointer to member lets one helper serve every optional text of a party. A missing party and
// a missing value both come out as an empty string.
QString textOf(const std::optional<LocalParty>& party, std::optional<QString> LocalParty::*field) {
    return party ? (*party).*field ? *((*party).*field) : QString() : QString();
}

// The limit in main units with exactly two decimals, as the field shows it.
QString twoDecimals(int64_t minor) {
    // The sign is split off first, because / and % on a negative number would put a minus in both
    // parts. Negating as unsigned also works for the smallest int64_t, whose positive value does
    // not fit the signed type. For example, -1205 gives magnitude 1205, then "12" and "05", and
    // returns "-12.05".
    const bool negative = minor < 0;
    const uint64_t magnitude = negative ? 0 - static_cast<uint64_t>(minor) : uint64_t(minor);
    const QString text = QString::number(magnitude / 100) + QLatin1Char('.') +
                         QStringLiteral("%1").arg(magnitude % 100, 2, 10, QLatin1Char('0'));
    return negative ? QLatin1Char('-') + text : text;
}

}  // namespace

QString savedPartyKind(const QString& pageKind, const std::optional<LocalParty>& party) {
    if (party && party->kind == party_kind::kBoth) return party_kind::kBoth;
    return pageKind;
}

// The base class is initialised before the members, so the title tests `party` before it is moved
// into party_. The body below has to read party_, not the parameter.
PartyEditor::PartyEditor(const QString& kind, PartyService& parties,
                         std::optional<LocalParty> party, QWidget* parent)
    : FormDialog(party ? QStringLiteral("تعديل البيانات")
                       : QStringLiteral("إضافة ") + (kind == party_kind::kCustomer
                                                         ? QStringLiteral("عميل")
                                                         : QStringLiteral("مورد")),
                 ui::glyph::personAdd, parent),
      kind_(kind),
      parties_(parties),
      party_(std::move(party)) {
    setObjectName(QStringLiteral("partyEditor"));
    setBodyWidth(470);
    const bool customer = kind_ == party_kind::kCustomer;

    auto* names = new QHBoxLayout;
    names->setSpacing(12);
    // The stretch factors 1 and 2 give the name twice the code's share of the row.
    code_ =
        requiredField(names, bodyWidget(), QStringLiteral("الرمز *"), QStringLiteral("codeField"),
                      party_ ? party_->code : QString(), 1, &codeRequired_);
    name_ =
        requiredField(names, bodyWidget(), QStringLiteral("الاسم *"), QStringLiteral("nameField"),
                      party_ ? party_->name : QString(), 2, &nameRequired_);
    body()->addLayout(names);

    phone_ = addField(QStringLiteral("رقم الهاتف"), QStringLiteral("phoneField"),
                      textOf(party_, &LocalParty::phone));
    contact_ = addField(QStringLiteral("جهة الاتصال"), QStringLiteral("contactField"),
                        textOf(party_, &LocalParty::contactName));
    address_ = addField(QStringLiteral("العنوان"), QStringLiteral("addressField"),
                        textOf(party_, &LocalParty::address));
    // The notes come before the tax number for a supplier and after the credit limit for a
    // customer. Exactly one of the two branches creates the box, so notes_ is set by the time its
    // text is filled in below.
    if (!customer)
        notes_ = notesBox(body(), bodyWidget(), QStringLiteral("ملاحظات"),
                          QStringLiteral("notesField"), 3);
    tax_ = addField(QStringLiteral("الرقم الضريبي"), QStringLiteral("taxField"),
                    textOf(party_, &LocalParty::taxNumber));
    if (customer) {
        // A new customer starts at 0 minor units, shown as "0.00".
        credit_ =
            decimalField(addField(QStringLiteral("سقف الائتمان (₪)"), QStringLiteral("creditField"),
                                  twoDecimals(party_ ? party_->creditLimitMinor : 0)));
        notes_ = notesBox(body(), bodyWidget(), QStringLiteral("ملاحظات"),
                          QStringLiteral("notesField"), 3);
        active_ = addSwitch(QStringLiteral("حساب العميل نشط"), QStringLiteral("activeSwitch"));
        active_->setChecked(party_ ? party_->isActive : true);
    }
    notes_->setPlainText(textOf(party_, &LocalParty::notes));
    setSaveText(QStringLiteral("حفظ"));
}

bool PartyEditor::checkRequired() {
    // Both fields are tested before anything is shown, so one save attempt marks both. Text made
    // of spaces alone counts as empty; the trimming is for this test, and save() passes the text
    // on as typed.
    const bool codeMissing = code_->text().trimmed().isEmpty();
    const bool nameMissing = name_->text().trimmed().isEmpty();
    for (auto [missing, label] :
         {std::pair{codeMissing, codeRequired_}, {nameMissing, nameRequired_}}) {
        if (missing)
            label->showError(kRequired);
        else
            label->clearError();
    }
    return !codeMissing && !nameMissing;
}

void PartyEditor::save() {
    if (!checkRequired()) return;
    PartyInput input{.code = code_->text(),
                     .id = party_ ? std::optional(party_->id) : std::nullopt,
                     .kind = savedPartyKind(kind_, party_),
                     .name = name_->text(),
                     .phone = phone_->text(),
                     .contactName = contact_->text(),
                     .address = address_->text(),
                     .taxNumber = tax_->text(),
                     .notes = notes_->toPlainText()};
    // credit_ and active_ are created together in the constructor, so this one test covers both
    // pointers.
    if (credit_) {
        input.creditLimitMinor =
            typedAmount(credit_->text(), AmountKind::Money, DecimalComma::Accepted);
        input.isActive = active_->isChecked();
    } else {
        // The supplier form shows neither, so the stored ones go back unchanged.
        input.creditLimitMinor = party_ ? party_->creditLimitMinor : 0;
        input.isActive = party_ ? party_->isActive : true;
    }
    // The input is copied into the callable, while the service is captured by reference and has to
    // outlive the call.
    submit([&parties = parties_, input] { parties.saveParty(input); });
}

}  // namespace tavro::parties
