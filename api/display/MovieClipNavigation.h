// MovieClipNavigation: how a clip's frame numbers, labels and scene names
// become frames of its timeline, how a navigation asked for while the clip's
// own frame script runs waits until the script returns, and the clip's table
// of frame scripts.
//
// The MovieClip natives are a thin layer over this: the clip object keeps a
// ClipNavigationState (its frame-script table, pending frame, pending play
// flag and in-script flag) and, per native call or player call, builds a
// MovieClipNavigation over its node's timeline, its toplevel and a
// ClipNavigationHost (the player's queued pass and frame-script queue, the
// uncaught-error report and the calling content's compatibility switch).
//
// Frame numbers: a timeline counts frames from 0 over all its scenes; script
// counts them from 1 within a scene. A timeline carries a scene table when it
// is the main timeline of a movie with scene and frame-label data. A table
// that holds no scenes counts as no table everywhere (a scene name then still
// raises ArgumentError 2108), so no current-scene computation indexes into
// an empty table.
#pragma once

#include "vm/core/Atom.h"
#include "vm/gc/WriteBarrier.h"

#include <cstdint>

class SObject;
class ScriptThread;
class SceneAndFrameLabelData;

namespace tolvane {

class ArrayObject;
class HeapHashtable;
class PlayerAvmCore;
class PlayerToplevel;
class ScriptObject;
class String;

// The frame-script and deferred-navigation fields of one clip, in this
// order. The state lives inside the clip's collected object, which holds
// the table through the barriered field.
struct ClipNavigationState {
    // Frame index (0-based, as addFrameScript gives it) to the script value;
    // made by the first addFrameScript.
    Krgc::WriteBarrier<HeapHashtable*> m_frameScripts;
    // The frame of a navigation requested while a frame script of the clip
    // ran; -1 means none.
    int32_t m_pendingFrame = -1;
    // Whether that navigation plays (true) or stops afterwards.
    bool m_pendingPlay = false;
    // True while a frame script of the clip runs.
    bool m_inFrameScript = false;
};

// What navigation needs of the player around the clip.
class ClipNavigationHost {
public:
    virtual ~ClipNavigationHost() = default;
    // Runs the player's queued frame scripts and events at once.
    virtual void executeQueued() = 0;
    // Whether the calling content's compatibility settings have the
    // frame-label error switch on.
    virtual bool frameLabelErrorsOn() = 0;
    // Queues the clip's node for the player's queued frame-script pass.
    virtual void queueForFrameScripts() = 0;
    // Hands the error a frame script of the clip threw (the core's current
    // exception) to the player's uncaught-error handling.
    virtual void reportFrameScriptError() = 0;
};

// The host of a clip on a running player: its core player's queued pass and
// the compatibility record of the running code.
class PlayerClipNavigationHost final : public ClipNavigationHost {
public:
    // The compatibility bit of the frame-label error switch. The player sets
    // every switch of its set from compatibility level 2 and none below.
    static constexpr uint32_t kFrameLabelErrorSwitch = 0x00010000;

    // node and clip: the clip's display node and script object (either may
    // be null for reads and navigation).
    PlayerClipNavigationHost(PlayerAvmCore* core, SObject* node, ScriptObject* clip)
        : m_core(core), m_node(node), m_clip(clip)
    {
    }
    void executeQueued() override;
    bool frameLabelErrorsOn() override;
    void queueForFrameScripts() override;
    void reportFrameScriptError() override;

private:
    PlayerAvmCore* m_core;
    SObject* m_node;
    ScriptObject* m_clip;
};

class MovieClipNavigation {
public:
    // Class ids of the API block by which scenes and labels are built.
    static constexpr int32_t kSceneClassId = 74;
    static constexpr int32_t kFrameLabelClassId = 75;
    // The error ids raised here.
    static constexpr int32_t kUnknownScene = 2108;
    static constexpr int32_t kUnknownLabel = 2109;
    static constexpr int32_t kOddArgumentCount = 2001;
    // Movies from this SWF version on run the queued pass inside the
    // navigation native.
    static constexpr int kImmediateQueuedPassVersion = 10;

