// Glyph outlines of the system's fonts, for drawing device-font text in
// software. The text services find the font (its file and face through
// fontconfig); the outline is read from that file by FreeType in font units,
// y up, with the text services' synthetic bold and italic applied.
#pragma once

#include <cstdint>

namespace tyk {
struct tykFont;
}

class DeviceGlyphOutlines {
public:
    // Receives one glyph's contours.
    class Sink {
    public:
        virtual void moveTo(double x, double y) = 0;
        virtual void lineTo(double x, double y) = 0;
        virtual void quadTo(double cx, double cy, double x, double y) = 0;
        virtual void cubicTo(double c1x, double c1y, double c2x, double c2y, double x, double y) = 0;

    protected:
        ~Sink() = default;
    };

    // Walks the outline of glyph of font into sink. False when the font has
    // no file (the built-in last-resort font), the file cannot be read or
    // the glyph has no outline; nothing reaches the sink then.
    static bool walk(const tyk::tykFont* font, uint32_t glyph, Sink& sink);
    // The faces held open at most (the most recently used are kept).
    static constexpr int kFaceSlots = 8;
    // Faces opened since the process began (tests watch reuse).
    static int64_t facesOpened();
};
