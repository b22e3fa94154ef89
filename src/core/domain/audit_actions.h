#pragma once

#include <QLatin1String>

// Action words of audit rows that the audit list names and marks; the writers use others too.
namespace tavro::audit_action {

inline constexpr QLatin1String kCreate{"create"};
inline constexpr QLatin1String kUpdate{"update"};
inline constexpr QLatin1String kDelete{"delete"};
inline constexpr QLatin1String kPrint{"print"};
inline constexpr QLatin1String kOpen{"open"};
inline constexpr QLatin1String kClose{"close"};
inline constexpr QLatin1String kBackup{"backup"};
inline constexpr QLatin1String kRestore{"restore"};

}  // namespace tavro::audit_action
