#include "features/operations/figures/journal_reads.h"

#include "core/database/running_totals.h"
#include "core/domain/statuses.h"
#include "features/operations/read_context.h"

#include <QHash>

#include <algorithm>

namespace tavro {

namespace {

// Smallest whole second not before `time`: entry dates are whole seconds, so "entry_date >= it"
// is exactly "the entry's instant is not before `time`" (and likewise for "<").
int64_t secondsCeil(const QDateTime& time) {
    const int64_t ms = time.toMSecsSinceEpoch();
    return ms >= 0 ? (ms + 999) / 1000 : -((-ms) / 1000);
}

// The WHERE of posted entries whose stored second is in [from, to) over the entry alias "e".
QString secondsFilter(const std::optional<int64_t>& from, const std::optional<int64_t>& to,
                      std::vector<db::SqlValue>& params) {
    QString sql = QStringLiteral("e.\"status\" = ?");
    params.push_back(QString(status::kPosted));
    if (from) {
        sql += QStringLiteral(" AND e.\"entry_date\" >= ?");
        params.push_back(*from);
    }
    if (to) {
        sql += QStringLiteral(" AND e.\"entry_date\" < ?");
        params.push_back(*to);
    }
    return sql;
}

std::optional<int64_t> secondsCeil(const std::optional<QDateTime>& time) {
    if (!time) return std::nullopt;
    return secondsCeil(*time);
}

// The WHERE of posted entries in [from, to) over the entry alias "e".
QString periodFilter(const std::optional<QDateTime>& from, const std::optional<QDateTime>& to,
                     std::vector<db::SqlValue>& params) {
    return secondsFilter(secondsCeil(from), secondsCeil(to), params);
}

// a / b rounded toward minus infinity, for b > 0.
int64_t floorDivided(int64_t a, int64_t b) {
    return a >= 0 ? a / b : -((-a + b - 1) / b);
}

}  // namespace

JournalReads::JournalReads(ReadContext context) : context_(std::move(context)) {}

std::vector<AccountBalance> JournalReads::accountBalances(const std::optional<QDateTime>& from,
                                                          const std::optional<QDateTime>& to) {
    auto& database = context_.database();
    // One transaction: the totals and the accounts are read at the same moment.
    return database.transaction([&] {
        QHash<QString, std::pair<int64_t, int64_t>> totals;
        auto add = [&](const std::vector<db::ResultRow>& sums, int64_t sign) {
            for (const auto& row : sums) {
                auto& [debit, credit] = totals[row.text(QStringLiteral("account_id"))];
                debit += sign * row.integer(QStringLiteral("debit"));
                credit += sign * row.integer(QStringLiteral("credit"));
            }
        };
        if (!from && !to) {
            // All time: every line from the kept totals, less the lines of the entries that are
            // not posted. The system writes none, so the status index finds them at once.
            running_totals::ensure(database);
            add(database.customSelect(
                    QStringLiteral("SELECT \"account_id\" AS account_id, \"debit_minor\" AS "
                                   "debit, \"credit_minor\" AS credit FROM ") +
                    QLatin1String(running_totals::kAccounts)),
                1);
            add(database.customSelect(
                    QStringLiteral(
                        "SELECT l.\"account_id\" AS account_id, SUM(l.\"debit_minor\") AS debit, "
                        "SUM(l.\"credit_minor\") AS credit FROM main.\"journal_entries\" e "
                        "CROSS JOIN main.\"journal_lines\" l ON l.\"journal_entry_id\" = e.\"id\" "
                        "WHERE e.\"status\" < ?1 OR e.\"status\" > ?1 GROUP BY "
                        "l.\"account_id\""),
                    {QString(status::kPosted)}),
                -1);
        } else {
            // The posted entries of [from, to) seconds by the (status, date) index, then each
            // entry's lines from the index that holds their accounts and amounts, so no line row
            // is read.
            auto addEntries = [&](const std::optional<int64_t>& fromSecond,
                                  const std::optional<int64_t>& toSecond) {
                std::vector<db::SqlValue> params;
                const QString filter = secondsFilter(fromSecond, toSecond, params);
                add(database.customSelect(
                        QStringLiteral("SELECT l.\"account_id\" AS account_id, "
                                       "SUM(l.\"debit_minor\") AS debit, SUM(l.\"credit_minor\") "
                                       "AS credit FROM \"journal_entries\" e CROSS JOIN "
                                       "\"journal_lines\" l ON l.\"journal_entry_id\" = e.\"id\" "
                                       "WHERE ") +
                            filter + QStringLiteral(" GROUP BY l.\"account_id\""),
                        params),
                    1);
            };
            // The slots wholly inside the period from the kept totals per slot; the seconds
            // before the first whole slot and after the last from the entries themselves.
            constexpr int64_t kSlot = running_totals::kSlotSeconds;
            const std::optional<int64_t> fromSecond = secondsCeil(from);
            const std::optional<int64_t> toSecond = secondsCeil(to);
            // The first whole slot and the slot after the last whole one.
            const int64_t firstSlot = fromSecond ? floorDivided(*fromSecond + kSlot - 1, kSlot) : 0;
            const int64_t endSlot = toSecond ? floorDivided(*toSecond, kSlot) : 0;
            if (fromSecond && toSecond && firstSlot >= endSlot) {
                addEntries(fromSecond, toSecond);
            } else {
                running_totals::ensure(database);
                QString sql = QStringLiteral(
                                  "SELECT \"account_id\" AS account_id, SUM(\"debit_minor\") AS "
                                  "debit, SUM(\"credit_minor\") AS credit FROM ") +
                              QLatin1String(running_totals::kAccountSlots) +
                              QStringLiteral(" WHERE 1");
                std::vector<db::SqlValue> params;
                if (fromSecond) {
                    sql += QStringLiteral(" AND \"slot\" >= ?");
                    params.push_back(firstSlot);
                }
                if (toSecond) {
                    sql += QStringLiteral(" AND \"slot\" < ?");
                    params.push_back(endSlot);
                }
                add(database.customSelect(sql + QStringLiteral(" GROUP BY \"account_id\""), params),
                    1);
                if (fromSecond && *fromSecond < firstSlot * kSlot)
                    addEntries(fromSecond, firstSlot * kSlot);
                if (toSecond && endSlot * kSlot < *toSecond) addEntries(endSlot * kSlot, toSecond);
            }
        }

        const auto& accounts = database.accounts();
        std::vector<AccountBalance> out;
        for (auto& account : database.select(accounts).orderBy({accounts.code.asc()}).get()) {
            const auto it = totals.constFind(account.id);
            const auto [debit, credit] =
                it == totals.constEnd() ? std::pair<int64_t, int64_t>{0, 0} : *it;
            out.push_back({std::move(account), debit, credit});
        }
        return out;
    });
}

std::vector<AccountLedgerLine> JournalReads::accountLedger(const QString& accountId,
                                                           const std::optional<QDateTime>& from,
                                                           const std::optional<QDateTime>& to) {
    auto& database = context_.database();
    const auto& entries = database.journalEntries();
    const auto& lines = database.journalLines();
    std::vector<db::SqlValue> params{accountId};
    const QString filter = periodFilter(from, to, params);
    // The line's columns first, so the table code reads them; the entry's follow.
    const QString sql = QStringLiteral("SELECT ") + lines.columnList(QStringLiteral("l")) +
                        QStringLiteral(", ") + entries.columnList(QStringLiteral("e")) +
                        QStringLiteral(
                            " FROM \"journal_lines\" l JOIN \"journal_entries\" e ON "
                            "e.\"id\" = l.\"journal_entry_id\" WHERE l.\"account_id\" = ? "
                            "AND ") +
                        filter;

    // Sorted here rather than by SQL: a sorter of whole joined rows spills to disk.
    std::vector<AccountLedgerLine> found;
    std::vector<std::pair<int64_t, size_t>> order;
    database.run([&](db::Connection& c) {
        const db::ColumnReader lineColumns(lines);
        const db::ColumnReader entryColumns(entries, static_cast<int>(lines.columns().size()));
        c.query(sql, params, [&](sqlite3_stmt* stmt) {
            const db::StatementRow row(stmt);
            order.push_back({entryColumns.integer(row, entries.entryDate.index()), found.size()});
            found.push_back({entries.readRow(row, entryColumns), lines.readRow(row, lineColumns)});
        });
    });
    std::sort(order.begin(), order.end(),
              [](const auto& a, const auto& b) { return a.first > b.first; });
    std::vector<AccountLedgerLine> out;
    out.reserve(found.size());
    for (const auto& [date, index] : order) out.push_back(std::move(found[index]));
    return out;
}

std::vector<AccountLedgerLine> JournalReads::accountLedgerPage(
    const QString& accountId, const std::optional<QDateTime>& from,
    const std::optional<QDateTime>& to, const std::optional<LedgerPosition>& after, int limit) {
    auto& database = context_.database();
    const auto& entries = database.journalEntries();
    const auto& lines = database.journalLines();
    std::vector<db::SqlValue> params{accountId};
    QString filter = periodFilter(from, to, params);
    if (after) {
        filter += QStringLiteral(
            " AND (e.\"entry_date\" < ? OR (e.\"entry_date\" = ? AND l.\"id\" < ?))");
        params.push_back(after->entryDateSeconds);
        params.push_back(after->entryDateSeconds);
        params.push_back(after->lineId);
    }
    params.push_back(static_cast<int64_t>(limit));
    // Entries newest first through their (status, date) index, each probed for the account's
    // lines: a page of a busy account (the cash box) stops after a few hundred entries instead
    // of sorting all its lines.
    const QString sql = QStringLiteral("SELECT ") + lines.columnList(QStringLiteral("l")) +
                        QStringLiteral(", ") + entries.columnList(QStringLiteral("e")) +
                        QStringLiteral(
                            " FROM \"journal_entries\" e CROSS JOIN \"journal_lines\" l ON "
                            "l.\"journal_entry_id\" = e.\"id\" AND l.\"account_id\" = ? WHERE ") +
                        filter +
                        QStringLiteral(" ORDER BY e.\"entry_date\" DESC, l.\"id\" DESC LIMIT ?");
    std::vector<AccountLedgerLine> out;
    database.run([&](db::Connection& c) {
        const db::ColumnReader lineColumns(lines);
        const db::ColumnReader entryColumns(entries, static_cast<int>(lines.columns().size()));
        c.query(sql, params, [&](sqlite3_stmt* stmt) {
            const db::StatementRow row(stmt);
            out.push_back({entries.readRow(row, entryColumns), lines.readRow(row, lineColumns)});
        });
    });
    return out;
}

int64_t JournalReads::accountLedgerCount(const QString& accountId,
                                         const std::optional<QDateTime>& from,
                                         const std::optional<QDateTime>& to) {
    std::vector<db::SqlValue> params{accountId};
    const QString filter = periodFilter(from, to, params);
    const auto rows = context_.database().customSelect(
        QStringLiteral("SELECT COUNT(*) AS n FROM \"journal_lines\" l JOIN \"journal_entries\" e "
                       "ON e.\"id\" = l.\"journal_entry_id\" WHERE l.\"account_id\" = ? AND ") +
            filter,
        params);
    return rows.empty() ? 0 : rows.front().integer(QStringLiteral("n"));
}

DocumentJournal JournalReads::documentJournal(const QString& documentId) {
    auto& database = context_.database();
    const auto& entries = database.journalEntries();
    // Should a document ever carry two entries, the first one posted is its own.
    auto first = database.select(entries)
                     .where(entries.sourceId.equals(documentId))
                     .orderBy({entries.createdAt.asc(), {QStringLiteral("rowid"), false}})
                     .limit(1)
                     .get();
    if (first.empty()) return {};
    const auto& lines = database.journalLines();
    DocumentJournal out;
    out.lines = database.select(lines)
                    .where(lines.journalEntryId.equals(first.front().id))
                    .orderBy({{QStringLiteral("rowid"), false}})
                    .get();
    out.entry = std::move(first.front());
    return out;
}

}  // namespace tavro
