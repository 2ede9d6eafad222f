// The XML dump of composed text-engine lines: each line's metrics, every
// glyph with its font, every inline graphic, every embedded run (a nested
// line, such as turned text) and every cluster with its edges and word
// boundaries. Positions are the text services' fixed point (11 fractional
// bits), written exactly with 11 decimals.
//
// Nested lines are written with a stack of the writer's own: how deep runs
// nest is up to the content.
#pragma once

#include <cstdint>
#include <string>

namespace tyk {
struct tykFont;
struct tykGlyphLine;
}  // namespace tyk

struct TextServicesContext;

class TextDumpWriter {
public:
    // The index among the owner's children of the display object of the
    // line's graphic with that code, or -1 (no display object, no parent, a
    // failed lookup).
    using GraphicChild = int32_t (*)(void* owner, int32_t graphicCode);

    explicit TextDumpWriter(int32_t depth = 0) : depth(depth) {}

    // The line of a line object: its elements and its clusters, at origin
    // (0, 0) with the line's rotation (quarter turns). ascent and descent
    // are the line's own fields (fixed point, y up: descent is negative). A
    // text-services failure ends the walk; status() tells it.
    void dumpLine(void* lineObject, GraphicChild graphicChild, const tyk::tykGlyphLine* line, int32_t ascent,
                  int32_t descent, uint32_t rotation, TextServicesContext* services);

    // ---- Pieces (the documents and the tests use them)
    void openTag(const char* text);
    void append(const char* text);
    void integerAttribute(const char* name, int32_t value);
    // The value escaped: & < > ' " as entities, other control characters as
    // character references.
    void textAttribute(const char* name, const std::string& value);
    void flagAttribute(const char* name, bool value);
    void colourAttribute(const char* name, uint32_t argb);
    // The quarter turns in degrees: 0, 270, 180, 90.
    void rotationAttribute(const char* name, uint32_t rotation);
    void numberAttribute(const char* name, int32_t fixed);
    // The point in the current line's frame.
    void transform(int32_t x, int32_t y, int32_t* outX, int32_t* outY) const;
    // A fixed-point value (11 fractional bits) in decimal with 11 exact
    // decimals: 3072 → "1.50000000000".
    static std::string number(int32_t fixed);

    // The text services' status of the last dumpLine (0 when it went through).
    int32_t status() const { return m_status; }

    void* owner = nullptr;
    int32_t depth = 0;
    uint32_t rotation = 0;
    int32_t originX = 0;
    int32_t originY = 0;
    std::string out;

private:
    // " name='value'", the value as it is.
    void attribute(const char* name, const std::string& value);
    void glyph(tyk::tykFont* font, uint32_t glyph, int32_t size, uint32_t colour, int32_t x, int32_t y,
               uint32_t glyphRotation, TextServicesContext* services);
    void graphic(int32_t code, int32_t x, int32_t y, uint32_t graphicRotation);
    void cluster(const int32_t values[8]);
    void lineHead(int32_t ascent, int32_t descent);

    GraphicChild m_graphicChild = nullptr;
    int32_t m_status = 0;
};

namespace tyk {

// What the services know of a device font: its UTF-16 name, bold and
// italic. False when they do not know the font (an embedded font, a font of
// other services).
struct tykDeviceFontRecord {
    const uint16_t* name;
    uint32_t nameLength;
    bool bold;
    bool italic;
};
bool tykDeviceFontInfo(TextServicesContext* services, const tykFont* font, tykDeviceFontRecord* out);

}  // namespace tyk
