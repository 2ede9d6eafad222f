// A text display node's anti-aliasing settings: whether its text uses the
// distance-field renderer, its grid fitting and the stroke's thickness and
// sharpness. The node keeps one (SObject::getCSMSettings), made from its
// character's CSMTextSettings record and made again when the character's
// record changes (SObject::refreshCSMSettings). What the settings resolve
// to also depends on the node's movie (its anti-alias override and SWF
// version) and on the player's renderer, reached through the player.
#pragma once

#include <cstdint>

#include "text/glyphs/GlyphMemory.h"

class GlyphPlayerServices;
class SObject;

namespace pellior {

class CSMSettings : public SystemAllocated {
public:
    // useAdvanced: 0 no, 1 yes, 3 decided by the movie's SWF version.
    static constexpr int32_t kAdvancedByVersion = 3;
    // gridFit: 0 none, 1 pixel, 2 sub-pixel, 7 the renderer's default.
    static constexpr int32_t kGridFitNone = 0;
    static constexpr int32_t kGridFitPixel = 1;
    static constexpr int32_t kGridFitSubpixel = 2;
    static constexpr int32_t kGridFitDefault = 7;

    // The defaults of a record's fields: advanced by version, the
    // renderer's grid fitting, no thickness or sharpness.
    CSMSettings(SObject* node, int32_t settingsVersion) : node(node), settingsVersion(settingsVersion) {}
    virtual ~CSMSettings() = default;
    CSMSettings(const CSMSettings&) = delete;
    CSMSettings& operator=(const CSMSettings&) = delete;

    int32_t useAdvanced = kAdvancedByVersion;
    int32_t gridFit = kGridFitDefault;
    float thickness = 0.0f;
    float sharpness = 0.0f;
    SObject* node;
    // The character's CSM settings version when the record was made.
    int32_t settingsVersion;
    // The adjusted cut-offs are the shifts alone, without the row's values.
    bool fixedOffsets = false;
};

// A new record for node from a CSMTextSettings body (after the text id):
// its flags byte gives useAdvanced (bits 7-6) and gridFit (bits 5-3), then
// thickness and sharpness follow as little-endian floats. A body cut short
// reads 0 for what it lacks; without a body useAdvanced is 0.
CSMSettings* createCSMSettings(const uint8_t* settingsBody, int32_t bodyLength, SObject* node,
                               int32_t settingsVersion);

// The grid fitting the settings ask for: gridFit, with 7 replaced by the
// default of the player's renderer (999, not set, meaning pixel fitting).
int32_t resolveTextAntiAliasMode(GlyphPlayerServices* player, const CSMSettings* settings);

// 1 when the settings' text is drawn with advanced anti-aliasing: the
// anti-alias override of the node's movie unless it is 999 (default), else
// useAdvanced, where 3 means advanced in content above SWF version 7.
int32_t resolveAdvancedAntiAliasing(GlyphPlayerServices* player, const CSMSettings* settings);

}  // namespace pellior
