// The native side of MovieClip: a sprite whose node's timeline script can
// read and navigate. Each native builds a MovieClipNavigation over the
// node's timeline, the clip's ClipNavigationState and the player host, and
// calls it; the frame-script operations the player asks of a display
// object answer through the same navigation.
#pragma once

#include "api/display/MovieClipNavigation.h"
#include "api/display/SpriteObject.h"

namespace tolvane {

class ArrayObject;

class MovieClipObject : public SpriteObject {
public:
    MovieClipObject(VTable* vtable, ScriptObject* delegate);
    ~MovieClipObject() override;

    // ---- Natives
    int32_t get_currentFrame();
    int32_t get_framesLoaded();
    int32_t get_totalFrames();
    bool get_trackAsMenu() { return getNodeTrackAsMenu(node()); }
    void set_trackAsMenu(bool value) { setClassicBoolean(kTrackAsMenu, value); }
    bool get_enabled() { return getNodeEnabled(node()); }
    void set_enabled(bool value) { setClassicBoolean(kEnabled, value); }
    void play();
    void stop();
    void nextFrame();
    void prevFrame();
    void nextScene();
    void prevScene();
    void gotoAndPlay(Atom frame, String* scene) { gotoFrame(frame, scene, true); }
    void gotoAndStop(Atom frame, String* scene) { gotoFrame(frame, scene, false); }
    void addFrameScript(const Atom* restAtoms, uint32_t restCount);
    ArrayObject* get_scenes();
    ScriptObject* get_currentScene();
    String* get_currentLabel();
    String* get_currentFrameLabel();

    // ---- Internal operations
    // gotoAndPlay (play) and gotoAndStop: a frame number or label, in the
    // named scene or the current one.
    void gotoFrame(Atom frame, String* scene, bool play);
    // A new Scene of the timeline's scene index (null when there is none).
    ScriptObject* makeScene(int32_t sceneIndex);
    // The index of the current scene, and the timeline frame (0-based) at
    // which it starts; both 0 without scene data.
    int32_t currentSceneIndex();
    int32_t currentSceneStartFrame();
    // A new Array of the FrameLabels of the whole timeline, from its tags.
    ArrayObject* scanFrameLabels();
    ScriptThread* timeline() const;
    ClipNavigationState& navigationState() { return m_navigation; }

    // ---- The frame-script operations of a display object
    bool hasCurrentFrameScript() override;
    bool hasFrameScript(int32_t frame) override;
    void callFrameScript(int32_t frame) override;
    void runPendingFrameScript() override;

private:
    // Runs the body with a navigation of this clip on the running player.
    template <class Body>
    auto withNavigation(Body body);

    ClipNavigationState m_navigation;
};

class MovieClipClass final : public SpriteClass {
public:
    explicit MovieClipClass(VTable* cvtable) : SpriteClass(cvtable) {}
    ScriptObject* createInstance(VTable* ivtable, ScriptObject* prototype) override;
};

}  // namespace tolvane
