// Static text in device fonts: DefineText characters whose fonts carry no
// glyph outlines (a DefineFont of no glyphs described by a DefineFontInfo or
// DefineFontInfo2 block) are drawn with the platform's fonts. The fonts are
// checked once against the platform's font lookup; then the text records
// become runs of character codes with device x steps, handed to the
// platform's device-text hook.
#pragma once

#include "player/foundation/geometry/MATRIX.h"

#include <cstdint>
#include <string>

class SObject;
struct DisplayRenderState;

// One run of a record: up to kMaxCodes codes in one font.
struct DeviceTextRun {
    static constexpr int32_t kMaxCodes = 126;
    // The character codes (8-bit, or 16-bit with the font info's wide-codes
    // flag) and each one's x step in device units.
    uint16_t codes[kMaxCodes] = {};
    int32_t steps[kMaxCodes] = {};
    int32_t count = 0;
    // The font's name in UTF-8, the text height in twips and the colour
    // (red, green, blue, alpha).
    std::string fontName;
    int32_t height = 0;
    uint8_t colour[4] = {0, 0, 0, 255};
    // The glyph matrix: the glyph scale (height / 1024), the text matrix,
    // the drawing matrix, then device pixels. Content of SWF 8 and later
    // hands it in float form (floatMatrix set); older content hands the y
    // scale in 1/64 units and the x to y scale ratio in 16.16.
    MATRIX matrix{};
    bool floatMatrix = false;
    int32_t yScale64 = 0;
    int32_t xToYRatio = 0;
};

// The platform's side: its font lookup and its drawing of one run.
class DeviceTextHook {
public:
    virtual ~DeviceTextHook() = default;
    // Whether the platform has a font of this (UTF-8) name.
    virtual bool deviceFontExists(const std::string& name) = 0;
    // Draws one run into the context the render traversal was given.
    virtual void drawDeviceTextRun(const DeviceTextRun& run, void* context) = 0;
};

class DeviceStaticText {
public:
    // The text character's and the font's states (kept in their records).
    static constexpr uint8_t kTextUnchecked = 0;
    static constexpr uint8_t kTextChecked = 1;
    static constexpr uint8_t kTextUnusable = 2;
    static constexpr uint8_t kFontUnknown = 0;
    static constexpr uint8_t kFontUsable = 1;
    static constexpr uint8_t kFontUnusable = 2;
    // The font-info flags a usable device font carries in its top bits.
    static constexpr uint8_t kDeviceFontFlags = 0x10;

    // Draws a DefineText node's records with device fonts under the drawing
    // matrix: true when the node was handled (its runs went to the hook),
    // false for other characters, text marked unusable, or fonts that are
    // not device fonts. The render state's pending pass is finished first
    // so that the runs lie over what was rasterised.
    static bool draw(SObject* node, const MATRIX& drawMatrix, DisplayRenderState* state, DeviceTextHook* hook,
                     void* context);
};
