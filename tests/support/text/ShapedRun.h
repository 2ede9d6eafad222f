#pragma once
// A run shaped in a font's design units, by the text services or by
// HarfBuzz's hb_shape, in logical order, for the tests that compare the two.

#include <cstdint>
#include <string>
#include <vector>

#include "tests/support/text/SfntWriter.h"

#if ZINTH_HAVE_HARFBUZZ
#include <hb.h>
#endif

namespace tyk::test {

struct ShapedRun {
    std::vector<std::uint32_t> glyphs;
    std::vector<std::int32_t> advances, xs, ys;  // design units
};

#if ZINTH_HAVE_HARFBUZZ
// HarfBuzz gives right-to-left runs in visual order; they come back in
// logical order. A vertical run goes top to bottom; its advances are the
// advance heights (HarfBuzz's y advances point down, so negated).
inline ShapedRun shapeWithHarfbuzz(const ByteVector& bytes, const std::u16string& text, bool rightToLeft,
                                   const char* script, bool vertical = false)
{
    hb_blob_t* blob = hb_blob_create(reinterpret_cast<const char*>(bytes.data()), unsigned(bytes.size()),
                                     HB_MEMORY_MODE_READONLY, nullptr, nullptr);
    hb_face_t* face = hb_face_create(blob, 0);
    hb_font_t* font = hb_font_create(face);
    hb_buffer_t* buffer = hb_buffer_create();
    hb_buffer_add_utf16(buffer, reinterpret_cast<const std::uint16_t*>(text.data()), int(text.size()), 0, -1);
    hb_buffer_set_direction(buffer, vertical      ? HB_DIRECTION_TTB
                                    : rightToLeft ? HB_DIRECTION_RTL
                                                  : HB_DIRECTION_LTR);
    hb_buffer_set_script(buffer, hb_script_from_string(script, -1));
    hb_shape(font, buffer, nullptr, 0);
    unsigned n = 0;
    hb_glyph_info_t* info = hb_buffer_get_glyph_infos(buffer, &n);
    hb_glyph_position_t* pos = hb_buffer_get_glyph_positions(buffer, &n);
    ShapedRun s;
    for (unsigned i = 0; i < n; i++) {
        unsigned k = rightToLeft ? n - 1 - i : i;
        s.glyphs.push_back(info[k].codepoint);
        s.advances.push_back(vertical ? -pos[k].y_advance : pos[k].x_advance);
        s.xs.push_back(pos[k].x_offset);
        s.ys.push_back(pos[k].y_offset);
    }
    hb_buffer_destroy(buffer);
    hb_font_destroy(font);
    hb_face_destroy(face);
    hb_blob_destroy(blob);
    return s;
}
#endif

} // namespace tyk::test
