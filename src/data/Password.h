#pragma once
#include <QByteArray>
#include <QString>
#include <QVariant>

// Stored form of operator passwords: pbkdf2-sha256$<iterations>$<salt hex>$<key hex>.
constexpr int kPasswordIterations = 600000;
// No stored form may ask for more: a larger count would hold the login for
// minutes. A value that does is not a hashed form.
constexpr int kPasswordMaxIterations = 10000000;
constexpr const char* kPasswordScheme = "pbkdf2-sha256";

// PBKDF2 (RFC 8018) over HMAC-SHA-256.
QByteArray Pbkdf2HmacSha256(const QByteArray& password, const QByteArray& salt, int iterations, int length);

// A fresh 16-byte salt from the cryptographic random source and the derived key.
QString HashPassword(const QString& typed, int iterations = kPasswordIterations);

// The iteration count of a well-formed hashed form: the scheme tag, a count of
// plain ASCII digits without a leading zero from 1 to kPasswordMaxIterations,
// 32 and 64 hexadecimal characters. 0 for any other value.
int HashedFormIterations(const QString& stored);

struct PasswordCheck {
    bool matches = false;
    // Set when the stored value matched but is weaker than a fresh
    // HashPassword (a plain password, or a hashed form with a count below
    // kPasswordIterations): the hashed form the caller writes back into the row.
    QString upgraded;
};

// stored: the 管理密码 value (null matches nothing). A well-formed hashed form is
// derived again with its own salt and count and compared in constant time; any
// other value is a plain password compared exactly, letter case included.
PasswordCheck VerifyPassword(const QVariant& stored, const QString& typed);
