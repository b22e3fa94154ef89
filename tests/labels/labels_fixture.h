#pragma once

#include "support/operations_fixture.h"

#include <QString>

#include <optional>

namespace tavro::test {

// The shop of the label tests: products with the fields a label prints.
class LabelsTest : public OperationsTest {
  protected:
    void SetUp() override {
        OperationsTest::SetUp();
        signInAdmin();
    }

    // An active product "p-<sku>"; without a barcode its sku is its label code.
    QString product(const QString& sku, std::optional<QString> barcode, int64_t priceMinor = 1250,
                    const QString& name = QStringLiteral("زيت زيتون")) {
        LocalProduct p;
        p.id = QStringLiteral("p-") + sku;
        p.organizationId = kOrganizationId;
        p.sku = sku;
        p.barcode = std::move(barcode);
        p.name = name;
        p.productType = QStringLiteral("stock");
        p.salePriceMinor = priceMinor;
        p.isActive = true;
        p.syncStatus = QStringLiteral("pending");
        p.createdAt = nowUtc();
        p.updatedAt = nowUtc();
        db->insert(db->products(), p);
        return p.id;
    }

    void archive(const QString& id) {
        ProductsCompanion gone;
        gone.deletedAt = std::optional(nowUtc());
        db->update(db->products(), gone, db->products().id.equals(id));
    }
};

}  // namespace tavro::test
