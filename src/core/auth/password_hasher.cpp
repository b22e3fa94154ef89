#include "core/auth/password_hasher.h"

#include "core/errors.h"

#include <QByteArray>
#include <QRandomGenerator>

#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/params.h>

#include <array>
#include <memory>
#include <optional>
#include <stdexcept>

namespace tavro {

namespace {

constexpr int kSaltBytes = 24;
constexpr size_t kDigestBytes = 32;

struct MacDeleter {
    void operator()(EVP_MAC* m) const { EVP_MAC_free(m); }
    void operator()(EVP_MAC_CTX* c) const { EVP_MAC_CTX_free(c); }
};

[[noreturn]] void cryptoFailure() {
    throw std::runtime_error("HMAC-SHA-256 is unavailable.");
}

// The whole chain on one HMAC context: re-initialising it without a key reuses the padded key
// blocks, so each round costs two digests of one block each instead of four.
std::array<unsigned char, kDigestBytes> hmacChain(const QByteArray& key, const QByteArray& first) {
    std::unique_ptr<EVP_MAC, MacDeleter> mac(EVP_MAC_fetch(nullptr, "HMAC", nullptr));
    if (!mac) cryptoFailure();
    std::unique_ptr<EVP_MAC_CTX, MacDeleter> ctx(EVP_MAC_CTX_new(mac.get()));
    if (!ctx) cryptoFailure();
    char digest[] = "SHA256";
    const OSSL_PARAM params[] = {
        OSSL_PARAM_construct_utf8_string(OSSL_MAC_PARAM_DIGEST, digest, 0),
        OSSL_PARAM_construct_end(),
    };
    // An empty password still needs a non-null key pointer to set an empty key.
    static const unsigned char noKey = 0;
    const auto* keyBytes =
        key.isEmpty() ? &noKey : reinterpret_cast<const unsigned char*>(key.constData());
    std::array<unsigned char, kDigestBytes> m{};
    size_t length = 0;
    if (EVP_MAC_init(ctx.get(), keyBytes, static_cast<size_t>(key.size()), params) != 1 ||
        EVP_MAC_update(ctx.get(), reinterpret_cast<const unsigned char*>(first.constData()),
                       static_cast<size_t>(first.size())) != 1 ||
        EVP_MAC_final(ctx.get(), m.data(), &length, m.size()) != 1 || length != kDigestBytes)
        cryptoFailure();
    for (int round = 1; round < kPasswordHashRounds; ++round) {
        if (EVP_MAC_init(ctx.get(), nullptr, 0, nullptr) != 1 ||
            EVP_MAC_update(ctx.get(), m.data(), m.size()) != 1 ||
            EVP_MAC_final(ctx.get(), m.data(), &length, m.size()) != 1)
            cryptoFailure();
    }
    return m;
}

std::optional<QByteArray> decodeSalt(const QString& salt) {
    // Qt takes a lone trailing character as zero bits; base64 has no such group.
    QStringView digits(salt);
    while (digits.endsWith(QLatin1Char('='))) digits.chop(1);
    if (digits.size() % 4 == 1) return std::nullopt;
    // Latin-1 turns anything outside it into '?', which the strict decoder refuses.
    auto decoded = QByteArray::fromBase64Encoding(
        salt.toLatin1(), QByteArray::Base64UrlEncoding | QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded) return std::nullopt;
    return std::move(decoded.decoded);
}

// Equal texts without stopping at the first difference, so the time says nothing about where
// a guess went wrong.
bool constantEquals(const QString& a, const QString& b) {
    if (a.size() != b.size()) return false;
    char16_t diff = 0;
    for (qsizetype i = 0; i < a.size(); ++i) diff |= a[i].unicode() ^ b[i].unicode();
    return diff == 0;
}

}  // namespace

QString makePasswordSalt() {
    std::array<quint32, kSaltBytes / 4> words{};
    QRandomGenerator::system()->fillRange(words.data(), static_cast<qsizetype>(words.size()));
    const QByteArray bytes(reinterpret_cast<const char*>(words.data()), kSaltBytes);
    return QString::fromLatin1(
        bytes.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

QString hashPassword(const QString& password, const QString& salt) {
    const auto saltBytes = decodeSalt(salt);
    if (!saltBytes) throw InvalidArgument(QStringLiteral("الملح المخزن لكلمة المرور غير صالح."));
    const QByteArray key = password.toUtf8();
    const auto result = hmacChain(key, *saltBytes + key);
    return QString::fromLatin1(
        QByteArray(reinterpret_cast<const char*>(result.data()), kDigestBytes)
            .toBase64(QByteArray::Base64UrlEncoding));
}

bool passwordMatches(const QString& password, const QString& salt, const QString& storedHash) {
    if (!decodeSalt(salt)) return false;
    return constantEquals(hashPassword(password, salt), storedHash);
}

}  // namespace tavro
