/*
 * Turns one list of documents, newest first, into what a register shows: numbers, filtered and
 * sorted positions, page bounds, sums and tags. RegisterIndex computes the search texts and dates
 * once, in vectors parallel to the documents, so that a position addresses all three. filter()
 * then returns positions rather than documents, and summarize() and the index's own lookups take
 * such positions back; they mean nothing against another index. Amounts are whole minor units
 * throughout, and calendar limits are worked out in local time before they become seconds.
 */
#include "features/documents/document_register.h"

#include "core/domain/statuses.h"

#include <algorithm>

namespace tavro::documents {

namespace {

// Between the fields of a search text: a typed query never holds it, so no match spans two.
constexpr QChar kFieldBreak(0x1F);

// Pads to two digits but never cuts: 5 becomes "05", while 123 would stay "123".
QString twoDigits(int value) {
    return QStringLiteral("%1").arg(value, 2, 10, QLatin1Char('0'));
}

// startOfDay() gives the first instant that exists on that local day, so a day whose midnight is
// skipped by a clock change still has a start.
int64_t startOf(const QDate& day) {
    return day.startOfDay().toSecsSinceEpoch();
}

// Paid goes by what remains, so an overpaid document counts as paid. With a total of 1000, a paid
// amount of 400 passes Partial and 1000 passes Paid.
bool passesPayment(PaymentState state, const LocalDocument& d) {
    switch (state) {
        case PaymentState::All:
            return true;
        case PaymentState::Paid:
            return remainingMinor(d) == 0;
        case PaymentState::Partial:
            return d.paidMinor > 0 && remainingMinor(d) > 0;
        case PaymentState::Unpaid:
            return d.paidMinor == 0;
    }
    // Reached only by a value outside the enumerators, which then filters nothing out.
    return true;
}

bool passesSync(SyncState state, const QString& status) {
    switch (state) {
        case SyncState::All:
            return true;
        case SyncState::Synced:
            return status == status::kSynced;
        case SyncState::Failed:
            return status == status::kFailed;
        // Anything not settled either way waits, "conflict" included.
        case SyncState::Pending:
            return status != status::kSynced && status != status::kFailed;
    }
    return true;
}

}  // namespace

// A payment of 1200 on a total of 1000 gives 0, not -200.
int64_t remainingMinor(const LocalDocument& document) {
    return std::max<int64_t>(document.totalMinor - document.paidMinor, 0);
}

// A type that does not start with "sale" gets "PUR". Counter 42 on a sale dated in 2025 gives
// "SAL-2025-000042"; a counter of seven digits is written in full.
QString shownNumber(const LocalDocument& document, int64_t counter) {
    const QString prefix = document.documentType.startsWith(QLatin1String("sale"))
                               ? QStringLiteral("SAL")
                               : QStringLiteral("PUR");
    return prefix + QLatin1Char('-') +
           QString::number(document.documentDate.toLocalTime().date().year()) + QLatin1Char('-') +
           QStringLiteral("%1").arg(counter, 6, 10, QLatin1Char('0'));
}

QString registerDateTime(const QDateTime& time) {
    const QDateTime local = time.toLocalTime();
    const QDate day = local.date();
    const int hour = local.time().hour();
    // Hours 0 and 12 both read 12 on this clock: 00:30 becomes 12:30 and 13:30 becomes 01:30.
    const int hour12 = hour % 12 == 0 ? 12 : hour % 12;
    return twoDigits(day.day()) + QLatin1Char('/') + twoDigits(day.month()) + QLatin1Char('/') +
           QString::number(day.year()) + QStringLiteral(" — ") + twoDigits(hour12) +
           QLatin1Char(':') + twoDigits(local.time().minute()) + QLatin1Char(' ') +
           (hour < 12 ? QStringLiteral("ص") : QStringLiteral("م"));
}

QString plainAmount(int64_t amountMinor) {
    const bool negative = amountMinor < 0;
    // Unsigned, so the most negative amount has a magnitude too.
    const uint64_t magnitude =
        negative ? uint64_t(0) - static_cast<uint64_t>(amountMinor) : uint64_t(amountMinor);
    // The sign is written apart from the digits, because dividing would lose it on small amounts:
    // -5 gives "-0.05" and -1234 gives "-12.34".
    return (negative ? QStringLiteral("-") : QString()) + QString::number(magnitude / 100) +
           QLatin1Char('.') + twoDigits(static_cast<int>(magnitude % 100));
}

Span periodSpan(Period period, const QDateTime& now) {
    const QDate today = now.toLocalTime().date();
    switch (period) {
        case Period::All:
            return {};
        case Period::Today:
            return {startOf(today), std::nullopt};
        case Period::Week:
            // Qt counts Monday as day 1, so the week starts on Monday: on Wednesday 12 March 2025
            // the shift is 1 - 3 = -2, which gives 10 March.
            return {startOf(today.addDays(1 - today.dayOfWeek())), std::nullopt};
        case Period::Month: {
            const QDate first(today.year(), today.month(), 1);
            // The upper end is the start of the next month, so its first second is already
            // outside; from December, addMonths moves on to January of the next year.
            return {startOf(first), startOf(first.addMonths(1))};
        }
    }
    return {};
}

// The span ends where the day after `end` starts, which keeps the last day whole: 10 to 12 March
// runs up to the start of 13 March.
Span customSpan(const QDate& start, const QDate& end) {
    return {startOf(start), startOf(end.addDays(1))};
}

RegisterIndex::RegisterIndex(std::vector<LocalDocument> documents,
                             const QHash<QString, QString>& partyNames)
    : documents_(std::move(documents)) {
    searchTexts_.reserve(documents_.size());
    dates_.reserve(documents_.size());
    // Reads the member, since the parameter has been moved from by now. Each pass appends one text
    // and one date, which keeps the three vectors aligned. A party id without a known name adds an
    // empty field.
    for (const LocalDocument& d : documents_) {
        QString text = d.documentNumber;
        text += kFieldBreak;
        if (d.partyId) text += partyNames.value(*d.partyId);
        text += kFieldBreak;
        text += plainAmount(d.totalMinor);
        searchTexts_.push_back(std::move(text).toLower());
        dates_.push_back(d.documentDate.toSecsSinceEpoch());
    }
}

// Counts down from the size of the whole register, whatever the filter: of 3 documents, position 0
// gets counter 3 and position 2 gets counter 1.
QString RegisterIndex::shownNumber(int position) const {
    return documents::shownNumber(documents_[position], size() - position);
}

int RegisterIndex::positionOf(const QString& id) const {
    for (int i = 0; i < size(); ++i)
        if (documents_[i].id == id) return i;
    return -1;
}

// The caller must have trimmed and lower-cased the query: the stored texts are lower case and the
// comparison is exact.
bool RegisterIndex::matchesSearch(int position, const QString& loweredQuery) const {
    return loweredQuery.isEmpty() || searchTexts_[position].contains(loweredQuery);
}

// A document must pass every test, so a period and a custom span narrow each other when both are
// set. An empty query matches everything.
std::vector<int> RegisterIndex::filter(const RegisterFilter& f, const QDateTime& now) const {
    const QString query = f.search.trimmed().toLower();
    const Span period = periodSpan(f.period, now);
    // Both ends or no custom period at all.
    const Span custom =
        f.customStart && f.customEnd ? customSpan(*f.customStart, *f.customEnd) : Span{};
    std::vector<int> kept;
    for (int i = 0; i < size(); ++i) {
        const LocalDocument& d = documents_[i];
        if (!query.isEmpty() && !searchTexts_[i].contains(query)) continue;
        if (!period.contains(dates_[i])) continue;
        if (f.method && d.paymentMethod != *f.method) continue;
        if (!passesPayment(f.payment, d)) continue;
        if (!custom.contains(dates_[i])) continue;
        if (!passesSync(f.sync, d.syncStatus)) continue;
        kept.push_back(i);
    }
    // Descending order uses ">" and not a negated "<": equal dates must compare as neither before
    // the other, or the sort's requirements are broken.
    auto byDate = [this](bool ascending) {
        return [this, ascending](int a, int b) {
            return ascending ? dates_[a] < dates_[b] : dates_[a] > dates_[b];
        };
    };
    auto byTotal = [this](bool ascending) {
        return [this, ascending](int a, int b) {
            const int64_t x = documents_[a].totalMinor, y = documents_[b].totalMinor;
            return ascending ? x < y : x > y;
        };
    };
    // Stable, so ties keep the order received; the newest-first emission is mostly sorted
    // already, which the check finds in one pass.
    auto sortBy = [&kept](auto less) {
        if (!std::is_sorted(kept.begin(), kept.end(), less))
            std::stable_sort(kept.begin(), kept.end(), less);
    };
    switch (f.sort) {
        case SortOrder::Newest:
            sortBy(byDate(false));
            break;
        case SortOrder::Oldest:
            sortBy(byDate(true));
            break;
        case SortOrder::Highest:
            sortBy(byTotal(false));
            break;
        case SortOrder::Lowest:
            sortBy(byTotal(true));
            break;
    }
    return kept;
}

// Rounds the page count up and keeps at least one page: 120 rows by 50 give (120 + 49) / 50 = 3
// pages, and page 9 is clamped to index 2, rows 100 to 120. `pageSize` must be above 0.
PageWindow pageWindow(int count, int page, int pageSize) {
    PageWindow w;
    w.pages = std::max(1, (count + pageSize - 1) / pageSize);
    w.page = std::clamp(page, 0, w.pages - 1);
    w.first = std::min(count, w.page * pageSize);
    w.end = std::min(count, w.first + pageSize);
    return w;
}

// `first` counts from 0, hence the + 1; `end` is excluded, so it already equals the last row's
// number counted from 1.
QString rangeText(const PageWindow& window, int count) {
    const int first = count == 0 ? 0 : window.first + 1;
    return QStringLiteral("عرض ") + QString::number(first) + QStringLiteral("–") +
           QString::number(window.end) + QStringLiteral(" من ") + QString::number(count);
}

QString pageText(const PageWindow& window) {
    return QStringLiteral("الصفحة ") + QString::number(window.page + 1) + QStringLiteral(" من ") +
           QString::number(window.pages);
}

RegisterSummary summarize(const RegisterIndex& index, const std::vector<int>& positions) {
    RegisterSummary s;
    for (int p : positions) {
        s.totalMinor += index.documents()[p].totalMinor;
        s.paidMinor += index.documents()[p].paidMinor;
    }
    s.count = static_cast<int>(positions.size());
    s.remainingMinor = s.totalMinor - s.paidMinor;
    // Divides the sum once instead of rounding per document: 1000 over 3 documents gives 333.
    s.averageMinor = s.count == 0 ? 0 : s.totalMinor / s.count;
    return s;
}

}  // namespace tavro::documents

namespace tavro::documents {

// A conflict shares the red tag with a failure, whereas passesSync lists it under Pending.
Tag syncTag(const QString& syncStatus) {
    if (syncStatus == status::kSynced) return {QStringLiteral("متزامنة"), Tone::Green};
    if (syncStatus == status::kFailed || syncStatus == status::kConflict)
        return {QStringLiteral("فشل — أعد المحاولة"), Tone::Red};
    return {QStringLiteral("بانتظار الإنترنت"), Tone::Amber};
}

Tag paymentTag(const LocalDocument& document) {
    // Tested before the unpaid case, so that a total of 0 with nothing paid turns green and not
    // red.
    if (document.paidMinor >= document.totalMinor) return {QStringLiteral("مدفوعة"), Tone::Green};
    if (document.paidMinor < 1) return {QStringLiteral("غير مدفوعة"), Tone::Red};
    return {QStringLiteral("دفع جزئي"), Tone::Amber};
}

}  // namespace tavro::documents
