// The built-in last-resort font: a CFF-flavoured sfnt with one glyph, a box
// (glyph 0), drawn for every character no other font has. Its bytes are
// written by tools/fontgen/fontgen.py (--builtin) into tykBuiltinFont.inc;
// the CTest check tyk.fontgen.regenerate compares them with a fresh run.

#include <cstddef>

#include "text/services/fonts/tykFont.h"

namespace tyk {

namespace {

constexpr std::uint8_t kBuiltinFont[] = {
#include "text/services/fonts/tykBuiltinFont.inc"
};

} // namespace

const std::uint8_t* tykBuiltinFontBytes(std::uint32_t* length)
{
    *length = std::uint32_t(sizeof kBuiltinFont);
    return kBuiltinFont;
}

} // namespace tyk
