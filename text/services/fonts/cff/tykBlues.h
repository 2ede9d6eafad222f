#pragma once
// Hint edges and blue zones. A hint edge is one side of a horizontal stem (or
// a ghost or synthetic edge) in character and device space; the blue zones of
// the current Private DICT capture stem edges that lie near the font's
// alignment heights and move them onto the zone's flat edge, fitted to the
// pixel grid.

#include <cstdint>

#include "text/services/fonts/cff/tykCff.h"

namespace tyk {

enum : std::uint32_t {
    tykHintGhostBottom = 0x01,
    tykHintGhostTop = 0x02,
    tykHintPairBottom = 0x04,
    tykHintPairTop = 0x08,
    tykHintLocked = 0x10,
    tykHintSynthetic = 0x20,
};

struct tykHintEdge {
    std::uint32_t flags;
    std::uint32_t stemIndex;
    std::int32_t csCoord;  // 16.16 font units
    std::int32_t dsCoord;  // 16.16 device units
    std::int32_t scale;    // slope to the next edge of the map
};

void tykHintEdgeZero(tykHintEdge* edge);
inline bool tykHintEdgeIsValid(const tykHintEdge* e) { return e->flags != 0; }
inline bool tykHintEdgeIsPair(const tykHintEdge* e) { return (e->flags & 0x0C) != 0; }
inline bool tykHintEdgeIsPairTop(const tykHintEdge* e) { return (e->flags & tykHintPairTop) != 0; }
inline bool tykHintEdgeIsTop(const tykHintEdge* e) { return (e->flags & 0x0A) != 0; }
inline bool tykHintEdgeIsBottom(const tykHintEdge* e) { return (e->flags & 0x05) != 0; }
inline bool tykHintEdgeIsLocked(const tykHintEdge* e) { return (e->flags & tykHintLocked) != 0; }
inline bool tykHintEdgeIsSynthetic(const tykHintEdge* e) { return (e->flags & tykHintSynthetic) != 0; }
inline void tykHintEdgeLock(tykHintEdge* e) { e->flags |= tykHintLocked; }

struct tykBlueZone {
    std::int32_t csBottomEdge, csTopEdge, csFlatEdge;  // 16.16 font units
    std::int32_t dsFlatEdge;                           // 16.16 device units
    std::int32_t bottomZone;
};

struct tykBlues {
    const tykCffPrivate* priv;
    std::int32_t scale;  // inner scaleY
    std::int32_t count;
    std::int32_t suppressOvershoot;
    std::int32_t doEmBoxHints;
    std::int32_t blueScale;  // 16.16
    std::int32_t boost;      // 16.16
    tykHintEdge emBoxTopEdge, emBoxBottomEdge;
    tykBlueZone zones[12];
};

// What the zones depend on besides the Private DICT: the request's y scale,
// the vertical darkening, the stem-darkening flag, and for ideographic fonts
// the font's units per em and line ascender and descender (font units).
struct tykBluesRequest {
    std::int32_t scaleY;
    std::int32_t darkenY;
    bool stemDarkening;
    std::int32_t unitsPerEm;
    std::int32_t ascender;
    std::int32_t descender;
};

void tykBluesInit(tykBlues* blues, const tykCffPrivate* priv, const tykBluesRequest& request);
// Captures the pair (either may be invalid) in the first zone that holds it;
// both valid edges then move together and are locked.
bool tykBluesCapture(const tykBlues* blues, tykHintEdge* bottom, tykHintEdge* top);

} // namespace tyk
