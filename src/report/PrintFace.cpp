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

QByteArray WriteNames(const QString& family, bool bold)
{
    const QString style = bold ? QStringLiteral("Bold") : QStringLiteral("Regular");
    QString postscript = family + u'-' + style;
    postscript.remove(u' ');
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

quint32 Checksum(const QByteArray& data)
{
    quint32 sum = 0;
    QByteArray padded = data;
    while (padded.size() % 4)
        padded.append('\0');
    for (qsizetype i = 0; i < padded.size(); i += 4)
        sum += U32(padded, i);
    return sum;
}

// The faces made so far, by weight.
struct Faces {
    QHash<int, bool> made;        // weight -> a rebuilt face exists
    bool registered = false;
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

// The tables of one face in a font file (a collection's face by its index),
// read with plain reads: empty when the file cannot be read as a font.
std::map<QByteArray, QByteArray> ReadFileTables(const QString& path, int index, const QList<QByteArray>& tags)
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
    std::map<QByteArray, QByteArray> out;
    for (int i = 0; i < count; ++i) {
        const QByteArray tag = records.mid(16 * i, 4);
        if (!tags.contains(tag))
            continue;
        const quint32 length = U32(records, 16 * i + 12);
        QByteArray data = read(U32(records, 16 * i + 8), length);
        if (data.size() != qsizetype(length))
            return {};
        out.emplace(tag, std::move(data));
    }
    return out;
}

// The tables of the face behind a raw font. They are read from its file
// where fontconfig names the file and the file's face is the same one (its
// head, maxp and hhea tables alike): the font engine maps the file, and a
// table copied through that mapping would keep every page of it in memory
// for as long as the face is in use, tens of megabytes for a CJK face.
// Otherwise they are copied from the face as the engine has it.
std::map<QByteArray, QByteArray> FaceTables(const QRawFont& raw, const QList<QByteArray>& tags)
{
    std::map<QByteArray, QByteArray> tables;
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
            if (it == tables.end() || it->second != raw.fontTable(tag.constData())) {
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
                tables.emplace(tag, std::move(data));
        }
    }
    return tables;
}

} // namespace

QByteArray RebuildFace(const QFont& source, const QString& family)
{
    const QRawFont raw = QRawFont::fromFont(source);
    if (!raw.isValid())
        return {};

    // Every table that draws or measures a glyph, as it is; the character
    // map and the names rewritten; the glyph substitutions left out.
    static const QList<QByteArray> kTags = {"BASE", "CFF ", "CFF2", "GDEF", "GPOS", "OS/2", "VORG", "cvt ",
                                            "fpgm", "gasp", "glyf", "hdmx", "head", "hhea", "hmtx", "kern",
                                            "loca", "maxp", "post", "prep", "vhea", "vmtx", "cmap"};
    std::map<QByteArray, QByteArray> tables = FaceTables(raw, kTags);
    const auto cmap = tables.find("cmap");
    const CharMap map = cmap == tables.end() ? CharMap() : ReadCharMap(cmap->second);
    if (map.empty())
        return {};
    if (!tables.count("head") || !tables.count("maxp") || !tables.count("hmtx")
        || !(tables.count("CFF ") || tables.count("CFF2") || tables.count("glyf")))
        return {};
    tables["cmap"] = WriteCharMap(OneCharacterPerGlyph(map));
    tables["name"] = WriteNames(family, raw.weight() >= QFont::DemiBold);
    QByteArray& head = tables["head"];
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
    for (const auto& [tag, data] : tables)
        size += (data.size() + 3) & ~qsizetype(3);
    QByteArray font;
    font.reserve(size);
    Put32(font, tables.count("glyf") ? 0x00010000 : 0x4F54544F);   // TrueType or 'OTTO'
    Put16(font, count);
    Put16(font, quint16(power * 16));
    Put16(font, log2);
    Put16(font, quint16(count * 16 - power * 16));
    quint32 offset = quint32(12 + 16 * count);
    qsizetype headOffset = 0;
    for (const auto& [tag, data] : tables) {
        font += tag;
        Put32(font, Checksum(data));
        Put32(font, offset);
        Put32(font, quint32(data.size()));
        if (tag == "head")
            headOffset = offset;
        offset += quint32((data.size() + 3) & ~qsizetype(3));
    }
    for (auto& [tag, data] : tables) {
        font += data;
        data = QByteArray();   // a table goes as soon as it is copied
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
        const QByteArray data = RebuildFace(SongTi(12, weight == QFont::Bold), kFamily);
        const int id = data.isEmpty() ? -1 : Register(data, weight == QFont::Bold);
        const bool ok = id >= 0 && QFontDatabase::applicationFontFamilies(id).contains(kFamily);
        it = faces.made.insert(weight, ok);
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

} // namespace report
