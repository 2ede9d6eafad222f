// A node's anti-aliasing settings and the rules that resolve them.
#include "text/glyphs/CSMSettings.h"

#include <cstring>

#include "text/glyphs/GlyphPlayerServices.h"
#include "text/glyphs/Pellior.h"

namespace pellior {

namespace {

constexpr int32_t kNoOverride = Pellior::kNotSet;
// SWF versions above this one draw text of useAdvanced 3 with the renderer.
constexpr int32_t kLastVersionWithoutAdvanced = 7;
constexpr int32_t kUnknownVersion = 10;

// Reads little-endian words out of a record; what lies past its end reads
// as 0, as the SWF reader does.
class SettingsReader {
public:
    SettingsReader(const uint8_t* bytes, int32_t length) : m_bytes(bytes), m_length(length > 0 ? length : 0) {}
    uint8_t byte() { return m_position < m_length ? m_bytes[m_position++] : 0; }
    float littleEndianFloat()
    {
        uint32_t bits = 0;
        for (int shift = 0; shift < 32; shift += 8)
            bits |= uint32_t{byte()} << shift;
        float value;
        std::memcpy(&value, &bits, sizeof value);
        return value;
    }

private:
    const uint8_t* m_bytes;
    int32_t m_length;
    int32_t m_position = 0;
};

// The movie whose override and version decide for the settings' node.
ScriptPlayer* movieOfSettings(GlyphPlayerServices* player, const CSMSettings* settings)
{
    return player && settings->node ? player->nodeCharacterMovie(settings->node) : nullptr;
}

}  // namespace

CSMSettings* createCSMSettings(const uint8_t* settingsBody, int32_t bodyLength, SObject* node,
                               int32_t settingsVersion)
{
    auto* settings = new CSMSettings(node, settingsVersion);
    if (!settingsBody) {
        settings->useAdvanced = 0;
        return settings;
    }
    SettingsReader reader(settingsBody, bodyLength);
    const uint8_t flags = reader.byte();
    settings->useAdvanced = flags >> 6;
    settings->gridFit = (flags >> 3) & 7;
    settings->thickness = reader.littleEndianFloat();
    settings->sharpness = reader.littleEndianFloat();
    return settings;
}

int32_t resolveTextAntiAliasMode(GlyphPlayerServices* player, const CSMSettings* settings)
{
    if (!settings)
        return CSMSettings::kGridFitPixel;
    if (settings->gridFit != CSMSettings::kGridFitDefault)
        return settings->gridFit;
    // A renderer not made yet has its default still unset.
    const Pellior* renderer = player ? player->pelliorSlot() : nullptr;
    const int32_t fit = renderer ? renderer->defaultGridFit : Pellior::kNotSet;
    return fit == Pellior::kNotSet ? CSMSettings::kGridFitPixel : fit;
}

int32_t resolveAdvancedAntiAliasing(GlyphPlayerServices* player, const CSMSettings* settings)
{
    if (!settings)
        return 0;
    ScriptPlayer* movie = movieOfSettings(player, settings);
    if (settings->node && movie) {
        const int32_t override = player->movieTextAntiAliasOverride(movie);
        if (override != kNoOverride)
            return override == 1 ? 1 : 0;
    }
    if (settings->useAdvanced != CSMSettings::kAdvancedByVersion)
        return settings->useAdvanced == 1 ? 1 : 0;
    const int32_t version = movie ? player->movieVersion(movie) : kUnknownVersion;
    return version > kLastVersionWithoutAdvanced ? 1 : 0;
}

}  // namespace pellior
