/*
 * Makes and checks the stored form of a password: scheme, iteration count, salt and derived key,
 * the last two in hex, joined by dollar signs. HashPassword draws a salt and builds that form.
 * VerifyPassword asks HashedFormIterations whether a stored value has it; if so it derives the key
 * again from the salt and count found there, and if not it compares the value as plain text. A
 * match on a plain value or on an outdated count also returns a new form in upgraded, which the
 * caller has to store. An OpenSSL call that fails throws std::runtime_error.
 */
#include "Password.h"

#include <QStringList>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <stdexcept>

namespace {

// These sizes are part of the stored form: 32 hex digits of salt and 64 of key. With other sizes,
// HashedFormIterations would no longer recognise forms already stored.
constexpr int kSaltBytes = 16;
constexpr int kKeyBytes = 32;

// Hexadecimal digits of either letter case.
bool isHex(const QString& s, int length)
{
    if (s.size() != length)
        return false;
    for (const QChar c : s) {
        const bool digit = c >= QLatin1Char('0') && c <= QLatin1Char('9');
        const bool letter = c >= QLatin1Char('a') && c <= QLatin1Char('f');
        const bool upper = c >= QLatin1Char('A') && c <= QLatin1Char('F');
        if (!digit && !letter && !upper)
            return false;
    }
    return true;
}

QString hashWithSalt(const QString& typed, const QByteArray& salt, int iterations)
{
    const QByteArray key = Pbkdf2HmacSha256(typed.toUtf8(), salt, iterations, kKeyBytes);
    return QStringList{QString::fromLatin1(kPasswordScheme), QString::number(iterations),
                       QString::fromLatin1(salt.toHex()), QString::fromLatin1(key.toHex())}
        .join(QLatin1Char('$'));
}

} // namespace

QByteArray Pbkdf2HmacSha256(const QByteArray& password, const QByteArray& salt, int iterations, int length)
{
    QByteArray out(length, Qt::Uninitialized);
    if (PKCS5_PBKDF2_HMAC(password.constData(), int(password.size()),
                          reinterpret_cast<const unsigned char*>(salt.constData()), int(salt.size()),
                          iterations, EVP_sha256(), length,
                          reinterpret_cast<unsigned char*>(out.data()))
        != 1)
        throw std::runtime_error("PBKDF2 failed");
    return out;
}

QString HashPassword(const QString& typed, int iterations)
{
    QByteArray salt(kSaltBytes, Qt::Uninitialized);
    // A new salt each time means the same password gives a different form on every call, so two
    // forms cannot be compared as text.
    if (RAND_bytes(reinterpret_cast<unsigned char*>(salt.data()), kSaltBytes) != 1)
        throw std::runtime_error("the random source failed");
    return hashWithSalt(typed, salt, iterations);
}

// Returns 0 for anything that is not exactly the form HashPassword writes, which VerifyPassword
// takes to mean a plain password.
int HashedFormIterations(const QString& stored)
{
    const QStringList parts = stored.split(QLatin1Char('$'));
    if (parts.size() != 4 || parts.at(0) != QLatin1String(kPasswordScheme))
        return 0;
    // Digits only, as HashPassword writes them: no sign, space, exponent or
    // leading zero, and few enough that the ceiling check cannot overflow.
    const QString& count = parts.at(1);
    if (count.isEmpty() || count.size() > 8 || count.at(0) == QLatin1Char('0'))
        return 0;
    int iterations = 0;
    for (const QChar c : count) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return 0;
        iterations = iterations * 10 + (c.unicode() - '0');
    }
    // Bounds the work a stored value can demand, since the count goes straight into the key
    // derivation.
    if (iterations > kPasswordMaxIterations)
        return 0;
    // The exact lengths guarantee that decoding yields 16 and 32 bytes, so the comparison in
    // VerifyPassword stays inside its buffers.
    if (!isHex(parts.at(2), kSaltBytes * 2) || !isHex(parts.at(3), kKeyBytes * 2))
        return 0;
    return iterations;
}

PasswordCheck VerifyPassword(const QVariant& stored, const QString& typed)
{
    PasswordCheck result;
    if (stored.isNull() || !stored.isValid())
        return result;
    const QString value = stored.toString();
    if (const int iterations = HashedFormIterations(value)) {
        const QStringList parts = value.split(QLatin1Char('$'));
        const QByteArray salt = QByteArray::fromHex(parts.at(2).toLatin1());
        const QByteArray expected = QByteArray::fromHex(parts.at(3).toLatin1());
        const QByteArray derived = Pbkdf2HmacSha256(typed.toUtf8(), salt, iterations, kKeyBytes);
        // CRYPTO_memcmp takes the same time wherever the first difference lies, unlike an ordinary
        // comparison.
        result.matches = CRYPTO_memcmp(derived.constData(), expected.constData(), kKeyBytes) == 0;
        // A form made with fewer iterations than today's is made again.
        if (result.matches && iterations < kPasswordIterations)
            result.upgraded = HashPassword(typed);
        return result;
    }
    // A plain password: equal character for character, then upgraded by the caller.
    const QByteArray a = value.toUtf8();
    const QByteArray b = typed.toUtf8();
    // The sizes are compared first because CRYPTO_memcmp reads that many bytes from both sides.
    result.matches = a.size() == b.size() && CRYPTO_memcmp(a.constData(), b.constData(), size_t(a.size())) == 0;
    if (result.matches)
        result.upgraded = HashPassword(typed);
    return result;
}
