// The native side of Stage, the root container of the player's display
// list. Its settings live in three places: the display list (scale mode and
// alignment in one word, the stage size, the default-menu and focus-
// rectangle switches, the render requesters, the focus), the core player
// (frame rate on the root movie, quality, the full-screen source rectangle)
// and the view client (full screen, window and screen sizes, orientation).
//
// Content cannot construct a Stage: the core grants a one-shot permission
// right before it constructs the stage of its display list.
//
// Included by the compiled class library, which sees the generated slot
// structures (the instance ends with the class's declared slots).
#pragma once

#include "api/display/ContainerObject.h"

#include "api.slots.h"

#include <string>

class SecurityContext;
namespace coreplayer {
class StageViewClient;
}

namespace tolvane {

class RectangleObject;
class StageClass;
class WindowObject;

class StageObject final : public ContainerObject {
public:
    static constexpr int32_t kStageClassId = 434;
    static constexpr int32_t kNullArgument = 2007;
    static constexpr int32_t kInvalidEnum = 2008;
    static constexpr int32_t kSandboxChildViolation = 2047;
    static constexpr int32_t kOwnerViolation = 2070;
    static constexpr int32_t kFullScreenRefused = 2152;
    // Rendering engine type of the GPU mode.
    static constexpr int32_t kGpuRenderingEngine = 4;
    // The layout request of a changed stage setting.
    static constexpr int kLayoutSettingsChanged = 2;
    // Frame-rate clamps.
    static constexpr double kMinFrameRate = 0.01;
    static constexpr double kMaxFrameRate = 1000;
    // Quality codes: the level in bits 0-1, automatic in bit 3, best in 4.
    static constexpr int32_t kQualityLevelMask = 3;
    static constexpr int32_t kQualityAutoFlag = 8;
    static constexpr int32_t kQualityBestFlag = 16;
    // The simulated full-screen size of a mobile screen.
    static constexpr uint32_t kSimulatedWidth = 320;
    static constexpr uint32_t kSimulatedHeight = 480;

    StageObject(VTable* vtable, ScriptObject* delegate);
    ~StageObject() override;

    // ---- Natives
    double get_frameRate();
    void set_frameRate(double value);
    void invalidate();
    String* get_scaleMode();
    void set_scaleMode(String* value);
    String* get_align();
    void set_align(String* value);
    int32_t get_stageWidth() { return stageSize(true); }
    void set_stageWidth(int32_t value) { setStageSize(true, value); }
    int32_t get_stageHeight() { return stageSize(false); }
    void set_stageHeight(int32_t value) { setStageSize(false, value); }
    bool get_showDefaultContextMenu();
    void set_showDefaultContextMenu(bool value);
    InteractiveObject* get_focus();
    void set_focus(InteractiveObject* newFocus) { _assignFocus(newFocus, nullptr); }
    String* get_colorCorrection() { return nullptr; }
    void set_colorCorrection(String*) {}
    String* get_colorCorrectionSupport() { return newText("notSupported"); }
    bool isFocusInaccessible();
    bool get_stageFocusRect();
    void set_stageFocusRect(bool on);
    String* get_quality();
    void set_quality(String* value);
    String* get_displayState();
    void set_displayState(String* value);
    String* get_simulatedDisplayState();
    void set_simulatedDisplayState(String* value);
    RectangleObject* get_fullScreenSourceRect();
    void set_fullScreenSourceRect(RectangleObject* value);
    RectangleObject* get_simulatedFullScreenSourceRect();
    void set_simulatedFullScreenSourceRect(RectangleObject*) {}
    ScriptObject* get_stageVideos();
    uint32_t get_fullScreenWidth() { return fullScreenSize(true); }
    uint32_t get_fullScreenHeight() { return fullScreenSize(false); }
    uint32_t get_simulatedFullScreenWidth();
    uint32_t get_simulatedFullScreenHeight();
    bool get_wmodeGPU();
    RectangleObject* get_softKeyboardRect();
    bool get_allowsFullScreen();
    void requireOwnerPermissions();
    bool requirePermissionForRemoveChildAt(int32_t index);
    void requirePermissionForSwapChildrenAt(int32_t index1, int32_t index2);
    void _assignFocus(InteractiveObject* objectToFocus, String* direction);
    void desktop_set_displayState(String* value) { set_displayState(value); }
    // The NativeWindow attached to the stage (null: none).
    WindowObject* get__nativeWindow() { return reinterpret_cast<WindowObject*>(m_window.value()); }
    String* get_orientation();
    void set__orientation(String* value);
    void set__aspectRatio(String* value);
    String* get_deviceOrientation();
    bool get_autoOrients();
    void setAutoOrients(bool value);
    ScriptObject* get_supportedOrientations();

    // ---- Internal operations
    // The display list whose root this stage is (set by the core after it
    // constructs the stage; the player's main list until then).
    DisplayList* stageList();
    void setStageList(DisplayList* list) { m_list = list; }
    // The class object that made this stage (its constants).
    StageClass* stageClass() const;
    void setStageClass(StageClass* cls);
    // The initial window's native init attaches its NativeWindow.
    void setNativeWindow(ScriptObject* window) { m_window = window; }
    // Replaced by the shell when the soft keyboard moves.
    void setSoftKeyboardRect(RectangleObject* rect);
    // Whether the running code may act as the stage's owner.
    bool runningCodeIsOwner();
    // The stage belongs to its owner (the root movie's context): events of
    // the owner's objects reach the stage's listeners on their way.
    SecurityContext* objectSecurityContext() override { return ownerContext(); }

    // The quality code of a name (letter case ignored), or -1.
    static int32_t qualityCode(const char* name);
    // Alignment flags of a string: L, T, R, B in either case; every other
    // character ignored.
    static uint32_t alignFlags(String* text);

private:
    coreplayer::StageViewClient* viewClient();
    // The owner of the stage: the root movie's context, else the context
    // the stage was made under.
    SecurityContext* ownerContext();
    SecurityContext* runningContext();
    // The display object of the focus node (null: none); inaccessible
    // tells whether the running code may not access it.
    DisplayObject* focusedObject(bool* inaccessible);
    int32_t stageSize(bool width);
    void setStageSize(bool width, int32_t value);
    uint32_t fullScreenSize(bool width);
    // SecurityError 2047 unless the running code may access the child.
    bool checkChildPermission(int32_t index, const char* operation);
    void requestLayout();
    std::string utf8(String* text);

    Krgc::WriteBarrierRC<ScriptObject*> m_stageVideos;
    Krgc::WriteBarrierRC<ScriptObject*> m_window;
    Krgc::WriteBarrierRC<ScriptObject*> m_softKeyboardRect;
    Krgc::WriteBarrierRC<ScriptObject*> m_class;
    DisplayList* m_list = nullptr;

public:
    aot::api::StageObjectSlots slots;
};

class StageClass final : public InteractiveObjectClassBase {
public:
    explicit StageClass(VTable* cvtable) : InteractiveObjectClassBase(cvtable) {}
    bool get_supportsOrientationChange() { return true; }
    ScriptObject* createInstance(VTable* ivtable, ScriptObject* prototype) override;

    aot::api::StageClassSlots slots;
};

}  // namespace tolvane
