#pragma once

#include <QString>

namespace tavro {

// The stored form of passwords. Hashes and salts travel to the server and to other devices,
// so every byte here is fixed: changing the rounds or the encoding breaks every stored hash.
inline constexpr int kPasswordHashRounds = 120000;

// 24 bytes from the system's secure random source, as 32 characters of unpadded base64url.
QString makePasswordSalt();

// The iterated HMAC-SHA-256 chain keyed by the UTF-8 password: the first round over the salt's
// bytes followed by the password, every later one over the previous result; the last result as
// padded base64url (44 characters). Throws InvalidArgument when `salt` is not base64url.
QString hashPassword(const QString& password, const QString& salt);

// Whether `password` with `salt` gives `storedHash`, compared without early exit. A salt that
// is not base64url matches nothing.
bool passwordMatches(const QString& password, const QString& salt, const QString& storedHash);

}  // namespace tavro
