// PlaceInfo: the placement record a control tag hands to the display list,
// built on the stack for one tag. Every field starts at the value it has
// when the tag does not give it.
#pragma once

#include "player/classic/model/ScriptAtom.h"
#include "player/foundation/geometry/ColorTransform.h"
#include "player/foundation/geometry/MATRIX.h"
#include "player/foundation/geometry/SRGB.h"

#include <cstdint>

class IContentVersion;
class ScriptThread;
class SurfaceFilterList;
struct SCharacter;

struct PlaceInfo {
    // Which fields a placement gives: PlaceObject2's flag byte, PlaceObject3's
    // second byte shifted left by 8.
    static constexpr uint32_t kMove = 0x0001;
    static constexpr uint32_t kHasCharacter = 0x0002;
    static constexpr uint32_t kHasMatrix = 0x0004;
    static constexpr uint32_t kHasColorTransform = 0x0008;
    static constexpr uint32_t kHasRatio = 0x0010;
    static constexpr uint32_t kHasName = 0x0020;
    static constexpr uint32_t kHasClipDepth = 0x0040;
    static constexpr uint32_t kHasClipActions = 0x0080;
    static constexpr uint32_t kHasFilterList = 0x0100;
    static constexpr uint32_t kHasBlendMode = 0x0200;
    static constexpr uint32_t kHasCacheAsBitmap = 0x0400;
    static constexpr uint32_t kHasClassName = 0x0800;
    static constexpr uint32_t kHasImage = 0x1000;
    static constexpr uint32_t kHasVisible = 0x2000;
    static constexpr uint32_t kHasOpaqueBackground = 0x4000;
    // The blend mode of a placement without one (normal).
    static constexpr uint8_t kBlendNormal = 1;

    // The identity matrix takes the float form when the player's content is
    // of version 8 or later, else the fixed form (also without a player);
    // the colour transform is the identity and the name is name (the
    // no-name atom for PlaceObject, the player's empty name for PlaceObject2
    // and 3).
    PlaceInfo(const IContentVersion* player, ScriptAtom name);

    MATRIX mat;
    ColorTransform cxform;
    uint32_t flags = 0;
    SCharacter* character = nullptr;
    ScriptThread* thread = nullptr;
    int32_t depth = 0;
    uint16_t ratio = 0;
    uint16_t clipDepth = 0;
    ScriptAtom name;
    const uint8_t* clipActions = nullptr;
    int32_t clipActionsLength = 0;
    int32_t swfVersion = 0;
    int32_t clipActionsOffset = 0;
    uint8_t blendMode = kBlendNormal;
    SurfaceFilterList* filters = nullptr;
    uint8_t cacheAsBitmap = 0;
    uint8_t visible = 1;
    SRGB opaqueBackground{0};
};
