#pragma once
// Fixture fonts of the shaping tests, written with SfntWriter: a Latin font
// (ligature, mark, kerning, lining digits), an Arabic font (joining forms,
// cursive attachment, a mark), a Devanagari font (half form, reph; with the
// newer or only the older script tag), a Thai font (with or without GSUB,
// with the private-use fallback forms) and a CJK font (ideographs, kana and
// full-width punctuation). Each carries a name table, glyf and loca, so that
// fontconfig and FreeType can read it from a file.

#include <cstdint>
#include <string>
#include <vector>

#include "tests/support/text/SfntWriter.h"

namespace tyk::test {

namespace latin {
enum : std::uint32_t {
    NOTDEF, SPACE, O, F, I, C, E, ACUTE, EACUTE, FFI, ZERO, PERIOD, ZERO_LINING, FI, GLYPHS
};
}
namespace arabic {
enum : std::uint32_t {
    NOTDEF, SPACE, ALEF, ALEF_FINA, BEH, BEH_INIT, BEH_MEDI, BEH_FINA, FATHA, GLYPHS
};
}
namespace devanagari {
enum : std::uint32_t { NOTDEF, KA, SSA, VIRAMA, I_MATRA, RA, KA_HALF, REPH, DOTTED, GLYPHS };
}
namespace thai {
enum : std::uint32_t {
    NOTDEF, SPACE, KO_KAI, PO_PLA, MAI_EK, NIKHAHIT, SARA_AA, SARA_AM, SARA_I, MAI_EK_SHIFTED, MAI_EK_LOWERED,
    SARA_I_SHIFTED, GLYPHS
};
}
namespace cjk {
enum : std::uint32_t { NOTDEF, ONE, TWO, A_KANA, COMMA, CORNER_OPEN, STOP, PAREN_OPEN, GLYPHS };
}

ByteVector latinFontBytes();
ByteVector arabicFontBytes();
ByteVector devanagariFontBytes(bool newerTag);
ByteVector thaiFontBytes(bool withGsub);
ByteVector cjkFontBytes();

// Writes every fixture font into dir and a fontconfig file (returned path)
// that lists only dir and the DejaVu faces, with alias rules mapping the
// default fallback families to the fixture fonts.
std::string writeFixtureFonts(const std::string& dir);

} // namespace tyk::test
