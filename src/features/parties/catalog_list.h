#pragma once

#include "core/database/app_database.h"

#include "features/documents/document_register.h"

#include <QDateTime>
#include <QHash>
#include <QSet>
#include <QString>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

// What the customer and supplier lists share: the badges, the date text and the keys that
// search and sort compare. Pure, so the lists are tested and measured without a screen.
namespace tavro::parties {

// The state colours of the parties screens; the screen maps them to the theme.
enum class Tone { Red, Amber, Green, Grey };

struct Badge {
    QString text;
    Tone tone;
    bool operator==(const Badge&) const = default;
};

inline bool isArchived(const LocalParty& party) {
    return party.deletedAt.has_value();
}

// "مؤرشف" red when archived, else "نشط" green when active, else "متوقف" grey.
Badge accountBadge(const LocalParty& party);
// "متزامن" green once synced, else "بانتظار الرفع" amber.
Badge syncBadge(const QString& syncStatus);

// Two-digit day, "/", two-digit month, "/", the year as a plain number, from the time's own
// fields; "—" without a time.
QString accountDateText(const std::optional<QDateTime>& time);

// 1 January 1970, 00:00 local time, in seconds since the epoch: what a missing date counts as
// in the "latest first" sorts. Read once per sort, as the zone may change.
int64_t localEpochSeconds();
inline int64_t dateSortKey(const std::optional<QDateTime>& time, int64_t noDate) {
    return time && time->isValid() ? time->toSecsSinceEpoch() : noDate;
}

// Total / count truncated toward zero; 0 without invoices.
inline int64_t averageMinor(int64_t totalMinor, int64_t count) {
    return count == 0 ? 0 : totalMinor / count;
}

// The search text as lists compare it: trimmed and lower-cased.
inline QString searchKey(const QString& typed) {
    return typed.trimmed().toLower();
}

// The rows that pass, in their order (every page), and the page shown of them.
struct ListedPage {
    std::vector<int> rows;
    documents::PageWindow window;
};

// The page's parties (in their order) each with its catalogue row, and the lower-case texts the
// search compares, prepared once per emission or catalogue so that a keystroke only compares.
// A party that the catalogue does not hold yet is left out until the next catalogue.
template <class Catalog, class Row>
class PartyCatalogIndex {
  public:
    enum class Contacts { Searched, Ignored };

    PartyCatalogIndex() = default;
    PartyCatalogIndex(const std::vector<LocalParty>& parties,
                      std::shared_ptr<const Catalog> catalog, Contacts contacts)
        : catalog_(std::move(catalog)) {
        // Keyed here rather than through the catalogue's own look-up, so that a catalogue put
        // together by hand (tests, benchmarks) is matched the same way.
        QHash<QString, const Row*> byId;
        byId.reserve(static_cast<qsizetype>(catalog_->rows.size()));
        for (const Row& row : catalog_->rows) byId.insert(row.party.id, &row);
        parties_.reserve(parties.size());
        figures_.reserve(parties.size());
        keys_.reserve(parties.size());
        for (const LocalParty& party : parties) {
            const Row* row = byId.value(party.id);
            if (!row) continue;
            parties_.push_back(party);
            figures_.push_back(row);
            keys_.push_back({party.name.toLower(), party.code.toLower(),
                             contacts == Contacts::Searched
                                 ? party.contactName.value_or(QString()).toLower()
                                 : QString()});
        }
    }

    int size() const { return static_cast<int>(parties_.size()); }
    // The party as the page's list holds it (the stored row the editors receive).
    const LocalParty& party(int row) const { return parties_[static_cast<size_t>(row)]; }
    const Row& figures(int row) const { return *figures_[static_cast<size_t>(row)]; }
    const Catalog& catalog() const { return *catalog_; }

    // Name, code (and contact) lower-cased contain the query; the phone as stored does.
    bool matches(int row, const QString& loweredQuery) const {
        if (loweredQuery.isEmpty()) return true;
        const Keys& k = keys_[static_cast<size_t>(row)];
        if (k.name.contains(loweredQuery) || k.code.contains(loweredQuery) ||
            k.contact.contains(loweredQuery))
            return true;
        const auto& phone = party(row).phone;
        return phone && phone->contains(loweredQuery);
    }

    // The rows of `rows` whose party id is in `ids`, in the order of `rows`.
    std::vector<int> selectedRows(const std::vector<int>& rows, const QSet<QString>& ids) const {
        std::vector<int> out;
        for (int row : rows)
            if (ids.contains(party(row).id)) out.push_back(row);
        return out;
    }

  private:
    struct Keys {
        QString name;
        QString code;
        QString contact;
    };
    std::vector<LocalParty> parties_;
    std::vector<const Row*> figures_;
    std::vector<Keys> keys_;
    std::shared_ptr<const Catalog> catalog_ = std::make_shared<Catalog>();
};

// Rows of `index` that match the search and pass `passes`, in the list's order.
template <class Index, class Passes>
std::vector<int> searchAndFilter(const Index& index, const QString& search, Passes passes) {
    std::vector<int> rows;
    const QString query = searchKey(search);
    for (int row = 0; row < index.size(); ++row)
        if (index.matches(row, query) && passes(row)) rows.push_back(row);
    return rows;
}

// Sorts `rows` by `key` descending; equal keys keep their order.
template <class Key>
void sortDescending(std::vector<int>& rows, Key key) {
    std::stable_sort(rows.begin(), rows.end(), [&](int a, int b) { return key(a) > key(b); });
}

// Sorts `rows` by the party's name, comparing character codes.
template <class Index>
void sortByName(const Index& index, std::vector<int>& rows) {
    std::stable_sort(rows.begin(), rows.end(),
                     [&](int a, int b) { return index.party(a).name < index.party(b).name; });
}

}  // namespace tavro::parties
