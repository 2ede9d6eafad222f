// DisplayPlayerServices: what display nodes and display lists need from the
// players above them (the core player, the script core, the display and text
// natives, the cached surfaces, the text engine and video), which are built
// on top of this layer. The core player implements it beside its state base
// DisplayPlayer, which hands it out through displayServices(); tests use
// fakes. One line per need, grouped by owner.
#pragma once

#include <cstdint>

class RichEdit;
class SBitmapCore;
class SObject;
class ScriptThread;
class SurfaceFilterList;
class VideoDecompressor;
namespace coreplayer {
class Surface;
}
namespace pellior {
class CSMSettings;
}
namespace tolvane {
class ScriptObject;
class Toplevel;
}

class DisplayPlayerServices {
public:
    virtual ~DisplayPlayerServices() noexcept(false) = default;

    // ---- Core player
    // A classic display property of the node's timeline (7: _visible).
    virtual void setNodeProperty(SObject* node, int index, double value) = 0;
    // Gives the keyboard focus to a node (null: none).
    virtual void setFocus(SObject* node) = 0;
    // Whether the player is inside script execution (a classic action
    // context or the script core runs).
    virtual bool insideScriptExecution() = 0;

    // ---- Script core
    // The node is handed to the script core, which queues the construction of
    // its display object once its parent is ready.
    virtual void queueConstructionIfParentReady(SObject* node) = 0;
    // Runs a classic clip's class constructor for its timeline at once.
    virtual void runClassicConstructor(ScriptThread* timeline) = 0;
    // Marks a timeline placed by script for construction by the script core.
    virtual void markForConstruction(ScriptThread* timeline) = 0;

    // ---- Toplevel and display natives
    // The display object's node link (a plain barriered reference).
    virtual void setNodeLink(tolvane::ScriptObject* object, SObject* node) = 0;
    virtual void clearNodeLink(tolvane::ScriptObject* object) = 0;
    // The display object's layout bit (0x100), and its layout notification.
    virtual bool wantsLayout(tolvane::ScriptObject* object) = 0;
    virtual void notifyLayout(tolvane::ScriptObject* object) = 0;
    // Whether the object is an instance of the API class of that index (407
    // the classic movie holder, 426 SimpleButton, 431 Sprite, 432
    // MovieClip), and the word of its display flags (bit 2: buttonMode).
    virtual bool isInstanceOfApiClass(tolvane::ScriptObject* object, int classIndex) = 0;
    virtual uint32_t displayObjectFlags(tolvane::ScriptObject* object) = 0;
    // Constructs an instance of the API class of that index bound to the
    // node in the toplevel. Script errors unwind as C++ exceptions (the
    // caller reports them); the object made.
    virtual tolvane::ScriptObject* constructBoundDisplayObject(tolvane::Toplevel* toplevel, int classIndex,
                                                               SObject* node) = 0;
    // The error that unwound to a native frame is reported to the toplevel
    // as uncaught.
    virtual void reportUncaughtError(tolvane::Toplevel* toplevel) = 0;
    // The two counts a display object reports to memory statistics.
    virtual void scriptObjectMemory(tolvane::ScriptObject* object, int64_t* countA, int64_t* countB) = 0;
    // The script Matrix3D object is detached from the node it was set on.
    virtual void detachMatrix3D(tolvane::ScriptObject* matrix3D, SObject* node) = 0;

    // ---- Cached surfaces
    // A new surface for the node's display list (one count held by the
    // caller).
    virtual coreplayer::Surface* newSurface(SObject* node) = 0;
    // The surface's mode word (0x2 cacheAsBitmap, 0x4 opaque background, 0x8
    // filters changed, 0x10 filters).
    virtual uint32_t surfaceMode(coreplayer::Surface* surface) = 0;
    virtual void setSurfaceMode(coreplayer::Surface* surface, uint32_t mode) = 0;
    virtual void setSurfaceOpaqueColor(coreplayer::Surface* surface, uint32_t argb) = 0;
    // Whether the surface has filters, whether its list equals filters, and
    // copying a list into it (null: the filters are cleared).
    virtual bool surfaceHasFilters(coreplayer::Surface* surface) = 0;
    virtual bool surfaceFiltersEqual(coreplayer::Surface* surface, SurfaceFilterList* filters) = 0;
    virtual void copySurfaceFilters(coreplayer::Surface* surface, SurfaceFilterList* filters) = 0;
    // Whether the node carries a 3D transform, and its default perspective
    // projection.
    virtual bool hasTransform3D(SObject* node) = 0;
    virtual void setDefaultProjection(SObject* node) = 0;

    // ---- Text engine
    // A new edit-text engine bound to the node; its layout; clearing its node
    // link and its variable binding; telling it its drawing is invalid.
    virtual RichEdit* createRichEdit(SObject* node) = 0;
    virtual void updateLayout(RichEdit* engine) = 0;
    virtual void unbindRichEdit(RichEdit* engine) = 0;
    virtual void invalidateRichEdit(RichEdit* engine) = 0;
    // The node's changed notice to its engine (bits, outByte) unless skip;
    // the engine then updates its pending state.
    virtual void richEditChanged(RichEdit* engine, uint32_t bits, uint8_t* outByte, bool skip) = 0;
    // The embedded entry whose node is node (null for none).
    virtual void* richEditEmbeddedEntry(RichEdit* engine, SObject* node) = 0;
    // Frees a static-text selection record and a CSM settings object.
    virtual void freeTextSelection(void* selection) = 0;
    virtual void destroyCSMSettings(pellior::CSMSettings* settings) = 0;

    // ---- Video and bitmaps
    // A new empty bitmap owned by a video node, destroying one (its
    // decompressor detached first when it has one).
    virtual SBitmapCore* newVideoBitmap(SObject* node) = 0;
    virtual void destroyBitmap(SBitmapCore* bitmap) = 0;
    // The decompressor's own count.
    virtual void retainVideoDecompressor(VideoDecompressor* decompressor) = 0;
    virtual void releaseVideoDecompressor(VideoDecompressor* decompressor) = 0;
    // Attaches the video stream a node shows.
    virtual void attachVideoStream(SObject* node) = 0;
    // Destroys the 17 interpreter slots of a blend shader holder.
    virtual void destroyBlendShader(void* shader) = 0;
};
