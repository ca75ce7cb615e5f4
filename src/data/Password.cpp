#include "Password.h"

#include <QStringList>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <stdexcept>

namespace {

constexpr int kSaltBytes = 16;
constexpr int kKeyBytes = 32;

bool isLowerHex(const QString& s, int length)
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
    if (RAND_bytes(reinterpret_cast<unsigned char*>(salt.data()), kSaltBytes) != 1)
        throw std::runtime_error("the random source failed");
    return hashWithSalt(typed, salt, iterations);
}

PasswordCheck VerifyPassword(const QVariant& stored, const QString& typed)
{
    PasswordCheck result;
    if (stored.isNull() || !stored.isValid())
        return result;
    const QString value = stored.toString();
    const QStringList parts = value.split(QLatin1Char('$'));
    bool countOk = false;
    const int iterations = parts.size() == 4 ? parts.at(1).toInt(&countOk) : 0;
    const bool hashed = parts.size() == 4 && parts.at(0) == QLatin1String(kPasswordScheme)
        && countOk && iterations > 0 && !parts.at(1).startsWith(QLatin1Char('+'))
        && isLowerHex(parts.at(2), kSaltBytes * 2) && isLowerHex(parts.at(3), kKeyBytes * 2);
    if (hashed) {
        const QByteArray salt = QByteArray::fromHex(parts.at(2).toLatin1());
        const QByteArray expected = QByteArray::fromHex(parts.at(3).toLatin1());
        const QByteArray derived = Pbkdf2HmacSha256(typed.toUtf8(), salt, iterations, kKeyBytes);
        result.matches = CRYPTO_memcmp(derived.constData(), expected.constData(), kKeyBytes) == 0;
        return result;
    }
    // A plain password: equal character for character, then upgraded by the caller.
    const QByteArray a = value.toUtf8();
    const QByteArray b = typed.toUtf8();
    result.matches = a.size() == b.size() && CRYPTO_memcmp(a.constData(), b.constData(), size_t(a.size())) == 0;
    if (result.matches)
        result.upgraded = HashPassword(typed);
    return result;
}
