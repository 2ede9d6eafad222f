#pragma once
// A FreeType glyph outline walked into the same element records the
// recording path sink keeps (16.16 coordinates). Header only: included by
// the comparison test and the benchmark, which link FreeType themselves.

#include <cstdint>
#include <vector>

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H

#include "text/services/fonts/cff/tykGlyphPath.h"

namespace tyk::test {

struct FreetypeOutlineWalk {
    std::vector<tykPathElement> elements;
    tykPathPoint current{0, 0};
    // FT_LOAD_NO_SCALE gives font units; scaled loads give 26.6.
    int shift = 16;

    tykPathPoint point(const FT_Vector* v) const
    {
        return {std::int32_t(v->x * (std::int64_t(1) << shift)), std::int32_t(v->y * (std::int64_t(1) << shift))};
    }
    void add(std::int32_t kind, tykPathPoint p1, tykPathPoint p2 = {}, tykPathPoint p3 = {})
    {
        elements.push_back({current, p1, p2, p3, kind});
        current = kind == tykPathCubic ? p3 : kind == tykPathQuadratic ? p2 : p1;
    }

    // Walks the glyph slot's outline; false when FreeType refuses it.
    bool walk(const FT_Outline* outline)
    {
        static const FT_Outline_Funcs funcs = {
            [](const FT_Vector* to, void* user) {
                auto* self = static_cast<FreetypeOutlineWalk*>(user);
                self->add(tykPathMove, self->point(to));
                return 0;
            },
            [](const FT_Vector* to, void* user) {
                auto* self = static_cast<FreetypeOutlineWalk*>(user);
                self->add(tykPathLine, self->point(to));
                return 0;
            },
            [](const FT_Vector* control, const FT_Vector* to, void* user) {
                auto* self = static_cast<FreetypeOutlineWalk*>(user);
                self->add(tykPathQuadratic, self->point(control), self->point(to));
                return 0;
            },
            [](const FT_Vector* c1, const FT_Vector* c2, const FT_Vector* to, void* user) {
                auto* self = static_cast<FreetypeOutlineWalk*>(user);
                self->add(tykPathCubic, self->point(c1), self->point(c2), self->point(to));
                return 0;
            },
            0,
            0,
        };
        elements.clear();
        return FT_Outline_Decompose(const_cast<FT_Outline*>(outline), &funcs, this) == 0;
    }
};

} // namespace tyk::test
