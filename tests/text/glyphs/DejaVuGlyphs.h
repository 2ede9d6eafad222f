#pragma once
// Glyph outlines of DejaVu Sans as the renderer layer hands them to the
// distance-field core: quadratic outlines on a 1024-unit em with y down (the
// SWF font glyph convention), read through FreeType. Header only: the tests
// and the benchmark link FreeType themselves.

#include <cstdint>
#include <vector>

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H

#include "text/glyphs/core/DFShape.h"

namespace dftest {

inline constexpr const char* kDejaVuSansPath = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

struct OwnedOutline {
    std::vector<pellior::DFPathElement> elements;
    pellior::DFGlyphOutline outline{};
    bool cubic = false;

    // Points the outline record at the elements and sets its bounds.
    void finish(int32_t charCode)
    {
        outline.kind = pellior::kDFKindOutline;
        outline.emSize = 1024.0f;
        outline.charCode = charCode;
        outline.elementCount = int32_t(elements.size());
        outline.elements = elements.data();
        bool first = true;
        auto widen = [&](float x, float y) {
            if (first) {
                outline.xMin = outline.xMax = x;
                outline.yMin = outline.yMax = y;
                first = false;
            }
            outline.xMin = x < outline.xMin ? x : outline.xMin;
            outline.xMax = x > outline.xMax ? x : outline.xMax;
            outline.yMin = y < outline.yMin ? y : outline.yMin;
            outline.yMax = y > outline.yMax ? y : outline.yMax;
        };
        for (const pellior::DFPathElement& e : elements) {
            widen(e.x, e.y);
            if (e.type == pellior::kDFCurveTo)
                widen(e.cx, e.cy);
        }
        int32_t contours = 0;
        for (const pellior::DFPathElement& e : elements)
            contours += e.type == pellior::kDFMoveTo;
        outline.contourCount = contours;
    }
};

// The unscaled outline of the face's glyph for `code`, converted to
// 1024 units with y down (or kept y up); false when the glyph cannot be loaded.
inline bool loadDejaVuOutline(FT_Face face, uint32_t code, OwnedOutline& out, bool yUp = false)
{
    const FT_UInt index = FT_Get_Char_Index(face, code);
    if (index == 0 || FT_Load_Glyph(face, index, FT_LOAD_NO_SCALE) != 0)
        return false;
    struct Walk {
        OwnedOutline* out;
        float factor;
        float ySign;
        float x(const FT_Vector* v) const { return float(v->x) * factor; }
        float y(const FT_Vector* v) const { return ySign * float(v->y) * factor; }
    } walk{&out, 1024.0f / float(face->units_per_EM), yUp ? 1.0f : -1.0f};
    static const FT_Outline_Funcs funcs = {
        [](const FT_Vector* to, void* user) {
            auto* w = static_cast<Walk*>(user);
            w->out->elements.push_back({pellior::kDFMoveTo, w->x(to), w->y(to), 0, 0});
            return 0;
        },
        [](const FT_Vector* to, void* user) {
            auto* w = static_cast<Walk*>(user);
            w->out->elements.push_back({pellior::kDFLineTo, w->x(to), w->y(to), 0, 0});
            return 0;
        },
        [](const FT_Vector* control, const FT_Vector* to, void* user) {
            auto* w = static_cast<Walk*>(user);
            w->out->elements.push_back({pellior::kDFCurveTo, w->x(to), w->y(to), w->x(control), w->y(control)});
            return 0;
        },
        [](const FT_Vector*, const FT_Vector*, const FT_Vector*, void* user) {
            static_cast<Walk*>(user)->out->cubic = true;
            return 0;
        },
        0,
        0,
    };
    out.elements.clear();
    if (FT_Outline_Decompose(&face->glyph->outline, &funcs, &walk) != 0 || out.cubic)
        return false;
    out.finish(int32_t(code));
    return true;
}

} // namespace dftest
