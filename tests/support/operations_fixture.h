#pragma once

#include "core/accounting/business_numbers.h"
#include "core/accounting/chart.h"
#include "core/auth/auth_service.h"
#include "core/auth/permissions.h"
#include "core/database/app_database.h"
#include "core/domain/document_types.h"
#include "core/domain/entity_types.h"
#include "core/domain/payment_methods.h"
#include "core/domain/statuses.h"
#include "core/platform/installation_settings.h"
#include "core/platform/shell.h"
#include "core/sync/outbox.h"
#include "features/operations/figures/journal_reads.h"
#include "features/operations/operations_repository.h"
#include "features/operations/system/backup_service.h"
#include "features/operations/system/settings_service.h"
#include "features/operations/system/sync_repair_service.h"
#include "features/operations/trade/card_settlement_service.h"
#include "features/operations/write/journal_poster.h"
#include "features/operations/write/journal_service.h"
#include "support/book_invariants.h"
#include "support/case_names.h"
#include "support/qt_printers.h"
#include "support/recording_shell.h"

#include <QSet>
#include <QString>

#include <gtest/gtest.h>

#include <ctime>
#include <memory>
#include <optional>
#include <ostream>
#include <vector>

namespace tavro {

template <class T>
requires requires(const T& row) {
    row.toString();
}
void PrintTo(const T& row, std::ostream* os) {
    *os << row.toString().toStdString();
}
inline void PrintTo(const JournalLineInput& l, std::ostream* os) {
    *os << l.accountId.toStdString() << ' ' << l.debitMinor << '/' << l.creditMinor;
}
inline void PrintTo(const AccountBalance& b, std::ostream* os) {
    *os << b.account.id.toStdString() << ' ' << b.debitMinor << '/' << b.creditMinor;
}

namespace test {

// Local times in these tests are Asia/Jerusalem's, whatever the runner's zone. An inline
// variable of this header is set before the constants of every file that includes it, so
// their local times are Jerusalem's too.
inline const bool kJerusalemZone = [] {
    qputenv("TZ", "Asia/Jerusalem");
    tzset();
    return true;
}();

// Journal lines as the posting rules give them, to compare a posted entry with the expected one.
using Lines = std::vector<JournalLineInput>;
inline Lines inputsOf(const std::vector<LocalJournalLine>& lines) {
    Lines out;
    for (const auto& l : lines) out.push_back({l.accountId, l.debitMinor, l.creditMinor});
    return out;
}

// 2024-03-10 08:15:30.250 UTC (10:15:30 in Asia/Jerusalem).
inline constexpr int64_t kStartMicros = 1710058530250000;
inline const QString kAdminPassword = QStringLiteral("Admin-Passw0rd!");
inline const QString kClerkName = QStringLiteral("موظف التجربة");

// A fresh database in this process's APPDATA, a seeded authentication service and the
// repository over them, with a fixed clock, sequential ids, a recording shell and a recorded
// exit.
class OperationsTest : public ::testing::Test {
  protected:
    void SetUp() override;
    void TearDown() override;

    // Signs in the seeded administrator (every permission).
    void signInAdmin();
    // Signs in a user whose one role grants exactly `granted`.
    void signInWith(const std::vector<Permission>& granted);

    // Posts through a journal poster of the test's own, at the clock's now.
    QString postJournal(const JournalPosting& posting);
    // The outbox rule at the clock's now.
    void queue(int64_t baseVersion, const QString& entityId, const QString& entityType,
               const Json& payload, const QString& action = QStringLiteral("upsert"));

    // Row builders that insert what a document needs (party, product) and return the row.
    QString insertParty(const QString& kind = QStringLiteral("customer"));
    QString insertProduct();
    LocalDocument insertDocument(const QString& type, int64_t subtotal, int64_t tax, int64_t paid,
                                 std::optional<QString> partyId = std::nullopt);
    LocalDocumentLine insertLine(const LocalDocument& document, int64_t quantityMilli,
                                 int64_t unitCostMinor);
    LocalDocumentPayment insertPayment(const LocalDocument& document, const QString& method,
                                       int64_t amount, const QString& status);
    SyncOperation insertOutboxRow(const QString& entityType, const QString& entityId,
                                  const QString& status,
                                  std::optional<QString> lastError = std::nullopt);

    std::vector<SyncOperation> outbox();
    std::vector<LocalAuditLog> auditRows();
    std::vector<LocalJournalLine> journalLines(const QString& entryId);
    // Every entry's debits equal its credits, and so do the totals of all lines.
    void expectBalanced();
    // Every row of `tables` in `database`, each table in rowid order: what a refused operation
    // leaves as it was, or what a second file must hold alike.
    template <class... Tables>
    static QString rowsOf(AppDatabase& database, const Tables&... tables) {
        QString out;
        auto add = [&](const auto& table) {
            for (const auto& row :
                 database.select(table).orderBy({{QStringLiteral("rowid"), false}}).get())
                out += row.toString() + QLatin1Char('\n');
        };
        (add(tables), ...);
        return out;
    }

    QDateTime nowUtc() const { return clock->nowUtc(); }

    // Whether TearDown checks the books (expectBooksBalance): on in the fixtures whose tests
    // post through the services, off where tests write rows of their own.
    bool checkBooksAtEnd = false;
    std::shared_ptr<FixedClock> clock;
    std::shared_ptr<SequenceUuidGenerator> uuid;
    std::unique_ptr<AppDatabase> db;
    std::unique_ptr<AuthService> auth;
    std::shared_ptr<platform::RecordingShell> shell;
    std::vector<int> exitCodes;
    std::unique_ptr<OperationsRepository> repo;
    BusinessNumbers numbers;
    std::unique_ptr<JournalPoster> poster;

  private:
    int rows_ = 0;  // a counter for unique codes and numbers
};

}  // namespace test
}  // namespace tavro
