#pragma once
#include <QByteArray>
#include <QString>
#include <QVariant>

// Stored form of operator passwords: pbkdf2-sha256$<iterations>$<salt hex>$<key hex>.
constexpr int kPasswordIterations = 600000;
constexpr const char* kPasswordScheme = "pbkdf2-sha256";

// PBKDF2 (RFC 8018) over HMAC-SHA-256.
QByteArray Pbkdf2HmacSha256(const QByteArray& password, const QByteArray& salt, int iterations, int length);

// A fresh 16-byte salt from the cryptographic random source and the derived key.
QString HashPassword(const QString& typed, int iterations = kPasswordIterations);

struct PasswordCheck {
    bool matches = false;
    // Set when the stored value was a plain password that matched: the hashed
    // form the caller writes back into the row.
    QString upgraded;
};

// stored: the 管理密码 value (null matches nothing). A well-formed hashed form is
// derived again with its own salt and count and compared in constant time; any
// other value is a plain password compared exactly, letter case included.
PasswordCheck VerifyPassword(const QVariant& stored, const QString& typed);
