// The lines the core player answers for the display list
// (DisplayPlayerServices and DisplayListServices: node properties and
// focus, weak listener lists, display objects and their events, surfaces,
// classic text fields, video and bitmaps). Each group names the folder
// that defines it.
#pragma once

#include "player/core/answers/SwfAnswers.h"

class CoreDisplayAnswers : public CoreSwfAnswers {
public:
    using CoreSwfAnswers::CoreSwfAnswers;
    // Overloads declared below this part (or by the services it answers)
    // stay callable beside the lines declared here.
    using CoreSwfAnswers::updateLayout;

    // ---- answered inline from the player's state
    DisplayPlayer* displayPlayer() override { return this; }
    // The display list builds node edges through the rasteriser services the
    // player itself answers.
    RasterPlayerServices* rasterServices() override { return this; }
    bool insideScriptExecution() override { return m_callDepth > 0 || actionContextDepth() > 0; }

    // ---- classic/
    void setNodeProperty(SObject* node, int index, double value) override;

    // ---- input/
    void setFocus(SObject* node) override;
    bool isInstanceOfApiClass(tolvane::ScriptObject* object, int classIndex) override;
    // Text fields under the pointer (CorePlayerFieldInput.cpp).
    uint32_t richEditFlags(RichEdit* engine) override;
    bool richEditLinkAtPoint(RichEdit* engine, const SPOINT& local) override;
    void globalToLocalPoint(SObject* node, SPOINT* point, bool includeStage) override;
    SObject* overNode() override;
    void saveRollChain() override;

    // ---- script/
    void snapshotWeakList(PointerArray* list, PointerArray* out) override;
    void removeWeakRef(PointerArray* list, tolvane::ScriptObject* object) override;
    void appendWeakRef(PointerArray* list, tolvane::ScriptObject* object) override;
    void removeMovieListeners(PointerArray* list, ScriptPlayer* movie) override;
    void queueConstructionIfParentReady(SObject* node) override;
    void runClassicConstructor(ScriptThread* timeline) override;
    void markForConstruction(ScriptThread* timeline) override;
    void dispatchDisplayEvent(SObject* node, DisplayEvent event) override;
    void showButtonStateObject(SObject* node, int32_t state) override;
    bool frameBroadcastsEmpty() override;
    void removeFromFrameBroadcasts(SObject* node) override;
    void throwScriptError(int32_t errorId) override;
    void dropTimelineReference(tolvane::ScriptObject* object) override;
    void subtreeListenerCounts(SObject* node, int32_t* onStage, int32_t* inputListeners) override;
    void subtreeEnteredDisplayList(SObject* node) override;
    void rebindContent(tolvane::ScriptObject* object, void* displayList) override;
    void setNodeLink(tolvane::ScriptObject* object, SObject* node) override;
    void clearNodeLink(tolvane::ScriptObject* object) override;
    uint32_t displayObjectFlags(tolvane::ScriptObject* object) override;
    tolvane::ScriptObject* constructBoundDisplayObject(tolvane::Toplevel* toplevel, int classIndex, SObject* node) override;
    void reportUncaughtError(tolvane::Toplevel* toplevel) override;
    void scriptObjectMemory(tolvane::ScriptObject* object, int64_t* countA, int64_t* countB) override;
    SObject* displayObjectNode(tolvane::ScriptObject* object) override;
    tolvane::ScriptObject* spriteHitArea(tolvane::ScriptObject* sprite) override;
    tolvane::ScriptObject* buttonHitTestState(tolvane::ScriptObject* button) override;
    tolvane::ScriptObject* buttonStateObject(tolvane::ScriptObject* button, int32_t index) override;
    void storeInScriptArray(tolvane::ScriptObject* owner, tolvane::ScriptObject* array, int32_t index,
                            tolvane::ScriptObject* object) override;

    // ---- render/
    bool wantsLayout(tolvane::ScriptObject* object) override;
    void notifyLayout(tolvane::ScriptObject* object) override;
    void detachMatrix3D(tolvane::ScriptObject* matrix3D, SObject* node) override;
    coreplayer::Surface* newSurface(SObject* node) override;
    uint32_t surfaceMode(coreplayer::Surface* surface) override;
    void setSurfaceMode(coreplayer::Surface* surface, uint32_t mode) override;
    void setSurfaceOpaqueColor(coreplayer::Surface* surface, uint32_t argb) override;
    bool surfaceHasFilters(coreplayer::Surface* surface) override;
    bool surfaceFiltersEqual(coreplayer::Surface* surface, SurfaceFilterList* filters) override;
    void copySurfaceFilters(coreplayer::Surface* surface, SurfaceFilterList* filters) override;
    bool hasTransform3D(SObject* node) override;
    void refreshCachedSurfaces(SObject* root, const MATRIX& stage) override;
    void setDefaultProjection(SObject* node) override;
    void destroyCSMSettings(pellior::CSMSettings* settings) override;
    SBitmapCore* newVideoBitmap(SObject* node) override;
    void destroyBitmap(SBitmapCore* bitmap) override;
    void retainVideoDecompressor(VideoDecompressor* decompressor) override;
    void releaseVideoDecompressor(VideoDecompressor* decompressor) override;
    void attachVideoStream(SObject* node) override;
    bool takeBitmapChangedRect(SObject* node, SRECT* pixels) override;

    // ---- text/
    RichEdit* createRichEdit(SObject* node) override;
    void updateLayout(RichEdit* engine) override;
    void unbindRichEdit(RichEdit* engine) override;
    void invalidateRichEdit(RichEdit* engine) override;
    void* richEditEmbeddedEntry(RichEdit* engine, SObject* node) override;
    void clearEmbeddedEntries(SObject* node) override;
    void updateStageMatrix(RichEdit* engine) override;
    bool richEditAutoSizeBounds(RichEdit* engine, SRECT* out) override;
    // Classic text field drawing (CorePlayerTextDraw.cpp).
    bool drawRichEdit(RichEdit* engine, SObject* node, const DrawTransform* transform) override;
    void freeTextSelection(void* selection) override;
    // The distance-field renderer layer's view of the player
    // (CorePlayerGlyphs.cpp).
    GlyphPlayerServices* glyphServices() override;
    // Static text in device fonts (CorePlayerDeviceText.cpp).
    DeviceTextHook* deviceTextHook() override;

    // ---- answered as an idle player until their owners land (CorePlayerIdle.cpp)
    bool viewVisibleRect(DisplayList* list, SRECT* out) override;
    void redrawCachedMatrixBitmap(tolvane::ScriptObject* object, DisplayRenderState* state) override;
    void richEditChanged(RichEdit* engine, uint32_t bits, uint8_t* outByte, bool skip) override;
    void destroyBlendShader(void* shader) override;
};
