// Static text in device fonts: the font check (once per text) and the runs
// of character codes handed to the platform's device-text hook.
#include "player/display/text/DeviceStaticText.h"

#include "player/display/DisplayPlayer.h"
#include "player/display/draw/DisplayRenderState.h"
#include "player/display/node/SObject.h"
#include "player/display/text/StaticText.h"
#include "player/display/text/StaticTextRecords.h"
#include "player/foundation/geometry/MatrixConcat.h"
#include "player/foundation/text/CodePageText.h"
#include "player/swf/CharacterDictionary.h"
#include "player/swf/SCharacter.h"
#include "player/swf/ScriptPlayer.h"
#include "player/swf/SwfPlayerServices.h"
#include "player/swf/TagCodes.h"
#include "render/software/RRaster.h"
#include "render/software/RasterPaint.h"
#include "vm/gc/SystemAlloc.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>

namespace {

using statictext::TextRecords;
using namespace statictext::recordflags;

// DefineFontInfo's flags: 16-bit codes.
constexpr uint8_t kDeviceInfoWideCodes = 0x01;
// The system code page for names of content before SWF 6.
constexpr int kSystemCodePage = 6;

// A font's info block read up to its code table.
struct DeviceFontInfo {
    std::string name;
    uint8_t flags = 0;
    // The code table and its length in bytes.
    const uint8_t* codes = nullptr;
    int64_t codesLength = 0;
    int width = 1;
};

void askPlayerToQuit(const SObject* node)
{
    ScriptPlayer* movie = node->character->m_player;
    if (SwfPlayerServices* services = movie ? movie->services() : nullptr)
        services->requestQuit();
}

// Reads the font's info block: false when it has none, or (with *truncated
// set) when the name runs past the block.
bool readFontInfo(SCharacter* font, int version, DeviceFontInfo* out, bool* truncated)
{
    *truncated = false;
    const SCharacter::FontData& f = font->u.font;
    if (!f.fontInfo || f.fontInfoLength <= 0)
        return false;
    const uint8_t* info = f.fontInfo;
    const int64_t length = f.fontInfoLength;
    const int64_t nameLength = info[0];
    // The name, then the flags byte.
    if (1 + nameLength + 1 > length) {
        *truncated = true;
        return false;
    }
    std::string raw(reinterpret_cast<const char*>(info) + 1, static_cast<size_t>(nameLength));
    // Names stop at their first zero byte.
    raw.resize(std::char_traits<char>::length(raw.c_str()));
    if (version >= 6) {
        out->name = raw;
    } else {
        char* converted = codePageTextToNewUtf8(raw.c_str(), kSystemCodePage, false);
        out->name = converted ? converted : "";
        Krgc::systemFreeIfSet(converted);
    }
    int64_t pos = 1 + nameLength;
    out->flags = info[pos++];
    out->width = (out->flags & kDeviceInfoWideCodes) ? 2 : 1;
    if (f.fontInfoTagCode == swftag::kDefineFontInfo2 && version >= 6)
        ++pos;
    out->codes = info + (pos < length ? pos : length);
    out->codesLength = pos < length ? length - pos : 0;
    return true;
}

SCharacter* recordFont(const SObject* node, uint16_t id)
{
    ScriptPlayer* movie = node->character->m_player;
    return movie ? CharacterDictionary::find(movie, id) : nullptr;
}

bool isFontWithData(const SCharacter* font)
{
    return font && font->m_type == SCharacter::kFont && font->m_data &&
           font->m_dataLength != SCharacter::kUnknownLength;
}

// The first pass: every font of the text must be a usable device font.
// Returns the text's new state.
uint8_t checkFonts(SObject* node, DeviceTextHook* hook, int version)
{
    TextRecords records(node->character);
    if (!records.isOpen())
        return DeviceStaticText::kTextUnusable;
    while (records.nextRecord()) {
        if (records.flags & kRecordHasFont) {
            SCharacter* font = recordFont(node, records.fontId);
            if (!isFontWithData(font))
                return DeviceStaticText::kTextUnusable;
            uint8_t& state = font->u.font.deviceFontState;
            // Fonts with glyph outlines are drawn from them; the device
            // path cannot name them to the platform without an info block.
            if (state == DeviceStaticText::kFontUnknown && StaticText::fontGlyphCount(font) == 0) {
                DeviceFontInfo info;
                bool truncated = false;
                const bool read = readFontInfo(font, version, &info, &truncated);
                if (truncated) {
                    askPlayerToQuit(node);
                    return DeviceStaticText::kTextUnusable;
                }
                // The platform is asked for every named font, whatever its
                // flags say.
                const bool found = read && hook->deviceFontExists(info.name);
                const bool usable = found && (info.flags & 0xF0) == DeviceStaticText::kDeviceFontFlags;
                state = usable ? DeviceStaticText::kFontUsable : DeviceStaticText::kFontUnusable;
            }
            if (state != DeviceStaticText::kFontUsable)
                return DeviceStaticText::kTextUnusable;
        }
        // Glyph entries are skipped.
        uint32_t index = 0;
        int32_t advance = 0;
        while (records.nextGlyph(&index, &advance)) {
        }
    }
    return DeviceStaticText::kTextChecked;
}

// The glyph scale height / 1024 in the player's matrix form.
void setDeviceGlyphScale(MATRIX* m, int32_t height, bool useFloat)
{
    if (useFloat) {
        const float s = static_cast<float>(height) / 1024.0f;
        m->form = kMatrixFormFloat;
        m->_fp = MatrixFloatCoefficients{s, 0, 0, s};
    } else {
        const int32_t s = static_cast<int32_t>(int64_t{height} * 64);
        m->form = kMatrixFormFixed;
        m->_fixed = MatrixFixedCoefficients{s, 0, 0, s};
    }
}

// The device units of an accumulated advance: times the x scale, in float
// or as a 16.16 product rounded at bit 15.
int32_t deviceAdvance(int64_t advance, const MATRIX& m)
{
    if (matrixIsFloat(&m))
        return static_cast<int32_t>(std::lround(static_cast<double>(advance) * m._fp.a));
    return static_cast<int32_t>((advance * m._fixed.a + 0x8000) >> 16);
}

// The run's matrix in the hook's form: float from SWF 8 on; before, the y
// scale in 1/64 units with the ratio of the x and y scales.
void setRunMatrix(DeviceTextRun* run, const MATRIX& glyph, bool version8)
{
    run->matrix = glyph;
    run->floatMatrix = version8;
    const double a = matrixGetA(&glyph);
    const double d = matrixGetD(&glyph);
    if (version8) {
        if (!matrixIsFloat(&run->matrix))
            matrixToFloat(&run->matrix);
        run->yScale64 = 0;
        run->xToYRatio = 0;
        return;
    }
    run->yScale64 = static_cast<int32_t>(std::lround(d * 64.0));
    run->xToYRatio = d != 0 ? static_cast<int32_t>(std::lround(a / d * 65536.0)) : 0;
}

// A scale of 1 / pixelScale: render units to device pixels.
void toDevicePixels(MATRIX* m, int32_t pixelScale)
{
    if (pixelScale <= 1)
        return;
    MATRIX unit;
    if (matrixIsFloat(m)) {
        const float s = 1.0f / static_cast<float>(pixelScale);
        matrixSetScaleFloat(s, s, &unit);
    } else {
        const int32_t s = 0x10000 / pixelScale;
        matrixSetScale(s, s, &unit);
    }
    MATRIX scaled;
    matrixConcat(m, &unit, &scaled);
    *m = scaled;
}

// The second pass: the records as runs to the hook.
void drawRuns(SObject* node, const MATRIX& drawMatrix, int32_t pixelScale, DeviceTextHook* hook, void* context,
              int version, bool useFloat)
{
    TextRecords records(node->character);
    if (!records.isOpen())
        return;
    // Text space to device: the text matrix, the drawing matrix, device
    // pixels.
    MATRIX textToDevice;
    matrixConcat(&records.textMatrix, &drawMatrix, &textToDevice);
    toDevicePixels(&textToDevice, pixelScale);

    SCharacter* font = nullptr;
    DeviceFontInfo info;
    DeviceTextRun run;
    MATRIX glyphScale{};
    setDeviceGlyphScale(&glyphScale, 0, useFloat);
    int32_t x = 0;
    int32_t y = 0;
    while (records.nextRecord()) {
        if (records.flags & kRecordHasFont) {
            font = recordFont(node, records.fontId);
            bool truncated = false;
            info = DeviceFontInfo{};
            if (!isFontWithData(font) || !readFontInfo(font, version, &info, &truncated)) {
                if (truncated)
                    askPlayerToQuit(node);
                return;
            }
            run.fontName = info.name;
            run.height = records.height;
            setDeviceGlyphScale(&glyphScale, records.height, useFloat);
        }
        if (records.flags & kRecordHasColour)
            std::copy(records.colour, records.colour + 4, run.colour);
        if (records.flags & kRecordHasX)
            x = records.x;
        if (records.flags & kRecordHasY)
            y = records.y;
        // Runs of up to kMaxCodes glyphs of the record; each starts where
        // the run before it ended.
        uint32_t index = 0;
        int32_t advance = 0;
        bool more = records.nextGlyph(&index, &advance);
        while (more) {
            MATRIX placed = glyphScale;
            placed.tx = x;
            placed.ty = y;
            MATRIX glyphMatrix;
            matrixConcat(&placed, &textToDevice, &glyphMatrix);
            setRunMatrix(&run, glyphMatrix, useFloat);
            run.count = 0;
            int64_t accumulated = 0;
            int64_t stepped = 0;
            while (more && run.count < DeviceTextRun::kMaxCodes) {
                const int64_t at = int64_t{index} * info.width;
                uint16_t code = 0;
                if (font && at + info.width <= info.codesLength)
                    code = static_cast<uint16_t>(statictext::readLE(info.codes + at, info.width));
                accumulated += advance;
                const int32_t step = static_cast<int32_t>(deviceAdvance(accumulated, textToDevice) - stepped);
                run.codes[run.count] = code;
                run.steps[run.count] = step;
                stepped += step;
                ++run.count;
                more = records.nextGlyph(&index, &advance);
            }
            if (font)
                hook->drawDeviceTextRun(run, context);
            x += static_cast<int32_t>(accumulated);
        }
    }
}

}  // namespace

bool DeviceStaticText::draw(SObject* node, const MATRIX& drawMatrix, DisplayRenderState* state,
                            DeviceTextHook* hook, void* context)
{
    if (!node || !hook || !node->character || node->character->m_type != SCharacter::kText ||
        node->character->m_tagCode != swftag::kDefineText)
        return false;
    uint8_t& textState = node->character->u.text.deviceTextState;
    if (textState == kTextUnusable)
        return false;
    ScriptPlayer* movie = node->character->m_player;
    const int version = movie ? movie->getVersion() : 0;
    if (textState == kTextUnchecked)
        textState = checkFonts(node, hook, version);
    if (textState != kTextChecked)
        return false;
    // Device text lies over what was rasterised so far.
    if (state && state->raster)
        rasterFinishPass(state->raster);
    DisplayPlayer* player = corePlayerOfGCObject(node);
    const bool useFloat = player && player->isVersion8OrLater();
    drawRuns(node, drawMatrix, state ? state->pixelScale : 1, hook, context, version, useFloat);
    return true;
}
