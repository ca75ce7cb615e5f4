#include "PrintFace.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFontDatabase>
#include <QHash>
#include <QRawFont>
#include <QSaveFile>
#include <QStandardPaths>
#include <QtEndian>
#include <cstring>
#include <map>
#include <vector>

#include <fontconfig/fontconfig.h>

#include "Fonts.h"

namespace report {
namespace {

const QString kFamily = QStringLiteral("Tavrisk Song");

quint16 U16(const QByteArray& b, qsizetype at)
{
    return at + 2 <= b.size() ? qFromBigEndian<quint16>(b.constData() + at) : 0;
}

quint32 U32(const QByteArray& b, qsizetype at)
{
    return at + 4 <= b.size() ? qFromBigEndian<quint32>(b.constData() + at) : 0;
}

void Put16(QByteArray& b, quint16 v)
{
    char c[2];
    qToBigEndian(v, c);
    b.append(c, 2);
}

void Put32(QByteArray& b, quint32 v)
{
    char c[4];
    qToBigEndian(v, c);
    b.append(c, 4);
}

using CharMap = std::map<char32_t, quint32>;   // character -> glyph

void ReadFormat12(const QByteArray& t, qsizetype at, CharMap& out)
{
    const quint32 groups = U32(t, at + 12);
    for (quint32 g = 0; g < groups; ++g) {
        const qsizetype p = at + 16 + qsizetype(g) * 12;
        if (p + 12 > t.size())
            break;
        const quint32 start = U32(t, p), end = U32(t, p + 4), glyph = U32(t, p + 8);
        for (quint32 c = start; c <= end && c <= 0x10FFFF; ++c)
            if (glyph + (c - start) != 0)
                out.emplace(char32_t(c), glyph + (c - start));
    }
}

void ReadFormat4(const QByteArray& t, qsizetype at, CharMap& out)
{
    const int segments = U16(t, at + 6) / 2;
    const qsizetype ends = at + 14, starts = ends + 2 * segments + 2;
    const qsizetype deltas = starts + 2 * segments, offsets = deltas + 2 * segments;
    for (int s = 0; s < segments; ++s) {
        const quint16 end = U16(t, ends + 2 * s), start = U16(t, starts + 2 * s);
        const quint16 delta = U16(t, deltas + 2 * s), offset = U16(t, offsets + 2 * s);
        for (quint32 c = start; c <= end && c != 0xFFFF; ++c) {
            quint32 glyph = 0;
            if (offset == 0) {
                glyph = (c + delta) & 0xFFFF;
            } else {
                const qsizetype p = offsets + 2 * s + offset + 2 * (c - start);
                glyph = U16(t, p);
                if (glyph != 0)
                    glyph = (glyph + delta) & 0xFFFF;
            }
            if (glyph != 0)
                out.emplace(char32_t(c), glyph);
        }
    }
}

// The Unicode character map of a face: the full (format 12) table where
// there is one, else the BMP (format 4) one.
CharMap ReadCharMap(const QByteArray& cmap)
{
    CharMap out;
    const int count = U16(cmap, 2);
    qsizetype full = -1, bmp = -1;
    for (int i = 0; i < count; ++i) {
        const qsizetype rec = 4 + 8 * i;
        const quint16 platform = U16(cmap, rec), encoding = U16(cmap, rec + 2);
        const qsizetype at = U32(cmap, rec + 4);
        const quint16 format = U16(cmap, at);
        const bool unicode = platform == 0 || (platform == 3 && (encoding == 1 || encoding == 10));
        if (!unicode)
            continue;
        if (format == 12 && full < 0) full = at;
        if (format == 4 && bmp < 0) bmp = at;
    }
    if (full >= 0) ReadFormat12(cmap, full, out);
    else if (bmp >= 0) ReadFormat4(cmap, bmp, out);
    return out;
}

// One character per glyph: the one that is the text's own character (日 and
// 门, not the radicals ⽇ and ⻔ nor a compatibility ideograph that look the
// same), the lowest of them when several are.
int Rank(char32_t c)
{
    if (c >= 0x2E80 && c <= 0x2FDF)          // CJK radicals supplement, Kangxi radicals
        return 2;
    return QChar::decompositionTag(c) == QChar::NoDecomposition ? 0 : 1;
}

CharMap OneCharacterPerGlyph(const CharMap& map)
{
    std::map<quint32, char32_t> keeper;
    for (const auto& [c, glyph] : map) {
        auto it = keeper.find(glyph);
        if (it == keeper.end())
            keeper.emplace(glyph, c);
        else if (Rank(c) < Rank(it->second))
            it->second = c;
    }
    CharMap out;
    for (const auto& [glyph, c] : keeper)
        out.emplace(c, glyph);
    return out;
}

// Gives every glyph that only a character beyond the BMP maps to a stand-in
// from the Private Use Area as well, in the order of the characters, each
// one a code point the face does not map.
std::map<char16_t, char32_t> AddStandIns(CharMap& map)
{
    std::map<char16_t, char32_t> standIns;
    std::map<quint32, bool> reachable;   // glyph -> a BMP character maps to it
    for (const auto& [c, glyph] : map)
        if (c <= 0xFFFF)
            reachable[glyph] = true;
    std::vector<std::pair<char32_t, quint32>> beyond;
    for (const auto& [c, glyph] : map)
        if (c > 0xFFFF && !reachable.count(glyph)) {
            reachable[glyph] = true;
            beyond.emplace_back(c, glyph);
        }
    char32_t next = 0xE000;
    for (const auto& [c, glyph] : beyond) {
        while (next <= 0xF8FF && map.count(next))
            ++next;
        if (next > 0xF8FF)
            break;
        map.emplace(next, glyph);
        standIns.emplace(char16_t(next), c);
        ++next;
    }
    return standIns;
}

QByteArray WriteCharMap(const CharMap& map)
{
    struct Group { quint32 start, end, glyph; };
    std::vector<Group> groups;
    for (const auto& [c, glyph] : map) {
        if (!groups.empty() && groups.back().end + 1 == c
            && groups.back().glyph + (groups.back().end - groups.back().start) + 1 == glyph)
            groups.back().end = c;
        else
            groups.push_back({quint32(c), quint32(c), glyph});
    }
    QByteArray t;
    // One subtable for the whole of Unicode, named both as Unicode (0, 4)
    // and as Windows (3, 10): without a Unicode or a (3, 1) record FreeType
    // makes up a map of its own for a CFF face from its glyph names.
    Put16(t, 0);                  // version
    Put16(t, 2);
    Put16(t, 0);
    Put16(t, 4);
    Put32(t, 20);
    Put16(t, 3);
    Put16(t, 10);
    Put32(t, 20);
    Put16(t, 12);                 // format 12
    Put16(t, 0);
    Put32(t, quint32(16 + 12 * groups.size()));
    Put32(t, 0);                  // language
    Put32(t, quint32(groups.size()));
    for (const Group& g : groups) {
        Put32(t, g.start);
        Put32(t, g.end);
        Put32(t, g.glyph);
    }
    return t;
}

QByteArray PostScriptName(const QString& family, bool bold)
{
    QString name = family + (bold ? QStringLiteral("-Bold") : QStringLiteral("-Regular"));
    name.remove(u' ');
    return name.toLatin1();
}

QByteArray WriteNames(const QString& family, bool bold)
{
    const QString style = bold ? QStringLiteral("Bold") : QStringLiteral("Regular");
    const QString postscript = QString::fromLatin1(PostScriptName(family, bold));
    const QList<QPair<int, QString>> names{{1, family}, {2, style}, {3, postscript},
                                          {4, family + u' ' + style}, {6, postscript}};
    QByteArray strings;
    QByteArray t;
    Put16(t, 0);
    Put16(t, quint16(names.size()));
    Put16(t, quint16(6 + 12 * names.size()));
    for (const auto& [id, text] : names) {
        QByteArray utf16;
        for (const QChar ch : text)
            Put16(utf16, ch.unicode());
        Put16(t, 3);
        Put16(t, 1);
        Put16(t, 0x409);
        Put16(t, quint16(id));
        Put16(t, quint16(utf16.size()));
        Put16(t, quint16(strings.size()));
        strings += utf16;
    }
    return t + strings;
}

// The sum of a table's big-endian 32-bit words, the last one padded with
// zeros. Read in place: a copy of a face's glyphs would be tens of megabytes.
quint32 Checksum(const QByteArray& data)
{
    quint32 sum = 0;
    const qsizetype whole = data.size() & ~qsizetype(3);
    for (qsizetype i = 0; i < whole; i += 4)
        sum += U32(data, i);
    if (whole < data.size()) {
        char last[4] = {0, 0, 0, 0};
        std::memcpy(last, data.constData() + whole, size_t(data.size() - whole));
        sum += qFromBigEndian<quint32>(last);
    }
    return sum;
}

// The faces made so far, by weight.
struct Faces {
    QHash<int, bool> made;        // weight -> a rebuilt face exists
    bool registered = false;
    // The stand-ins of each face, by its PostScript name (as a PDF names it).
    QHash<QByteArray, std::map<char16_t, char32_t>> standIns;
};


// Registers a rebuilt face; its id in the font database, -1 when it failed.
// The face is kept as a file in the user's cache folder, named by its
// content so that the next session finds it made, and registered from
// there: the font engine maps the file and the system can drop its pages
// again, where a face registered from memory would hold all its tens of
// megabytes for the rest of the session. A file is replaced only by
// renaming a complete one over it, so a program still drawing from the old
// one keeps it. Where no file can be written, the face is registered from
// memory.
int Register(const QByteArray& data, bool bold)
{
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation)
                         + QStringLiteral("/tavrisk-print");
    const QString style = bold ? QStringLiteral("Bold") : QStringLiteral("Regular");
    const QString path = QStringLiteral("%1/%2-%3.otf")
                             .arg(folder, style,
                                  QString::fromLatin1(QCryptographicHash::hash(data, QCryptographicHash::Sha1).toHex()));
    if (QFileInfo(path).size() != data.size() && QDir().mkpath(folder)) {
        QSaveFile file(path);
        if (file.open(QIODevice::WriteOnly) && file.write(data) == data.size() && file.commit()) {
            // Faces made from fonts installed before.
            QDir dir(folder);
            for (const QString& old : dir.entryList({style + QStringLiteral("-*.otf")}, QDir::Files))
                if (dir.filePath(old) != path)
                    dir.remove(old);
        }
    }
    if (QFileInfo(path).size() == data.size()) {
        const int id = QFontDatabase::addApplicationFont(path);
        if (id >= 0)
            return id;
    }
    return QFontDatabase::addApplicationFontFromData(data);
}

Faces& TheFaces()
{
    static Faces faces;
    return faces;
}

// A table of a face: its bytes, or for the outlines read from a font file,
// where the file holds them; those are read straight into the rebuilt face,
// so that the tens of megabytes of a CJK face's glyphs are not held twice.
struct Table {
    QByteArray data;
    QString file;          // set when the bytes are still in the file
    qint64 at = 0;
    qint64 length = 0;

