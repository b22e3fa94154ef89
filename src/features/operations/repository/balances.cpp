#include "features/operations/repository/operations_repository.h"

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

// The WHERE of posted entries in [from, to) over the entry alias "e".
QString periodFilter(const std::optional<QDateTime>& from, const std::optional<QDateTime>& to,
                     std::vector<db::SqlValue>& params) {
    QString sql = QStringLiteral("e.\"status\" = ?");
    params.push_back(QStringLiteral("posted"));
    if (from) {
        sql += QStringLiteral(" AND e.\"entry_date\" >= ?");
        params.push_back(secondsCeil(*from));
    }
    if (to) {
        sql += QStringLiteral(" AND e.\"entry_date\" < ?");
        params.push_back(secondsCeil(*to));
    }
    return sql;
}

// Stored seconds as the local times the table code reads, converting each distinct second
// once: an entry's date and creation time are mostly the same second, and every conversion
// asks the C library for the zone.
class LocalTimes {
  public:
    const QDateTime& at(int64_t seconds) {
        if (seconds != seconds_ || !time_.isValid()) {
            seconds_ = seconds;
            time_ = QDateTime::fromSecsSinceEpoch(seconds);
        }
        return time_;
    }

  private:
    int64_t seconds_ = 0;
    QDateTime time_;
};

QString columnList(const db::TableInfo& table, const char* alias) {
    QStringList names;
    for (const auto& column : table.columns())
        names << QLatin1String(alias) + QLatin1Char('.') + db::quoted(column.name);
    return names.join(QStringLiteral(", "));
}

}  // namespace

std::vector<AccountBalance> OperationsRepository::accountBalances(
    const std::optional<QDateTime>& from, const std::optional<QDateTime>& to) {
    // Summed in SQL: the same totals as adding up the kept lines one by one.
    std::vector<db::SqlValue> params;
    const QString filter = periodFilter(from, to, params);
    // Entries first, then each entry's lines through their index: the lines of one entry lie
    // together, where walking the account index would jump to every line on its own.
    const auto sums = database_.customSelect(
        QStringLiteral(
            "SELECT l.\"account_id\" AS account_id, SUM(l.\"debit_minor\") AS debit, "
            "SUM(l.\"credit_minor\") AS credit FROM \"journal_entries\" e "
            "CROSS JOIN \"journal_lines\" l ON l.\"journal_entry_id\" = e.\"id\" WHERE ") +
            filter + QStringLiteral(" GROUP BY l.\"account_id\""),
        params);
    QHash<QString, std::pair<int64_t, int64_t>> totals;
    for (const auto& row : sums)
        totals.insert(
            row.text(QStringLiteral("account_id")),
            {row.integer(QStringLiteral("debit")), row.integer(QStringLiteral("credit"))});

    const auto& accounts = database_.accounts();
    std::vector<AccountBalance> out;
    for (auto& account : database_.select(accounts).orderBy({accounts.code.asc()}).get()) {
        const auto it = totals.constFind(account.id);
        const auto [debit, credit] =
            it == totals.constEnd() ? std::pair<int64_t, int64_t>{0, 0} : *it;
        out.push_back({std::move(account), debit, credit});
    }
    return out;
}

std::vector<AccountLedgerLine> OperationsRepository::accountLedger(
    const QString& accountId, const std::optional<QDateTime>& from,
    const std::optional<QDateTime>& to) {
    const auto& entries = database_.journalEntries();
    const auto& lines = database_.journalLines();
    std::vector<db::SqlValue> params{accountId};
    const QString filter = periodFilter(from, to, params);
    // The line's columns first, so the table code reads them; the entry's follow.
    const QString sql = QStringLiteral("SELECT ") + columnList(lines, "l") + QStringLiteral(", ") +
                        columnList(entries, "e") +
                        QStringLiteral(
                            " FROM \"journal_lines\" l JOIN \"journal_entries\" e ON "
                            "e.\"id\" = l.\"journal_entry_id\" WHERE l.\"account_id\" = ? "
                            "AND ") +
                        filter;
    const int e = static_cast<int>(lines.columns().size());

    // Sorted here rather than by SQL: a sorter of whole joined rows spills to disk.
    std::vector<AccountLedgerLine> found;
    std::vector<std::pair<int64_t, size_t>> order;
    database_.run([&](db::Connection& c) {
        LocalTimes times;
        c.query(sql, params, [&](sqlite3_stmt* stmt) {
            const db::StatementRow row(stmt);
            const int64_t entryDate = row.integer(e + entries.entryDate.index(), "entry_date");
            order.push_back({entryDate, found.size()});
            found.push_back(
                {LocalJournalEntry{
                     .id = row.text(e + entries.id.index(), "id"),
                     .organizationId =
                         row.text(e + entries.organizationId.index(), "organization_id"),
                     .entryNumber = row.text(e + entries.entryNumber.index(), "entry_number"),
                     .entryDate = times.at(entryDate),
                     .description = row.text(e + entries.description.index(), "description"),
                     .sourceType = row.text(e + entries.sourceType.index(), "source_type"),
                     .sourceId = row.text(e + entries.sourceId.index(), "source_id"),
                     .status = row.text(e + entries.status.index(), "status"),
                     .createdAt =
                         times.at(row.integer(e + entries.createdAt.index(), "created_at")),
                 },
                 lines.readRow(row)});
        });
    });
    std::sort(order.begin(), order.end(),
              [](const auto& a, const auto& b) { return a.first > b.first; });
    std::vector<AccountLedgerLine> out;
    out.reserve(found.size());
    for (const auto& [date, index] : order) out.push_back(std::move(found[index]));
    return out;
}

DocumentJournal OperationsRepository::documentJournal(const QString& documentId) {
    const auto& entries = database_.journalEntries();
    // Should a document ever carry two entries, the first one posted is its own.
    auto first = database_.select(entries)
                     .where(entries.sourceId.equals(documentId))
                     .orderBy({entries.createdAt.asc(), {QStringLiteral("rowid"), false}})
                     .limit(1)
                     .get();
    if (first.empty()) return {};
    const auto& lines = database_.journalLines();
    DocumentJournal out;
    out.lines = database_.select(lines)
                    .where(lines.journalEntryId.equals(first.front().id))
                    .orderBy({{QStringLiteral("rowid"), false}})
                    .get();
    out.entry = std::move(first.front());
    return out;
}

}  // namespace tavro
