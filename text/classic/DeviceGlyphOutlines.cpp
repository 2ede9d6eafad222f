/*
 * Turns one glyph of a system font into contour calls on a sink. walk gets the font's file and
 * face index from its fontconfig pattern, takes the FreeType face from a process-wide table, loads
 * the glyph, applies synthetic slant and weight, and lets FreeType step through the outline. Small
 * callbacks pass each step to the sink. The table is shared by every caller, so its lock is held
 * from the lookup to the last sink call.
 */
#include "text/classic/DeviceGlyphOutlines.h"

#include "text/services/fonts/tykFont.h"
#include "text/services/fonts/tykRegistry.h"

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H

#include <mutex>
#include <string>

namespace {

// The slant of synthetic italic (FreeType's oblique shear, about 12 degrees).
constexpr FT_Fixed kObliqueShear = 0x0366A;

// One FreeType library and a few open faces for the whole process: drawing
// happens on each player's main thread, so every use holds the lock.
class FaceTable {
public:
    ~FaceTable()
    {
        // Faces close before the library, since FT_Done_FreeType destroys the faces still open and
        // would leave these pointers dangling.
        for (Slot& s : m_slots)
            if (s.face)
                FT_Done_Face(s.face);
        if (m_library)
            FT_Done_FreeType(m_library);
    }

    // Taken by the caller, as face() does not lock. It must stay held while a returned face is in
    // use, because a later call for another face may close it.
    std::mutex lock;
    int64_t opened = 0;

    // The face of file and index, opened on first use; null when it cannot
    // be opened.
    FT_Face face(const std::string& file, int index)
    {
        ++m_clock;
        // An empty slot, else the one used longest ago.
        Slot* oldest = nullptr;
        for (Slot& s : m_slots) {
            if (s.face && s.index == index && s.file == file) {
                s.used = m_clock;
                return s.face;
            }
            // With all eight slots filled and stamped 3 to 10, the slot stamped 3 is replaced.
            if (!oldest || (oldest->face && (!s.face || s.used < oldest->used)))
                oldest = &s;
        }
        if (!m_library && FT_Init_FreeType(&m_library) != 0) {
            m_library = nullptr;
            return nullptr;
        }
        FT_Face face = nullptr;
        // The chosen slot is touched only after the open succeeds, so a file that fails to open
        // evicts nothing.
        if (FT_New_Face(m_library, file.c_str(), index, &face) != 0)
            return nullptr;
        ++opened;
        if (oldest->face)
            FT_Done_Face(oldest->face);
        *oldest = Slot{face, file, index, m_clock};
        return face;
    }

private:
    struct Slot {
        FT_Face face = nullptr;
        std::string file;
        int index = 0;
        uint64_t used = 0;
    };
    FT_Library m_library = nullptr;
    Slot m_slots[DeviceGlyphOutlines::kFaceSlots];
    uint64_t m_clock = 0;
};

FaceTable& faces()
{
    static FaceTable table;
    return table;
}

// Writes file and index only on success. The path belongs to the pattern, so it is copied before
// the pattern is destroyed; a pattern without an index means face 0.
bool fileOf(const tyk::tykFont* font, std::string* file, int* index)
{
    void* platform = nullptr;
    if (!tyk::tykFontPlatformFont(font, &platform) || !platform)
        return false;
    auto* pattern = static_cast<FcPattern*>(platform);
    FcChar8* path = nullptr;
    int faceIndex = 0;
    const bool found = FcPatternGetString(pattern, FC_FILE, 0, &path) == FcResultMatch && path;
    if (found) {
        *file = reinterpret_cast<const char*>(path);
        if (FcPatternGetInteger(pattern, FC_INDEX, 0, &faceIndex) != FcResultMatch)
            faceIndex = 0;
        *index = faceIndex;
    }
    FcPatternDestroy(pattern);
    return found;
}

DeviceGlyphOutlines::Sink* sinkOf(void* user)
{
    return static_cast<DeviceGlyphOutlines::Sink*>(user);
}

// A non-zero return would stop FT_Outline_Decompose, so the callbacks return 0.
int moveTo(const FT_Vector* to, void* user)
{
    sinkOf(user)->moveTo(double(to->x), double(to->y));
    return 0;
}

int lineTo(const FT_Vector* to, void* user)
{
    sinkOf(user)->lineTo(double(to->x), double(to->y));
    return 0;
}

int conicTo(const FT_Vector* control, const FT_Vector* to, void* user)
{
    sinkOf(user)->quadTo(double(control->x), double(control->y), double(to->x), double(to->y));
    return 0;
}

int cubicTo(const FT_Vector* c1, const FT_Vector* c2, const FT_Vector* to, void* user)
{
    sinkOf(user)->cubicTo(double(c1->x), double(c1->y), double(c2->x), double(c2->y), double(to->x),
                          double(to->y));
    return 0;
}

}  // namespace

int64_t DeviceGlyphOutlines::facesOpened()
{
    FaceTable& table = faces();
    std::lock_guard<std::mutex> hold(table.lock);
    return table.opened;
}

bool DeviceGlyphOutlines::walk(const tyk::tykFont* font, uint32_t glyph, Sink& sink)
{
    std::string file;
    int index = 0;
    if (!font || !fileOf(font, &file, &index))
        return false;
    FaceTable& table = faces();
    // The sink runs under this lock, so it must not call walk or facesOpened, which lock the same
    // mutex.
    std::lock_guard<std::mutex> hold(table.lock);
    FT_Face face = table.face(file, index);
    if (!face || glyph >= static_cast<uint32_t>(face->num_glyphs))
        return false;
    // Font units, unhinted: the caller scales and places the outline.
    if (FT_Load_Glyph(face, glyph, FT_LOAD_NO_SCALE | FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP) != 0 ||
        face->glyph->format != FT_GLYPH_FORMAT_OUTLINE)
        return false;
    FT_Outline* outline = &face->glyph->outline;
    if (font->syntheticItalic) {
        // Adds about 0.213 of y to x: a point 1000 units above the baseline moves right by about
        // 213, and one on the baseline stays.
        FT_Matrix shear{0x10000, kObliqueShear, 0, 0x10000};
        FT_Outline_Transform(outline, &shear);
    }
    if (const int32_t stroke = tyk::tykFontBoldStroke(font); stroke > 0)
        FT_Outline_Embolden(outline, stroke);
    const FT_Outline_Funcs walker{moveTo, lineTo, conicTo, cubicTo, 0, 0};
    return FT_Outline_Decompose(outline, &walker, &sink) == 0;
}