    qint64 size() const { return file.isEmpty() ? data.size() : length; }
};

bool IsOutlines(const QByteArray& tag)
{
    return tag == "CFF " || tag == "CFF2" || tag == "glyf";
}

// The tables of one face in a font file (a collection's face by its index),
// read with plain reads (the outlines left in the file): empty when the
// file cannot be read as a font.
std::map<QByteArray, Table> ReadFileTables(const QString& path, int index, const QList<QByteArray>& tags)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    auto read = [&file](qint64 at, qint64 n) {
        return file.seek(at) ? file.read(n) : QByteArray();
    };
    qint64 start = 0;
    const QByteArray top = read(0, 12);
    if (top.startsWith("ttcf")) {
        if (index < 0 || quint32(index) >= U32(top, 8))
            return {};
        start = U32(read(12 + 4 * qint64(index), 4), 0);
    } else if (index != 0) {
        return {};
    }
    const QByteArray head = read(start, 12);
    const int count = U16(head, 4);
    const QByteArray records = read(start + 12, 16 * qint64(count));
    if (head.size() < 12 || records.size() < 16 * count)
        return {};
    std::map<QByteArray, Table> out;
    for (int i = 0; i < count; ++i) {
        const QByteArray tag = records.mid(16 * i, 4);
        if (!tags.contains(tag))
            continue;
        const quint32 at = U32(records, 16 * i + 8);
        const quint32 length = U32(records, 16 * i + 12);
        if (IsOutlines(tag)) {
            if (qint64(at) + length > file.size())
                return {};
            out.emplace(tag, Table {{}, path, at, length});
            continue;
        }
        QByteArray data = read(at, length);
        if (data.size() != qsizetype(length))
            return {};
        out.emplace(tag, Table {std::move(data)});
    }
    return out;
}

