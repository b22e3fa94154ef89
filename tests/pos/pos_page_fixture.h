#pragma once

// The point of sale over a fresh shop file in this process's APPDATA: a signed-in
// administrator, the operations and product services at a fixed clock, and a small catalogue.

#include "core/auth/auth_service.h"
#include "core/clock.h"
#include "core/database/app_database.h"
#include "core/domain/pos_settings.h"
#include "core/domain/seeded_ids.h"
#include "core/platform/installation_settings.h"
#include "core/uuid.h"
#include "features/operations/operations_repository.h"
#include "features/operations/system/settings_service.h"
#include "features/pos/point_of_sale_page.h"
#include "features/pos/product_grid_model.h"
#include "features/products/product_repository.h"
#include "support/case_names.h"
#include "support/screen_helpers.h"
#include "support/temp_profile.h"

#include <QDir>
#include <QListView>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

namespace tavro::test {

inline const QString kPosAdminPassword = QStringLiteral("Admin-Passw0rd!");

class PosPageTest : public ::testing::Test {
  protected:
    void SetUp() override {
        styleApplication();
        qputenv(platform::InstallationSettings::kInitialAdminPasswordVariable,
                kPosAdminPassword.toUtf8());
        QDir(qEnvironmentVariable("APPDATA")).removeRecursively();
        QDir(qEnvironmentVariable("USERPROFILE")).removeRecursively();
        QDir().mkpath(qEnvironmentVariable("USERPROFILE"));
        clock = std::make_shared<FixedClock>(int64_t{1'710'058'530} * 1'000'000);
        uuid = std::make_shared<SequenceUuidGenerator>();
        db = std::make_unique<AppDatabase>(AppDatabase::openConnection(), clock);
        db->customSelect(QStringLiteral("SELECT 1"));
        auth = std::make_unique<AuthService>(*db, uuid, clock,
                                             platform::InstallationSettings::load());
        auth->ensureSeeded();
        auth->login(QStringLiteral("admin"), kPosAdminPassword);
        operations = std::make_unique<OperationsRepository>(*db, uuid, *auth, clock);
        products = std::make_unique<ProductRepository>(*db, uuid, clock);
    }

    void TearDown() override {
        page.reset();
        products.reset();
        operations.reset();
        auth.reset();
        db.reset();
    }

    struct ProductSpec {
        QString name;
        QString sku;
        std::optional<QString> barcode = std::nullopt;
        int64_t salePriceMinor = 1000;
        bool kilogram = false;
        bool scale = false;
        int64_t stockMilli = 10000;
        bool active = true;
        std::optional<QString> categoryId = std::nullopt;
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
        args.categoryId = spec.categoryId;
        products->save(args);
        const auto& t = db->products();
        return db->select(t).where(t.sku.equals(spec.sku)).getSingle();
    }

    // A page shown at 1366x768 whose products have arrived.
    pos::PointOfSalePage& openPage() {
        page = std::make_unique<pos::PointOfSalePage>(*products, *operations, nullptr, *auth);
        page->resize(1366, 768);
        page->show();
        EXPECT_TRUE(waitUntil([&] { return page->gridModel()->rowCount() > 0; }));
        // The settings and the stock have answered too.
        QTest::qWait(50);
        return *page;
    }

    std::optional<QString> setting(QLatin1String key) {
        return operations->settings().getSetting(QString(key));
    }
    QDateTime settingWrittenAt(QLatin1String key) {
        const auto& t = db->appSettings();
        const auto row = db->select(t).where(t.key.equals(QString(key))).getSingleOrNull();
        return row ? row->updatedAt : QDateTime();
    }

    std::shared_ptr<FixedClock> clock;
    std::shared_ptr<SequenceUuidGenerator> uuid;
    std::unique_ptr<AppDatabase> db;
    std::unique_ptr<AuthService> auth;
    std::unique_ptr<OperationsRepository> operations;
    std::unique_ptr<ProductRepository> products;
    std::unique_ptr<pos::PointOfSalePage> page;
};

}  // namespace tavro::test
