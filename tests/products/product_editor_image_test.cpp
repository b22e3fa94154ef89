/*
 * Drives the image part of the product editor through its child widgets, found by object name,
 * while the fixture's shell answers the file picker from a queue. The tests follow a path from the
 * picker to imagePath() and on to saveArgs(), and check what is shown on the way. An answer has to
 * be queued before the click that asks for it.
 */
#include "features/products/product_editor.h"
#include "support/shop_screen_fixture.h"

#include <QDir>
#include <QImage>
#include <QLabel>
#include <QToolButton>

namespace tavro::test {
namespace {

class ProductEditorImageTest : public ShopScreenTest {
  protected:
    void SetUp() override {
        ShopScreenTest::SetUp();
        platform::Shell::setInstance(shell);
    }
    // The order matters: the editor was built on the base fixture's products, so it goes first,
    // then the global shell pointer, then the base.
    void TearDown() override {
        editor.reset();
        platform::Shell::setInstance(nullptr);
        ShopScreenTest::TearDown();
    }
    // The fixture owns the editor, so the returned pointer is valid until the next open() or
    // TearDown. Without show() the children would report isVisible() as false.
    ProductEditor* open(std::optional<LocalProduct> product = std::nullopt) {
        editor = std::make_unique<ProductEditor>(*products, std::move(product), nullptr);
        editor->show();
        return editor.get();
    }
    // Writes a real picture, so that there is something to display; the suffix of the name selects
    // the format.
    QString picture(const QString& name) {
        const QString folder = qEnvironmentVariable("APPDATA") + QStringLiteral("/pictures");
        QDir().mkpath(folder);
        QImage image(400, 300, QImage::Format_RGB32);
        image.fill(Qt::darkGreen);
        const QString path = folder + QLatin1Char('/') + name;
        EXPECT_TRUE(image.save(path));
        return path;
    }
    std::unique_ptr<ProductEditor> editor;
};

TEST_F(ProductEditorImageTest, PickedImageIsShownSavedAndCleared) {
    ProductEditor* e = open();
    auto* area = e->findChild<QToolButton*>(QStringLiteral("imageArea"));
    auto* clear = e->findChild<QToolButton*>(QStringLiteral("clearImage"));
    ASSERT_NE(area, nullptr);
    ASSERT_NE(clear, nullptr);
    EXPECT_EQ(area->text(), QStringLiteral("اختر صورة المنتج"));
    EXPECT_FALSE(clear->isVisible());

    // A dismissed picker leaves the image as it was.
    shell->queuePickedFile(std::nullopt);
    area->click();
    // A dismissal changes nothing, so there is no condition to wait for, just a fixed time.
    QTest::qWait(100);
    EXPECT_EQ(e->imagePath(), std::nullopt);

    // The picked path, trimmed, becomes the image and reaches the save.
    const QString path = picture(QStringLiteral("tea.png"));
    shell->queuePickedFile(QStringLiteral(" ") + path + QStringLiteral(" "));
    e->findChild<QPushButton*>(QStringLiteral("chooseImage"))->click();
    ASSERT_TRUE(waitUntil([e] { return e->imagePath().has_value(); }));
    EXPECT_EQ(e->imagePath(), path);
    EXPECT_TRUE(area->text().isEmpty());
    EXPECT_TRUE(clear->isVisible());
    EXPECT_EQ(e->saveArgs().imagePath, path);

    clear->click();
    EXPECT_EQ(e->imagePath(), std::nullopt);
    EXPECT_EQ(e->saveArgs().imagePath, std::nullopt);
    EXPECT_EQ(area->text(), QStringLiteral("اختر صورة المنتج"));
}

TEST_F(ProductEditorImageTest, StoredPathWithoutFileShowsTheInvitationAndIsKept) {
    LocalProduct stored;
    stored.id = QStringLiteral("p1");
    stored.name = QStringLiteral("شاي");
    stored.sku = QStringLiteral("T");
    stored.imagePath = QStringLiteral("/nowhere/gone.png");
    ProductEditor* e = open(stored);
    EXPECT_EQ(e->findChild<QToolButton*>(QStringLiteral("imageArea"))->text(),
              QStringLiteral("اختر صورة المنتج"));
    // The missing file affects the display alone; dropping the path would make the next save clear
    // the stored image.
    EXPECT_EQ(e->imagePath(), QStringLiteral("/nowhere/gone.png"));
    // The active switch says what an inactive product means.
    bool said = false;
    for (auto* label : e->findChildren<QLabel*>())
        said = said || label->text() == QStringLiteral("المنتج غير النشط لا يظهر في نقطة البيع.");
    EXPECT_TRUE(said);
}

}  // namespace
}  // namespace tavro::test