// The tables of the face behind a raw font. They are read from its file
// where fontconfig names the file and the file's face is the same one (its
// head, maxp and hhea tables alike): the font engine maps the file, and a
// table copied through that mapping would keep every page of it in memory
// for as long as the face is in use, tens of megabytes for a CJK face.
// Otherwise they are copied from the face as the engine has it.
std::map<QByteArray, Table> FaceTables(const QRawFont& raw, const QList<QByteArray>& tags)
{
    std::map<QByteArray, Table> tables;
    FcPattern* pattern = FcPatternCreate();
    const QByteArray familyName = raw.familyName().toUtf8(), styleName = raw.styleName().toUtf8();
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(familyName.constData()));
    FcPatternAddString(pattern, FC_STYLE, reinterpret_cast<const FcChar8*>(styleName.constData()));
    FcObjectSet* wanted = FcObjectSetBuild(FC_FILE, FC_INDEX, nullptr);
    FcFontSet* found = FcFontList(nullptr, pattern, wanted);
    static const QByteArray kChecked[] = {"head", "maxp", "hhea"};
    for (int i = 0; found && i < found->nfont && tables.empty(); ++i) {
        FcChar8* file = nullptr;
        int index = 0;
        if (FcPatternGetString(found->fonts[i], FC_FILE, 0, &file) != FcResultMatch)
            continue;
        FcPatternGetInteger(found->fonts[i], FC_INDEX, 0, &index);
        tables = ReadFileTables(QFile::decodeName(reinterpret_cast<const char*>(file)), index & 0xffff, tags);
        for (const QByteArray& tag : kChecked) {
            const auto it = tables.find(tag);
            if (it == tables.end() || it->second.data != raw.fontTable(tag.constData())) {
                tables.clear();
                break;
            }
        }
    }
    if (found)
        FcFontSetDestroy(found);
    FcObjectSetDestroy(wanted);
    FcPatternDestroy(pattern);
    if (tables.empty()) {
        for (const QByteArray& tag : tags) {
            QByteArray data = raw.fontTable(tag.constData());
            if (!data.isEmpty())
                tables.emplace(tag, Table {std::move(data)});
        }
    }
    return tables;
}

} // namespace

