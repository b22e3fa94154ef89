/*
 * Checks password hashing against fixed answers, the form of fresh salts, and the handling of
 * malformed salts and stored hashes. hashPassword turns a password and a salt text into a hash
 * text, and passwordMatches compares a password with a stored salt and hash. The two treat a
 * malformed salt differently: the first throws InvalidArgument, the second answers false. The
 * table of known answers serves both the vector test and the length test, which takes its first
 * row.
 */
#include "core/auth/password_hasher.h"
#include "core/errors.h"

#include <QSet>

#include <gtest/gtest.h>

namespace tavro {
namespace {

// Computed independently with Python's hmac and hashlib:
//   k = pw.encode(); m = urlsafe_b64decode(salt) + k
//   120000 times: m = hmac.new(k, m, sha256).digest()
//   urlsafe_b64encode(m)
struct KnownAnswer {
    const char* name;
    QString password;
    QString salt;
    QString hash;
};

// The last two rows sit at and above the 64-byte block of SHA-256: HMAC pads a key up to that size
// but hashes a longer one first, such as the 100 bytes here. The non-ASCII passwords pin the
// conversion to UTF-8.
const KnownAnswer kKnownAnswers[] = {
    {"ascii", QStringLiteral("admin12345"), QStringLiteral("AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA"),
     QStringLiteral("obWtRS7MXukXBoH58szzhKX7W4B3DgsXOyMj9Q5-x38=")},
    {"empty password", QString(), QStringLiteral("AAECAwQFBgcICQoLDA0ODxAREhMUFRYX"),
     QStringLiteral("WKq2diqWN9gO4qyzTFGKA8H41NjSwifPeEp-z-Rph_Y=")},
    {"arabic, url alphabet salt", QStringLiteral("كلمة-سر-عربية"),
     QStringLiteral("_-_-_-_-_-_-_-_-_-_-_-_-_-_-_-_-"),
     QStringLiteral("GMb54F0I3KJkAqeJhFMxKvb1PPj-X4bMrmMGuJYSGDQ=")},
    {"outside the BMP", QStringLiteral("pass\U0001F511word"),
     QStringLiteral("ZmVkY2JhOTg3NjU0MzIxMGZlZGNiYTk4"),
     QStringLiteral("bRZCTB6IITOwS1ZqN14sdTg94ZI38d6hCBA1UfxZgF4=")},
    {"key of one block", QString(64, QLatin1Char('a')),
     QStringLiteral("ZmVkY2JhOTg3NjU0MzIxMGZlZGNiYTk4"),
     QStringLiteral("8akxlY-8j3ZmmIcad7uc_o9Mii_BT74OMG7jm65LbTI=")},
    {"key longer than a block", QString(100, QLatin1Char('x')),
     QStringLiteral("q83vEjRWeJCrze8SNFZ4kKvN7xI0VniQ"),
     QStringLiteral("d9gnWGq_hSPnMOSN_mtyMByafvXbxe2pvwzab1QNI24=")},
};

TEST(PasswordHashTest, MatchesTheIndependentlyComputedVectors) {
    for (const auto& c : kKnownAnswers) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(hashPassword(c.password, c.salt), c.hash);
        EXPECT_TRUE(passwordMatches(c.password, c.salt, c.hash));
        EXPECT_FALSE(passwordMatches(c.password + QLatin1Char('!'), c.salt, c.hash));
    }
}

TEST(PasswordHashTest, FreshSaltsAreUnpaddedBase64UrlOf24RandomBytes) {
    QSet<QString> seen;
    for (int i = 0; i < 50; ++i) {
        const QString salt = makePasswordSalt();
        // 24 bytes are 192 bits, which fill 32 characters of 6 bits exactly, so no padding is
        // needed.
        ASSERT_EQ(salt.size(), 32);
        EXPECT_FALSE(salt.contains(QLatin1Char('=')));
        const auto decoded = QByteArray::fromBase64Encoding(
            salt.toLatin1(),
            QByteArray::Base64UrlEncoding | QByteArray::AbortOnBase64DecodingErrors);
        ASSERT_TRUE(decoded);
        EXPECT_EQ(decoded.decoded.size(), 24);
        seen.insert(salt);
    }
    EXPECT_EQ(seen.size(), 50);
}

TEST(PasswordHashTest, SaltThatIsNotBase64UrlIsRefusedAndMatchesNothing) {
    const QString valid = QStringLiteral("AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA");
    // In turn: a space and an exclamation mark, the + and / of the standard alphabet, a letter
    // outside Latin-1, and a single character, whose 6 bits cannot fill a byte.
    for (const QString& salt : {QStringLiteral("not base64!"), QStringLiteral("AAAA+AAA/AAA"),
                                QStringLiteral("AAAA\u0639AAA"), QStringLiteral("A")}) {
        SCOPED_TRACE(salt.toStdString());
        EXPECT_THROW(hashPassword(QStringLiteral("admin12345"), salt), InvalidArgument);
        EXPECT_FALSE(passwordMatches(QStringLiteral("admin12345"), salt,
                                     hashPassword(QStringLiteral("admin12345"), valid)));
    }
}

TEST(PasswordHashTest, StoredHashOfAnotherLengthNeverMatches) {
    const auto& c = kKnownAnswers[0];
    EXPECT_FALSE(passwordMatches(c.password, c.salt, c.hash.chopped(1)));
    EXPECT_FALSE(passwordMatches(c.password, c.salt, c.hash + QLatin1Char('=')));
    EXPECT_FALSE(passwordMatches(c.password, c.salt, QString()));
}

}  // namespace
}  // namespace tavro
