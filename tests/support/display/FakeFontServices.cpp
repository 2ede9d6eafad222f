/*
 * Stands in for a font scaler with tables held in memory. Bytes go into a stream, a stream opens
 * as a font, a font yields a scaler, and the scaler keeps the size mode that the metrics call
 * reads. Font and scaler handles hold no glyph data: calls read the shared glyphs and characterMap
 * when they are made, so a test's edits reach fonts that are already open. Creating raises a live
 * counter and closing lowers it, so a leak shows as a counter above zero.
 */
#include "tests/support/display/FakeFontServices.h"

#include <cstdlib>
#include <cstring>

// The fake's objects: what each handle points at.
struct EmbeddedFontStream {
    std::vector<uint8_t> bytes;
};
struct EmbeddedFontObject {
    int32_t id;
};
struct EmbeddedGlyphScaler {
    int32_t sizeMode = 0;
    int32_t flags = 0;
    int32_t thirdMode = 0;
};

namespace display_test {

namespace {

// A move or a line takes one point, a curve two. The triangle's four commands use 1 + 1 + 1 + 2 =
// 5 points; nothing here checks that balance for glyphs a test adds.
constexpr int32_t kMove = 1;
constexpr int32_t kLine = 2;
constexpr int32_t kCurve = 3;
constexpr int32_t kError = 1;

constexpr int32_t em(double v) { return static_cast<int32_t>(v * 65536.0); }

} // namespace

FakeFontServices::FakeFontServices()
{
    // A square from (1/4, 0) to (3/4, 1/2) em, above the baseline.
    glyphs[1] = FakeGlyph{{kMove, kLine, kLine, kLine, kLine},
                          {em(0.25), 0, em(0.75), 0, em(0.75), em(0.5), em(0.25), em(0.5), em(0.25), 0},
                          em(1.0)};
    // A triangle whose left side bows outwards.
    glyphs[2] = FakeGlyph{{kMove, kLine, kLine, kCurve},
                          {em(0.125), 0, em(0.875), 0, em(0.5), em(0.75), em(0.125), em(0.5), em(0.125), 0},
                          em(1.0)};
    glyphs[0] = FakeGlyph{{}, {}, em(0.5)};
    characterMap = {{'A', 1}, {'a', 1}, {'B', 2}};
}

FakeFontServices::~FakeFontServices() = default;

std::vector<uint8_t> FakeFontServices::fontBytes()
{
    // sizeof counts the key's terminating zero, 17 + 1 = 18 bytes, so the result has 22; openFont
    // compares that zero as well.
    std::vector<uint8_t> bytes(sizeof kFakeFontKey + 4);
    std::memcpy(bytes.data(), kFakeFontKey, sizeof kFakeFontKey);
    for (size_t i = 0; i < 4; ++i)
        bytes[sizeof kFakeFontKey + i] = static_cast<uint8_t>(i + 1);
    return bytes;
}

uint16_t FakeFontServices::count() const
{
    // Gaps count too: adding glyph 5 to 0, 1 and 2 gives 6, and asking for glyph 3 or 4 then
    // reports an error.
    return glyphs.empty() ? 0 : static_cast<uint16_t>(glyphs.rbegin()->first + 1);
}

void* FakeFontServices::allocate(size_t bytes)
{
    ++liveBlocks;
    return std::malloc(bytes);
}

void FakeFontServices::release(void* block)
{
    --liveBlocks;
    std::free(block);
}

EmbeddedFontStream* FakeFontServices::createStream(const uint8_t* bytes, int32_t length)
{
    calls.push_back("stream " + std::to_string(length));
    ++liveStreams;
    // The stream owns a copy, so the caller's buffer may go once this returns.
    return new EmbeddedFontStream{std::vector<uint8_t>(bytes, bytes + length)};
}

void FakeFontServices::closeStream(EmbeddedFontStream* stream)
{
    --liveStreams;
    delete stream;
}

EmbeddedFontObject* FakeFontServices::openFont(EmbeddedFontStream* stream)
{
    const size_t keyLength = sizeof kFakeFontKey;
    // The length test comes first so that memcmp never reads beyond a short stream. A refusal logs
    // no call, counts no font and leaves the stream for the caller to close.
    if (stream->bytes.size() < keyLength || std::memcmp(stream->bytes.data(), kFakeFontKey, keyLength) != 0)
        return nullptr;
    calls.push_back("font");
    ++liveFonts;
    return new EmbeddedFontObject{liveFonts};
}

void FakeFontServices::setFontUserData(EmbeddedFontObject*, void* data)
{
    userData = data;
}

void FakeFontServices::closeFont(EmbeddedFontObject* font)
{
    --liveFonts;
    delete font;
}

int32_t FakeFontServices::glyphForCode(EmbeddedFontObject*, uint16_t code, uint16_t* glyph)
{
    ++lookups;
    // The code widens to 0 to 65535, so the default -1 matches none. An error leaves *glyph
    // unwritten, while an unmapped code succeeds with glyph 0.
    if (failingCode == code)
        return kError;
    const auto found = characterMap.find(code);
    *glyph = found == characterMap.end() ? 0 : found->second;
    return 0;
}

EmbeddedGlyphScaler* FakeFontServices::createScaler(EmbeddedFontObject*, int32_t mode)
{
    // Logged before the failure check, so a refused scaler still shows in calls.
    calls.push_back("scaler " + std::to_string(mode));
    if (failScaler)
        return nullptr;
    ++liveScalers;
    return new EmbeddedGlyphScaler;
}

void FakeFontServices::closeScaler(EmbeddedGlyphScaler* scaler)
{
    --liveScalers;
    delete scaler;
}

uint16_t FakeFontServices::glyphCount(EmbeddedGlyphScaler*)
{
    return count();
}

int32_t FakeFontServices::setSizeMode(EmbeddedGlyphScaler* scaler, int32_t mode)
{
    calls.push_back("size " + std::to_string(mode) + (guardDepth ? " guarded" : ""));
    scaler->sizeMode = mode;
    return 0;
}

int32_t FakeFontServices::setFlags(EmbeddedGlyphScaler* scaler, int32_t flags)
{
    calls.push_back("flags " + std::to_string(flags) + (guardDepth ? " guarded" : ""));
    scaler->flags = flags;
    return 0;
}

int32_t FakeFontServices::setThirdMode(EmbeddedGlyphScaler* scaler, int32_t mode)
{
    calls.push_back("third " + std::to_string(mode));
    scaler->thirdMode = mode;
    return failThirdMode ? kError : 0;
}

int32_t FakeFontServices::glyphMetrics(EmbeddedGlyphScaler* scaler, uint16_t glyph, EmbeddedGlyphMetrics* out)
{
    calls.push_back("metrics " + std::to_string(glyph) + (guardDepth ? " guarded" : ""));
    const auto found = glyphs.find(glyph);
    if (failMetrics || found == glyphs.end())
        return kError;
    // Pixel sizes (mode 2) are whole pixels of a 16-pixel em; otherwise the em.
    const int32_t advance = found->second.advance;
    // One em, 65536, becomes 1 * 16 << 16 = 1048576, which is 16 pixels in 16.16.
    out->advanceX = scaler->sizeMode == 2 ? (advance >> 16) * 16 << 16 : advance;
    out->advanceY = 0;
    return 0;
}

int32_t FakeFontServices::glyphOutline(EmbeddedGlyphScaler*, uint16_t glyph, const int32_t transform[4],
                                       EmbeddedGlyphOutline* out)
{
    calls.push_back("outline " + std::to_string(glyph) + (guardDepth ? " guarded" : ""));
    std::memcpy(lastTransform, transform, sizeof lastTransform);
    const auto found = glyphs.find(glyph);
    if (failOutline || found == glyphs.end())
        return kError;
    m_outlineCommands = found->second.commands;
    m_outlineCoordinates.clear();
    const std::vector<int32_t>& p = found->second.points;
    for (size_t i = 0; i + 1 < p.size(); i += 2) {
        // Products of two 16.16 values need 64 bits. At 16 pixels per em, 1048576 * 16384 (a
        // quarter em) >> 16 is 262144, or 4 pixels.
        const int64_t x = p[i];
        const int64_t y = p[i + 1];
        m_outlineCoordinates.push_back(static_cast<int32_t>((transform[0] * x + transform[2] * y) >> 16));
        m_outlineCoordinates.push_back(static_cast<int32_t>((transform[1] * x + transform[3] * y) >> 16));
    }
    // These point into members, so the outline holds only until the next successful glyphOutline
    // call or the end of this object.
    out->commands = m_outlineCommands.data();
    out->commandCount = static_cast<int32_t>(m_outlineCommands.size());
    out->coordinates = m_outlineCoordinates.data();
    out->coordinateCount = static_cast<int32_t>(m_outlineCoordinates.size());
    return 0;
}

void FakeFontServices::enterGuard()
{
    ++guardDepth;
    calls.push_back("guard");
}

void FakeFontServices::leaveGuard()
{
    --guardDepth;
    calls.push_back("unguard");
}

} // namespace display_test
