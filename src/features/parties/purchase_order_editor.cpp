/*
 * Builds a draft purchase order in memory and hands it to the order service on save. The chosen
 * product and the typed quantity go through orderLine into lines_, and each change of lines_ is
 * followed by showLines, which rebuilds the visible rows from it. The rows hold only positions in
 * lines_, so the vector and the rows must change together. The delivery date stays unset until a
 * day is picked. Saving copies the lines, date, notes and supplier id into one job for the
 * service.
 */
#include "features/parties/purchase_order_editor.h"

#include "core/text/csv.h"
#include "core/text/typed_amount.h"
#include "features/parties/party_form_parts.h"
#include "features/parties/statement_pdf.h"
#include "ui/icons.h"
#include "ui/screen_parts.h"
#include "ui/theme.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

namespace tavro::parties {

std::optional<PurchaseOrderItemInput> orderLine(const std::vector<LocalProduct>& products,
                                                const QString& productId,
                                                const QString& quantityText) {
    // The id is looked up in the given list, not trusted to be in it: an id that is not there
    // gives no line, the same as no choice at all.
    const auto product = std::find_if(products.begin(), products.end(),
                                      [&](const LocalProduct& p) { return p.id == productId; });
    if (productId.isEmpty() || product == products.end()) return std::nullopt;
    // The amount comes back in thousandths of a unit, so a typed "1,5" or "1.5" is 1500.
    const std::optional<int64_t> milli =
        parseTypedAmount(quantityText, AmountKind::Quantity, DecimalComma::Accepted);
    // A quantity that rounds to no thousandth would be an empty line the service leaves out.
    if (!milli || *milli <= 0) return std::nullopt;
    // The name and purchase price are copied as they are now, so the line needs no further look at
    // the product list.
    return PurchaseOrderItemInput{.productId = product->id,
                                  .description = product->name,
                                  .quantityMilli = *milli,
                                  .unitCostMinor = product->purchasePriceMinor};
}

QString orderLineQuantityText(int64_t quantityMilli) {
    // Formats thousandths through the CSV quantity text, so 2000 shows as "2.0" after the label.
    return QStringLiteral("الكمية: ") + csv::quantity(quantityMilli);
}

// The base class is built before any member, so the title reads party.name before party is moved
// into party_. The service is kept by reference and must outlive the editor.
PurchaseOrderEditor::PurchaseOrderEditor(LocalParty party, std::vector<LocalProduct> products,
                                         PurchaseOrderService& orders, std::shared_ptr<Clock> clock,
                                         QWidget* parent)
    : FormDialog(QStringLiteral("طلب شراء جديد — ") + party.name, ui::glyph::shoppingCart, parent),
      party_(std::move(party)),
      products_(std::move(products)),
      orders_(orders),
      clock_(std::move(clock)) {
    setObjectName(QStringLiteral("purchaseOrderEditor"));
    setBodyWidth(520);
    auto* row = new QHBoxLayout;
    row->setSpacing(8);
    product_ = new QComboBox(bodyWidget());
    product_->setObjectName(QStringLiteral("productField"));
    product_->setPlaceholderText(QStringLiteral("المنتج"));
    // The product id travels as the item's user data, which is what addLine reads back; the
    // visible name plays no part in the lookup.
    for (const LocalProduct& p : products_) product_->addItem(p.name, p.id);
    // Adding the first item to an empty combo box selects it, so the choice is cleared here.
    // Without this the placeholder would not show, and the add button would take the first product
    // unasked.
    product_->setCurrentIndex(-1);
    row->addWidget(product_, 1);
    quantity_ = decimalField(new QLineEdit(QStringLiteral("1"), bodyWidget()));
    quantity_->setObjectName(QStringLiteral("quantityField"));
    quantity_->setPlaceholderText(QStringLiteral("الكمية"));
    quantity_->setFixedWidth(90);
    row->addWidget(quantity_);
    auto* add = new QPushButton(QStringLiteral("إضافة"), bodyWidget());
    add->setObjectName(QStringLiteral("addLineButton"));
    add->setIcon(ui::glyphIcon(ui::glyph::add, ui::color::onPrimary));
    add->setProperty("buttonStyle", "primary");
    connect(add, &QPushButton::clicked, this, &PurchaseOrderEditor::addLine);
    row->addWidget(add);
    body()->addLayout(row);

    linesBox_ = new QWidget;
    linesColumn_ = new QVBoxLayout(linesBox_);
    linesColumn_->setContentsMargins(8, 8, 8, 8);
    linesColumn_->setSpacing(6);
    auto* scroll = ui::scrollColumn(linesBox_, bodyWidget());
    scroll->setObjectName(QStringLiteral("orderLinesBox"));
    scroll->setFixedHeight(220);
    scroll->setFrameShape(QFrame::StyledPanel);
    body()->addWidget(scroll);

    dateLine_ = dateLine(QStringLiteral("تاريخ التسليم المتوقع"),
                         QStringLiteral("deliveryDateLine"), bodyWidget());
    connect(dateLine_, &QPushButton::clicked, this, &PurchaseOrderEditor::pickDate);
    body()->addWidget(dateLine_);
    notes_ = addField(QStringLiteral("ملاحظات"), QStringLiteral("notesField"));
    setSaveText(QStringLiteral("حفظ الطلب"));
    // Shows the empty-list text from the start; it needs linesBox_ and linesColumn_ to exist.
    showLines();
}

// Input that gives no line changes nothing and shows no message. The fields keep their content
// after an addition, and adding the same product again appends a second line instead of raising
// the first one's quantity.
void PurchaseOrderEditor::addLine() {
    if (auto line = orderLine(products_, product_->currentData().toString(), quantity_->text())) {
        lines_.push_back(std::move(*line));
        showLines();
    }
}

void PurchaseOrderEditor::removeLine(int index) {
    // An index outside the list is ignored, since erasing there would be undefined.
    if (index < 0 || index >= static_cast<int>(lines_.size())) return;
    lines_.erase(lines_.begin() + index);
    showLines();
}

// Rebuilds every row instead of patching one, because the remove buttons carry their row's index.
// After removing row 1 of three, the former row 2 is drawn again as row 1 with a button that
// removes 1.
void PurchaseOrderEditor::showLines() {
    while (QLayoutItem* item = linesColumn_->takeAt(0)) {
        // This can run inside the click of a remove button that sits in the row being dropped.
        // deleteLater keeps that button alive until its signal has returned; deleting it at once
        // would destroy the sender mid-call.
        if (QWidget* w = item->widget()) w->deleteLater();
        // takeAt hands over the layout item, and deleting the item does not delete its widget, so
        // both are released separately. The stretch at the end has no widget and needs only this.
        delete item;
    }
    if (lines_.empty()) {
        auto* none = new QLabel(QStringLiteral("لم تتم إضافة منتجات"), linesBox_);
        none->setObjectName(QStringLiteral("noLinesText"));
        none->setProperty("textStyle", "secondary");
        none->setAlignment(Qt::AlignCenter);
        linesColumn_->addWidget(none, 1);
        return;
    }
    for (int i = 0; i < static_cast<int>(lines_.size()); ++i) {
        auto* line = new QWidget(linesBox_);
        line->setObjectName(QStringLiteral("orderLine%1").arg(i));
        auto* row = new QHBoxLayout(line);
        row->setContentsMargins(0, 0, 0, 0);
        auto* texts = new QVBoxLayout;
        texts->setSpacing(0);
        texts->addWidget(new QLabel(lines_[i].description, line));
        auto* quantity = new QLabel(orderLineQuantityText(lines_[i].quantityMilli), line);
        quantity->setProperty("textStyle", "secondary");
        texts->addWidget(quantity);
        row->addLayout(texts, 1);
        auto* remove = new QToolButton(line);
        remove->setObjectName(QStringLiteral("removeLineButton"));
        remove->setIcon(ui::glyphIcon(ui::glyph::deleteForever, ui::color::error, 20));
        remove->setAutoRaise(true);
        // The index is captured by value and holds until the next rebuild, which replaces this
        // button.
        connect(remove, &QToolButton::clicked, this, [this, i] { removeLine(i); });
        row->addWidget(remove);
        linesColumn_->addWidget(line);
    }
    // Takes up the spare height, so that a few rows stay at the top of the box.
    linesColumn_->addStretch(1);
}

void PurchaseOrderEditor::setExpectedDate(const QDate& day) {
    expected_ = day;
    dateLine_->setText(statementDateText(day));
}

void PurchaseOrderEditor::pickDate() {
    // The instant is turned into the computer's local calendar day, which is both the day the
    // picker starts on and the earliest one it offers.
    const QDate today = QDateTime::fromMSecsSinceEpoch(clock_->nowMillis()).date();
    // The range ends 3650 days on, a little under ten calendar years: from 2025-03-07 it reaches
    // 2035-03-05.
    if (const auto day = pickDay(this, QStringLiteral("تاريخ التسليم المتوقع"), today,
                                 {today, today.addDays(3650)}))
        setExpectedDate(*day);
}

void PurchaseOrderEditor::save() {
    // A chosen day becomes the start of that local day; with none chosen the service gets no date.
    const std::optional<QDateTime> expected =
        expected_ ? std::optional(startOfLocalDay(*expected_)) : std::nullopt;
    // The lines, notes and supplier id are copied into the job, so it reads neither widgets nor
    // members when it runs. Only the service is captured by reference.
    submit([&orders = orders_, expected, lines = lines_, notes = notes_->text(),
            supplierId = party_.id] {
        orders.createPurchaseOrder(expected, lines, notes, supplierId);
    });
}

}  // namespace tavro::parties
