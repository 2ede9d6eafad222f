// One draw of a text-engine line's glyphs: the line's shaped runs walked in
// visual order (nested runs of turned elements entered with their origin and
// rotation), the glyphs of the chosen kind gathered while the run key stays
// the same, and each gathered run handed to a drawer. Up to 50 glyphs are
// gathered without allocation; more allocate one array.
#pragma once

#include <cstdint>

namespace tyk {
struct tykFont;
struct tykGlyphLine;
}  // namespace tyk

namespace tolvane {

class Toplevel;

// One glyph: its pen position (1/2048 pixel, y up) and its glyph id.
struct TextGlyphSlot {
    int32_t x;
    int32_t y;
    uint16_t glyph;
};

// What decides where a batch is cut: a run of another font, size, colour,
// flags or rotation starts a new batch.
struct TextRunKey {
    tyk::tykFont* font = nullptr;
    int32_t size = 0;
    uint32_t colour = 0;  // alpha, red, green, blue
    uint32_t flags = 0;   // the run's render mode
    uint32_t rotation = 0;  // quarter turns, the nesting's included

    bool operator==(const TextRunKey&) const = default;
};

class TextGlyphBatch {
public:
    static constexpr int32_t kInlineSlots = 50;
    // Which glyphs a batch takes.
    enum Mode : int32_t {
        kDeviceFonts = 0,       // glyphs of device fonts only
        kEmbeddedOutlines = 1,  // glyphs of embedded fonts only
        kAllOutlines = 2,       // every glyph
    };

    // Receives each gathered run (count above 0).
    class Drawer {
    public:
        virtual void drawRun(const TextRunKey& key, const TextGlyphSlot* glyphs, int32_t count) = 0;

    protected:
        ~Drawer() = default;
    };

    TextGlyphBatch(const tyk::tykGlyphLine* line, uint32_t lineRotation, Mode mode, Drawer& drawer);
    ~TextGlyphBatch();
    TextGlyphBatch(const TextGlyphBatch&) = delete;
    TextGlyphBatch& operator=(const TextGlyphBatch&) = delete;

    // Makes room for n glyphs (nothing below 1) and walks the line. A
    // text-services failure raises its script error through toplevel.
    void reserve(int32_t n, Toplevel* toplevel);

    int32_t capacity() const { return m_capacity; }
    bool allocated() const { return m_allocated; }

private:
    // The walk's status (0 when it went through).
    int32_t walkRuns();
    void flush();
    void append(int32_t x, int32_t y, uint16_t glyph);
    static bool isDeviceFont(tyk::tykFont* font);

    const tyk::tykGlyphLine* m_line;
    uint32_t m_lineRotation;
    Mode m_mode;
    Drawer& m_drawer;
    TextGlyphSlot m_inline[kInlineSlots]{};
    bool m_allocated = false;
    TextGlyphSlot* m_glyphs = m_inline;
    int32_t m_count = 0;
    int32_t m_capacity = 0;
    TextRunKey m_key{};
};

}  // namespace tolvane
