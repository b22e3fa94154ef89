/*
 * Creates a draft purchase order with its lines, the payload queued for sync and an audit row. The
 * input lines are filtered and range-checked before the transaction opens; the supplier check and
 * all the writes happen inside it. One in-memory order and one list of lines feed both the
 * database rows and the queued payload, so the two carry the same ids, order number and amounts.
 * The code writes no stock movement, journal entry or cash movement.
 */
#include "features/operations/trade/purchase_order_service.h"

#include "core/domain/amount_bounds.h"
#include "core/domain/audit_actions.h"
#include "core/domain/entity_types.h"
#include "core/domain/statuses.h"
#include "core/errors.h"
#include "core/text/iso_time.h"
#include "features/operations/parties/party_checks.h"
#include "features/operations/write/write_scope.h"

namespace tavro {

PurchaseOrderService::PurchaseOrderService(WriteContext& context) : context_(context) {}

void PurchaseOrderService::createPurchaseOrder(const std::optional<QDateTime>& expectedDeliveryDate,
                                               const std::vector<PurchaseOrderItemInput>& items,
                                               const QString& notes, const QString& supplierId) {
    const auto write = context_.begin({Permission::PurchasesManage});
    // A line of no quantity orders nothing; it is left out rather than stored.
    std::vector<const PurchaseOrderItemInput*> kept;
    // Holds pointers into the caller's vector, which outlives this call, so the input lines are
    // not copied just to filter them.
    for (const auto& item : items)
        if (item.quantityMilli > 0) kept.push_back(&item);
    // Runs after the filter, so a list made up only of zero-quantity lines is refused just like an
    // empty one.
    if (kept.empty()) throw InvalidArgument(QStringLiteral("أضف منتجًا واحدًا على الأقل."));
    // Both maximums are inclusive and a unit cost of 0 is accepted. One line out of range refuses
    // the whole order, before anything is written.
    for (const PurchaseOrderItemInput* item : kept)
        if (item->quantityMilli > bounds::kMaxQuantityMilli || item->unitCostMinor < 0 ||
            item->unitCostMinor > bounds::kMaxAmountMinor)
            throw InvalidArgument(QStringLiteral("الكمية أو التكلفة غير صحيحة."));

    auto& database = write.database();
    write.transact([&] {
        party_checks::requireSupplier(database, supplierId);
        const QDateTime now = write.now().stored();
        // The delivery date is optional; when given it is converted to UTC here, and the row and
        // the payload both use that converted value.
        const std::optional<QDateTime> expected =
            expectedDeliveryDate ? std::optional<QDateTime>(expectedDeliveryDate->toUTC())
                                 : std::nullopt;
        const QString trimmedNotes = notes.trimmed();
        const LocalPurchaseOrder order{
            .id = write.newId(),
            .organizationId = kOrganizationId,
            .supplierId = supplierId,
            .orderNumber = QStringLiteral("PO-%1").arg(write.nextNumberMicros()),
            .orderDate = now,
            .expectedDeliveryDate = expected,
            .status = status::kDraft,
            .notes = trimmedNotes.isEmpty() ? std::nullopt : std::optional<QString>(trimmedNotes),
            .version = 0,
            .syncStatus = status::kPending,
            .createdAt = now,
            .updatedAt = now,
        };
        std::vector<LocalPurchaseOrderItem> lines;
        lines.reserve(kept.size());
        // Ids are made here rather than at insert time because the payload below repeats them for
        // the same lines.
        for (const PurchaseOrderItemInput* item : kept)
            lines.push_back({.id = write.newId(),
                             .purchaseOrderId = order.id,
                             .productId = item->productId,
                             .description = item->description,
                             .quantityMilli = item->quantityMilli,
                             .unitCostMinor = item->unitCostMinor});
        // The order goes in before its lines, which refer to it by purchaseOrderId.
        database.insert(database.purchaseOrders(), order);
        database.batch(
            [&](db::Batch& batch) { batch.insertAll(database.purchaseOrderItems(), lines); });

        const QString at = text::isoUtc(write.now().micros);
        Json itemObjects = Json::array();
        for (const auto& line : lines) {
            Json object = Json::object();
            object["id"] = line.id;
            object["product_id"] = line.productId;
            object["description"] = line.description;
            object["quantity_milli"] = line.quantityMilli;
            object["unit_cost_minor"] = line.unitCostMinor;
            itemObjects.push_back(std::move(object));
        }
        Json payload = Json::object();
        payload["organization_id"] = order.organizationId;
        payload["supplier_id"] = order.supplierId;
        payload["order_number"] = order.orderNumber;
        payload["order_date"] = at;
        payload["expected_delivery_date"] = nullableIso(expected);
        payload["status"] = order.status;
        payload["notes"] = nullable(order.notes);
        payload["items"] = std::move(itemObjects);
        payload["updated_at"] = at;
        write.queue(entity_type::kPurchaseOrder, order.id, payload);

        // The audit row is filed under the supplier, not the order; the order can be found from it
        // only through the number in the text.
        write.audit(audit_action::kPurchaseOrder, entity_type::kParty, supplierId,
                    QStringLiteral("إنشاء طلب ") + order.orderNumber);
    });
}

}  // namespace tavro
