// The render part of the core player: the stage of a display list (its size,
// layout, scale and quality, the full-screen source rectangle, activation),
// the stream hand-over to the stage, the gradient ramp cache and the counts
// of the rasteriser's records the player holds. Defined in render/.
#pragma once

#include "player/core/script/ScriptPart.h"

class CoreRenderPart : public CoreScriptPart {
public:
    using CoreScriptPart::CoreScriptPart;

    // ---- Views and activation the frame and the host ask for
    // Re-lays out each view (reason 2: quality changed).
    virtual void relayoutViews(int reason);
    // The application's activation: with a script core the listeners hear
    // "activate" or "deactivate"; on deactivation the main list's tab focus
    // is saved and cleared.
    virtual void setApplicationActive(uint8_t active);

    // ---- The gradient ramp cache (CorePlayerRamps.cpp)
    // The number of distinct ramps held.
    int32_t gradientRampCount() const;
    // Edges handed out by allocateEdge and not given back.
    size_t liveEdgeCount() const;
    // Bitmaps made for bitmap characters whose character's use is still held.
    size_t characterBitmapCount() const { return m_characterBitmaps.size(); }
    // JPEG tables decoders made by readJpegTables and not freed yet.
    size_t liveJpegTablesCount() const { return m_jpegTableReaders.size(); }

    // ---- Stage size, layout, quality, activation, streams (CorePlayerStage.cpp)
    static constexpr int32_t kScaleModeNoScale = 3;
    static constexpr int32_t kLayoutApiKind = 668;
    void notifyStageResize(DisplayList* list);
    // The view's layout (reason 1 redraws now, 2 invalidates).
    void layoutView(DisplayList* list, int reason);
    // A name of the quality table (case ignored); false when unknown.
    bool setQualityByName(const char* name);
    void setFullScreenSourceRect(int64_t xmin, int64_t xmax, int64_t ymin, int64_t ymax);
    // The window's activation operation: the window's native object
    // receives "activate" or "deactivate".
    void activateWindow(coreplayer::Window* window, tolvane::ScriptObject* nativeWindow, bool active);
    virtual void windowActivationChanged(coreplayer::Window* window, bool active) { (void)window, (void)active; }
    // The full screen of the main view and its content size (the stage view
    // client's; none without one).
    bool viewIsFullScreen();
    void viewContentSize(int32_t* width, int32_t* height);
    // Stream hand-over: data of a finished or running URL stream.
    struct StreamHandOver {
        uint32_t flags = 0;
        bool loadsMovie = false;
        ScriptPlayer* movie = nullptr;
        const char* url = nullptr;
        bool done = false;
        int32_t dataEvents = 0;
        // Whether the stream's load succeeded.
        bool succeeded = true;
    };
    static constexpr uint32_t kStreamNetConnection = 0x200;
    static constexpr uint32_t kStreamClassicTarget = 0x80;
    void deliverStreamData(StreamHandOver* stream, const uint8_t* data, int32_t length);
    virtual bool onStreamFinished(StreamHandOver* stream);
    virtual void netConnectionData(StreamHandOver* stream, const uint8_t* data, int32_t length) { (void)stream, (void)data, (void)length; }
    virtual void classicStreamComplete(StreamHandOver* stream, int version) { (void)stream, (void)version; }
    // The movie whose frame a display list shows (the root movie for the
    // main list).
    ScriptPlayer* stageMovieOf(DisplayList* list);
    // The stage's resize event and the classic "Stage"."onResize" call.
    virtual void raiseStageResize(DisplayList* list);
    // "activate" or "deactivate" to every listener (broadcastActivation).
    virtual void raiseActivation(bool active) { broadcastActivation(active); }
protected:
    // Deactivation of the application or a window: the main list's tab
    // focus is saved and, when clear is set, the focus cleared.
    void saveFocusOnDeactivation(bool clear);
public:
    // ---- Render requests (CorePlayerRenderRequests.cpp)
    // Before a display list draws: "render" for the contexts that asked for
    // it (Stage.invalidate) since the last drawing, then their requests are
    // cleared. Nothing without requests or a script core.
    void dispatchQueuedRender(DisplayList* list);
protected:
    // ---- Records released when the player goes (CorePlayerReleases.cpp,
    // CorePlayerJpegTables.cpp)
    void releaseRemainingCharacterBitmaps();
    void releaseRemainingJpegTables();
    // The records the nodes still listed own (a video node's bitmap, text
    // settings) are given back when the player goes: the collector frees
    // those nodes later, with no player to give them to.
    void releaseListedNodeRecords();
};
