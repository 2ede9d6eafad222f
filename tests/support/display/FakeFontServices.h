// A fake of the text services' embedded-font calls, serving one hand-made
// font: glyph 0 the missing glyph (empty), glyph 1 a square ('A' and 'a'),
// glyph 2 a triangle with a curved side ('B'). Font bytes open only when
// they start with kFakeFontKey, so a DefineFont4 body in a test is the key.
//
// Outlines are points in 16.16 em units mapped by the scaler transform
// (16.16 pixels per em): x' = (a x + c y) >> 16, y' = (b x + d y) >> 16.
// Tests may add glyphs, inject errors, and read the calls in order.
#pragma once

#include "player/swf/EmbeddedFontServices.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace display_test {

inline constexpr char kFakeFontKey[] = "ZinthTwoGlyphFont";

// One glyph of the fake font: command words and their em points (two
// coordinates each, 16.16).
struct FakeGlyph {
    std::vector<int32_t> commands;
    std::vector<int32_t> points;
    int32_t advance = 0x10000;
};

class FakeFontServices final : public EmbeddedFontServices {
public:
    FakeFontServices();
    ~FakeFontServices();
    FakeFontServices(const FakeFontServices&) = delete;
    FakeFontServices& operator=(const FakeFontServices&) = delete;

    // The font bytes of the fake: the key and a few bytes after it.
    static std::vector<uint8_t> fontBytes();

    void* allocate(size_t bytes) override;
    void release(void* block) override;
    EmbeddedFontStream* createStream(const uint8_t* bytes, int32_t length) override;
    void closeStream(EmbeddedFontStream* stream) override;
    EmbeddedFontObject* openFont(EmbeddedFontStream* stream) override;
    void setFontUserData(EmbeddedFontObject* font, void* data) override;
    void closeFont(EmbeddedFontObject* font) override;
    int32_t glyphForCode(EmbeddedFontObject* font, uint16_t code, uint16_t* glyph) override;
    EmbeddedGlyphScaler* createScaler(EmbeddedFontObject* font, int32_t mode) override;
    void closeScaler(EmbeddedGlyphScaler* scaler) override;
    uint16_t glyphCount(EmbeddedGlyphScaler* scaler) override;
    int32_t setSizeMode(EmbeddedGlyphScaler* scaler, int32_t mode) override;
    int32_t setFlags(EmbeddedGlyphScaler* scaler, int32_t flags) override;
    int32_t setThirdMode(EmbeddedGlyphScaler* scaler, int32_t mode) override;
    int32_t glyphMetrics(EmbeddedGlyphScaler* scaler, uint16_t glyph, EmbeddedGlyphMetrics* out) override;
    int32_t glyphOutline(EmbeddedGlyphScaler* scaler, uint16_t glyph, const int32_t transform[4],
                         EmbeddedGlyphOutline* out) override;
    void enterGuard() override;
    void leaveGuard() override;

    // The font: glyphs by index (the count is the map's highest index + 1)
    // and the character map.
    std::map<uint16_t, FakeGlyph> glyphs;
    std::map<uint16_t, uint16_t> characterMap;
    // Errors to inject.
    bool failScaler = false;
    bool failThirdMode = false;
    bool failMetrics = false;
    bool failOutline = false;
    // A code whose lookup reports an error (none: -1).
    int32_t failingCode = -1;
    // The calls of interest in order ("guard", "size 2", "flags 3", ...).
    std::vector<std::string> calls;
    // Objects alive, and the user data the font got.
    int32_t liveStreams = 0;
    int32_t liveFonts = 0;
    int32_t liveScalers = 0;
    int32_t liveBlocks = 0;
    int32_t lookups = 0;
    int32_t guardDepth = 0;
    void* userData = nullptr;
    // The last outline transform.
    int32_t lastTransform[4] = {};

private:
    uint16_t count() const;
    std::vector<int32_t> m_outlineCommands;
    std::vector<int32_t> m_outlineCoordinates;
};

} // namespace display_test
