// The lines the core player answers for the rasteriser
// (RasterPlayerServices: thread allocators, gradient ramps, sampler
// entries, JPEG tables, edges, cached GPU glyph shapes and glyph paths).
// Each group names the folder that defines it.
#pragma once

#include "player/core/answers/DisplayAnswers.h"

class CoreRasterAnswers : public CoreDisplayAnswers {
public:
    using CoreDisplayAnswers::CoreDisplayAnswers;

    // ---- answered inline from the player's state
    BitmapCache* bitmapCache() override { return &m_bitmapCache; }
    Krgc::SpinLock& renderSpinLock() override { return m_renderSpinLock; }

    // ---- CorePlayer.cpp
    int32_t processorCount() const override;

    // ---- security/
    bool isValidBitmapSize(int32_t width, int32_t height) const override;

    // ---- render/
    const GradientRamp* acquireGradientRamp(const GradientDefinition& definition, uint8_t mode) override;
    void releaseGradientRamp(const GradientRamp* ramp) override;
    bool pushSamplerEntry(const char* label) override;
    void popSamplerEntry() override;
    void takePendingSamples() override;
    JpegReader* movieJpegTables(ScriptPlayer* movie) override;
    REdge* allocateEdge() override;
    void freeEdge(REdge* edge) override;
    IGPUShape* findCachedGPUShape(SCharacter* font, uint16_t glyph) override;
    bool cacheGPUShape(SCharacter* font, IGPURenderInterface* renderInterface, uint16_t glyph, IGPUShape* shape) override;

    // ---- text/
    void fontGlyphPathPrepare(SCharacter* font, uint16_t glyph, const MATRIX* outline) override;
    int32_t fontGlyphPathNext(SCharacter* font, const MATRIX* matrix, GlyphPathElement* out) override;
    bool fontGlyphRecordShape(SCharacter* font, uint16_t glyph, IGPUShapeBuilder* builder,
                              IGPUShape** shape) override;

    // ---- tick/
    RasterThreadAllocators rasterThreadAllocators(int32_t slot) override;

    // ---- render/ (CorePlayerBitmapCanvases.cpp)
    RasterGlobals* rasterGlobals() override;
    Canvas* createBitmapCanvas(coreplayer::View* view, int32_t width, int32_t height, int32_t format,
                               uint32_t flags) override;
    Krgc::GC* bitmapCollector() override { return playerGC(); }
};
