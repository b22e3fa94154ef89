/*
 * Tests the rules for saving, archiving and restoring categories directly on the repository.
 * Starting rows are written straight to the table, and the calls under test then run against them.
 * The outcome is read from the error text, the stored row and the sync outbox together, since an
 * accepted change has to be queued and a refused one must leave the queue alone.
 */
#include "core/errors.h"
#include "products_fixture.h"

namespace tavro::test {
namespace {

class CategoryRepositoryTest : public ProductsTest {
  protected:
    // Stores a category row as given (for loops and archived rows a save would refuse).
    void putCategory(const QString& id, const QString& name, std::optional<QString> parent,
                     bool active = true, bool archived = false) {
        const QDateTime now = clock->nowUtc();
        // An existing id is overwritten rather than rejected, and the loop of categories below
        // relies on that. Nothing is queued for sync, so the outbox shows only what the repository
        // calls add.
        db->insertOnConflictUpdate(
            db->categories(),
            CategoriesCompanion{.id = id,
                                .organizationId = QString(kOrganizationId),
                                .parentId = parent,
                                .name = name,
                                .isActive = active,
                                .version = 0,
                                .syncStatus = QStringLiteral("synced"),
                                .createdAt = now,
                                .updatedAt = now,
                                .deletedAt = archived ? std::optional(now) : std::nullopt});
    }
    // There is no filter on the deletion time, so archived rows are found too. The id must exist,
    // as getSingle expects exactly one row.
    Category categoryRow(const QString& id) {
        const auto& c = db->categories();
        return db->select(c).where(c.id.equals(id)).getSingle();
    }
    // Returns the error's text, or an empty string when the call went through. Only Error is
    // caught; another kind of exception fails the test.
    QString refusal(const std::function<void()>& call) {
        try {
            call();
        } catch (const Error& e) {
            return e.text();
        }
        return {};
    }
};

TEST_F(CategoryRepositoryTest, SaveRefusesInOrderAndAcceptsOtherLevels) {
    // drinks (top) > juice > fresh; snacks (top); a stored loop a <-> b; an archived "Old".
    putCategory(QStringLiteral("drinks"), QStringLiteral("Drinks"), std::nullopt);
    putCategory(QStringLiteral("juice"), QStringLiteral("Juice"), QStringLiteral("drinks"));
    putCategory(QStringLiteral("fresh"), QStringLiteral("Fresh"), QStringLiteral("juice"));
    putCategory(QStringLiteral("loop-a"), QStringLiteral("A"), std::nullopt);
    putCategory(QStringLiteral("loop-b"), QStringLiteral("B"), QStringLiteral("loop-a"));
    // The second write of loop-a closes the loop by pointing it at loop-b, which by now exists.
    putCategory(QStringLiteral("loop-a"), QStringLiteral("A"), QStringLiteral("loop-b"));
    putCategory(QStringLiteral("old"), QStringLiteral("Old"), std::nullopt, true, true);
    putCategory(QStringLiteral("idle"), QStringLiteral("Idle"), std::nullopt, false);

    struct Case {
        const char* name;
        std::optional<QString> id;
        QString title;
        std::optional<QString> parent;
        QString error;  // empty: accepted
    };
    const auto invalid = [](const char* m) {
        return QStringLiteral("Invalid argument(s): ") + QString::fromUtf8(m);
    };
    // The order of the cases matters, because accepted ones change the data. The grandchild case
    // needs the chain fresh, juice, drinks, so it must precede the loop case, which moves juice
    // under loop-a. Names are compared trimmed and without case among live categories of one
    // level, and a category is not its own namesake.
    const Case cases[] = {
        {"blank name", std::nullopt, QStringLiteral("   "), std::nullopt,
         invalid("اسم التصنيف مطلوب.")},
        // The name is checked before the parent.
        {"blank name as own parent", QStringLiteral("drinks"), QString(), QStringLiteral("drinks"),
         invalid("اسم التصنيف مطلوب.")},
        {"own parent", QStringLiteral("drinks"), QStringLiteral("Drinks"), QStringLiteral("drinks"),
         invalid("لا يمكن أن يكون التصنيف أبًا لنفسه.")},
        {"grandchild as parent", QStringLiteral("drinks"), QStringLiteral("Drinks"),
         QStringLiteral("fresh"), invalid("لا يمكن اختيار تصنيف فرعي كتصنيف أب.")},
        // The walk from loop-a never meets "juice" and ends at the repeat.
        {"stored loop ends quietly",
         QStringLiteral("juice"),
         QStringLiteral("Juice"),
         QStringLiteral("loop-a"),
         {}},
        {"namesake on the level", std::nullopt, QStringLiteral(" drinks "), std::nullopt,
         invalid("يوجد تصنيف بالاسم نفسه ضمن هذا المستوى.")},
        {"inactive namesake counts", std::nullopt, QStringLiteral("IDLE"), std::nullopt,
         invalid("يوجد تصنيف بالاسم نفسه ضمن هذا المستوى.")},
        {"namesake under another parent",
         std::nullopt,
         QStringLiteral("drinks"),
         QStringLiteral("juice"),
         {}},
        {"beside an archived namesake", std::nullopt, QStringLiteral("old"), std::nullopt, {}},
        {"renaming itself", QStringLiteral("drinks"), QStringLiteral("DRINKS"), std::nullopt, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const int64_t before = count(QStringLiteral("sync_outbox"));
        const QString error = refusal([&] { repo->saveCategory(c.id, true, c.title, c.parent); });
        EXPECT_EQ(error, c.error);
        // Each accepted case saves a different category, so each adds one row. Saving the same one
        // twice could replace its waiting row and leave the count unchanged.
        EXPECT_EQ(count(QStringLiteral("sync_outbox")), before + (c.error.isEmpty() ? 1 : 0));
    }
}

TEST_F(CategoryRepositoryTest, SaveWritesTheRowAndMovingToTheTopClearsTheParent) {
    putCategory(QStringLiteral("drinks"), QStringLiteral("Drinks"), std::nullopt);
    repo->saveCategory(std::nullopt, false, QStringLiteral("  Juice "), QStringLiteral("drinks"));
    const QString id = idOf(1);
    Category juice = categoryRow(id);
    EXPECT_EQ(juice.name, QStringLiteral("Juice"));
    EXPECT_EQ(juice.parentId, QStringLiteral("drinks"));
    EXPECT_FALSE(juice.isActive);
    EXPECT_EQ(juice.syncStatus, QStringLiteral("pending"));
    const QDateTime created = juice.createdAt;

    // Without moving the clock the second save would carry the same time, and the check that
    // updatedAt has grown would fail.
    clock->advanceSeconds(60);
    repo->saveCategory(id, true, QStringLiteral("Juice"), std::nullopt);
    juice = categoryRow(id);
    EXPECT_EQ(juice.parentId, std::nullopt);
    EXPECT_TRUE(juice.isActive);
    EXPECT_EQ(juice.createdAt, created);
    EXPECT_GT(juice.updatedAt, created);
    const auto rows = outbox();
    ASSERT_FALSE(rows.empty());
    EXPECT_EQ(rows.back().entityType, QStringLiteral("category"));
    EXPECT_EQ(rows.back().action, QStringLiteral("upsert"));
    // The cleared parent has to be sent as an explicit null. If the field were left out, a
    // receiver could not tell a move to the top from an unchanged parent.
    EXPECT_TRUE(rows.back().payloadJson.contains(QStringLiteral("\"parent_id\":null")))
        << rows.back().payloadJson.toStdString();
}

TEST_F(CategoryRepositoryTest, ArchiveRefusalsAndRestore) {
    putCategory(QStringLiteral("drinks"), QStringLiteral("Drinks"), std::nullopt);
    putCategory(QStringLiteral("juice"), QStringLiteral("Juice"), QStringLiteral("drinks"), false);
    putCategory(QStringLiteral("tea"), QStringLiteral("Tea"), std::nullopt);

    // An inactive live child blocks the archive.
    EXPECT_EQ(refusal([&] { repo->deleteCategory(categoryRow(QStringLiteral("drinks"))); }),
              QStringLiteral("Bad state: لا يمكن أرشفة تصنيف يحتوي تصنيفات فرعية. انقلها أولًا."));

    // A live product blocks it; once the product is archived the category goes.
    ProductSaveArgs args = product();
    args.categoryId = QStringLiteral("tea");
    repo->save(args);
    EXPECT_EQ(refusal([&] { repo->deleteCategory(categoryRow(QStringLiteral("tea"))); }),
              QStringLiteral("Bad state: لا يمكن حذف تصنيف مرتبط بمنتجات. انقل المنتجات أولًا."));
    EXPECT_EQ(repo->categoryProductCounts().value(QStringLiteral("tea")), 1);
    repo->deleteProduct(repo->findBySku(QStringLiteral("SKU-1")).value());
    // A category without live products has no entry at all, so callers must not expect a stored
    // zero.
    EXPECT_FALSE(repo->categoryProductCounts().contains(QStringLiteral("tea")));
    EXPECT_EQ(refusal([&] { repo->deleteCategory(categoryRow(QStringLiteral("tea"))); }),
              QString());
    // Archiving keeps the row and only sets its deletion time, although the outbox calls the
    // action "delete".
    EXPECT_TRUE(categoryRow(QStringLiteral("tea")).deletedAt.has_value());
    EXPECT_EQ(outbox().back().action, QStringLiteral("delete"));

    // Archive the child, then the parent; the child comes back under an archived parent.
    repo->deleteCategory(categoryRow(QStringLiteral("juice")));
    repo->deleteCategory(categoryRow(QStringLiteral("drinks")));
    repo->restoreCategory(categoryRow(QStringLiteral("juice")));
    const Category juice = categoryRow(QStringLiteral("juice"));
    EXPECT_FALSE(juice.deletedAt.has_value());
    // The category was stored as inactive, so restoring also switches it on.
    EXPECT_TRUE(juice.isActive);
    EXPECT_EQ(juice.syncStatus, QStringLiteral("pending"));
    EXPECT_TRUE(categoryRow(QStringLiteral("drinks")).deletedAt.has_value());
    // The restore's row replaced the archive's waiting row of the category.
    int juiceRows = 0;
    // Archive and restore both queue a row for this category, yet only the upsert may remain, or
    // the server would receive an outdated delete.
    for (const auto& r : outbox()) {
        if (r.entityId != QStringLiteral("juice")) continue;
        ++juiceRows;
        EXPECT_EQ(r.action, QStringLiteral("upsert"));
    }
    EXPECT_EQ(juiceRows, 1);
}

}  // namespace
}  // namespace tavro::test
