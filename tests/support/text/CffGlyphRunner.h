#pragma once
// Runs glyphs of a CFF table the way the glyph scaler does: set-up for the
// request, then the charstring into a recording path sink.

#include <cstdint>

#include "tests/support/text/RecordingPathSink.h"
#include "tests/support/text/SfntWriter.h"
#include "text/services/fonts/cff/tykCharString.h"
#include "text/services/fonts/cff/tykCffSetup.h"

namespace tyk {
struct tykFont;
}

namespace tyk::test {

struct CffGlyphResult {
    tykStatus status = 0;
    tykPathPoint advance{0, 0};
    tykCffMatrix matrix{};  // the request matrix after set-up
    RecordingPathSink sink;
};

class CffGlyphRunner {
public:
    // Over table bytes (kept by the runner) or over a font's own CFF table;
    // metrics comes from font (units per em, line metrics, bold amounts).
    CffGlyphRunner(tykMemory* memory, ByteVector table, const tykFont* metrics);
    CffGlyphRunner(tykMemory* memory, tykTableReader* table, const tykFont* metrics);
    ~CffGlyphRunner();
    CffGlyphRunner(const CffGlyphRunner&) = delete;
    CffGlyphRunner& operator=(const CffGlyphRunner&) = delete;

    tykCffFont* cff() const { return font_; }
    tykStatus openStatus() const { return openStatus_; }
    std::uint32_t glyphCount() const;

    // The scale s pixels per em of a 1000-unit em: matrix s x 1 (16.16).
    static tykCffMatrix pixels(double s, double tx = 0, double ty = 0);
    CffGlyphResult run(std::uint32_t glyph, tykCffMatrix matrix, std::uint32_t flags);
    // The same into a sink the caller keeps (cleared first).
    tykStatus runInto(RecordingPathSink* sink, std::uint32_t glyph, tykCffMatrix matrix, std::uint32_t flags,
                      tykPathPoint* advance);

    tykCffHinting hinting;

private:
    tykMemory* memory_;
    ByteVector bytes_;
    tykTableReader* ownTable_ = nullptr;
    tykTableReader* table_ = nullptr;
    const tykFont* metrics_;
    tykStatus status_ = 0;
    tykStatus openStatus_ = 0;
    tykCffFont* font_ = nullptr;

    void open();
};

} // namespace tyk::test
