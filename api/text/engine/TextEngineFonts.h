// How the text engine finds the text-services font of a font description:
// the name list split at commas, each name looked up as a device font (the
// generic names mapped) or as an embedded CFF font of the running movie, and
// the engine's font set when no name is found, so the answer is never null.
// Also the font metrics of ElementFormat.getFontMetrics, worked out from a
// font in font units.
#pragma once

#include <cstdint>
#include <string>

namespace tyk {
struct tykFont;
}

namespace tolvane {

struct FontDescriptionState;
class PlayerToplevel;
class Toplevel;

// The names of a font name list, in order: each piece has its leading
// spaces skipped, a piece that ends at a comma loses its trailing spaces
// too (the last piece keeps them), and an empty piece ends the list.
// visit is called with each name in turn until it answers true (then so
// does this).
template <class Visit>
bool forEachFontName(const std::string& list, Visit&& visit)
{
    std::string name;
    size_t at = 0;
    while (at <= list.size()) {
        while (at < list.size() && list[at] == ' ')
            ++at;
        const size_t comma = list.find(',', at);
        const bool last = comma == std::string::npos;
        size_t end = last ? list.size() : comma;
        if (!last) {
            while (end > at && list[end - 1] == ' ')
                --end;
        }
        if (end == at)
            return false;
        name.assign(list, at, end - at);
        if (visit(name))
            return true;
        if (last)
            return false;
        at = comma + 1;
    }
    return false;
}

void splitFontNames(const std::string& list, std::string* names, int32_t capacity, int32_t* count);

// The text-services font of an embedded CFF font of the running movie (the
// toplevel's movie when no code runs) with that name and style (1 bold,
// 2 italic); fallBack lets another style of the name answer. Null when the
// movie has none or its font has no data.
tyk::tykFont* findEmbeddedCffFont(PlayerToplevel* toplevel, const char* name, uint8_t style, bool fallBack);
// A device font of that name (UTF-16) with the style, or null.
tyk::tykFont* openDeviceFontByName(Toplevel* toplevel, const std::u16string& name, uint8_t style);

// The font a description asks for, or the engine's font set: never null
// (the set failing raises the text-services error).
tyk::tykFont* resolveTextEngineFont(Toplevel* toplevel, const FontDescriptionState* description);

// ElementFormat's font metrics at a size: the em box (x, y, width, height)
// and the eight line values, in the order of the FontMetrics constructor.
// A font whose units per em are 0 gives all zeros. The status of the first
// failing read is kept in *status (the values are then unusable).
struct EngineFontMetrics {
    double emBox[4];
    double values[8];
};
EngineFontMetrics engineFontMetrics(const tyk::tykFont* font, double fontSize, uint32_t* status);

}  // namespace tolvane
