#include "features/pos/weight_dialog.h"

#include "core/text/typed_amount.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>

namespace tavro::pos {

WeightDialog::WeightDialog(const QString& productName, QWidget* parent)
    : ui::FormDialog(QStringLiteral("وزن ") + productName, 0, parent) {
    setObjectName(QStringLiteral("weightDialog"));
    setBodyWidth(360);
    setSaveText(QStringLiteral("إضافة الوزن"));
    field_ = addField(QStringLiteral("الوزن بالكيلوغرام"), QStringLiteral("weightField"),
                      QStringLiteral("1.000"));
    field_->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    // The unit after the number, at the field's reading end.
    auto* unit = new QLabel(QStringLiteral("كغم"), field_);
    unit->setObjectName(QStringLiteral("weightUnit"));
    unit->setProperty("textStyle", "secondary");
    auto* inside = new QHBoxLayout(field_);
    inside->setContentsMargins(12, 0, 12, 0);
    inside->addStretch(1);
    inside->addWidget(unit);
    // Room for the unit; the margins are not mirrored with the layout.
    const int room = unit->sizeHint().width() + 16;
    const bool rtl = field_->layoutDirection() == Qt::RightToLeft;
    field_->setTextMargins(rtl ? room : 0, 0, rtl ? 0 : room, 0);
}

std::optional<int64_t> WeightDialog::readWeight(const QString& text) {
    const auto milli = parseTypedAmount(text, AmountKind::Quantity, DecimalComma::Refused);
    // 0.0004 kg rounds to no thousandth: a line of quantity 0 is never added.
    if (!milli || *milli < 1) return std::nullopt;
    return milli;
}

void WeightDialog::save() {
    weight_ = readWeight(field_->text());
    if (weight_) accept();
}

void WeightDialog::showEvent(QShowEvent* event) {
    ui::FormDialog::showEvent(event);
    field_->setFocus();
    field_->selectAll();
}

}  // namespace tavro::pos
