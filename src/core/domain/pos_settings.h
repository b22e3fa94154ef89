#pragma once

#include <QLatin1String>
#include <QString>

// The point of sale's settings keys.
namespace tavro::pos_setting {

inline constexpr QLatin1String kAutoDraft{"pos_auto_draft"};
inline constexpr QLatin1String kFavorites{"pos_favorites"};
inline constexpr QLatin1String kLastCategory{"pos_last_category"};
inline constexpr QLatin1String kCompactProducts{"pos_compact_products"};

// A till's own state (its cart draft, its last category): written on this device only, with
// no outbox or audit row, and never taken from a pull, so that every product added does not
// fill the audit list and reach every device, and a second till does not restore this one's
// cart. The favourites and the density are the shop's and travel as usual.
inline bool isTillOwn(const QString& key) {
    return key == kAutoDraft || key == kLastCategory;
}

}  // namespace tavro::pos_setting
