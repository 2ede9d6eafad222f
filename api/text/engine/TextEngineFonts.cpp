/*
 * Turns a font description into a text-services font, and scales a font's own measurements to a
 * size. Resolution tries the names in list order and stops at the first hit, looking among
 * embedded fonts or device fonts as the description says, and falls back to the engine's font set.
 * The metrics share one status word across their reads and are filled in only while it is still
 * zero.
 */
#include "api/text/engine/TextEngineFonts.h"

#include "api/text/engine/FontDescriptionObject.h"
#include "api/text/engine/TextEngineValues.h"
#include "api/toplevel/PlayerToplevel.h"
#include "player/swf/EmbeddedFontTextServices.h"
#include "player/swf/SCharacter.h"
#include "player/swf/ScriptPlayer.h"
#include "text/classic/CTEDevice.h"
#include "text/classic/CTETextServices.h"
#include "text/services/fonts/tykFont.h"
#include "vm/core/AvmCore.h"
#include "vm/values/strings/String.h"


namespace tolvane {

namespace {

ScriptPlayer* runningMovie(PlayerToplevel* toplevel)
{
    // The movie of the running code comes first, so a name is looked up among the fonts of the
    // movie that asks; the toplevel's movie serves when no code runs.
    if (CodeContext* context = toplevel->core()->currentCodeContext())
        return static_cast<PlayerCodeContext*>(context)->movie();
    return toplevel->getScriptPlayer();
}

}  // namespace

void splitFontNames(const std::string& list, std::string* names, int32_t capacity, int32_t* count)
{
    *count = 0;
    // The count is compared after the store, so names needs room for at least one entry. With
    // capacity 2, "A, B, C" stores A and B and the walk ends there.
    forEachFontName(list, [&](const std::string& name) {
        names[(*count)++] = name;
        return *count >= capacity;
    });
}

tyk::tykFont* findEmbeddedCffFont(PlayerToplevel* toplevel, const char* name, uint8_t style, bool fallBack)
{
    ScriptPlayer* movie = runningMovie(toplevel);
    if (!movie)
        return nullptr;
    SCharacter* character = movie->findFont(name, style, true, fallBack);
    if (!character)
        return nullptr;
    EmbeddedFontObject* data = character->getFontData();
    return data ? EmbeddedFontTextServices::textServicesFont(data) : nullptr;
}

tyk::tykFont* openDeviceFontByName(Toplevel* toplevel, const std::u16string& name, uint8_t style)
{
    if (name.empty())
        return nullptr;
    TextServicesContext* context = getTextServices(toplevel);
    return findDeviceFont(context, reinterpret_cast<const uint16_t*>(name.data()), static_cast<uint32_t>(name.size()),
                          (style & 1) != 0, (style & 2) != 0);
}

tyk::tykFont* resolveTextEngineFont(Toplevel* toplevel, const FontDescriptionState* description)
{
    PlayerToplevel* player = PlayerToplevel::of(toplevel);
    tyk::tykFont* found = nullptr;
    if (description) {
        // The shift binds tighter than the or, so bold and italic together give 1 | 2 = 3. This
        // relies on both flags being 0 or 1.
        const uint8_t style = static_cast<uint8_t>(description->bold | description->italic << 1);
        const bool embedded = description->embeddedCFF != 0;
        forEachFontName(textengine::utf8Of(toplevel->core(), description->fontName.value()),
                        [&](const std::string& name) {
                            if (embedded) {
                                // Because another style of the name may answer here, an earlier
                                // name in a different style wins over a later name in the exact
                                // style.
                                found = findEmbeddedCffFont(player, name.c_str(), style, true);
                            } else {
                                // The mapped name read back as a script string gives its UTF-16.
                                const std::string mapped = CTEDevice::mapGenericFaceForEngine(name);
                                found = openDeviceFontByName(
                                    toplevel, textengine::utf16Of(toplevel->core()->newStringFromUtf8CString(mapped.c_str())),
                                    style);
                            }
                            // Answering true ends the walk, so found keeps the first hit; a failed
                            // lookup leaves it null and the next name is tried.
                            return found != nullptr;
                        });
    }
    if (found)
        return found;
    // Reached with no description, an empty name list, or no name that matched.
    return getEngineFontSet(getTextServices(toplevel));
}

EngineFontMetrics engineFontMetrics(const tyk::tykFont* font, double fontSize, uint32_t* status)
{
    EngineFontMetrics out{};
    const double u = static_cast<double>(tyk::tykFontUnitsPerEm(status, font));
    // Everything below divides by the units per em, so a zero must leave here with the zeroed
    // result.
    if (*status != 0 || u == 0)
        return out;
    const double s = fontSize;
    int32_t strikeoutPosition = 0, strikeoutSize = 0, underlinePosition = 0, underlineThickness = 0;
    tyk::tykFontStrikeout(font, &strikeoutPosition, &strikeoutSize);
    tyk::tykFontUnderline(font, &underlinePosition, &underlineThickness);
    // The pair read with 1 gives the em box its x and width, the pair read with 0 its y and
    // height.
    const double bt = tyk::tykFontBaseline(status, font, tyk::tykBaselineIdeographicBottom, 1);
    const double tt = tyk::tykFontBaseline(status, font, tyk::tykBaselineIdeographicTop, 1);
    const double bf = tyk::tykFontBaseline(status, font, tyk::tykBaselineIdeographicBottom, 0);
    const double tf = tyk::tykFontBaseline(status, font, tyk::tykBaselineIdeographicTop, 0);
    int32_t subX = 0, subY = 0, subDx = 0, subDy = 0, superX = 0, superY = 0, superDx = 0, superDy = 0;
    tyk::tykFontSubscript(font, &subX, &subY, &subDx, &subDy);
    tyk::tykFontSuperscript(font, &superX, &superY, &superDx, &superDy);
    if (*status != 0)
        return out;
    out.emBox[0] = s * bt / u;
    // Font units run upward and the box downward, hence the minus. With 1000 units per em, size
    // 20, top 880 and bottom -120, y is -17.6 and the height 20.
    out.emBox[1] = -s * tf / u;
    out.emBox[2] = s * (tt - bt) / u;
    out.emBox[3] = s * (tf - bf) / u;
    out.values[0] = -s * strikeoutPosition / u;
    out.values[1] = s * strikeoutSize / u;
    out.values[2] = -s * underlinePosition / u;
    out.values[3] = s * underlineThickness / u;
    // The subscript and superscript values are fractions of the em and leave the size out: 650 of
    // 1000 units gives 0.65 at every size.
    out.values[4] = subDy / u;
    out.values[5] = subY / u;
    out.values[6] = -superDy / u;
    out.values[7] = superY / u;
    return out;
}

}  // namespace tolvane
