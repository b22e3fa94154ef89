// One password hash through hashPassword against the same HMAC-SHA-256 chain written directly
// on OpenSSL, in the same run; ends with our time against each reference's.
#include "bench/support/summary.h"
#include "core/auth/password_hasher.h"

#include <QByteArray>
#include <QString>

#include <benchmark/benchmark.h>
#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/params.h>

#include <array>
#include <cstdio>

namespace {

const QString kPassword = QStringLiteral("Admin-Password-1");
const QString kSalt = QStringLiteral("q83vEjRWeJCrze8SNFZ4kKvN7xI0VniQ");

using Digest = std::array<unsigned char, 32>;

// hashPassword takes the salt as base64url text, while the reference chains work on raw bytes, so
// the text is decoded here first.
QByteArray saltBytes() {
    return QByteArray::fromBase64(kSalt.toLatin1(), QByteArray::Base64UrlEncoding);
}

// Gives a digest the text form that main compares with hashPassword's result. The padding is kept:
// 32 bytes become 44 characters, the last one "=".
QString encode(const Digest& d) {
    return QString::fromLatin1(QByteArray(reinterpret_cast<const char*>(d.data()), 32)
                                   .toBase64(QByteArray::Base64UrlEncoding));
}

// The plainest form: OpenSSL's one-shot HMAC() for every round.
Digest oneShotChain(const QByteArray& key, const QByteArray& salt) {
    // Round one hashes the salt followed by the password, with the password also as the key. The
    // order matters: password first would give another digest.
    const QByteArray first = salt + key;
    Digest m{};
    unsigned int length = 0;
    HMAC(EVP_sha256(), key.constData(), static_cast<int>(key.size()),
         reinterpret_cast<const unsigned char*>(first.constData()),
         static_cast<size_t>(first.size()), m.data(), &length);
    // Counts from 1 because the call above was round one: 3 rounds would mean two more passes
    // here. Each pass hashes the digest before it and writes over it, and sets the key up anew,
    // which the reused context avoids.
    for (int i = 1; i < tavro::kPasswordHashRounds; ++i)
        HMAC(EVP_sha256(), key.constData(), static_cast<int>(key.size()), m.data(), m.size(),
             m.data(), &length);
    return m;
}

// The best OpenSSL offers: one EVP_MAC context whose keyed state is reused for every round.
Digest reusedContextChain(const QByteArray& key, const QByteArray& salt) {
    const QByteArray first = salt + key;
    EVP_MAC* mac = EVP_MAC_fetch(nullptr, "HMAC", nullptr);
    EVP_MAC_CTX* ctx = EVP_MAC_CTX_new(mac);
    char digest[] = "SHA256";
    // A size of 0 makes OpenSSL take the string's own length. The parameter points at the digest
    // array instead of copying it, so the array must outlive the init call below.
    const OSSL_PARAM params[] = {OSSL_PARAM_construct_utf8_string(OSSL_MAC_PARAM_DIGEST, digest, 0),
                                 OSSL_PARAM_construct_end()};
    Digest m{};
    size_t length = 0;
    // The only init that gets the key and the digest name; the context keeps both for the later
    // rounds.
    EVP_MAC_init(ctx, reinterpret_cast<const unsigned char*>(key.constData()),
                 static_cast<size_t>(key.size()), params);
    EVP_MAC_update(ctx, reinterpret_cast<const unsigned char*>(first.constData()),
                   static_cast<size_t>(first.size()));
    EVP_MAC_final(ctx, m.data(), &length, m.size());
    for (int i = 1; i < tavro::kPasswordHashRounds; ++i) {
        // A null key returns the context to its keyed start without repeating the key setup. It is
        // needed each round, since the final call has closed the previous computation.
        EVP_MAC_init(ctx, nullptr, 0, nullptr);
        EVP_MAC_update(ctx, m.data(), m.size());
        EVP_MAC_final(ctx, m.data(), &length, m.size());
    }
    EVP_MAC_CTX_free(ctx);
    EVP_MAC_free(mac);
    return m;
}

// The salt goes in as text and the hash comes back as text, so those conversions count here; the
// references decode their salt before the loop.
void BM_HashPassword(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(tavro::hashPassword(kPassword, kSalt));
}
BENCHMARK(BM_HashPassword)->Unit(benchmark::kMillisecond)->MinTime(1.0);

void BM_OpenSslOneShotHmac(benchmark::State& state) {
    const QByteArray key = kPassword.toUtf8();
    const QByteArray salt = saltBytes();
    for (auto _ : state) benchmark::DoNotOptimize(oneShotChain(key, salt));
}
BENCHMARK(BM_OpenSslOneShotHmac)->Unit(benchmark::kMillisecond)->MinTime(1.0);

void BM_OpenSslReusedMacContext(benchmark::State& state) {
    const QByteArray key = kPassword.toUtf8();
    const QByteArray salt = saltBytes();
    for (auto _ : state) benchmark::DoNotOptimize(reusedContextChain(key, salt));
}
BENCHMARK(BM_OpenSslReusedMacContext)->Unit(benchmark::kMillisecond)->MinTime(1.0);

}  // namespace

int main(int argc, char** argv) {
    // The references must compute the very bytes we store, or the comparison means nothing.
    const QString ours = tavro::hashPassword(kPassword, kSalt);
    // Both chains are checked before any timing, and a mismatch ends the program with status 1 and
    // no figures printed.
    if (encode(oneShotChain(kPassword.toUtf8(), saltBytes())) != ours ||
        encode(reusedContextChain(kPassword.toUtf8(), saltBytes())) != ours) {
        std::fprintf(stderr, "reference chains disagree with hashPassword\n");
        return 1;
    }

    benchmark::Initialize(&argc, argv);
    tavro::bench::TimesReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // Times can be looked up only after the run, under the names of the benchmark functions;
    // renaming a function means changing its string here too.
    const double hash = reporter.at("BM_HashPassword");
    std::printf("\n");
    // The limit is a factor on the reference: at 50 ms for the OpenSSL chain, hashPassword may
    // take up to 60 ms.
    tavro::bench::printRatio("hashPassword vs OpenSSL one-shot HMAC", hash,
                             reporter.at("BM_OpenSslOneShotHmac"), 1.2);
    tavro::bench::printRatio("hashPassword vs a reused OpenSSL MAC context", hash,
                             reporter.at("BM_OpenSslReusedMacContext"), 1.2);
    benchmark::Shutdown();
    return 0;
}
