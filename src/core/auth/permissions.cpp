/*
 * Turns a code into its permission by scanning the same table permissionCode reads.
 */
#include "core/auth/permissions.h"

namespace tavro {

std::optional<Permission> permissionFromCode(QStringView code) {
    for (const Permission p : allPermissions())
        if (code == permissionCode(p)) return p;
    return std::nullopt;
}

}  // namespace tavro