QByteArray RebuildFace(const QFont& source, const QString& family, std::map<char16_t, char32_t>* standIns)
{
    const QRawFont raw = QRawFont::fromFont(source);
    if (!raw.isValid())
        return {};

    // Every table that draws or measures a glyph, as it is; the character
    // map and the names rewritten; the glyph substitutions left out.
    static const QList<QByteArray> kTags = {"BASE", "CFF ", "CFF2", "GDEF", "GPOS", "OS/2", "VORG", "cvt ",
                                            "fpgm", "gasp", "glyf", "hdmx", "head", "hhea", "hmtx", "kern",
                                            "loca", "maxp", "post", "prep", "vhea", "vmtx", "cmap"};
    std::map<QByteArray, Table> tables = FaceTables(raw, kTags);
    const auto cmap = tables.find("cmap");
    const CharMap map = cmap == tables.end() ? CharMap() : ReadCharMap(cmap->second.data);
    if (map.empty())
        return {};
    if (!tables.count("head") || !tables.count("maxp") || !tables.count("hmtx")
        || !(tables.count("CFF ") || tables.count("CFF2") || tables.count("glyf")))
        return {};
    CharMap kept = OneCharacterPerGlyph(map);
    const std::map<char16_t, char32_t> added = AddStandIns(kept);
    if (standIns)
        *standIns = added;
    tables["cmap"] = Table {WriteCharMap(kept)};
    tables["name"] = Table {WriteNames(family, raw.weight() >= QFont::DemiBold)};
    QByteArray& head = tables["head"].data;
    if (head.size() < 12)
        return {};
    head.replace(8, 4, QByteArray(4, '\0'));   // checkSumAdjustment, set below

    const quint16 count = quint16(tables.size());
    quint16 power = 1, log2 = 0;
    while (power * 2 <= count) {
        power *= 2;
        ++log2;
    }
    // The whole file at once: a face is some tens of megabytes, and growing
    // it table by table would leave it with as much again unused.
    qsizetype size = 12 + 16 * qsizetype(count);
    for (const auto& [tag, table] : tables)
        size += (table.size() + 3) & ~qsizetype(3);
    QByteArray font;
    font.reserve(size);
    Put32(font, tables.count("glyf") ? 0x00010000 : 0x4F54544F);   // TrueType or 'OTTO'
    Put16(font, count);
    Put16(font, quint16(power * 16));
    Put16(font, log2);
    Put16(font, quint16(count * 16 - power * 16));
    quint32 offset = quint32(12 + 16 * count);
    qsizetype headOffset = 0;
    for (const auto& [tag, table] : tables) {
        font += tag;
        Put32(font, 0);   // the checksum, once the table is in place
        Put32(font, offset);
        Put32(font, quint32(table.size()));
        if (tag == "head")
            headOffset = offset;
        offset += quint32((table.size() + 3) & ~qsizetype(3));
    }
    qsizetype entry = 12;
    for (auto& [tag, table] : tables) {
        const qsizetype at = font.size();
        if (table.file.isEmpty()) {
            font += table.data;
            table.data = QByteArray();   // a table goes as soon as it is copied
        } else {
            QFile file(table.file);
            font.resize(at + table.length);
            if (!file.open(QIODevice::ReadOnly) || !file.seek(table.at)
                || file.read(font.data() + at, table.length) != table.length)
                return {};
        }
        char sum[4];
        qToBigEndian(Checksum(QByteArray::fromRawData(font.constData() + at, font.size() - at)), sum);
        font.replace(entry + 4, 4, QByteArray(sum, 4));
        entry += 16;
        while (font.size() % 4)
            font.append('\0');
    }
    char adjust[4];
    qToBigEndian(quint32(0xB1B0AFBA - Checksum(font)), adjust);
    font.replace(headOffset + 8, 4, QByteArray(adjust, 4));
    return font;
}

