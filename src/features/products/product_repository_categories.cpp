// The category tree: its live list, the product counts and the save, archive and restore.
#include "features/products/product_repository.h"

#include "core/errors.h"

#include <QSet>

namespace tavro {

// The rowid breaks ties, so namesakes under different parents keep a fixed order from one result
// to the next.
db::Watch<std::vector<Category>>* ProductRepository::watchCategoryCatalog(QObject* parent) {
    const auto& c = database_.categories();
    return database_.select(c).orderBy({c.name.asc(), {QStringLiteral("rowid")}}).watch(parent);
}

// Grouped by the product's own category_id, without adding children into their parent: with three
// live products in a subcategory and none directly in its parent, only the subcategory has an
// entry, with 3.
QMap<QString, int64_t> ProductRepository::categoryProductCounts() {
    QMap<QString, int64_t> counts;
    for (const auto& row : database_.customSelect(
             QStringLiteral("SELECT category_id, count(*) AS n FROM products WHERE deleted_at IS "
                            "NULL AND category_id IS NOT NULL GROUP BY category_id")))
        counts.insert(row.text(QStringLiteral("category_id")), row.integer(QStringLiteral("n")));
    return counts;
}

void ProductRepository::saveCategory(const std::optional<QString>& id, bool isActive,
                                     const QString& name, const std::optional<QString>& parentId) {
    auth_.require(Permission::ProductsManage);
    // The trimmed text is both stored and compared, so " Drinks " is saved as "Drinks" and a name
    // of spaces counts as empty.
    const QString trimmed = name.trimmed();
    if (trimmed.isEmpty()) throw InvalidArgument(QStringLiteral("اسم التصنيف مطلوب."));
    // The walk below would also stop this case at its first step, but with the message about a
    // subcategory; checking here gives the fitting one.
    if (id && parentId && *parentId == *id)
        throw InvalidArgument(QStringLiteral("لا يمكن أن يكون التصنيف أبًا لنفسه."));

    const auto& table = database_.categories();
    // Archived categories are read too, so the walk up can pass through them. The map points into
    // this vector, which must stay unchanged while the map is in use.
    const std::vector<Category> all = database_.select(table).get();
    QHash<QString, const Category*> byId;
    for (const auto& c : all) byId.insert(c.id, &c);

    // Climbs from the chosen parent towards the top. With A over B over C, giving A the parent C
    // visits C, then B, then meets A and refuses. A new category has no id yet, so nothing can lie
    // below it.
    if (id && parentId) {
        // A loop already stored ends the walk quietly.
        QSet<QString> visited;
        std::optional<QString> current = parentId;
        while (current && !visited.contains(*current)) {
            visited.insert(*current);
            if (*current == *id)
                throw InvalidArgument(QStringLiteral("لا يمكن اختيار تصنيف فرعي كتصنيف أب."));
            // An id without a row ends the climb just as the top level does.
            const Category* next = byId.value(*current);
            current = next ? next->parentId : std::nullopt;
        }
    }

    // Names are compared trimmed and lower-cased, so "drinks" clashes with "Drinks".
    const QString key = trimmed.toLower();
    for (const auto& c : all) {
        // Without this skip, an edit that keeps the name would clash with its own row.
        if (id && c.id == *id) continue;
        // Two absent parents compare equal, so top-level categories are checked against each
        // other. An archived namesake, or one under another parent, does not block the name.
        if (c.deletedAt || c.parentId != parentId) continue;
        if (c.name.trimmed().toLower() == key)
            throw InvalidArgument(QStringLiteral("يوجد تصنيف بالاسم نفسه ضمن هذا المستوى."));
    }

    const WriteInstant at = now();
    database_.transaction([&] {
        const QString categoryId = id ? *id : uuid_->v4();
        std::optional<Category> stored;
        // Read inside the transaction, so the version and creation time carried over belong to the
        // row being overwritten. With no row, they start at 0 and at this write's instant.
        if (id) stored = database_.select(table).where(table.id.equals(*id)).getSingleOrNull();
        // Every column but deleted_at, the parent included when none, so the top level moves
        // the category there.
        database_.insertOnConflictUpdate(table,
                                         CategoriesCompanion{
                                             .id = categoryId,
                                             .organizationId = QString(kOrganizationId),
                                             .parentId = parentId,
                                             .name = trimmed,
                                             .isActive = isActive,
                                             .version = stored ? stored->version : 0,
                                             .syncStatus = QString(status::kPending),
                                             .createdAt = stored ? stored->createdAt : at.utc,
                                             .updatedAt = at.utc,
                                         });
        // Read back because the companion leaves deleted_at out: the payload must show what the
        // row holds, not just what was set here.
        const Category written =
            database_.select(table).where(table.id.equals(categoryId)).getSingle();
        queueCategory(written, QString(outbox_action::kUpsert), at);
    });
}

void ProductRepository::deleteCategory(const Category& category) {
    auth_.require(Permission::ProductsManage);
    const auto& c = database_.categories();
    // One row is enough to refuse, hence the limit. Archived children do not count.
    const bool hasChild = !database_.select(c)
                               .where(c.parentId.equals(category.id) && c.deletedAt.isNull())
                               .limit(1)
                               .get()
                               .empty();
    if (hasChild)
        throw StateError(QStringLiteral("لا يمكن أرشفة تصنيف يحتوي تصنيفات فرعية. انقلها أولًا."));
    // Inactive products still block the archive; only archived ones are ignored.
    const auto& p = database_.products();
    const bool hasProduct = !database_.select(p)
                                 .where(p.categoryId.equals(category.id) && p.deletedAt.isNull())
                                 .limit(1)
                                 .get()
                                 .empty();
    if (hasProduct)
        throw StateError(QStringLiteral("لا يمكن حذف تصنيف مرتبط بمنتجات. انقل المنتجات أولًا."));

    const WriteInstant at = now();
    // Archiving keeps the row and sets its deletion time. The other columns, is_active and version
    // among them, come from the caller's copy.
    const Category archived = category.copyWith({.syncStatus = QString(status::kPending),
                                                 .updatedAt = at.utc,
                                                 .deletedAt = std::optional(at.utc)});
    database_.transaction([&] {
        database_.replace(c, archived);
        queueCategory(archived, QString(outbox_action::kDelete), at);
    });
}

void ProductRepository::restoreCategory(const Category& category) {
    auth_.require(Permission::ProductsManage);
    const WriteInstant at = now();
    // The typed empty optional is a value to set, so it clears the deletion time; a field left out
    // of copyWith keeps what it had.
    const Category restored =
        category.copyWith({.isActive = true,
                           .syncStatus = QString(status::kPending),
                           .updatedAt = at.utc,
                           .deletedAt = std::optional<QDateTime>(std::nullopt)});
    // The row and its outbox entry commit together or not at all, so a restore cannot be stored
    // without being queued.
    database_.transaction([&] {
        database_.replace(database_.categories(), restored);
        queueCategory(restored, QString(outbox_action::kUpsert), at);
    });
}

}  // namespace tavro
