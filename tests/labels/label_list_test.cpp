/*
 * Tests the label logic without any widgets: the chosen products with their copies, the labels
 * they expand to, the product search, the preview height and the reading of size keys. LabelList
 * holds ids and counts only; expandLabels joins them with the active products, and that is where
 * an id without a product drops out. Most of the rules are written as table cases, each run by one
 * parameterised test.
 */
#include "features/labels/label_list.h"

#include "core/errors.h"
#include "support/case_names.h"

#include <gtest/gtest.h>

#include <functional>

namespace tavro::labels {
namespace {

using test::byName;
using test::u;

struct ListCase {
    const char* name;
    // Runs on an empty list, so a case shows its whole history.
    std::function<void(LabelList&)> steps;
    std::vector<LabelList::Entry> expected;
};

class LabelListTest : public ::testing::TestWithParam<ListCase> {};

TEST_P(LabelListTest, KeepsInsertionOrderAndCopiesBetweenOneAndTwoHundred) {
    LabelList list;
    GetParam().steps(list);
    EXPECT_EQ(list.entries(), GetParam().expected);
    // The total is worked out from the expected entries, so it cannot disagree with them.
    int total = 0;
    for (const auto& e : GetParam().expected) total += e.second;
    EXPECT_EQ(list.totalLabels(), total);
}

INSTANTIATE_TEST_SUITE_P(Steps, LabelListTest,
                         ::testing::Values(ListCase{"added_with_one_copy",
                                                    [](LabelList& l) {
                                                        l.add(u("a"));
                                                        l.add(u("b"));
                                                        // Adding a listed product again changes neither its
                                                        // count nor its place.
                                                        l.add(u("a"));
                                                    },
                                                    {{u("a"), 1}, {u("b"), 1}}},
                                           ListCase{"above_two_hundred_is_two_hundred",
                                                    [](LabelList& l) { l.setCopies(u("a"), 201); },
                                                    {{u("a"), 200}}},
                                           ListCase{"plus_at_two_hundred_stays",
                                                    [](LabelList& l) {
                                                        l.setCopies(u("a"), 200);
                                                        // Asks for 201 and gets 200, so the count stops at
                                                        // the limit and does not wrap or fail.
                                                        l.setCopies(u("a"), l.copies(u("a")) + 1);
                                                    },
                                                    {{u("a"), 200}}},
                                           ListCase{"minus_on_one_removes",
                                                    [](LabelList& l) {
                                                        l.add(u("a"));
                                                        l.add(u("b"));
                                                        // 1 - 1 = 0, and a count of zero takes the entry out
                                                        // instead of keeping it with no labels.
                                                        l.setCopies(u("a"), l.copies(u("a")) - 1);
                                                    },
                                                    {{u("b"), 1}}},
                                           ListCase{"negative_removes",
                                                    [](LabelList& l) {
                                                        // setCopies also adds a product that is not listed
                                                        // yet, with the count given.
                                                        l.setCopies(u("a"), 5);
                                                        // A negative count removes like zero does; it is not
                                                        // raised to 1.
                                                        l.setCopies(u("a"), -3);
                                                    },
                                                    {}},
                                           ListCase{"re_added_goes_last",
                                                    [](LabelList& l) {
                                                        l.setCopies(u("a"), 3);
                                                        l.add(u("b"));
                                                        // Removing forgets both count and place: a comes
                                                        // back with one copy, not three, and behind b.
                                                        l.remove(u("a"));
                                                        l.add(u("a"));
                                                    },
                                                    {{u("b"), 1}, {u("a"), 1}}},
                                           ListCase{"changing_a_count_keeps_the_place",
                                                    [](LabelList& l) {
                                                        l.add(u("a"));
                                                        l.add(u("b"));
                                                        // Setting the count of a listed product writes it in
                                                        // place, so a stays ahead of b.
                                                        l.setCopies(u("a"), 7);
                                                    },
                                                    {{u("a"), 7}, {u("b"), 1}}}),
                         byName);

LocalProduct product(const QString& id, const QString& name, const QString& sku,
                     std::optional<QString> barcode) {
    LocalProduct p;
    p.id = id;
    p.name = name;
    p.sku = sku;
    p.barcode = std::move(barcode);
    return p;
}

TEST(ExpandLabels, RepeatsEachActiveProductInListOrderAndSkipsTheRest) {
    LabelList list;
    list.setCopies(u("b"), 2);
    // This id has no active product below, so its four labels are left out without an error.
    list.setCopies(u("gone"), 4);
    list.setCopies(u("a"), 1);
    // The products stand as a, b while the list says b, a. The result must follow the list: b
    // twice, then a once.
    const std::vector<LocalProduct> active{product(u("a"), u("A"), u("A1"), std::nullopt),
                                           product(u("b"), u("B"), u("B1"), u("999"))};
    QStringList ids;
    for (const auto& p : expandLabels(list, active)) ids << p.id;
    EXPECT_EQ(ids, QStringList({"b", "b", "a"}));
    // The code printed for a product is its barcode if it has one, otherwise its SKU.
    EXPECT_EQ(labelCode(active[0]), u("A1"));
    EXPECT_EQ(labelCode(active[1]), u("999"));
}

struct SearchCase {
    const char* name;
    QString query;
    QStringList listed;
};

class LabelSearchTest : public ::testing::TestWithParam<SearchCase> {};

TEST_P(LabelSearchTest, MatchesLoweredNameAndSkuOrTheBarcodeAsStored) {
    // The same text XAB1 is a SKU in product 2 and a barcode in product 3, which tells the two
    // ways of matching apart. The digits 25 occur in the name of 1, the SKU of 4 and the barcode
    // of 5.
    const LabelCatalog catalog({product(u("1"), u("Tea 25g"), u("T-1"), u("700")),
                                product(u("2"), u("زيت"), u("XAB1"), std::nullopt),
                                product(u("3"), u("Rice"), u("R-1"), u("XAB1")),
                                product(u("4"), u("Salt"), u("S-250"), std::nullopt),
                                product(u("5"), u("Sugar"), u("G-1"), u("6291025"))});
    QStringList listed;
    // search returns positions in the catalog, which are turned into ids here; the matches keep
    // the catalog's order.
    for (const int i : catalog.search(GetParam().query)) listed << catalog.products()[i].id;
    EXPECT_EQ(listed, GetParam().listed);
}

// The query is trimmed and lowered, and so are name and SKU before comparing, but the barcode is
// taken as stored. "AB" becomes "ab", which is found in the lowered SKU xab1 and not in the
// barcode XAB1. Typing "xab1" gives the same answer. A query of spaces alone is empty after
// trimming and lists everything.
INSTANTIATE_TEST_SUITE_P(
    Queries, LabelSearchTest,
    ::testing::Values(SearchCase{"empty_lists_all", u("  "), {"1", "2", "3", "4", "5"}},
                      SearchCase{"digits_in_name_sku_or_barcode", u("25"), {"1", "4", "5"}},
                      SearchCase{"upper_case_finds_sku_not_barcode", u("AB"), {"2"}},
                      SearchCase{"lowered_barcode_text_is_not_lowered_again", u("xab1"), {"2"}},
                      SearchCase{"name_in_any_case", u(" TEA "), {"1"}},
                      SearchCase{"arabic_name", u("زي"), {"2"}},
                      SearchCase{"nothing", u("qqq"), {}}),
    byName);

struct PreviewCase {
    const char* name;
    QString size;
    int height;
};

class PreviewHeightTest : public ::testing::TestWithParam<PreviewCase> {};

// The expected heights fit a label 300 wide: 300 × height / width, held between 110 and 210. So
// 50x30 gives 180 and 30x20 gives 200. 70x50 would give 214 and is cut to 210, and 100x20 would
// give 60 and is raised to 110. 50.5x30 gives 178.2, which becomes 178.
TEST_P(PreviewHeightTest, FollowsTheSizesProportionsWithinBounds) {
    EXPECT_EQ(previewHeight(parseLabelSize(GetParam().size)), GetParam().height);
}

INSTANTIATE_TEST_SUITE_P(Sizes, PreviewHeightTest,
                         ::testing::Values(PreviewCase{"s50x30", u("50x30"), 180},
                                           PreviewCase{"s30x20", u("30x20"), 200},
                                           PreviewCase{"s70x50_clamped", u("70x50"), 210},
                                           PreviewCase{"wide_clamped", u("100x20"), 110},
                                           PreviewCase{"decimal", u("50.5x30"), 178}),
                         byName);

TEST(ParseLabelSize, RefusesAKeyThatIsNotTwoNumbers) {
    // A missing, extra or non-numeric part is refused. 0x30 does consist of two numbers, but a
    // width of zero leaves no proportion for a preview. The key is added to the message because
    // the loop would not otherwise show which one failed.
    for (const char* key : {"", "50", "50x", "x30", "50x30x2", "ax30", "0x30"})
        EXPECT_THROW(parseLabelSize(u(key)), InvalidArgument) << key;
    EXPECT_EQ(labelSizes().size(), 6u);
    // The default is tied to the fourth place, so adding or moving a size means changing these two
    // checks as well.
    EXPECT_EQ(labelSizes()[3].key, kDefaultLabelSize);
}

}  // namespace
}  // namespace tavro::labels