QString PrintFamily()
{
    return TheFaces().registered ? kFamily : QString();
}

QFont PrintFont(const QFont& font)
{
    const int weight = font.weight() >= QFont::DemiBold ? QFont::Bold : QFont::Normal;
    Faces& faces = TheFaces();
    auto it = faces.made.find(weight);
    if (it == faces.made.end()) {
        // Made once per weight, from the face "宋体" stands for.
        std::map<char16_t, char32_t> standIns;
        const QByteArray data = RebuildFace(SongTi(12, weight == QFont::Bold), kFamily, &standIns);
        const int id = data.isEmpty() ? -1 : Register(data, weight == QFont::Bold);
        const bool ok = id >= 0 && QFontDatabase::applicationFontFamilies(id).contains(kFamily);
        it = faces.made.insert(weight, ok);
        if (ok)
            faces.standIns.insert(PostScriptName(kFamily, weight == QFont::Bold), standIns);
        faces.registered = faces.registered || ok;
    }
    if (!it.value())
        return font;
    QFont out(kFamily);
    out.setPointSizeF(font.pointSizeF());
    out.setWeight(QFont::Weight(weight));
    out.setItalic(font.italic());
    return out;
}

namespace {

// A number written in a PDF after key ("/Size 25", "/ToUnicode 16 0 R").
qint64 NumberAfter(const QByteArray& text, const QByteArray& key, qsizetype from = 0)
{
    const qsizetype at = text.indexOf(key, from);
    if (at < 0)
        return -1;
    qsizetype p = at + key.size();
    while (p < text.size() && (text.at(p) == ' ' || text.at(p) == '\n' || text.at(p) == '\r'))
        ++p;
    qsizetype end = p;
    while (end < text.size() && text.at(end) >= '0' && text.at(end) <= '9')
        ++end;
    bool ok = false;
    const qint64 n = text.mid(p, end - p).toLongLong(&ok);
    return ok ? n : -1;
}

QByteArray Utf16Hex(char32_t c)
{
    QByteArray out;
    const QString text = QString::fromUcs4(&c, 1);
    for (const QChar unit : text)
        out += QByteArray::number(unit.unicode(), 16).rightJustified(4, '0').toUpper();
    return out;
}

// A ToUnicode map with each stand-in replaced by the character it stands
// for; a run of consecutive values that holds one is written out value by
// value. The lines are those of the PDF writer: "<cid> <cid> <value>" and
// "<cid> <cid> [<value> ...]".
QByteArray ReplaceStandIns(const QByteArray& cmap, const std::map<char16_t, char32_t>& standIns, bool* changed)
{
    auto value = [&](uint v) {
        const auto it = standIns.find(char16_t(v));
        if (v > 0xFFFF || it == standIns.end())
            return QByteArray::number(v, 16).rightJustified(4, '0').toUpper();
        *changed = true;
        return Utf16Hex(it->second);
    };
    QList<QByteArray> lines = cmap.split('\n');
    for (QByteArray& line : lines) {
        if (line.size() < 16 || line.at(0) != '<' || line.at(5) != '>' || line.at(7) != '<' || line.at(12) != '>')
            continue;
        bool okFirst = false, okLast = false;
        const uint first = line.mid(1, 4).toUInt(&okFirst, 16);
        const uint last = line.mid(8, 4).toUInt(&okLast, 16);
        if (!okFirst || !okLast || last < first)
            continue;
        const QByteArray rest = line.mid(14).trimmed();
        QList<uint> values;
        if (rest.startsWith('<') && rest.endsWith('>')) {
            bool ok = false;
            const uint start = rest.mid(1, rest.size() - 2).toUInt(&ok, 16);
            if (!ok)
                continue;
            for (uint i = 0; i <= last - first; ++i)
                values << start + i;
        } else if (rest.startsWith('[')) {
            for (const QByteArray& token : rest.mid(1).split(' ')) {
                if (token.startsWith('<') && token.endsWith('>')) {
                    bool ok = false;
                    values << token.mid(1, token.size() - 2).toUInt(&ok, 16);
                }
            }
        } else {
            continue;
        }
        bool any = false;
        for (uint v : values)
            any = any || (v <= 0xFFFF && standIns.count(char16_t(v)));
        if (!any)
            continue;
        QByteArray out = line.left(14) + '[';
        for (uint v : values)
            out += '<' + value(v) + "> ";
        out += ']';
        line = out;
    }
    return lines.join('\n');
}

} // namespace

