/*
 * Checks the category list at two levels: first the plain functions that count, filter and word
 * the rows, then the page and its dialog working on a real repository. The page tests change data
 * through the repository or the page's own actions and wait until the model shows the result,
 * because the page does not update within the call. Rows are looked up by name again after each
 * change, as an index holds only for the current filter and contents.
 */
#include "features/products/categories_page.h"
#include "support/shop_screen_fixture.h"
#include "ui/busy_button.h"
#include "ui/error_text.h"
#include "ui/paged_table.h"
#include "ui/stat_card.h"
#include "ui/table_delegates.h"

#include <QComboBox>
#include <QLineEdit>
#include <QMenu>

namespace tavro::test {
namespace {

// --- the page --------------------------------------------------------------------------

Category row(const char* id, const char* name, std::optional<QString> parent, bool active,
             bool archived, const char* sync = "synced") {
    Category c;
    c.id = QString::fromUtf8(id);
    c.name = QString::fromUtf8(name);
    c.parentId = std::move(parent);
    c.isActive = active;
    c.syncStatus = QString::fromUtf8(sync);
    // Only the presence of a deletion time marks a row as archived here, so any date will do.
    if (archived) c.deletedAt = QDateTime::fromSecsSinceEpoch(0);
    return c;
}

TEST(CategoryList, CardsFiltersAndTexts) {
    // The rows cover a root, an inactive child, an archived root that is still flagged active, a
    // parent id that matches nothing, and a live child of the archived root.
    const std::vector<Category> all = {
        row("a", "Drinks", std::nullopt, true, false),
        row("b", "Juice", QStringLiteral("a"), false, false, "conflict"),
        row("c", "Old drinks", std::nullopt, true, true, "pending"),
        row("d", "Orphan", QStringLiteral("gone"), true, false),
        row("e", "Under old", QStringLiteral("c"), true, false),
    };
    // The 4 counts the rows that are not archived: a, b, d and e.
    EXPECT_EQ(category_list::cards(all), (category_list::Cards{4, 1, 1, 1}));

    struct Case {
        const char* search;
        QString status;
        std::vector<int> rows;
    };
    // The expected numbers are indexes into the list above. Row 2 is flagged active but archived,
    // so it appears under the archived and all filters, not the active one. The search ignores
    // case and outer spaces: "  DRINK " finds "Drinks" and "Old drinks".
    const Case cases[] = {
        {"", category_list::kActive, {0, 3, 4}},   {"", category_list::kInactive, {1}},
        {"", category_list::kArchived, {2}},       {"", category_list::kAll, {0, 1, 2, 3, 4}},
        {"  DRINK ", category_list::kAll, {0, 2}}, {"drink", category_list::kActive, {0}},
        {"nothing", category_list::kAll, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.search) + " / " + c.status.toStdString());
        EXPECT_EQ(category_list::shown(all, QString::fromUtf8(c.search), c.status), c.rows);
    }

