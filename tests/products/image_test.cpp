/*
 * Checks what a save does to a product's image file: the chosen file is copied into the managed
 * folder under the product's id, the row points at the copy, and a former copy is deleted once
 * replaced or cleared. The fixture saves product 1 with an image and builds later edits of it; the
 * tests then compare the row, the folder listing and the file bytes. The last test calls the
 * deletion rule directly.
 */
#include "products_fixture.h"

#include "core/errors.h"
#include "features/products/product_repository_images.h"

namespace tavro::test {
namespace {

class ProductImageTest : public ProductsTest {
  public:
    // A saved product (id 1) whose managed image holds `bytes` under `extension`.
    QString productWithImage(const QString& extension = QStringLiteral(".jpg"),
                             const QByteArray& bytes = "old") {
        ProductSaveArgs args = product();
        args.imagePath = writeFile(outside() + QStringLiteral("/first") + extension, bytes);
        repo->save(args);
        // The path comes from the row, not from args.imagePath, because the save stores its own
        // copy. The dereference relies on that path being set.
        return *productRow(idOf(1)).imagePath;
    }
    // With the id set, the save updates product 1. The argument decides the file work: the stored
    // path keeps the image, a new path replaces it, null or blanks remove it.
    ProductSaveArgs edit(const std::optional<QString>& imagePath) {
        ProductSaveArgs args = product();
        args.id = idOf(1);
        args.imagePath = imagePath;
        return args;
    }
};

struct ExtensionCase {
    const char* name;
    QString chosenName;
    QString storedExtension;
};
TAVRO_PRINT_CASE(ExtensionCase)

class ImageExtensionTest : public ProductImageTest,
                           public ::testing::WithParamInterface<ExtensionCase> {};

TEST_P(ImageExtensionTest, StoresTheFileUnderTheProductIdInTheManagedFolder) {
    ProductSaveArgs args = product();
    args.imagePath = writeFile(outside() + QStringLiteral("/") + GetParam().chosenName, "bytes");
    repo->save(args);
    const QString expected =
        imagesFolder() + QStringLiteral("/") + idOf(1) + GetParam().storedExtension;
    EXPECT_EQ(productRow(idOf(1)).imagePath, expected);
    EXPECT_EQ(readFile(expected), QByteArray("bytes"));
    EXPECT_EQ(imageFiles(), QStringList{idOf(1) + GetParam().storedExtension});
}

// The suffix starts at the last dot and is lower-cased: "a.b.JPEG" gives ".jpeg", which is not
// shortened to ".jpg". An unlisted suffix such as ".gif", or none, falls back to ".jpg". The
// content is plain text in each case, so the suffix follows the name and the bytes are copied as
// they are.
INSTANTIATE_TEST_SUITE_P(
    Table, ImageExtensionTest,
    ::testing::Values(
        ExtensionCase{"Png", QStringLiteral("a.png"), QStringLiteral(".png")},
        ExtensionCase{"UpperCaseFolded", QStringLiteral("a.PNG"), QStringLiteral(".png")},
        ExtensionCase{"Jpeg", QStringLiteral("a.b.JPEG"), QStringLiteral(".jpeg")},
        ExtensionCase{"Webp", QStringLiteral("a.webp"), QStringLiteral(".webp")},
        ExtensionCase{"Bmp", QStringLiteral("a.bmp"), QStringLiteral(".bmp")},
        ExtensionCase{"GifBecomesJpg", QStringLiteral("a.gif"), QStringLiteral(".jpg")},
        ExtensionCase{"NoExtension", QStringLiteral("picture"), QStringLiteral(".jpg")}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ProductImageTest, ReplacingTheImageDeletesTheFormerManagedFile) {
    const QString first = productWithImage(QStringLiteral(".jpg"));
    repo->save(edit(writeFile(outside() + QStringLiteral("/new.PNG"), "new")));
    EXPECT_EQ(imageFiles(), QStringList{idOf(1) + QStringLiteral(".png")});
    EXPECT_FALSE(QFile::exists(first));
    EXPECT_EQ(readFile(*productRow(idOf(1)).imagePath), QByteArray("new"));

    // Same extension: the new content takes the same name.
    repo->save(edit(writeFile(outside() + QStringLiteral("/newer.png"), "newer")));
    // Former and new path are equal here, so deleting the former file after the copy would take
    // the new content with it.
    EXPECT_EQ(imageFiles(), QStringList{idOf(1) + QStringLiteral(".png")});
    EXPECT_EQ(readFile(*productRow(idOf(1)).imagePath), QByteArray("newer"));
}

TEST_F(ProductImageTest, SavingWithTheStoredPathDoesNoFileWork) {
    const QString stored = productWithImage();
    QFile::remove(stored);  // even a vanished file is not looked at
    EXPECT_NO_THROW(repo->save(edit(stored)));
    EXPECT_EQ(productRow(idOf(1)).imagePath, stored);
}

TEST_F(ProductImageTest, RemovingTheImageDeletesTheManagedFile) {
    const QString stored = productWithImage();
    repo->save(edit(QStringLiteral("  ")));
    EXPECT_EQ(productRow(idOf(1)).imagePath, std::nullopt);
    EXPECT_FALSE(QFile::exists(stored));
}

TEST_F(ProductImageTest, AnImageOutsideTheFolderIsClearedButLeftAlone) {
    ProductSaveArgs args = product();
    repo->save(args);
    const QString foreign = writeFile(outside() + QStringLiteral("/foreign.jpg"), "foreign");
    // Written straight to the table, because a save would copy the file into the folder and store
    // that path instead. Without a WHERE it relies on there being one product.
    db->customStatement(QStringLiteral("UPDATE products SET image_path = ?"), {foreign});

    repo->save(edit(std::nullopt));
    EXPECT_EQ(productRow(idOf(1)).imagePath, std::nullopt);
    EXPECT_EQ(readFile(foreign), QByteArray("foreign"));

    // A path that starts inside the folder and climbs out with ".." is outside too.
    const QString climbing = imagesFolder() + QStringLiteral("/../../../outside/foreign.jpg");
    // This path begins with the folder's own text, so a plain prefix comparison would accept it
    // and delete foreign.jpg. The ".." steps must keep matching the folder's depth, or the path
    // names no file and the check proves nothing.
    db->customStatement(QStringLiteral("UPDATE products SET image_path = ?"), {climbing});
    repo->save(edit(writeFile(outside() + QStringLiteral("/next.jpg"), "next")));
    EXPECT_EQ(readFile(foreign), QByteArray("foreign"));
    EXPECT_EQ(imageFiles(), QStringList{idOf(1) + QStringLiteral(".jpg")});
}

// The stored file spelled another way (here with "./" and ".."): the file just stored is not
// deleted as "the previous image".
TEST_F(ProductImageTest, ThePreviousImageIsTheStoredFileWhateverItsSpelling) {
    const QString stored = productWithImage(QStringLiteral(".jpg"), "old");
    // The path leaves the folder and comes back, so its text differs from the stored one while the
    // file is the same. This holds as long as the folder is named "products".
    const QString respelled =
        imagesFolder() + QStringLiteral("/./../products/") + idOf(1) + QStringLiteral(".jpg");
    db->customStatement(QStringLiteral("UPDATE products SET image_path = ?"), {respelled});

    repo->save(edit(writeFile(outside() + QStringLiteral("/next.jpg"), "next")));
    EXPECT_EQ(productRow(idOf(1)).imagePath, stored);
    EXPECT_EQ(readFile(stored), QByteArray("next"));
}

// A save that fails in its transaction keeps the stored image, leaves no copy behind and
// changes no row.
TEST_F(ProductImageTest, AFailedSaveKeepsTheStoredImage) {
    const QString stored = productWithImage(QStringLiteral(".jpg"), "old");
    ProductSaveArgs blocker = product(QStringLiteral("OTHER"));
    repo->save(blocker);

    // The two names put different things at risk: same.jpg would be stored under the existing name
    // and could overwrite the old image, while other.png gets a new name and could stay behind as
    // a stray file.
    for (const QString& name : {QStringLiteral("/same.jpg"), QStringLiteral("/other.png")}) {
        ProductSaveArgs args = edit(writeFile(outside() + name, "new"));
        args.sku = QStringLiteral("OTHER");  // taken: the upsert fails
        EXPECT_THROW(repo->save(args), SqliteException) << name.toStdString();
        EXPECT_EQ(productRow(idOf(1)).imagePath, stored);
        EXPECT_EQ(readFile(stored), QByteArray("old"));
        EXPECT_EQ(imageFiles(), QStringList{idOf(1) + QStringLiteral(".jpg")});
    }
    // Removing the image in a failing save deletes nothing either.
    ProductSaveArgs removing = edit(std::nullopt);
    removing.sku = QStringLiteral("OTHER");
    // A deleted file cannot be rolled back, so the deletion has to wait for the transaction to
    // succeed.
    EXPECT_THROW(repo->save(removing), SqliteException);
    EXPECT_EQ(readFile(stored), QByteArray("old"));
}

TEST_F(ProductImageTest, WithoutAppDataTheChosenFileIsUsedWhereItLies) {
    const QString chosen = writeFile(outside() + QStringLiteral("/here.png"), "x");
    // A blank APPDATA counts as missing, so there is no managed folder to copy into. The row takes
    // the chosen path itself, with the surrounding spaces cut off.
    qputenv("APPDATA", "  ");
    ProductSaveArgs args = product();
    args.imagePath = QStringLiteral(" ") + chosen + QStringLiteral(" ");
    repo->save(args);
    EXPECT_EQ(productRow(idOf(1)).imagePath, chosen);
    EXPECT_FALSE(QDir(imagesFolder()).exists());
}

TEST_F(ProductImageTest, DuplicateReceivesItsOwnCopyOfTheImage) {
    const QString stored = productWithImage(QStringLiteral(".png"), "img");
    repo->duplicate(productRow(idOf(1)));
    // The copy is taken to be the last row. The ASSERT_NE stops the test if that is still the
    // original, whose own image would satisfy the checks after it.
    const LocalProduct copy = products().back();
    ASSERT_NE(copy.id, idOf(1));
    EXPECT_EQ(copy.imagePath,
              imagesFolder() + QStringLiteral("/") + copy.id + QStringLiteral(".png"));
    EXPECT_EQ(readFile(*copy.imagePath), QByteArray("img"));
    EXPECT_EQ(readFile(stored), QByteArray("img"));
}

TEST(ProductImageRules, DeleteManagedImageStaysInsideTheFolder) {
    const QString root = qEnvironmentVariable("TAVRO_TEST_ROOT") + QStringLiteral("/delete-rule");
    QDir(root).removeRecursively();
    QDir().mkpath(root + QStringLiteral("/products/nested"));
    QDir().mkpath(root + QStringLiteral("/products-other"));
    auto file = [&](const QString& relative) {
        QFile f(root + relative);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        return root + relative;
    };
    const QString folder = root + QStringLiteral("/products");
    const QString inside = file(QStringLiteral("/products/a.jpg"));
    const QString nested = file(QStringLiteral("/products/nested/b.jpg"));
    const QString sibling = file(QStringLiteral("/products-other/c.jpg"));
    const QString above = file(QStringLiteral("/d.jpg"));

    // The first path resolves to /products-other/c.jpg, whose folder name also begins with
    // "products", so a comparison without the separator would let it through. The second resolves
    // to /d.jpg, above the folder. A missing or null path is ignored.
    product_images::deleteManagedImage(folder + QStringLiteral("/../products-other/c.jpg"), folder);
    product_images::deleteManagedImage(folder + QStringLiteral("/nested/../../d.jpg"), folder);
    product_images::deleteManagedImage(std::nullopt, folder);
    product_images::deleteManagedImage(QString(), folder);
    EXPECT_TRUE(QFile::exists(sibling));
    EXPECT_TRUE(QFile::exists(above));

    // A ".." is not refused as such: this path resolves to /products/a.jpg, inside the folder, and
    // is deleted. Files in subfolders count as inside too.
    product_images::deleteManagedImage(folder + QStringLiteral("/nested/../a.jpg"), folder);
    product_images::deleteManagedImage(nested, folder);
    EXPECT_FALSE(QFile::exists(inside));
    EXPECT_FALSE(QFile::exists(nested));
    QDir(root).removeRecursively();
}

}  // namespace
}  // namespace tavro::test
