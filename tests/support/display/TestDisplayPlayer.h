// A player for the display layer's tests: the DisplayPlayer state base with
// its real display lists, the SWF layer's services answered as TestSwfPlayer
// answers them (SwfTestAnswers, one recorder for both) except the display
// group, which the real display list answers (DisplayListServices), and the
// display services as recorded fakes:
//
// - display objects are FakeDisplayObject records on the collector (counted
//   like the real ones), with the API class and flag word a test gives them;
// - surfaces are real coreplayer::Surface objects whose mode word, opaque
//   colour and filter count live in this player;
// - edit-text engines, bitmaps, decompressors and shaders are fake words,
//   their calls recorded and decompressor counts kept;
// - the rasteriser's services are a FakeRasterPlayer (raster()).
//
// The lines that come with removal and rebuild answer idly (recorded).
// Delete the player before its collector.
#pragma once

#include "player/display/DisplayListServices.h"
#include "player/display/DisplayPlayer.h"
#include "player/display/DisplayPlayerServices.h"
#include "tests/support/raster/FakeRasterPlayer.h"
#include "tests/support/swfplayer/SwfTestAnswers.h"
#include "vm/gc/RCObject.h"

#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

class DisplayList;

// A display object: what the node holds (counted or weakly) and what the
// display natives answer about it.
class FakeDisplayObject final : public Krgc::RCObject {
public:
    tolvane::ScriptObject* opaque() { return reinterpret_cast<tolvane::ScriptObject*>(this); }
    static FakeDisplayObject* of(tolvane::ScriptObject* object) { return reinterpret_cast<FakeDisplayObject*>(object); }

    int classIndex = 0;
    uint32_t displayFlags = 0;
    bool wantsLayout = false;
    // The node link (set and cleared through the services).
    SObject* node = nullptr;
    int64_t memory[2] = {0, 0};
};

class TestDisplayPlayer : public SwfTestAnswers<DisplayPlayer, DisplayListServices>, public DisplayPlayerServices {
public:
    explicit TestDisplayPlayer(Krgc::GC* gc);
    ~TestDisplayPlayer() override;

    using SwfTestAnswers::updateLayout;

    // ---- Helpers
    // A new display object on the collector (the caller keeps it alive).
    FakeDisplayObject* newDisplayObject(int classIndex = 0);
    raster_test::FakeRasterPlayer& raster() { return *m_raster; }

    // ---- DisplayListServices
    DisplayPlayer* displayPlayer() override { return this; }
    // The lines of removal and rebuild answer idly here.
    void removeFromDisplayList(coreplayer::View* view, int32_t depth) override;
    SObject* removeObject(SObject* parent, int32_t depth) override;
    SObject* removeObjectPlacedBy(SObject* parent, int32_t depth, ScriptThread* owner) override;
    void beginRebuild(coreplayer::View* view, SObject* rootNode) override;
    void endRebuild(coreplayer::View* view, SObject* rootNode) override;
    void* actionEntryAt(SObject*, int32_t) override { return nullptr; }
    void handActionEntry(void* entry, SObject* node) override;
    SObject* viewFocusNode(coreplayer::View* view) override;
    void setVideoPlayState(SObject* node, int state) override;
    void copyNodeDrawing(SObject* from, SObject* to) override;
    void setNodeScalingGrid(SObject* node, const SRECT& grid) override;
    void setNodeBlendMode(SObject* node, uint16_t blend) override;
    void copyNodeCachedSettings(SObject* from, SObject* to) override;
    SurfaceFilterList* copyNodeFilters(SObject*) override { return nullptr; }
    // The script core's lists: the nodes handed over, in order.
    void addNodeAwaitingConstruction(SObject* node) override;
    void addPendingFrameScript(SObject* node) override;
    std::vector<SObject*> awaitingConstruction;
    std::vector<SObject*> pendingFrameScripts;
    coreplayer::View* mainView() override;

    // ---- DisplayPlayerServices
    bool scriptRunning = false;
    bool constructionThrows = false;
    // Nodes with a 3D transform.
    std::set<const SObject*> transformed3D;
    // Surface state: mode word, opaque colour, filter count (-1: none).
    struct SurfaceState {
        uint32_t mode = 0;
        uint32_t opaqueColor = 0;
        int filters = -1;
    };
    std::map<const coreplayer::Surface*, SurfaceState> surfaces;
    // Decompressor counts the player keeps.
    std::map<const VideoDecompressor*, int> decompressorCounts;
    // Nodes queued for construction by the script core.
    std::vector<SObject*> constructionQueue;

