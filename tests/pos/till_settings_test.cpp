#include "support/operations_fixture.h"

#include "core/domain/pos_settings.h"

namespace tavro::test {
namespace {

struct TillSettingCase {
    const char* name;
    SettingValues values;
    // The keys queued, in order; an audit row follows when any was queued.
    QStringList queued;
};
TAVRO_PRINT_CASE(TillSettingCase)

const QString kDraft = QString(pos_setting::kAutoDraft);
const QString kLastCategory = QString(pos_setting::kLastCategory);
const QString kFavorites = QString(pos_setting::kFavorites);
const QString kCompact = QString(pos_setting::kCompactProducts);

class TillSettingsTest : public OperationsTest,
                         public ::testing::WithParamInterface<TillSettingCase> {};

// Without this every product added would queue two rows for every device and fill the audit
// list, and a second till would restore this one's cart.
TEST_P(TillSettingsTest, TheTillsOwnKeysAreWrittenHereOnly) {
    const TillSettingCase& c = GetParam();
    signInWith({Permission::PosUse});
    repo->settings().setSettings(c.values);

    for (const auto& [key, value] : c.values)
        EXPECT_EQ(repo->settings().getSetting(key), value) << key.toStdString();
    QStringList queued;
    for (const SyncOperation& row : outbox())
        if (row.entityType == entity_type::kAppSetting) queued << row.entityId;
    EXPECT_EQ(queued, c.queued);
    const auto audits = auditRows();
    EXPECT_EQ(audits.size(), c.queued.isEmpty() ? 0u : 1u);
    EXPECT_EQ(outbox().size(), c.queued.isEmpty() ? 0 : c.queued.size() + 1);
}

INSTANTIATE_TEST_SUITE_P(
    Keys, TillSettingsTest,
    ::testing::Values(
        TillSettingCase{"Draft", {{kDraft, QStringLiteral("{\"items\":[]}")}}, {}},
        TillSettingCase{"EmptyDraft", {{kDraft, QString()}}, {}},
        TillSettingCase{"LastCategory", {{kLastCategory, QStringLiteral("cat-1")}}, {}},
        TillSettingCase{"Favourites", {{kFavorites, QStringLiteral("p1,p2")}}, {kFavorites}},
        TillSettingCase{"Density", {{kCompact, QStringLiteral("true")}}, {kCompact}},
        TillSettingCase{"TillOwnBesideShared",
                        {{kLastCategory, QString()}, {kFavorites, QStringLiteral("p1")}},
                        {kFavorites}}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace tavro::test
