#pragma once

#include "core/auth/auth_service.h"
#include "core/clock.h"
#include "core/database/app_database.h"
#include "core/json/payload.h"
#include "core/platform/shell.h"
#include "core/uuid.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace tavro {

// One account's totals over a period.
struct AccountBalance {
    LocalAccount account;
    int64_t debitMinor = 0;
    int64_t creditMinor = 0;

    // Positive while the account stands on its normal side.
    int64_t balanceMinor() const {
        return account.normalBalance == QLatin1String("debit") ? debitMinor - creditMinor
                                                               : creditMinor - debitMinor;
    }
    bool operator==(const AccountBalance&) const = default;
};

// One line of an account's ledger with the entry it belongs to.
struct AccountLedgerLine {
    LocalJournalEntry entry;
    LocalJournalLine line;
    bool operator==(const AccountLedgerLine&) const = default;
};

// The entry a document posted (none when it has none) and its lines.
struct DocumentJournal {
    std::optional<LocalJournalEntry> entry;
    std::vector<LocalJournalLine> lines;
};

// A journal line as a poster hands it over.
struct JournalLineInput {
    QString accountId;
    int64_t debitMinor = 0;
    int64_t creditMinor = 0;
    bool operator==(const JournalLineInput&) const = default;
};

// Settings in the order they are written.
using SettingValues = std::vector<std::pair<QString, QString>>;

// The one service through which the screens read and write business data. Plain synchronous
// calls that throw on refusal; screens run them through runAsync. Guarded operations check
// their permission first, then validate, then write in one transaction.
class OperationsRepository {
  public:
    using ExitProcess = std::function<void(int code)>;

    // `shell` defaults to the process-wide shell; `exitProcess` ends the program after a
    // restore has been handed off (tests pass a recorder).
    OperationsRepository(AppDatabase& database, std::shared_ptr<UuidGenerator> uuid,
                         AuthService& auth, std::shared_ptr<Clock> clock = Clock::system(),
                         std::shared_ptr<platform::Shell> shell = nullptr,
                         ExitProcess exitProcess = {});

    OperationsRepository(const OperationsRepository&) = delete;
    OperationsRepository& operator=(const OperationsRepository&) = delete;

    // --- settings and audit ---------------------------------------------------------------

    // The stored text, or none when the key was never written.
    std::optional<QString> getSetting(const QString& key);
    // Writes and queues each key in order, then one audit row. Point-of-sale keys ("pos_")
    // need "pos.use", every other key "settings.manage"; all are checked before any write.
    void setSettings(const SettingValues& values);
    // One audit row (user: the signed-in display name, or "مدير النظام") and its outbox row.
    void audit(const QString& action, const QString& entityType,
               const std::optional<QString>& entityId, const QString& description);
    // Every audit row, newest first.
    db::Watch<std::vector<LocalAuditLog>>* watchAuditLogs(QObject* parent = nullptr);

    // --- journal -------------------------------------------------------------------------

    // At start-up: posts every past record while the journal is empty.
    void ensureAccountingLedger();
    // One entry per account by code; only "posted" entries dated in [from, to).
    std::vector<AccountBalance> accountBalances(const std::optional<QDateTime>& from = std::nullopt,
                                                const std::optional<QDateTime>& to = std::nullopt);
    // The account's lines of "posted" entries dated in [from, to), newest entry date first.
    std::vector<AccountLedgerLine> accountLedger(const QString& accountId,
                                                 const std::optional<QDateTime>& from,
                                                 const std::optional<QDateTime>& to);
    DocumentJournal documentJournal(const QString& documentId);

    // --- card settlement and sync repair -------------------------------------------------

    db::Watch<std::vector<LocalDocumentPayment>>* watchPendingCardPayments(
        QObject* parent = nullptr);
    // Needs "accounting.manage".
    void settleCardPayment(const QString& paymentId);
    db::Watch<std::vector<SyncOperation>>* watchFailedSync(QObject* parent = nullptr);
    // Without an id every "failed" row, with one that row whatever its status. Needs
    // "sync.manage".
    void retryFailedSync(const std::optional<QString>& operationId = std::nullopt);
    // Needs "sync.manage".
    void resolveConflict(const QString& operationId, bool keepLocal);

    // --- backup, restore and integrity ---------------------------------------------------

    // Returns the new backup's full path.
    QString createBackup();
    void ensureScheduledBackup();
    // Newest first.
    QStringList backupFiles();
    bool verifyBackup(const QString& backupPath);
    QString checkLocalIntegrity();
    // Needs "backups.manage". On success the program ends with exit code 0.
    void scheduleRestore(const QString& backupPath, const QString& executablePath);

  private:
    friend struct OperationsRepositoryTestAccess;

    // --- shared internals (core.cpp) ---
    void require(const QString& code) const;
    // The outbox rule: the entity's "pending" and "failed" rows give way to one new "pending"
    // row; a "conflict" row stays.
    void queue(int64_t baseVersion, const QString& entityId, const QString& entityType,
               const Json& payload, const QString& action = QStringLiteral("upsert"));
    template <class F>
    auto transact(F&& body) {
        return database_.transaction(std::forward<F>(body));
    }
    // Microseconds for a business number: the clock, but never the same value twice.
    int64_t nextNumberMicros();
    platform::Shell& shell();

    // --- journal.cpp ---
    // Writes one balanced entry with its lines and queues it; returns the entry's id.
    QString postJournal(const QString& description, const std::vector<JournalLineInput>& lines,
                        const QString& sourceId, const QString& sourceType,
                        const std::optional<QDateTime>& entryDate = std::nullopt,
                        const std::optional<QString>& partyId = std::nullopt);
    void postDocumentJournal(const LocalDocument& document,
                             const std::vector<LocalDocumentLine>& lines);
    std::vector<JournalLineInput> documentJournalLines(
        const LocalDocument& document, const std::vector<LocalDocumentLine>& lines,
        const std::vector<LocalDocumentPayment>& payments) const;
    // A return's lines from its amounts (sale returns and purchase returns).
    static std::vector<JournalLineInput> returnJournalLines(const QString& returnType,
                                                            int64_t subtotalMinor, int64_t taxMinor,
                                                            int64_t totalMinor, int64_t paidMinor,
                                                            int64_t costMinor);
    static int64_t costOf(const std::vector<LocalDocumentLine>& lines);
    static bool isPostable(const std::vector<JournalLineInput>& lines);

    // --- backup.cpp ---
    QString backupFolder() const;

    AppDatabase& database_;
    std::shared_ptr<UuidGenerator> uuid_;
    AuthService& auth_;
    std::shared_ptr<Clock> clock_;
    std::shared_ptr<platform::Shell> shell_;
    ExitProcess exitProcess_;
    std::atomic<int64_t> lastNumberMicros_{0};
};

}  // namespace tavro
