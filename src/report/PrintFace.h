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
#include <QFont>

namespace report {

// The print face in the font's size and weight (the reports print in "宋体"
// only); the font itself when no rebuilt face could be made (no CJK face
// installed, or one whose tables cannot be read).
QFont PrintFont(const QFont& font);

// The family name of the rebuilt faces, empty until one was made.
QString PrintFamily();

// The font file of a face rebuilt from the given one's tables (exposed for
// tests); empty when the face has no usable character map.
QByteArray RebuildFace(const QFont& source, const QString& family);

} // namespace report