    void setNodeProperty(SObject* node, int index, double value) override;
    void setFocus(SObject* node) override { record("focus " + nameOf(node)); }
    bool insideScriptExecution() override { return scriptRunning; }
    void queueConstructionIfParentReady(SObject* node) override;
    void runClassicConstructor(ScriptThread* timeline) override { record("construct " + nameOf(timeline)); }
    void markForConstruction(ScriptThread* timeline) override { record("mark construction " + nameOf(timeline)); }
    void setNodeLink(tolvane::ScriptObject* object, SObject* node) override { FakeDisplayObject::of(object)->node = node; }
    void clearNodeLink(tolvane::ScriptObject* object) override;
    bool wantsLayout(tolvane::ScriptObject* object) override { return FakeDisplayObject::of(object)->wantsLayout; }
    void notifyLayout(tolvane::ScriptObject* object) override { record("layout " + nameOf(object)); }
    bool isInstanceOfApiClass(tolvane::ScriptObject* object, int classIndex) override
    {
        return FakeDisplayObject::of(object)->classIndex == classIndex;
    }
    uint32_t displayObjectFlags(tolvane::ScriptObject* object) override
    {
        return FakeDisplayObject::of(object)->displayFlags;
    }
    tolvane::ScriptObject* constructBoundDisplayObject(tolvane::Toplevel* toplevel, int classIndex,
                                                       SObject* node) override;
    void reportUncaughtError(tolvane::Toplevel* toplevel) override { record("uncaught " + nameOf(toplevel)); }
    void scriptObjectMemory(tolvane::ScriptObject* object, int64_t* countA, int64_t* countB) override;
    void detachMatrix3D(tolvane::ScriptObject* matrix3D, SObject* node) override;
    coreplayer::Surface* newSurface(SObject* node) override;
    uint32_t surfaceMode(coreplayer::Surface* surface) override { return surfaces[surface].mode; }
    void setSurfaceMode(coreplayer::Surface* surface, uint32_t mode) override { surfaces[surface].mode = mode; }
    void setSurfaceOpaqueColor(coreplayer::Surface* surface, uint32_t argb) override
    {
        surfaces[surface].opaqueColor = argb;
    }
    bool surfaceHasFilters(coreplayer::Surface* surface) override { return surfaces[surface].filters >= 0; }
    bool surfaceFiltersEqual(coreplayer::Surface* surface, SurfaceFilterList* filters) override;
    void copySurfaceFilters(coreplayer::Surface* surface, SurfaceFilterList* filters) override;
    bool hasTransform3D(SObject* node) override { return transformed3D.count(node) != 0; }
    void setDefaultProjection(SObject* node) override { record("projection " + nameOf(node)); }
    RichEdit* createRichEdit(SObject* node) override;
    void updateLayout(RichEdit* engine) override { record("text layout " + nameOf(engine)); }
    void unbindRichEdit(RichEdit* engine) override { record("unbind text " + nameOf(engine)); }
    void invalidateRichEdit(RichEdit* engine) override { record("text invalid " + nameOf(engine)); }
    void richEditChanged(RichEdit* engine, uint32_t bits, uint8_t* outByte, bool skip) override;
    void* richEditEmbeddedEntry(RichEdit*, SObject* node) override;
    void freeTextSelection(void* selection) override { record("free selection " + nameOf(selection)); }
    void destroyCSMSettings(pellior::CSMSettings* settings) override { record("destroy csm " + nameOf(settings)); }
    SBitmapCore* newVideoBitmap(SObject* node) override;
    void destroyBitmap(SBitmapCore* bitmap) override { record("destroy bitmap " + nameOf(bitmap)); }
    void retainVideoDecompressor(VideoDecompressor* decompressor) override { ++decompressorCounts[decompressor]; }
    void releaseVideoDecompressor(VideoDecompressor* decompressor) override { --decompressorCounts[decompressor]; }
    void attachVideoStream(SObject* node) override { record("attach video " + nameOf(node)); }
    void destroyBlendShader(void* shader) override { record("destroy shader " + nameOf(shader)); }

    // Embedded entries of text engines by node.
    std::map<const SObject*, void*> embeddedEntries;

private:
    std::unique_ptr<raster_test::FakeRasterPlayer> m_raster;
    int m_fakeWords = 0;
};
