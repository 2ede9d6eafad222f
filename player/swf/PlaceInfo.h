// PlaceInfo: the placement record every placer fills (the control tags,
// timeline seeks, the clip copies of script) and the display list reads,
// built on the stack for one placement. Every field starts at the value it
// has when the placer does not give it.
#pragma once

#include "player/classic/model/ScriptAtom.h"
#include "player/foundation/geometry/ColorTransform.h"
#include "player/foundation/geometry/MATRIX.h"
#include "player/foundation/geometry/SRGB.h"

#include <cstdint>

class IContentVersion;
class ScriptObject;
class ScriptThread;
class SurfaceFilterList;
struct SCharacter;
namespace tolvane {
class ScriptObject;
}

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
    // How the node is to be made: a private copy of a movie root (a clip
    // showing a loaded movie, duplicated by script: type 97), and placed by
    // script (the node is marked PlacedByScript).
    static constexpr uint32_t kMovieRootCopy = 0x10000;
    static constexpr uint32_t kPlacedByScript = 0x20000;
    // The 16-bit blend value of the node is carried over (an emptied clip).
    static constexpr uint32_t kHasBlendValue = 0x40000;
    // The blend mode of a placement without one (normal).
    static constexpr uint8_t kBlendNormal = 1;

    // The identity matrix takes the float form when the player's content is
    // of version 8 or later, else the fixed form (also without a player);
    // the colour transform is the identity and the name is name (the
    // no-name atom for PlaceObject, the player's empty name for PlaceObject2
    // and 3).
    PlaceInfo(const IContentVersion* player, ScriptAtom name);

    MATRIX matrix;
    ColorTransform colorTransform;
    uint32_t flags = 0;
    SCharacter* character = nullptr;
    // The timeline that issued the placement (not read by placement).
    ScriptThread* thread = nullptr;
    int32_t depth = 0;
    uint16_t ratio = 0;
    uint16_t clipDepth = 0;
    // The node gets TimelineDetached: the timeline will not modify it.
    uint8_t timelineDetached = 0;
    ScriptAtom name;
    const uint8_t* clipActions = nullptr;
    int32_t clipActionsLength = 0;
    // A classic object whose properties initialise the clip, or null.
    ScriptObject* initObject = nullptr;
    // The SWF version under which the clip actions are read.
    int32_t version = 0;
    // The absolute position of the clip actions in the movie's stream.
    int32_t clipActionsPosition = 0;
    // The node gets IsolatedRoot.
    uint8_t isolatedRoot = 0;
    uint8_t blendMode = kBlendNormal;
    SurfaceFilterList* filters = nullptr;
    uint8_t cacheAsBitmap = 0;
    // The display object to bind to the new node, or null.
    tolvane::ScriptObject* scriptObject = nullptr;
    uint8_t visible = 1;
    SRGB opaqueBackground{0};
    // Passed to the clip-action reader with the clip actions.
    int32_t clipEventWidth = 0;
    // With kHasBlendValue: the node's 16-bit blend value.
    uint16_t blendValue = 0;
    // Set by the tag handlers: a sprite placed shows its first frame when
    // the placing tag ends (ScriptThread::showFirstFrame), not inside the
    // placement.
    bool firstFrameAfterTag = false;
};
