/*
 * Builds pages of pulled changes as JSON, applies them to the test database through the registered
 * appliers, and reads the outcome back with plain SQL. Set-up registers the appliers once per
 * test; a test then wraps payloads with change(), sends them with pull() and checks row counts,
 * ids, journal sums or the audit rows of changes that were left out.
 */
#pragma once

#include "sync_fixture.h"

#include "core/sync/attachment_files.h"
#include "core/sync/change_appliers.h"
#include "core/sync/pull.h"

#include <algorithm>

namespace tavro::test {

// Pages of pulled changes applied through the registered appliers on a real database file.
class AppliersTest : public SyncTest {
  protected:
    void SetUp() override {
        // The registration dereferences db, so the base set-up has to come first.
        SyncTest::SetUp();
        sync::registerChangeAppliers(appliers, {*db, clock, uuid});
    }
    // Sends one complete page, has_more being false, with the changes in the given order. A second
    // pull in a test reuses cursor "c1" unless it passes another, so a test that checks the
    // cursor's progress must name a new one.
    void pull(std::vector<Json> changes, const QString& cursor = QStringLiteral("c1")) {
        Json page{{"changes", Json::array()}, {"next_cursor", cursor}, {"has_more", false}};
        for (auto& c : changes) page["changes"].push_back(std::move(c));
        sync::applyPullPage(*db, *clock, appliers, page);
    }
    static Json change(const char* type, const QString& id, int64_t version, Json payload,
                       const char* action = "upsert") {
        return {{"entity_type", type},
                {"entity_id", id},
                {"version", version},
                {"action", action},
                {"payload", std::move(payload)}};
    }
    // The entity ids named by the audit rows of pulled changes left out, oldest first.
    std::vector<QString> leftOut() {
        std::vector<QString> out;
        for (const auto& row : db->customSelect(
                 QStringLiteral("SELECT entity_id FROM audit_logs WHERE action = ? ORDER BY rowid"),
                 {sync::kLeftOutAuditAction}))
            out.push_back(row.text(QStringLiteral("entity_id")));
        return out;
    }
    // The table name is pasted into the SQL because a placeholder can stand for a value but not
    // for a name; the id is bound.
    bool holds(const QString& table, const QString& id) {
        return !db->customSelect(QStringLiteral("SELECT 1 FROM %1 WHERE id = ?").arg(table), {id})
                    .empty();
    }
    int64_t count(const QString& table) {
        return db->customSelect(QStringLiteral("SELECT COUNT(*) AS n FROM %1").arg(table))[0]
            .integer(QStringLiteral("n"));
    }
    // Debits and credits of every journal line, which must always agree.
    std::pair<int64_t, int64_t> journalTotals() {
        // SUM over no rows is NULL, which COALESCE turns into 0, so an empty journal gives {0, 0}.
        const auto rows = db->customSelect(QStringLiteral(
            "SELECT COALESCE(SUM(debit_minor), 0) AS d, COALESCE(SUM(credit_minor), 0) AS c "
            "FROM journal_lines"));
        return {rows[0].integer(QStringLiteral("d")), rows[0].integer(QStringLiteral("c"))};
    }

    sync::ChangeAppliers appliers;
};

}  // namespace tavro::test
