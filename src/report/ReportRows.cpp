/*
 * Packs rows of QVariants into one byte block and unpacks them on demand. Each row is a 16-bit
 * count followed by its tagged values, and a second list holds the offset where the row starts.
 * Reading jumps to that offset and decodes forward, so Encode and Decode must agree on every tag
 * and width. The bytes are in the machine's own order and meant for memory, not for files.
 */
#include "ReportRows.h"

#include <QDataStream>
#include <QDate>
#include <QIODevice>
#include <cstring>

namespace report {
namespace {

// How a value is kept: a tag byte, then what the tag says.
enum Tag : quint8 {
    Invalid = 0,     // no value
    Text = 1,        // quint32 length, the UTF-16 units
    NullText = 2,    // a null QString
    Double = 3,      // 8 bytes
    Date = 4,        // the Julian day, 8 bytes
    LongLong = 5,    // 8 bytes
    Int = 6,         // 4 bytes
    Streamed = 7,    // anything else: quint32 length, the value as QDataStream writes it
};

// Callers name T outright, as in Put<quint16>, so that the width written is the one Get reads
// back. Only plain types without pointers may go through here.
template <typename T>
void Put(QByteArray& b, T v)
{
    b.append(reinterpret_cast<const char*>(&v), sizeof v);
}

// Copied with memcpy because values follow one another without padding: a double after its tag
// byte may lie at any address.
template <typename T>
T Get(const char*& p)
{
    T v;
    std::memcpy(&v, p, sizeof v);
    p += sizeof v;
    return v;
}

// A type given a tag of its own needs a case here and in Decode. The text "AB" takes 9 bytes: tag
// 1, length 4, units 4.
void Encode(QByteArray& b, const QVariant& v)
{
    switch (v.metaType().id()) {
    case QMetaType::UnknownType:
        Put<quint8>(b, Invalid);
        return;
    case QMetaType::QString: {
        const QString s = v.toString();
        // Null and empty texts are kept apart: an empty one is stored as Text with length 0.
        if (s.isNull()) {
            Put<quint8>(b, NullText);
            return;
        }
        Put<quint8>(b, Text);
        Put<quint32>(b, quint32(s.size()));
        b.append(reinterpret_cast<const char*>(s.utf16()), s.size() * qsizetype(sizeof(char16_t)));
        return;
    }
    case QMetaType::Double:
        Put<quint8>(b, Double);
        Put<double>(b, v.toDouble());
        return;
    case QMetaType::QDate:
        if (v.toDate().isValid()) {
            Put<quint8>(b, Date);
            Put<qint64>(b, v.toDate().toJulianDay());
            return;
        }
        // An invalid date has no day number to store, so it is streamed like the types without a
        // tag.
        break;
    case QMetaType::LongLong:
        Put<quint8>(b, LongLong);
        Put<qint64>(b, v.toLongLong());
        return;
    case QMetaType::Int:
        Put<quint8>(b, Int);
        Put<qint32>(b, v.toInt());
        return;
    default:
        break;
    }
    QByteArray streamed;
    {
        QDataStream out(&streamed, QIODevice::WriteOnly);
        // The stream version is fixed, and Decode must set the same one to read the bytes back.
        out.setVersion(QDataStream::Qt_6_0);
        out << v;
    }
    Put<quint8>(b, Streamed);
    Put<quint32>(b, quint32(streamed.size()));
    b.append(streamed);
}

// Reads one value at p and moves p past it; with skip, only moves.
QVariant Decode(const char*& p, bool skip)
{
    switch (Get<quint8>(p)) {
    case Invalid:
        return {};
    case Text: {
        const quint32 n = Get<quint32>(p);
        const char* units = p;
        p += qsizetype(n) * qsizetype(sizeof(char16_t));
        // p is already past the text, so skipping saves building the string. The fixed-size cases
        // have no such test, as reading them is what moves p.
        if (skip)
            return {};
        QString s(qsizetype(n), Qt::Uninitialized);
        std::memcpy(s.data(), units, size_t(n) * sizeof(char16_t));
        return s;
    }
    case NullText:
        return QVariant(QString());
    case Double:
        return Get<double>(p);
    case Date:
        return QDate::fromJulianDay(Get<qint64>(p));
    case LongLong:
        return Get<qint64>(p);
    case Int:
        return Get<qint32>(p);
    case Streamed: {
        const quint32 n = Get<quint32>(p);
        // Wraps the block's bytes without copying, so it is good only while the block stays
        // unchanged; the value is read out before returning.
        const QByteArray bytes = QByteArray::fromRawData(p, qsizetype(n));
        p += n;
        if (skip)
            return {};
        QDataStream in(bytes);
        in.setVersion(QDataStream::Qt_6_0);
        QVariant v;
        in >> v;
        return v;
    }
    }
    return {};
}

} // namespace

ReportRows::ReportRows(std::initializer_list<QVariantList> rows)
{
    reserve(qsizetype(rows.size()));
    for (const QVariantList& row : rows)
        append(row);
}

// Gives back spare capacity once the rows are in; bytes left behind by setValue() stay.
void ReportRows::squeeze()
{
    m_bytes.squeeze();
    m_starts.squeeze();
}

// The offset is noted before anything is written. In an empty container a row of the int 7 and an
// invalid value takes 2 + 5 + 1 = 8 bytes, so the next row starts at 8.
void ReportRows::append(const QVariantList& row)
{
    m_starts.append(m_bytes.size());
    Put<quint16>(m_bytes, quint16(row.size()));
    for (const QVariant& v : row)
        Encode(m_bytes, v);
}

int ReportRows::fieldCount(qsizetype row) const
{
    if (row < 0 || row >= size())
        return 0;
    const char* p = m_bytes.constData() + m_starts.at(row);
    return Get<quint16>(p);
}

// The row must exist: unlike value() and fieldCount(), this only asserts it.
QVariantList ReportRows::at(qsizetype row) const
{
    Q_ASSERT(row >= 0 && row < size());
    const char* p = m_bytes.constData() + m_starts.at(row);
    const int n = Get<quint16>(p);
    QVariantList out;
    out.reserve(n);
    for (int i = 0; i < n; ++i)
        out << Decode(p, false);
    return out;
}

QVariant ReportRows::value(qsizetype row, int field) const
{
    if (row < 0 || row >= size() || field < 0)
        return {};
    const char* p = m_bytes.constData() + m_starts.at(row);
    const int n = Get<quint16>(p);
    if (field >= n)
        return {};
    // Values differ in length, so those before the wanted one must be stepped over; for a whole
    // row at() is cheaper than value() per field.
    for (int i = 0; i < field; ++i)
        Decode(p, true);
    return Decode(p, false);
}

// A field past the end widens the row with invalid values: setting field 4 in a row of 2 makes it
// 5 long. Each call adds a full copy of the row to the block, so frequent changes make it grow.
void ReportRows::setValue(qsizetype row, int field, const QVariant& value)
{
    if (row < 0 || row >= size() || field < 0)
        return;
    QVariantList values = at(row);
    while (values.size() <= field)
        values << QVariant();
    values[field] = value;
    // The row written anew at the end; its old bytes stay unused.
    m_starts[row] = m_bytes.size();
    Put<quint16>(m_bytes, quint16(values.size()));
    for (const QVariant& v : std::as_const(values))
        Encode(m_bytes, v);
}

} // namespace report
