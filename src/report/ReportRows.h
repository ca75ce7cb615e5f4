#pragma once
// The rows a report prints, packed: each row's values one after the other in
// one block of bytes (a text as its UTF-16, a number or a date in eight
// bytes), with where each row starts. A month's collection report on a
// large ledger holds a few hundred thousand rows, which as lists of
// QVariant took several times the room. Rows are added and read as lists of
// values, as before; a copy shares the block until one of them changes.
#include <QByteArray>
#include <QList>
#include <QVariant>
#include <initializer_list>
#include <iterator>

namespace report {

class ReportRows {
public:
    ReportRows() = default;
    ReportRows(std::initializer_list<QVariantList> rows);

    qsizetype size() const { return m_starts.size(); }
    qsizetype count() const { return size(); }
    bool isEmpty() const { return m_starts.isEmpty(); }
    void reserve(qsizetype rows) { m_starts.reserve(rows); }
    void squeeze();

    void append(const QVariantList& row);
    ReportRows& operator<<(const QVariantList& row)
    {
        append(row);
        return *this;
    }

    // A row's values; value() gives one of them (no value when the row has
    // fewer).
    QVariantList at(qsizetype row) const;
    QVariant value(qsizetype row, int field) const;
    int fieldCount(qsizetype row) const;
    void setValue(qsizetype row, int field, const QVariant& value);

    class const_iterator {
    public:
        using iterator_category = std::forward_iterator_tag;
        using value_type = QVariantList;
        using difference_type = qsizetype;
        using pointer = void;
        using reference = QVariantList;
        const_iterator(const ReportRows* rows, qsizetype i) : m_rows(rows), m_i(i) {}
        QVariantList operator*() const { return m_rows->at(m_i); }
        const_iterator& operator++()
        {
            ++m_i;
            return *this;
        }
        bool operator==(const const_iterator& o) const { return m_i == o.m_i; }
        bool operator!=(const const_iterator& o) const { return m_i != o.m_i; }

    private:
        const ReportRows* m_rows;
        qsizetype m_i;
    };
    const_iterator begin() const { return {this, 0}; }
    const_iterator end() const { return {this, size()}; }

private:
    QByteArray m_bytes;
    QList<qint64> m_starts;   // where each row begins in m_bytes
};

} // namespace report