QByteArray WithCharactersBeyondTheBmp(const QByteArray& pdf)
{
    return pdf + CharactersBeyondTheBmpUpdate(pdf, 0);
}

QByteArray CharactersBeyondTheBmpUpdate(const QByteArray& pdf, qint64 offset)
{
    const Faces& faces = TheFaces();
    bool any = false;
    for (const auto& standIns : faces.standIns)
        any = any || !standIns.empty();
    if (!any)
        return {};

    // The text maps of the rebuilt faces: a Type0 font of ours names its
    // ToUnicode object.
    QList<QPair<qint64, const std::map<char16_t, char32_t>*>> maps;
    static const QByteArray kType0 = "/Subtype /Type0";
    for (qsizetype at = pdf.indexOf(kType0); at >= 0; at = pdf.indexOf(kType0, at + 1)) {
        const qsizetype start = pdf.lastIndexOf("obj", at);
        const qsizetype end = pdf.indexOf("endobj", at);
        if (start < 0 || end < 0)
            break;
        const QByteArray dict = pdf.mid(start, end - start);
        const qsizetype name = dict.indexOf("/BaseFont /");
        if (name < 0)
            continue;
        qsizetype nameEnd = name + 11;
        while (nameEnd < dict.size() && !QByteArrayView(" \n\r/>").contains(dict.at(nameEnd)))
            ++nameEnd;
        QByteArray base = dict.mid(name + 11, nameEnd - name - 11);
        if (base.size() > 7 && base.at(6) == '+')
            base = base.mid(7);   // a subset's tag
        const auto it = faces.standIns.constFind(base);
        const qint64 object = NumberAfter(dict, "/ToUnicode");
        if (it != faces.standIns.constEnd() && !it->empty() && object > 0)
            maps << qMakePair(object, &it.value());
    }

    QList<QPair<qint64, QByteArray>> replaced;   // object, its new stream
    for (const auto& [object, standIns] : maps) {
        const qsizetype at = pdf.indexOf('\n' + QByteArray::number(object) + " 0 obj");
        const qsizetype stream = at < 0 ? -1 : pdf.indexOf("stream\n", at);
        const qsizetype end = stream < 0 ? -1 : pdf.indexOf("\nendstream", stream);
        if (end < 0)
            continue;
        bool changed = false;
        const QByteArray cmap = ReplaceStandIns(pdf.mid(stream + 7, end - stream - 7), *standIns, &changed);
        if (changed)
            replaced << qMakePair(object, cmap);
    }
    if (replaced.isEmpty())
        return {};

    // An update appended to the file: the new objects, their cross-reference
    // section and a trailer that points back to the previous one.
    const qsizetype trailer = pdf.lastIndexOf("trailer");
    const qint64 size = NumberAfter(pdf, "/Size", trailer);
    const qint64 root = NumberAfter(pdf, "/Root", trailer);
    const qint64 info = NumberAfter(pdf, "/Info", trailer);
    const qint64 previous = NumberAfter(pdf, "startxref", pdf.lastIndexOf("startxref"));
    if (trailer < 0 || size < 0 || root < 0 || previous < 0)
        return {};
    // Offsets in the file: the text given starts offset bytes into it.
    const qint64 start = offset + pdf.size();
    QByteArray out;
    if (!pdf.endsWith('\n'))
        out += '\n';
    QList<QPair<qint64, qint64>> offsets;
    for (const auto& [object, cmap] : replaced) {
        offsets << qMakePair(object, start + out.size());
        out += QByteArray::number(object) + " 0 obj\n<< /Length " + QByteArray::number(cmap.size())
             + " >>\nstream\n" + cmap + "\nendstream\nendobj\n";
    }
    const qint64 xref = start + out.size();
    out += "xref\n";
    for (const auto& [object, offset] : offsets)
        out += QByteArray::number(object) + " 1\n" + QByteArray::number(offset).rightJustified(10, '0')
             + " 00000 n \n";
    out += "trailer\n<<\n/Size " + QByteArray::number(size) + "\n/Root " + QByteArray::number(root) + " 0 R\n";
    if (info >= 0)
        out += "/Info " + QByteArray::number(info) + " 0 R\n";
    out += "/Prev " + QByteArray::number(previous) + "\n>>\nstartxref\n" + QByteArray::number(xref) + "\n%%EOF\n";
    return out;
}

} // namespace report
