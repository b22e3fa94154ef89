#pragma once

#include "core/database/app_database.h"

#include <QDate>
#include <QDateTime>
#include <QHash>
#include <QString>

#include <cstdint>
#include <optional>
#include <vector>

// What the sales and purchases registers compute from one emission of their documents:
// the shown numbers, the filter, the sort, the page and the summary. Pure, so the screen,
// the exports and the benchmarks share it.
namespace tavro::documents {

enum class RegisterKind { Sale, Purchase };

enum class Period { All, Today, Week, Month };
enum class PaymentState { All, Paid, Partial, Unpaid };
enum class SyncState { All, Synced, Pending, Failed };
enum class SortOrder { Newest, Oldest, Highest, Lowest };

struct RegisterFilter {
    QString search;
    Period period = Period::All;
    // None keeps every method.
    std::optional<QString> method;
    PaymentState payment = PaymentState::All;
    SyncState sync = SyncState::All;
    SortOrder sort = SortOrder::Newest;
    // Local calendar days, both ends included; applies only when both are set.
    std::optional<QDate> customStart;
    std::optional<QDate> customEnd;
};

// What is left to pay: never below 0.
int64_t remainingMinor(const LocalDocument& document);

// "SAL" or "PUR", "-", the local year, "-", the counter in at least six digits.
QString shownNumber(const LocalDocument& document, int64_t counter);

// The register's date-time: local "dd/MM/yyyy — hh:mm" on a 12-hour clock and "ص" before
// noon, else "م": 14:05 on 9 March 2025 is "09/03/2025 — 02:05 م".
QString registerDateTime(const QDateTime& time);

// Total / 100 with exactly two decimals and ".", as the search and the CSV write it.
QString plainAmount(int64_t amountMinor);

// The half-open span [from, to) of local instants, in seconds, that a period keeps; to is
// none where the period has no upper end (documents dated in the future pass). The days are
// calendar days, so a day of 23 or 25 hours is kept whole.
struct Span {
    std::optional<int64_t> from;
    std::optional<int64_t> to;
    bool contains(int64_t seconds) const {
        return (!from || seconds >= *from) && (!to || seconds < *to);
    }
};
Span periodSpan(Period period, const QDateTime& now);
Span customSpan(const QDate& start, const QDate& end);

// One emission of the register, with what every filter needs computed once: the documents in
// the order received (newest first), their lower-case search texts and their dates.
class RegisterIndex {
  public:
    RegisterIndex() = default;
    RegisterIndex(std::vector<LocalDocument> documents, const QHash<QString, QString>& partyNames);

    const std::vector<LocalDocument>& documents() const { return documents_; }
    int size() const { return static_cast<int>(documents_.size()); }

    // The shown number of the document at `position`: N − position.
    QString shownNumber(int position) const;
    // Position of a document by id, or -1.
    int positionOf(const QString& id) const;

    // Positions of the passing documents, in the chosen order, at `now`.
    std::vector<int> filter(const RegisterFilter& filter, const QDateTime& now) const;
    // Whether the search text, trimmed and lower-cased, matches the document at `position`.
    bool matchesSearch(int position, const QString& loweredQuery) const;
    const QString& searchText(int position) const { return searchTexts_[position]; }

  private:
    std::vector<LocalDocument> documents_;
    std::vector<QString> searchTexts_;
    std::vector<int64_t> dates_;
};

// The page shown: `page` clamped to the pages there are, and the rows from `first` (a
// position into the filtered list) up to `end`, excluded.
struct PageWindow {
    int page = 0;
    int pages = 1;
    int first = 0;
    int end = 0;
};
PageWindow pageWindow(int count, int page, int pageSize);

// "عرض 26–50 من 120" and "الصفحة 2 من 5".
QString rangeText(const PageWindow& window, int count);
QString pageText(const PageWindow& window);

struct RegisterSummary {
    int64_t totalMinor = 0;
    int64_t paidMinor = 0;
    int64_t remainingMinor = 0;  // total − paid
    int64_t averageMinor = 0;    // total / count, truncated; 0 without documents
    int count = 0;
};
RegisterSummary summarize(const RegisterIndex& index, const std::vector<int>& positions);

}  // namespace tavro::documents

namespace tavro::documents {

// The colour a tag carries its meaning in; the screen maps it to the theme.
enum class Tone { Green, Red, Amber, Violet };
struct Tag {
    QString text;
    Tone tone;
    bool operator==(const Tag&) const = default;
};

Tag syncTag(const QString& syncStatus);
// Paid (paid ≥ total, so a total of 0 is paid), unpaid (nothing paid), or partly paid.
Tag paymentTag(const LocalDocument& document);

}  // namespace tavro::documents
