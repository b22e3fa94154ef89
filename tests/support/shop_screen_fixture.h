#pragma once

// The shop of documents_fixture.h (products, parties, sales and purchases through the real
// services, a fixed clock in Asia/Jerusalem) for screen tests: the program's style, the
// administrator signed in, a product repository, and a shown window to put the page in.
//
//     class CustomersPageTest : public ShopScreenTest {};
//     TEST_F(CustomersPageTest, ...) {
//         const QString id = customer(5000);
//         auto* page = show(new ui::PartiesPage(QStringLiteral("customer"), *repo, ...));
//     }

#include "features/products/product_repository.h"
#include "support/documents_fixture.h"
#include "support/screen_helpers.h"

#include <QVBoxLayout>
#include <QWidget>

#include <memory>

namespace tavro::test {

class ShopScreenTest : public DocumentsTest {
  protected:
    void SetUp() override {
        DocumentsTest::SetUp();
        styleApplication();
        signInAdmin();
        products = std::make_unique<ProductRepository>(*db, uuid, *auth, clock);
    }
    void TearDown() override {
        host.reset();
        products.reset();
        DocumentsTest::TearDown();
    }

    // Puts `page` into a shown window of `size` (the window owns it) and returns it.
    template <class Page>
    Page* show(Page* page, QSize size = QSize(1280, 800)) {
        host = std::make_unique<QWidget>();
        auto* layout = new QVBoxLayout(host.get());
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(page);
        host->resize(size);
        host->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(host.get()));
        return page;
    }

    std::unique_ptr<ProductRepository> products;
    std::unique_ptr<QWidget> host;
};

}  // namespace tavro::test
