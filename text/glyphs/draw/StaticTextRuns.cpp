// Static text through the distance-field renderer: a run is one draw call's
// renderer object for the node, prepared at its first glyph (the node's
// glyph colour over its character bounds), and each glyph goes to
// pelliorRenderTextRun as a classic field's glyph does.
#include "player/display/DisplayPlayer.h"
#include "player/display/DisplayPlayerServices.h"
#include "player/display/node/SObject.h"
#include "text/glyphs/Pellior.h"
#include "text/glyphs/StaticGlyphRuns.h"
#include "text/glyphs/draw/GlyphRun.h"

namespace pellior {

class StaticGlyphRun {
public:
    StaticGlyphRun(GlyphPlayerServices* services, Pellior* pellior, SObject* node, const MATRIX& textToDevice,
                   const MATRIX& nodeToDevice, int32_t* colourOrder)
        : m_textToDevice(textToDevice), m_nodeToDevice(nodeToDevice),
          renderer(services, pellior, node, nullptr, &m_textToDevice, &m_nodeToDevice), order(colourOrder)
    {
    }

private:
    // The renderer object points at these.
    MATRIX m_textToDevice;
    MATRIX m_nodeToDevice;

public:
    SPelliorRenderer renderer;
    // The drawer's colour numbering, for the glyph colour made at the
    // first glyph.
    int32_t* order;
};

namespace {

GlyphPlayerServices* glyphServicesOf(SObject* node)
{
    DisplayPlayer* owner = node ? DisplayPlayer::ofHeapObject(node) : nullptr;
    DisplayPlayerServices* services = owner ? owner->displayServices() : nullptr;
    return services ? services->glyphServices() : nullptr;
}

class StaticTextRuns final : public StaticGlyphRuns {
public:
    StaticGlyphRun* beginRun(SObject* node, const MATRIX& textToDevice, const MATRIX& nodeToDevice,
                             int32_t* order) override
    {
        GlyphPlayerServices* services = glyphServicesOf(node);
        Pellior* pellior = services ? getPelliorInstance(services) : nullptr;
        if (!pellior)
            return nullptr;
        return new StaticGlyphRun(services, pellior, node, textToDevice, nodeToDevice, order);
    }
    float runScale(const StaticGlyphRun* run) override { return run ? run->renderer.scaleY : 0.0f; }
    bool drawGlyph(StaticGlyphRun* run, SCharacter* font, uint16_t code, uint16_t glyphIndex, uint32_t colourBytes,
                   int32_t heightTwips, float penX, float penY) override
    {
        if (!run || !font)
            return false;
        SPelliorRenderer& r = run->renderer;
        const uint32_t fontHash = r.fontHashOf(font);
        if (!fontHash)
            return false;
        // The node's glyph colour comes with the first glyph drawn.
        if (!r.colour() && !r.prepare(false, false, run->order, false))
            return false;
        const PelliorPen pen{penX, penY};
        return pelliorRenderTextRun(&r, font, r.colour(), fontHash, code, glyphIndex, colourBytes, heightTwips, &pen,
                                    false);
    }
    void endRun(StaticGlyphRun* run) override { delete run; }
};

}  // namespace

StaticGlyphRuns* staticTextGlyphRuns()
{
    static StaticTextRuns runs;
    return &runs;
}

}  // namespace pellior
