/*
 * Checks the product list written as CSV and read back in. The export is compared byte for byte
 * from values built in memory. The import runs against a real repository on a fresh database,
 * first with the text of an export and then with a table of small files. Those files are imported
 * one after another into the same database, so the products left by one are there for the next. A
 * helper turns a refused import into its error text, which lets successes and failures share the
 * same checks.
 */
#include "features/products/products_csv.h"
#include "core/errors.h"
#include "products_fixture.h"

namespace tavro::test {
namespace {

// Fills the fields that the export needs. The purchase price comes before the sale price, and
// swapping them would still compile.
LocalProduct exportedProduct(const char* id, const QString& sku, const QString& name,
                             std::optional<QString> barcode, std::optional<QString> category,
                             int64_t purchase, int64_t sale, bool active) {
    LocalProduct p;
    p.id = QString::fromUtf8(id);
    p.sku = sku;
    p.name = name;
    p.barcode = std::move(barcode);
    p.categoryId = std::move(category);
    p.purchasePriceMinor = purchase;
    p.salePriceMinor = sale;
    p.isActive = active;
    return p;
}

TEST(ProductCsvExport, BytesOfTheExport) {
    ProductCatalogOverview overview;
    overview.categoryNames.insert(QStringLiteral("cat"), QStringLiteral("مشروبات"));
    overview.supplierNames.insert(QStringLiteral("s1"), QStringLiteral("مورد \"الشمال\""));
    overview.primarySupplierByProduct.insert(QStringLiteral("p1"), QStringLiteral("s1"));
    // An archived supplier is not in the overview: its link gives an empty cell.
    overview.primarySupplierByProduct.insert(QStringLiteral("p2"), QStringLiteral("gone"));
    // Stock is written in whole units with at least one decimal and without further trailing
    // zeros: 12000 gives 12.0, -1500 gives -1.5 and 5 gives 0.005.
    overview.stockMilliByProduct.insert(QStringLiteral("p1"), 12000);
    overview.stockMilliByProduct.insert(QStringLiteral("p2"), -1500);
    overview.stockMilliByProduct.insert(QStringLiteral("p3"), 5);
    ProductCatalogIndex index(
        {exportedProduct("p1", QStringLiteral("A\"1"), QStringLiteral("شاي, أخضر"),
                         QStringLiteral("111"), QStringLiteral("cat"), 900, 1250, true),
         exportedProduct("p2", QStringLiteral("B"), QStringLiteral("b"), std::nullopt,
                         QStringLiteral("archived-cat"), 500, 400, false),
         exportedProduct("p3", QStringLiteral("C"), QStringLiteral("c"), std::nullopt, std::nullopt,
                         0, 100000, true)},
        overview);

    // The text opens with the UTF-8 byte order mark. The header ends in CR LF but the rows end in
    // LF alone. Text cells are quoted even when empty, with inner quotes doubled, so A"1 becomes
    // "A""1"; numbers and the status stay bare. The margin column is sale less purchase, 4.00 -
    // 5.00 = -1.00 for the second row.
    const QByteArray expected =
        "\xEF\xBB\xBF"
        "\xD8\xA7\xD9\x84\xD8\xB1\xD9\x85\xD8\xB2,"  // الرمز
        + QStringLiteral(
              "المنتج,الباركود,التصنيف,المورد,الرصيد,سعر الشراء,سعر البيع,"
              "هامش الربح,الحالة\r\n"
              "\"A\"\"1\",\"شاي, أخضر\",\"111\",\"مشروبات\",\"مورد \"\"الشمال\"\"\","
              "12.0,9.00,12.50,3.50,نشط\n"
              "\"B\",\"b\",\"\",\"\",\"\",-1.5,5.00,4.00,-1.00,متوقف\n")
              .toUtf8();
    // Rows in the order given, not catalogue order.
    EXPECT_EQ(product_csv::exportText(index, {0, 1}).toUtf8(), expected);
    // Listing row 2 ahead of row 0 must put C before A"1 in the text. C has no supplier link and
    // no category, which also gives empty cells.
    EXPECT_TRUE(
        product_csv::exportText(index, {2, 0})
            .contains(QStringLiteral("\"C\",\"c\",\"\",\"\",\"\",0.005,0.00,1000.00,1000.00,"
                                     "نشط\n\"A\"\"1\"")));
    // With no rows the mark and the header line are still written.
    EXPECT_EQ(product_csv::exportText(index, {}).toUtf8(),
              QByteArray("\xEF\xBB\xBF") + product_csv::kHeader.toUtf8() + "\r\n");
}

class ProductCsvImportTest : public ProductsTest {
  protected:
    // Returns an empty string when the import finishes and the error text otherwise. The summary
    // is written on success only, so after a refusal it keeps whatever it held before.
    QString refusal(const QByteArray& bytes, product_csv::ImportSummary* summary = nullptr) {
        try {
            const auto s = product_csv::importBytes(bytes, *repo);
            if (summary) *summary = s;
        } catch (const Error& e) {
            return e.text();
        }
        return {};
    }
    // Built anew from the database on each call, so an index taken earlier does not follow later
    // changes.
    ProductCatalogIndex index() { return ProductCatalogIndex(products(), repo->catalogOverview()); }
    std::vector<int> allRows(const ProductCatalogIndex& i) {
        std::vector<int> rows;
        for (int r = 0; r < int(i.catalog().size()); ++r) rows.push_back(r);
        return rows;
    }
    // Finds archived products too, because the rows are read without a filter. If a code occurs
    // twice, the one stored first is returned.
    std::optional<LocalProduct> bySku(const QString& sku) {
        for (const auto& p : products())
            if (p.sku == sku) return p;
        return std::nullopt;
    }
};

TEST_F(ProductCsvImportTest, AnExportRecreatesTheCatalogueAndIsSkippedWhenImportedAgain) {
    // The comma and the quotes in this name, as in the product's code and name below, break the
    // columns unless quoting works both ways.
    insertSupplier(kSupplierA, QStringLiteral("مورد, \"أ\""));
    repo->saveCategory(std::nullopt, true, QStringLiteral("مشروبات"), std::nullopt);
    // The category is the first thing the repository creates here, so it takes the first
    // sequential id. Saving a product before it would shift the number.
    const QString drinks = idOf(1);
    ProductSaveArgs tea = product(QStringLiteral("T,\"1\""), QStringLiteral("شاي \"ممتاز\", أخضر"));
    tea.barcode = QStringLiteral("629000");
    tea.categoryId = drinks;
    tea.primarySupplierId = kSupplierA;
    tea.initialStockMilli = 12000;
    repo->save(tea);
    ProductSaveArgs idle = product(QStringLiteral("IDLE"), QStringLiteral("قديم"));
    idle.isActive = false;
    // 19.99 times 100 comes out just below 1999 as a double, so an import that cut the fraction
    // instead of rounding would read 1998. The lower sale price also gives a negative margin in
    // the text.
    idle.purchasePriceMinor = 1999;
    idle.salePriceMinor = 1500;
    repo->save(idle);

    const ProductCatalogIndex before = index();
    const QString text = product_csv::exportText(before, allRows(before));

    product_csv::ImportSummary summary;
    EXPECT_EQ(refusal(text.toUtf8(), &summary), QString());
    // Both codes are still in use, so nothing is created and both lines count as skipped.
    EXPECT_EQ(summary, (product_csv::ImportSummary{0, 2}));

    // Into an empty catalogue.
    db->customSelect(QStringLiteral("DELETE FROM stock_movements"));
    // The category and the supplier are left in place, since the file names them by text and the
    // import has to find them again.
    db->customSelect(QStringLiteral("DELETE FROM products"));
    EXPECT_EQ(refusal(text.toUtf8(), &summary), QString());
    EXPECT_EQ(summary, (product_csv::ImportSummary{2, 0}));
    const auto made = bySku(QStringLiteral("T,\"1\""));
    ASSERT_TRUE(made);
    EXPECT_EQ(made->name, QStringLiteral("شاي \"ممتاز\", أخضر"));
    EXPECT_EQ(made->barcode, QStringLiteral("629000"));
    EXPECT_EQ(made->categoryId, drinks);
    EXPECT_EQ(made->purchasePriceMinor, 900);
    EXPECT_EQ(made->salePriceMinor, 1250);
    EXPECT_TRUE(made->isActive);
    // The file holds the supplier's name, not its id, so the link shows that the name was matched.
    EXPECT_EQ(repo->getPrimarySupplierId(made->id), kSupplierA);
    const auto moves = movements(made->id);
    // Must hold before the first movement is read below. The cell 12.0 becomes a single opening
    // movement of 12000 in the main warehouse.
    ASSERT_EQ(moves.size(), 1u);
    EXPECT_EQ(moves[0].quantityMilli, 12000);
    EXPECT_EQ(moves[0].warehouseId, QStringLiteral("cccccccc-cccc-4ccc-8ccc-cccccccccccc"));
    const auto old = bySku(QStringLiteral("IDLE"));
    ASSERT_TRUE(old);
    EXPECT_FALSE(old->isActive);
    EXPECT_EQ(old->purchasePriceMinor, 1999);
    EXPECT_EQ(old->categoryId, QStringLiteral("aaaaaaaa-aaaa-4aaa-8aaa-aaaaaaaaaaaa"));
    // A stock of 0 creates no movement, so the history stays empty.
    EXPECT_TRUE(movements(old->id).empty());
}

TEST_F(ProductCsvImportTest, LinesAndFilesAsTheImportReadsThem) {
    repo->saveCategory(std::nullopt, true, QStringLiteral("Drinks"), std::nullopt);
    const QString drinks = idOf(1);
    repo->save(product(QStringLiteral("LIVE"), QStringLiteral("موجود")));
    repo->save(product(QStringLiteral("GONE"), QStringLiteral("مؤرشف")));
    // Archiving keeps the row and its code in the table, which one of the cases below depends on.
    repo->deleteProduct(*bySku(QStringLiteral("GONE")));
    const QByteArray head = "\xEF\xBB\xBF" + product_csv::kHeader.toUtf8() + "\r\n";
    // Has just the four titles that a file must contain, in an unusual order, without the byte
    // order mark and with a plain LF.
    const QByteArray four = QStringLiteral("سعر البيع,الرمز,سعر الشراء,المنتج\n").toUtf8();
    const QString general = QStringLiteral("aaaaaaaa-aaaa-4aaa-8aaa-aaaaaaaaaaaa");
    const auto formatError = [](const char* m) {
        return QStringLiteral("FormatException: ") + QString::fromUtf8(m);
    };

    // The summary is compared only when no error is expected. The check runs after both outcomes,
    // so it can also show what a refused import left behind.
    struct Case {
        const char* name;
        QByteArray bytes;
        QString error;  // empty: finished
        product_csv::ImportSummary summary;
        std::function<void()> check;
    };
    // The cases run in this order on one database, so each new code must be unused by the cases
    // before it. In the case of the broken encoding, 0xC3 opens a two-byte character but 0x28
    // cannot continue it; the whole file is refused before a line is stored. A cell of blanks is
    // not the same as an empty code: the empty one is skipped, the blank one reaches the
    // repository.
    const Case cases[] = {
        {"header and blank lines",
         head + "  \r\n\n",
         formatError("الملف لا يحتوي منتجات."),
         {},
         {}},
        {"a required title missing",
         QStringLiteral("الرمز,المنتج,سعر البيع\nA,B,1\n").toUtf8(),
         formatError("رؤوس الملف غير مطابقة لقالب تصدير المنتجات."),
         {},
         {}},
        {"a title only inside a cell",
         QStringLiteral("\"الرمز \",المنتج,سعر البيع,سعر الشراء\nA,B,1,1\n").toUtf8(),
         formatError("رؤوس الملف غير مطابقة لقالب تصدير المنتجات."),
         {},
         {}},
        {"not UTF-8",
         head + "\"X1\",\"\xC3\x28\",\"\",\"\",\"\",0.0,1.00,2.00,1.00,نشط\n",
         formatError("الملف ليس نصًا بترميز UTF-8."),
         {},
         [&] { EXPECT_FALSE(bySku(QStringLiteral("X1"))); }},
        {"only the four titles, in another order, a short line and a blank code",
         four + "12.5,Q1,10,قهوة\n" + "3,Q2\n" + "1,,1,بلا رمز\n",
         {},
         {1, 2},
         [&] {
             // The columns are found by title: 12.5 stands under the sale price and 10 under the
             // purchase price, giving 1250 and 1000. The short line and the line without a code
             // are the two skips in the summary.
             const auto q = bySku(QStringLiteral("Q1"));
             ASSERT_TRUE(q);
             EXPECT_EQ(q->salePriceMinor, 1250);
             EXPECT_EQ(q->purchasePriceMinor, 1000);
             // Columns missing from the file give a product without barcode, stock or supplier,
             // placed in the general category.
             EXPECT_EQ(q->barcode, std::nullopt);
             EXPECT_EQ(q->categoryId, general);
             EXPECT_TRUE(movements(q->id).empty());
             EXPECT_EQ(repo->getPrimarySupplierId(q->id), std::nullopt);
         }},
        {"duplicates: live code, repeated new code; an archived code is no duplicate",
         head + QStringLiteral("\"LIVE\",\"x\",,,,0,1,1,0,نشط\n"
                               "\"N1\",\"جديد\",,,,0,1,1,0,نشط\n"
                               "\" N1 \",\"ثانٍ\",,,,0,1,1,0,نشط\n"
                               "\"GONE\",\"عاد\",,,,0,1,1,0,نشط\n"
                               "\"AFTER\",\"بعد\",,,,0,1,1,0,نشط\n")
                    .toUtf8(),
         QStringLiteral("SqliteException"),
         {},
         [&] {
             // The archived code passes the duplicate check, but its row still holds it, so the
             // database refuses the new one. The import stops there: N1 was stored before that and
             // stays, and AFTER is not reached.
             EXPECT_TRUE(bySku(QStringLiteral("N1")));
             EXPECT_FALSE(bySku(QStringLiteral("AFTER")));
         }},
        {"numbers with a comma, nan and huge values read as 0; status and category by letters",
         head + QStringLiteral("\"C1\",\"فاصلة\",\"\",\"drinks\",\"\",\"1e400\",\"12,50\",nan,0,"
                               " متوقف\n"
                               "\"C2\",\"متوقف\",\"\",\"لا يوجد\",\"\",9e18, 1.005 ,1e400,0,"
                               "متوقف\n")
                    .toUtf8(),
         {},
         {2, 0},
         [&] {
             const auto c1 = bySku(QStringLiteral("C1"));
             ASSERT_TRUE(c1);
             // "12,50" is not read as 12.50, because the comma makes it no number at all; nan in
             // the sale column ends as 0 in the same way.
             EXPECT_EQ(c1->purchasePriceMinor, 0);
             EXPECT_EQ(c1->salePriceMinor, 0);
             // The file says drinks and the category is Drinks, so the match ignores case.
             EXPECT_EQ(c1->categoryId, drinks);
             // The status cell has a blank before the word, so it does not match the word for
             // inactive and the product is created active.
             EXPECT_TRUE(c1->isActive);
             EXPECT_TRUE(movements(c1->id).empty());
             const auto c2 = bySku(QStringLiteral("C2"));
             ASSERT_TRUE(c2);
             // The blanks around the number are ignored, and 1.005 rounds to 100 because the
             // double lies just below it.
             EXPECT_EQ(c2->purchasePriceMinor, 100);
             // A category name that is not known falls back to the general one and is not created.
             EXPECT_EQ(c2->categoryId, general);
             EXPECT_FALSE(c2->isActive);
         }},
        {"a negative stock stops the import; earlier lines stay",
         head + QStringLiteral("\"S1\",\"قبل\",,,,1.0,1,1,0,نشط\n"
                               "\"S2\",\"سالب\",,,,-1.5,1,1,0,نشط\n"
                               "\"S3\",\"بعد\",,,,1.0,1,1,0,نشط\n")
                    .toUtf8(),
         QStringLiteral("Invalid argument(s): "),
         {},
         [&] {
             // S1 is complete before the bad line is met, and it is not taken back. S2 leaves no
             // product behind, although its other cells were valid, and S3 is not reached.
             EXPECT_TRUE(bySku(QStringLiteral("S1")));
             EXPECT_FALSE(bySku(QStringLiteral("S2")));
             EXPECT_FALSE(bySku(QStringLiteral("S3")));
         }},
        {"a code of blanks is no skip: the repository refuses it",
         head + QStringLiteral("\"  \",\"فراغ\",,,,0,1,1,0,نشط\n").toUtf8(),
         QStringLiteral("Invalid argument(s): اسم المنتج ورمزه مطلوبان."),
         {},
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        product_csv::ImportSummary summary;
        const QString error = refusal(c.bytes, &summary);
        if (c.error.isEmpty()) {
            EXPECT_EQ(error, QString());
            EXPECT_EQ(summary, c.summary);
        } else {
            // Only the beginning is compared, since some entries name just the kind of error, such
            // as SqliteException, and not the details that follow it.
            EXPECT_TRUE(error.startsWith(c.error)) << error.toStdString();
        }
        // Cases without something to look up leave this empty, and calling an empty std::function
        // would throw.
        if (c.check) c.check();
    }
}

TEST(ProductCsvSummary, Sentence) {
    EXPECT_EQ(product_csv::summaryText({3, 1}),
              QStringLiteral("تم استيراد 3 منتج، وتخطي 1 صف مكرر أو ناقص."));
}

}  // namespace
}  // namespace tavro::test
