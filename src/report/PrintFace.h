#pragma once
// The face the reports are printed in: the installed Song face ("宋体" as the
// font substitutions resolve it), rebuilt so that every glyph the reports draw
// stands for exactly one character.
//
// A PDF's text layer (what a reader copies or searches) is written by Qt from
// the font's character map read backwards: for each glyph the lowest character
// that maps to it, and nothing for a glyph that no character maps to. The CJK
// faces break both: they map the Kangxi and supplementary radicals (U+2E80 to
// U+2FDF) to the glyphs of the ideographs they look like, so 日 comes back as
// the radical ⽇; and their shaping rules swap digits after a Latin letter for
// alternates outside the character map, so "A10010" comes back as "A". The
// rebuilt face keeps the outlines and metrics, maps each glyph from one
// character only (the one that is its own normal form) and has no glyph
// substitution rules, so what is printed is what the PDF's text says.
#include <QByteArray>
#include <QFont>
#include <map>

namespace report {

// The print face in the font's size and weight (the reports print in "宋体"
// only); the font itself when no rebuilt face could be made (no CJK face
// installed, or one whose tables cannot be read).
QFont PrintFont(const QFont& font);

// The family name of the rebuilt faces, empty until one was made.
QString PrintFamily();

// The font file of a face rebuilt from the given one's tables (exposed for
// tests); empty when the face has no usable character map. standIns gets the
// stand-ins the face was given (see below).
QByteArray RebuildFace(const QFont& source, const QString& family,
                       std::map<char16_t, char32_t>* standIns = nullptr);

// The PDF writer reads a face's character map for the BMP only, so a glyph
// that only a character beyond it maps to (𠮷, U+20BB7) would be drawn but
// missing from the PDF's text. The rebuilt face therefore also maps such a
// glyph from a stand-in of the Private Use Area, which the PDF's text map
// then names; this puts the characters they stand for in their place, as an
// update appended to the PDF. The PDF is given back unchanged when it names
// no stand-in.
QByteArray WithCharactersBeyondTheBmp(const QByteArray& pdf);
// The same update alone, to be appended to the file, from the file's end as
// far back as its fonts and trailer (the PDF writer writes them last): pdf
// is that end, which starts offset bytes into the file. Empty when the PDF
// names no stand-in.
QByteArray CharactersBeyondTheBmpUpdate(const QByteArray& pdf, qint64 offset);

} // namespace report