    EXPECT_EQ(category_list::parentName(all, all[0]), QStringLiteral("—"));
    EXPECT_EQ(category_list::parentName(all, all[1]), QStringLiteral("Drinks"));
    // The parent id "gone" matches no row, and the result is the same dash as for a root.
    EXPECT_EQ(category_list::parentName(all, all[3]), QStringLiteral("—"));
    // An archived parent is still named.
    EXPECT_EQ(category_list::parentName(all, all[4]), QStringLiteral("Old drinks"));
    EXPECT_EQ(category_list::statusText(all[0]), QStringLiteral("نشط"));
    EXPECT_EQ(category_list::statusText(all[1]), QStringLiteral("متوقف"));
    // This row is also flagged active; being archived takes precedence.
    EXPECT_EQ(category_list::statusText(all[2]), QStringLiteral("مؤرشف"));
    EXPECT_EQ(category_list::syncText(QStringLiteral("synced")), QStringLiteral("متزامن"));
    // A conflict gets the same wording as a row still waiting for upload, not a text of its own.
    EXPECT_EQ(category_list::syncText(QStringLiteral("conflict")), QStringLiteral("بانتظار الرفع"));
}

class CategoriesPageTest : public ShopScreenTest {
  protected:
    CategoriesPage* openPage() {
        auto* page = show(new CategoriesPage(*products, nullptr));
        // The table becomes visible only after loading, so callers can read cards and rows at
        // once. EXPECT is used because an ASSERT cannot return from a function that yields a
        // value.
        EXPECT_TRUE(waitUntil([page] { return page->table()->isVisible(); }));
        return page;
    }
    static QString card(CategoriesPage* page, const char* name) {
        return child<ui::StatCard>(page, QString::fromUtf8(name))->value();
    }
    // Searches only the rows that pass the current filter. The tests use -1 as a sign too: waiting
    // for it shows that a row has left the list.
    static int rowOf(CategoriesPage* page, const QString& name) {
        for (int r = 0; r < page->model()->rowCount(); ++r)
            if (page->model()->category(r).name == name) return r;
        return -1;
    }
    // Entries are identified by their "menuValue" property, so the tests do not depend on the
    // menu's wording.
    static QStringList menuValues(CategoriesPage* page, int row) {
        QMenu menu;
        page->fillRowMenu(menu, row);
        QStringList values;
        for (QAction* a : menu.actions()) values << a->property("menuValue").toString();
        return values;
    }
    // Returns the id of the first category with this name, or an empty string. It asks the
    // repository, so it works before a page is open and whatever the filter shows.
    QString rowsNamed(const QString& name) {
        for (const auto& c : products->getCategories())
            if (c.name == name) return c.id;
        return {};
    }
};

TEST_F(CategoriesPageTest, ArchivingUnderTheActiveFilterMovesTheRowToTheArchivedCard) {
    products->saveCategory(std::nullopt, true, QStringLiteral("Tea"), std::nullopt);
    CategoriesPage* page = openPage();
    // The general category and Tea.
    EXPECT_EQ(card(page, "totalCard"), QStringLiteral("2"));
    EXPECT_EQ(card(page, "archivedCard"), QStringLiteral("0"));
    const int tea = rowOf(page, QStringLiteral("Tea"));
    ASSERT_GE(tea, 0);
    EXPECT_EQ(page->model()->index(tea, CategoriesTableModel::ProductsColumn).data().toString(),
              QStringLiteral("0 منتج"));
    EXPECT_EQ(page->model()->index(tea, CategoriesTableModel::SyncColumn).data().toString(),
              QStringLiteral("بانتظار الرفع"));
    // The default category offers no archive.
    EXPECT_EQ(menuValues(page, tea),
              (QStringList{QStringLiteral("edit"), QStringLiteral("archive")}));
    const int general = rowOf(page, QStringLiteral("عام"));
    ASSERT_GE(general, 0);
    EXPECT_EQ(menuValues(page, general), QStringList{QStringLiteral("edit")});

    page->archive(page->model()->category(tea));
    ASSERT_TRUE(waitUntil([page] { return rowOf(page, QStringLiteral("Tea")) < 0; }));
    EXPECT_EQ(card(page, "archivedCard"), QStringLiteral("1"));
    // The total leaves out archived categories, so it falls from 2 to 1 as the archived card
    // rises.
    EXPECT_EQ(card(page, "totalCard"), QStringLiteral("1"));

    page->setStatus(category_list::kArchived);
    ASSERT_EQ(page->model()->rowCount(), 1);
    EXPECT_EQ(menuValues(page, 0), QStringList{QStringLiteral("restore")});
    page->restore(page->model()->category(0));
    EXPECT_TRUE(waitForSnackBar(page, QStringLiteral("تمت استعادة التصنيف.")));
    // The restored row no longer fits the archived filter, which leaves the list empty and brings
    // up the text for no matches.
    ASSERT_TRUE(waitUntil([page] { return page->model()->rowCount() == 0; }));
    EXPECT_EQ(page->table()->stateText(), QStringLiteral("لا توجد تصنيفات مطابقة للبحث."));
}

TEST_F(CategoriesPageTest, RefusedArchiveShowsTheStateError) {
    products->saveCategory(std::nullopt, true, QStringLiteral("Tea"), std::nullopt);
    const QString tea = rowsNamed(QStringLiteral("Tea"));
    // The child is inactive, yet it still prevents its parent from being archived.
    products->saveCategory(std::nullopt, false, QStringLiteral("Green"), tea);
    CategoriesPage* page = openPage();
    page->archive(page->model()->category(rowOf(page, QStringLiteral("Tea"))));
    // The snack bar shows the error with its "Bad state: " prefix, whereas the dialog strips the
    // prefix from its errors.
    EXPECT_TRUE(waitForSnackBar(
        page, QStringLiteral("Bad state: لا يمكن أرشفة تصنيف يحتوي تصنيفات فرعية. انقلها أولًا.")));
}

TEST_F(CategoriesPageTest, DialogShowsTheRefusalWithoutItsPrefixAndKeepsAnUnofferedParent) {
    products->saveCategory(std::nullopt, true, QStringLiteral("Tea"), std::nullopt);
    const QString tea = rowsNamed(QStringLiteral("Tea"));
    products->saveCategory(std::nullopt, true, QStringLiteral("Green"), tea);
    CategoriesPage* page = openPage();
    // Tea becomes inactive: no longer offered as a parent.
    products->saveCategory(tea, false, QStringLiteral("Tea"), std::nullopt);
    // The change was made directly in the repository, so this waits for the open page to notice it
    // and drop Tea from the active filter.
    ASSERT_TRUE(waitUntil([page] { return rowOf(page, QStringLiteral("Tea")) < 0; }));

    page->setStatus(category_list::kAll);
    const Category green = page->model()->category(rowOf(page, QStringLiteral("Green")));
    CategoryDialog* dialog = page->showDialog(green);
    // The current parent stays selected although it is inactive, with a note in its text. Without
    // that entry, saving any other change would lose the parent.
    EXPECT_EQ(dialog->parentField()->currentData().toString(), tea);
    EXPECT_EQ(dialog->parentField()->currentText(), QStringLiteral("Tea (غير نشط)"));
    EXPECT_EQ(dialog->parentField()->itemText(0), QStringLiteral("تصنيف رئيسي"));
    // The edited category is not offered as its own parent.
    EXPECT_EQ(dialog->parentField()->findText(QStringLiteral("Green")), -1);

    // A name taken on the level: the error stands without "Invalid argument(s): ".
    products->saveCategory(std::nullopt, true, QStringLiteral("Mint"), tea);
    // The name differs from "Mint" in case and by a leading space, and must still count as taken
    // under Tea.
    dialog->nameField()->setText(QStringLiteral(" mint"));
    dialog->saveButton()->click();
    ASSERT_TRUE(waitUntil([dialog] { return !dialog->isSaving(); }));
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_EQ(dialog->errorLabel()->text(),
              QStringLiteral("يوجد تصنيف بالاسم نفسه ضمن هذا المستوى."));

    // A blank name does nothing.
    dialog->nameField()->setText(QStringLiteral("  "));
    dialog->saveButton()->click();
    // A started save would show as saving right after the click, so this check needs no wait.
    EXPECT_FALSE(dialog->isSaving());

    dialog->nameField()->setText(QStringLiteral("Green tea"));
    dialog->saveButton()->click();
    ASSERT_TRUE(waitClosed(dialog));
    ASSERT_TRUE(waitUntil([page] { return rowOf(page, QStringLiteral("Green tea")) >= 0; }));
    const Category saved = page->model()->category(rowOf(page, QStringLiteral("Green tea")));
    // Renaming must leave the inactive parent in place, which shows that the extra entry is also
    // what gets saved.
    EXPECT_EQ(saved.parentId, tea);
}

}  // namespace
}  // namespace tavro::test