    // timeline may be null (a clip whose node has no timeline): reads then
    // answer as an empty timeline and navigation does nothing.
    MovieClipNavigation(PlayerToplevel* toplevel, ScriptThread* timeline, ClipNavigationState& state,
                        ClipNavigationHost& host)
        : m_toplevel(toplevel), m_timeline(timeline), m_state(state), m_host(host)
    {
    }

    // ---- The scene table
    // The timeline's scene table: present only on a movie's main timeline
    // whose movie has scene data holding at least one scene.
    static const SceneAndFrameLabelData* sceneTable(const ScriptThread* timeline);
    // The current scene of a table: the last scene after the first whose
    // start frame is at most the frame index, else scene 0.
    static int32_t sceneIndexAt(const SceneAndFrameLabelData& table, int32_t frameIndex);
    // A frame argument that is a whole decimal number: given as an integer
    // value, or as text with one optional sign and white space around it.
    // False for anything else (a label name).
    static bool parseFrameNumber(PlayerAvmCore* core, Atom frame, int32_t* number);

    // ---- Reads
    int32_t currentFrameIndex() const;
    // 1-based, relative to the current scene.
    int32_t currentFrame() const;
    int32_t totalFrames() const;
    int32_t framesLoaded() const;
    int32_t currentSceneIndex() const;
    // The first frame index of the current scene (0 without a table).
    int32_t currentSceneStart() const;
    String* currentLabel() const;
    String* currentFrameLabel() const;
    // The frame labels of the whole timeline in tag order, from its tags: a
    // new Array of FrameLabel, numbered from 1; a label whose text is not
    // valid UTF-8 is named null. The timeline's read position is kept, and
    // a bad tag header ends the scan with the labels found before it.
    ArrayObject* scanFrameLabels() const;
    // A new Scene for the scene index (null for an index the timeline does
    // not have); a new Array of every scene.
    ScriptObject* makeScene(int32_t sceneIndex) const;
    ScriptObject* currentScene() const { return makeScene(currentSceneIndex()); }
    ArrayObject* scenes() const;

    // ---- Navigation
    // gotoAndPlay (play) and gotoAndStop: frame is a number or a label, scene
    // a scene name or null. Raises ArgumentError 2108 or 2109.
    void gotoFrame(Atom frame, String* scene, bool play);
    // The frame index a gotoAndPlay/gotoAndStop names (-1: a missing label
    // without the error switch). Raises ArgumentError 2108 or 2109.
    int32_t resolveTarget(Atom frame, String* scene) const;
    void nextFrame() { navigate(currentFrameIndex() + 1, false); }
    void prevFrame() { navigate(currentFrameIndex() - 1, false); }
    void nextScene() { navigate(adjacentSceneStart(+1), true); }
    void prevScene() { navigate(adjacentSceneStart(-1), true); }
    int32_t adjacentSceneStart(int direction) const;
    void play();
    void stop();
    // The common tail of every navigation: deferred while a frame script of
    // the clip runs (a later request replaces an earlier one), else a seek,
    // play when asked, and the queued pass for movies of version 10 and on.
    void navigate(int32_t frameIndex, bool play);
    // After the clip's frame script returned: the deferred navigation, if
    // any, then the queued pass as after a seek.
    void runPendingFrameScript();

    // ---- Frame scripts
    // addFrameScript(frame, script, frame, script ...): at least one pair
    // (ArgumentError 2001 otherwise); a later pair for a frame replaces the
    // earlier one, and a value that is not an object (null among them)
    // leaves the frame without a script. A script now present for the frame
    // the clip stands on queues the clip for this frame's queued pass.
    void addFrameScript(int32_t argc, const Atom* argv);
    bool hasFrameScript(int32_t frameIndex) const;
    bool hasCurrentFrameScript() const;
    // Calls the frame's script with the clip as receiver, marking the clip
    // as in its frame script meanwhile. A script that throws stops the clip
    // and goes to the uncaught-error handling; the caller goes on.
    void callFrameScript(int32_t frameIndex, ScriptObject* clip);

private:
    void runQueuedPassForVersion();
    String* textOf(const char* utf8) const;
    // The script value of a frame; undefined without one.
    Atom frameScriptValue(int32_t frameIndex) const;

    PlayerToplevel* m_toplevel;
    ScriptThread* m_timeline;
    ClipNavigationState& m_state;
    ClipNavigationHost& m_host;
};

}  // namespace tolvane
