/*
 * Checks the product editor from typed text to the arguments handed to a save. The first test
 * calls the parsing and message functions directly. The others open an editor window through a
 * fixture, fill its fields by object name, and read back the validation result, the save arguments
 * and the error labels. The fixture owns the editors and hands one out after waiting for its
 * category list, so typing starts once that list is filled.
 */
#include "features/products/product_editor.h"
#include "support/shop_screen_fixture.h"
#include "ui/busy_button.h"
#include "ui/error_text.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>

namespace tavro::test {
namespace {

// Decimal fields take "." only, refuse what is empty, negative or unreadable, and multiply the
// double before rounding half away from zero.
TEST(ProductEditorAmounts, ConversionAndValidationTable) {
    struct Case {
        const char* text;
        AmountKind kind;
        std::optional<int64_t> expected;
    };
    // Money is scaled by 100 and quantities by 1000. 12.345 becomes 1234.5 and rounds to 1235,
    // while 1.005 is held slightly below its written value, gives 100.4999... and rounds to 100.
    // 0.0005 gives 0.5 and rounds to 1. 9e18 is a finite double, but a hundred times that does not
    // fit in int64_t, so it is refused instead of overflowing.
    const std::vector<Case> cases{
        {"15", AmountKind::Money, 1500},
        {" 15 ", AmountKind::Money, 1500},
        {"15,5", AmountKind::Money, std::nullopt},
        {"", AmountKind::Money, std::nullopt},
        {"  ", AmountKind::Quantity, std::nullopt},
        {"-1", AmountKind::Money, std::nullopt},
        {"abc", AmountKind::Money, std::nullopt},
        {"12.345", AmountKind::Money, 1235},
        {"1.005", AmountKind::Money, 100},
        {"0.0005", AmountKind::Quantity, 1},
        {"nan", AmountKind::Money, std::nullopt},
        {"inf", AmountKind::Money, std::nullopt},
        {"1e400", AmountKind::Money, std::nullopt},
        {"9e18", AmountKind::Money, std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(editorAmount(QString::fromUtf8(c.text), c.kind), c.expected) << c.text;
    }
    // The first flag makes a blank text an error with its own message, the second asks for a
    // readable amount. A comma or a number too large for a double gets the amount message.
    EXPECT_EQ(editorFieldError(QStringLiteral(" "), true, false),
              QStringLiteral("هذا الحقل مطلوب"));
    EXPECT_EQ(editorFieldError(QStringLiteral("15,5"), false, true),
              QStringLiteral("أدخل سعرًا صحيحًا"));
    EXPECT_EQ(editorFieldError(QStringLiteral("1e400"), true, true),
              QStringLiteral("أدخل سعرًا صحيحًا"));
    // Zero is a valid amount even in a required field, so no message comes back.
    EXPECT_EQ(editorFieldError(QStringLiteral("0"), true, true), QString());
}

class ProductEditorTest : public ShopScreenTest {
  protected:
    ProductEditor* open(std::optional<LocalProduct> product) {
        auto* editor = new ProductEditor(*products, std::move(product), nullptr);
        // The fixture's unique_ptr deletes the editor. If closing the window deleted it too,
        // TearDown would delete it a second time.
        editor->setAttribute(Qt::WA_DeleteOnClose, false);
        editors.emplace_back(editor);
        editor->show();
        // The list may still be empty when show() returns, and a test that reads the category too
        // early would see no choice at all.
        auto* category = editor->findChild<QComboBox*>(QStringLiteral("categoryField"));
        EXPECT_TRUE(waitUntil([category] { return category->count() > 0; }));
        return editor;
    }
    // The name must belong to a QLineEdit inside the editor, because the result of the lookup is
    // used unchecked.
    static void type(ProductEditor* e, const QString& name, const QString& text) {
        e->findChild<QLineEdit*>(name)->setText(text);
    }
    std::vector<std::unique_ptr<ProductEditor>> editors;
    void TearDown() override {
        // The editors were built over the base fixture's products, so they are destroyed before
        // the base tears down.
        editors.clear();
        ShopScreenTest::TearDown();
    }
};

TEST_F(ProductEditorTest, NewProductArguments) {
    ProductEditor* e = open(std::nullopt);
    type(e, QStringLiteral("nameField"), QStringLiteral("شاي أخضر"));
    type(e, QStringLiteral("skuField"), QStringLiteral("TEA-9"));
    type(e, QStringLiteral("salePriceField"), QStringLiteral("12.345"));
    type(e, QStringLiteral("purchasePriceField"), QStringLiteral("1.005"));
    type(e, QStringLiteral("taxRateField"), QStringLiteral("15"));
    type(e, QStringLiteral("openingStockField"), QStringLiteral("0.0005"));
    type(e, QStringLiteral("barcodeEntry"), QStringLiteral("B1"));
    e->addBarcode();
    // The blanks around the code do not make it a new one: it is matched against the B1 already
    // listed and refused with a message.
    type(e, QStringLiteral("barcodeEntry"), QStringLiteral(" B1 "));
    e->addBarcode();
    EXPECT_EQ(e->findChild<QLabel*>(QStringLiteral("barcodeError"))->text(),
              QStringLiteral("هذا الباركود مضاف بالفعل."));
    type(e, QStringLiteral("barcodeEntry"), QStringLiteral("B2"));
    e->addBarcode();
    // Index 0 is B1. Once it is gone B2 is the first in the list, which also makes it the main
    // barcode in the arguments.
    e->removeBarcode(0);
    ASSERT_TRUE(e->validate());
    const ProductSaveArgs args = e->saveArgs();
    EXPECT_EQ(args.name, QStringLiteral("شاي أخضر"));
    EXPECT_EQ(args.salePriceMinor, 1235);
    EXPECT_EQ(args.purchasePriceMinor, 100);
    // 15 percent is 1500 basis points, the same scaling by 100 as for money.
    EXPECT_EQ(args.taxRateBps, 1500);
    EXPECT_EQ(args.initialStockMilli, 1);
    EXPECT_EQ(args.barcode, QStringLiteral("B2"));
    EXPECT_EQ(args.barcodes, QStringList{QStringLiteral("B2")});
    // The test touched none of these three lists, so the values show which seeded entries a new
    // product starts with.
    EXPECT_EQ(args.categoryId, QString(seeded::kGeneralCategoryId));
    EXPECT_EQ(args.unitId, QString(seeded::kPieceUnitId));
    EXPECT_EQ(args.warehouseId, QString(seeded::kMainWarehouseId));
    EXPECT_FALSE(args.id.has_value());
    EXPECT_TRUE(args.trackInventory);
    EXPECT_TRUE(args.isActive);
}

TEST_F(ProductEditorTest, RefusedFieldsShowTheirMessages) {
    ProductEditor* e = open(std::nullopt);
    type(e, QStringLiteral("taxRateField"), QStringLiteral("15,5"));
    // A cleared minimum stock is not taken as zero. It gets the amount message, not the one for a
    // missing value.
    type(e, QStringLiteral("minimumStockField"), QString());
    type(e, QStringLiteral("salePriceField"), QStringLiteral("nan"));
    EXPECT_FALSE(e->validate());
    // An error label is named after its field with "Error" added, for example nameFieldError.
    const auto error = [e](const char* name) {
        return e->findChild<QLabel*>(QString::fromUtf8(name) + QStringLiteral("Error"))->text();
    };
    EXPECT_EQ(error("nameField"), QStringLiteral("هذا الحقل مطلوب"));
    EXPECT_EQ(error("taxRateField"), QStringLiteral("أدخل سعرًا صحيحًا"));
    EXPECT_EQ(error("minimumStockField"), QStringLiteral("أدخل سعرًا صحيحًا"));
    EXPECT_EQ(error("salePriceField"), QStringLiteral("أدخل سعرًا صحيحًا"));
    EXPECT_EQ(error("purchasePriceField"), QStringLiteral("هذا الحقل مطلوب"));
}

TEST_F(ProductEditorTest, ServiceTurnsStockOff) {
    ProductEditor* e = open(std::nullopt);
    e->setProductType(QStringLiteral("service"));
    EXPECT_FALSE(e->findChild<QLineEdit*>(QStringLiteral("openingStockField"))->isEnabled());
    EXPECT_FALSE(e->findChild<QLineEdit*>(QStringLiteral("minimumStockField"))->isEnabled());
    EXPECT_FALSE(e->findChild<QComboBox*>(QStringLiteral("warehouseField"))->isEnabled());
    EXPECT_FALSE(e->saveArgs().trackInventory);
    // Going back to a stocked product must undo the switch, both in the arguments and in the
    // disabled fields.
    e->setProductType(QStringLiteral("stock"));
    EXPECT_TRUE(e->saveArgs().trackInventory);
    EXPECT_TRUE(e->findChild<QLineEdit*>(QStringLiteral("openingStockField"))->isEnabled());
}

// An edit sends opening stock 0, keeps a category no longer offered and its stored barcodes,
// and a failed save (here the code of another product) keeps the input with the save button
// usable again.
TEST_F(ProductEditorTest, EditedProductArgumentsAndFailedSave) {
    ProductSaveArgs first;
    first.name = QStringLiteral("قهوة");
    first.sku = QStringLiteral("C-1");
    first.barcodes = QStringList{QStringLiteral("B1"), QStringLiteral("B2")};
    first.barcode = QStringLiteral("B1");
    first.salePriceMinor = 1500;
    first.purchasePriceMinor = 1000;
    products->save(first);
    ProductSaveArgs second;
    second.name = QStringLiteral("سكر");
    second.sku = QStringLiteral("S-1");
    products->save(second);
    LocalProduct row = products->findBySku(QStringLiteral("C-1")).value();
    // Changed in this copy only, so the editor receives a category its list lacks while the stored
    // row stays as it was.
    row.categoryId = QStringLiteral("category-not-offered");
    ProductEditor* e = open(row);
    // The codes may arrive after the window is shown. Removing index 0 before both are there could
    // act on an incomplete list.
    ASSERT_TRUE(waitUntil([e] { return e->barcodes().size() == 2; }));
    // -1 means that no entry is selected, so the category in the arguments has to come from the
    // product itself and not from the list.
    EXPECT_EQ(e->findChild<QComboBox*>(QStringLiteral("categoryField"))->currentIndex(), -1);
    EXPECT_EQ(e->findChild<QLineEdit*>(QStringLiteral("salePriceField"))->text(),
              QStringLiteral("15.00"));
    // On a new product this would be 7000 milli; for an edit the arguments below still hold 0.
    type(e, QStringLiteral("openingStockField"), QStringLiteral("7"));
    e->removeBarcode(0);
    const ProductSaveArgs args = e->saveArgs();
    EXPECT_EQ(args.id, row.id);
    EXPECT_EQ(args.initialStockMilli, 0);
    EXPECT_EQ(args.categoryId, QStringLiteral("category-not-offered"));
    EXPECT_EQ(args.barcode, QStringLiteral("B2"));

    // The code of the other product is refused by the database.
    type(e, QStringLiteral("skuField"), QStringLiteral("S-1"));
    e->saveButton()->click();
    ASSERT_TRUE(waitUntil([e] { return e->saveButton()->isEnabled(); }));
    EXPECT_TRUE(e->isVisible());
    EXPECT_TRUE(e->errorLabel()->isVisible());
    EXPECT_EQ(e->findChild<QLineEdit*>(QStringLiteral("skuField"))->text(), QStringLiteral("S-1"));
}

}  // namespace
}  // namespace tavro::test
