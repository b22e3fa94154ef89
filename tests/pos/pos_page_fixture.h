#pragma once

// The point of sale over the shop fixture's database, with a small catalogue saved through
// the product service.

#include "core/domain/pos_settings.h"
#include "core/domain/seeded_ids.h"
#include "features/operations/system/settings_service.h"
#include "features/pos/point_of_sale_page.h"
#include "features/pos/product_grid_model.h"
#include "support/shop_screen_fixture.h"

#include <QListView>
#include <QTest>

namespace tavro::test {

class PosPageTest : public ShopScreenTest {
  protected:
    struct ProductSpec {
        QString name;
        QString sku;
        std::optional<QString> barcode = std::nullopt;
        int64_t salePriceMinor = 1000;
        bool kilogram = false;
        bool scale = false;
        int64_t stockMilli = 10000;
        bool active = true;
    };
    // Saves the product through the product service; returns its row.
    LocalProduct addProduct(const ProductSpec& spec) {
        ProductSaveArgs args;
        args.name = spec.name;
        args.sku = spec.sku;
        args.salePriceMinor = spec.salePriceMinor;
        args.barcode = spec.barcode;
        args.unitId = QString(spec.kilogram ? seeded::kKilogramUnitId : seeded::kPieceUnitId);
        args.isScaleBarcode = spec.scale;
        args.initialStockMilli = spec.stockMilli;
        args.isActive = spec.active;
        products->save(args);
        const auto& t = db->products();
        return db->select(t).where(t.sku.equals(spec.sku)).getSingle();
    }

    // The page shown at 1366x768 once its products, settings and stock have arrived.
    pos::PointOfSalePage& openPage() {
        page = show(new pos::PointOfSalePage(*products, *repo, nullptr, *auth), QSize(1366, 768));
        EXPECT_TRUE(waitUntil([&] { return page->gridModel()->rowCount() > 0; }));
        QTest::qWait(50);
        return *page;
    }

    std::optional<QString> setting(QLatin1String key) {
        return repo->settings().getSetting(QString(key));
    }
    QDateTime settingWrittenAt(QLatin1String key) {
        const auto& t = db->appSettings();
        const auto row = db->select(t).where(t.key.equals(QString(key))).getSingleOrNull();
        return row ? row->updatedAt : QDateTime();
    }

    pos::PointOfSalePage* page = nullptr;
};

}  // namespace tavro::test
