#pragma once

// Tag helpers: the control tags of a timeline and the file-level tags. Each
// helper returns the tag with the smallest header that holds its body; the
// optional flag words let a test announce fields that are not there.

#include "tests/support/swf/SwfRecords.h"
#include "tests/support/swf/SwfTagWriter.h"

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace swftest {

SwfTag showFrame();
SwfTag end();

// PlaceObject: the colour transform (CXFORM) is written only when given.
SwfTag placeObject(uint16_t characterId, uint16_t depth, const Matrix& matrix = {},
                   const std::optional<ColorTransform>& colorTransform = {});

// The fields PlaceObject2 and PlaceObject3 share; each is written when present.
struct PlaceFields {
    bool move = false;
    uint16_t depth = 1;
    std::optional<uint16_t> characterId;
    std::optional<Matrix> matrix;
    std::optional<ColorTransform> colorTransform;  // CXFORMWITHALPHA
    std::optional<uint16_t> ratio;
    std::optional<std::string> name;
    std::optional<uint16_t> clipDepth;
    std::optional<std::vector<uint8_t>> clipActions;  // a whole CLIPACTIONS record, as given
};

struct PlaceObject2 : PlaceFields {
    // The flags byte as written; by default it announces the fields present.
    std::optional<uint8_t> flags;
};

struct PlaceObject3 : PlaceFields {
    std::optional<std::string> className;
    bool hasImage = false;
    std::optional<std::vector<uint8_t>> filters;  // a whole FILTERLIST, as given
    std::optional<uint8_t> blendMode;
    std::optional<uint8_t> cacheAsBitmap;
    std::optional<uint8_t> visible;
    std::optional<Rgba> opaqueBackground;
    // The two flag bytes as written (the PlaceObject2 byte low, the second high).
    std::optional<uint16_t> flags;
};

enum PlaceFlag : uint16_t {
    kPlaceMove = 0x0001,
    kPlaceHasCharacter = 0x0002,
    kPlaceHasMatrix = 0x0004,
    kPlaceHasColorTransform = 0x0008,
    kPlaceHasRatio = 0x0010,
    kPlaceHasName = 0x0020,
    kPlaceHasClipDepth = 0x0040,
    kPlaceHasClipActions = 0x0080,
    kPlaceHasFilterList = 0x0100,
    kPlaceHasBlendMode = 0x0200,
    kPlaceHasCacheAsBitmap = 0x0400,
    kPlaceHasClassName = 0x0800,
    kPlaceHasImage = 0x1000,
    kPlaceHasVisible = 0x2000,
    kPlaceHasOpaqueBackground = 0x4000,
};

SwfTag placeObject2(const PlaceObject2& place);
SwfTag placeObject3(const PlaceObject3& place);
// The flags that announce exactly the fields present.
uint8_t presentFlags(const PlaceObject2& place);
uint16_t presentFlags(const PlaceObject3& place);

// One clip event of a CLIPACTIONS record.
struct ClipActionRecord {
    uint32_t events = 0;                  // ClipEventFlags
    std::optional<uint8_t> keyCode;       // with the key-press event
    std::vector<uint8_t> actions = {0};  // action records, as given
};
constexpr uint32_t kClipEventKeyPress = 0x00020000;
// CLIPACTIONS: event flags of 16 bits up to SWF 5, of 32 bits from SWF 6.
std::vector<uint8_t> clipActions(std::span<const ClipActionRecord> records, uint8_t swfVersion = 6);

SwfTag removeObject(uint16_t characterId, uint16_t depth);
SwfTag removeObject2(uint16_t depth);
SwfTag freeCharacter(uint16_t characterId);
SwfTag setBackgroundColor(Rgb color);
SwfTag frameLabel(std::string_view name, bool namedAnchor = false);
SwfTag setTabIndex(uint16_t depth, uint16_t tabIndex);
// Tag 85 of movies made in memory: a bitmap placed as a bitmap display object.
SwfTag placeBitmap(uint16_t bitmapId, uint16_t depth, const Rect& bounds);

enum FileAttribute : uint32_t {
    kAttrUseNetwork = 0x01,
    kAttrActionScript3 = 0x08,
    kAttrHasMetadata = 0x10,
    kAttrUseGpu = 0x20,
    kAttrUseDirectBlit = 0x40,
};

SwfTag fileAttributes(uint32_t flags = kAttrActionScript3);
SwfTag scriptLimits(uint16_t maxRecursionDepth = 1000, uint16_t timeoutSeconds = 15);
SwfTag debugId(const std::array<uint8_t, 16>& uuid);
SwfTag enableDebugger2(std::string_view passwordDigest, uint16_t reserved = 0);
// Protect: no body, or the reserved word and a password digest.
SwfTag protect(const std::optional<std::string>& passwordDigest = {});
SwfTag metadata(std::string_view xml);

}  // namespace swftest
