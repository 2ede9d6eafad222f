// The view that shows the stage.
//
// The stage's pixels are the contents of a layer of their own (the stage
// layer, a sublayer of the view's layer): on the CPU path the display
// context draws the stage into its canvas, presenting marks the stage layer,
// and when the layer is displayed the view (its delegate) turns the canvas
// into the layer's image. The stage layer is as large as the stage in
// pixels, centred in the view and, when the view scales its content,
// stretched to the view's bounds by its transform.
//
// The view also converts a finger's position into a stage point, letterboxes
// the full-screen source rectangle, and asks the full-screen and
// orientation questions of the responder chain above it.
//
// Main thread only.
#pragma once

#include "host/cg/Geometry.h"
#include "host/ui/View.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class CTCoreGraphicsDisplayContext;
class CTGestureState;
class CTPlayer;
class CTTouchInfo;
class DisplayList;

namespace host {
class GLDrawable;
class Timer;
class ViewController;
}

struct ZinthKey;

namespace tolvane {
struct GestureEventData;
struct TouchEventData;
}

// Decides whether the mouse finger may hover before it presses: answering
// true holds the press for 0.75 s; a finger lifted sooner presses and
// releases at once, one held longer is told to the delegate instead.
class CTStageViewHoverDelegate {
public:
    virtual ~CTStageViewHoverDelegate() = default;
    virtual bool touchMayHover(const host::Touch& touch) = 0;
    virtual void touchDidHover(const host::Touch& touch) = 0;
};

// Where the stage view's three input streams go: by default the player's
// entries (each inside the VM entry protocol); a test or a tool may take
// them instead.
class CTStageViewInputSink {
public:
    virtual ~CTStageViewInputSink() = default;
    // kind 0 press, 1 release, 2 move, at a stage point.
    virtual void mouseInput(int kind, float x, float y) = 0;
    virtual void touchInput(const tolvane::TouchEventData& touch) = 0;
    virtual void gestureInput(const char* type, const tolvane::GestureEventData& gesture) = 0;
};

class CTStageView;

// A view that frames the stage view (the screen controller's view).
class CTStageViewHolder {
public:
    virtual ~CTStageViewHolder() = default;
    virtual CTStageView* stageView() const = 0;
    // Hidden when the window attaches, until the first frame is drawn.
    virtual void setHiddenUntilFirstFrame(bool hidden) = 0;
};

class CTStageView : public host::View {
public:
    static constexpr const char* kDidLoadNotification = "CTStageViewDidLoadNotification";

    // The kind of backing layer the view is made with: the GPU render modes
    // (2 and 3) present GL contents themselves.
    enum class LayerClass { Plain, GL };
    static LayerClass layerClass();

    // initWithFrame:controller: (the controller may be null).
    static std::shared_ptr<CTStageView> initWithFrame(const host::Rect& frame, host::ViewController* controller);
    CTStageView(const host::Rect& frame, host::ViewController* controller);
    ~CTStageView() override;

    LayerClass backingLayerClass() const { return m_layerClass; }
    // Sets the frame again (which sizes the layers) and posts
    // kDidLoadNotification with the view as object.
    void didLoad();

    // ---- Player
    CTPlayer* player() const { return m_player; }
    void setPlayer(CTPlayer* player);
    host::ViewController* controller() const { return m_controller; }
    // The player, obtained on first use: the running application's player,
    // given this thread's run loop, its content text emptied and attached to
    // this view inside the entry protocol (a refused entry returns it without
    // those settings). Null when none exists or the entry destroyed it.
    CTPlayer* _player();
    // Forgets the display context, then asks the player to load the URL;
    // whether it accepted it.
    bool loadMovieWithURLString(const std::string& url);
    // Unloads the movie and lets the player go.
    void unloadMovie();
    void pause();
    void resume();

    // ---- Layout
    // The stage size in pixels; setting it sizes the stage layer.
    host::Size contentSize() const { return m_contentSize; }
    void setContentSize(host::Size size);
    void setFrame(const host::Rect& frame) override;
    void setBounds(const host::Rect& bounds) override;
    bool autoScalesContent() const { return m_autoScalesContent; }
    void setAutoScalesContent(bool autoScales) { m_autoScalesContent = autoScales; }
    // The view's bounds over the content size, per axis. None while the
    // content size (or the bounds) is empty: no stage point can be had then.
    std::optional<host::Point> _scaleFactor() const;
    // The identity scaled by the scale factor (the identity while there is
    // none).
    host::Transform3D _scaleTransform() const;
    // The layer that shows the stage's pixels.
    const std::shared_ptr<host::Layer>& stageLayer() const { return m_stageLayer; }
    // The GL drawable the stage layer shows under a GPU render mode (the GL
    // display context presents into it); null under the CPU one.
    const std::shared_ptr<host::GLDrawable>& glDrawable() const { return m_glDrawable; }

    // ---- Drawing
    // Keeps the CPU display context (null: none), makes it present into the
    // stage layer, and marks the layer.
    void setDisplayContext(CTCoreGraphicsDisplayContext* context);
    // The kept context, null once it was destroyed.
    CTCoreGraphicsDisplayContext* displayContext() const;
    // The stage layer's delegate: its contents become an image of the
    // context's canvas (nothing without a context or on a GPU render mode).
    void displayLayer(host::Layer& layer) override;
    // Frames the screen's stage container for full screen (letterboxing the
    // full-screen source rectangle).
    void updateFullScreenRect();

    // ---- Points
    // A point of the view (in points) as a stage point in pixels; none while
    // the content size is empty.
    std::optional<host::Point> _moviePointForTouch(host::Point point) const;
    // Device pixels to full-screen source pixels: unchanged unless the player
    // is in full screen without a scale of its own and has a non-empty
    // full-screen source rectangle.
    host::Point convertPointToPlayerPoint(host::Point point) const;
    // Whether the list applies a full-screen scale of its own.
    static bool _usingGPUFullScreenScaling(const DisplayList* list);
    static double _radiansForDegrees(double degrees);

    // ---- Chained to the controller that owns the screen
    bool isFullScreen() const;
    void setFullScreen(bool fullScreen);
    int32_t orientation() const;
    void setOrientation(int32_t orientation);
    bool autoOrients() const;
    void setAutoOrients(bool autoOrients);

    // ---- Touches (CTStageViewTouches.cpp): the first finger of a sequence
    // is the mouse, every finger a touch point, and pairs of fingers and
    // single-finger swipes gestures.
    void touchesBegan(const host::TouchSet& touches, const host::Event& event) override;
    void touchesMoved(const host::TouchSet& touches, const host::Event& event) override;
    void touchesEnded(const host::TouchSet& touches, const host::Event& event) override;
    // A cancelled finger ends exactly like a lifted one.
    void touchesCancelled(const host::TouchSet& touches, const host::Event& event) override;
    bool canBecomeFirstResponder() const override { return true; }

    void setDelegate(CTStageViewHoverDelegate* delegate) { m_delegate = delegate; }
    CTStageViewHoverDelegate* delegate() const { return m_delegate; }
    // Null: the player's entries.
    void setInputSink(CTStageViewInputSink* sink) { m_inputSink = sink; }

    // Mouse emulation at the touch's stage point.
    void mouseDown(const host::Touch& touch);
    void mouseMove(const host::Touch& touch);
    void mouseUp(const host::Touch& touch);

    std::shared_ptr<CTTouchInfo> _infoForTouch(const host::Touch* touch) const;
    static std::shared_ptr<host::Touch> _touchForInfo(const CTTouchInfo& info, const host::TouchSet& touches);
    void _endInfoForTouch(const host::Touch* touch);
    void _hoverTimerDidFire();

    // The fingers down, in the order they began.
    const std::vector<std::shared_ptr<CTTouchInfo>>& touchInfos() const { return m_touchInfo; }
    const std::shared_ptr<CTTouchInfo>& mouseTouchInfo() const { return m_mouseTouchInfo; }
    // 0, or 8 while a swipe was reported for the current sequence.
    int currentTransformGesture() const { return m_currentTransformGesture; }
    CTGestureState& gestureState() { return *m_gestureState; }

    // ---- Keys (CTStageViewKeys.cpp): the key window's keys go to the
    // player's focused object, inside the entry protocol.
    void keyDown(const host::KeyEvent& key) override;
    void keyUp(const host::KeyEvent& key) override;
    // The edit menu's Paste while the stage has the keys (no native input
    // edits a field): the player's own paste into its focused field, from
    // the process clipboard; false when no field took it.
    bool paste() override;
    // Placed in a window whose keys go nowhere yet, the stage takes them.
    void didMoveToWindow() override;
    // The player's key record of a host key; false for a key the player has
    // no number for (nothing is sent then).
    static bool zinthKeyForEvent(const host::KeyEvent& key, bool down, ZinthKey* out);

    // ---- Gestures (CTStageViewGestures.cpp)
    void _updateMultiTouchTransformGesture();
    void _endMultiTouchTransformGesture();
    void _checkForSwipeGesture();
    void _twoFingerTouchTimerDidFire();

private:
    void _sizeLayerToFit();
    // The pair's tap time (0.5 s) is a deadline rather than a run-loop
    // timer: it is read only by the touch callbacks, so each of them first
    // ends a chance whose time ran out, as the timer's firing would have.
    void startTwoFingerTouchTimer();
    void stopTwoFingerTouchTimer();
    void expireTwoFingerTouchTimer();
    void stopTouchTimers();
    void dispatchMouseInput(int kind, const host::Touch& touch);
    // The same at the touch's place in the view, read once per callback.
    void dispatchMouseInputAt(int kind, host::Point locationInView);
    // Hands the record's end to the player and drops it.
    void endInfo(const std::shared_ptr<CTTouchInfo>& info, host::Point locationInView);
    // Whether the single finger down may still pair into a two-finger tap.
    bool withinTwoFingerTapBegin() const;
    void dispatchTouchInput(const tolvane::TouchEventData& touch);
    // Whether a touch-point record would reach anyone: a sink takes every
    // record, the player only in touch-point input mode. The mode is asked
    // at each record (a listener may change it during the callback); a
    // record nobody takes is not made.
    bool touchRecordsWanted() const;
    void dispatchGestureInput(const char* type, const tolvane::GestureEventData& gesture);
    // Runs a touch callback's body inside one entry of the player; the
    // streams the body sends to that player go in without entries of their
    // own.
    template <class Body>
    void inOneEntry(Body&& body);
    // Whether the body running now holds an entry of the player.
    bool insidePlayerEntry() const { return m_player && m_player == m_enteredPlayer; }
    void reportTwoFingerTap();

    host::ViewController* m_controller;
    CTPlayer* m_player = nullptr;
    // The player whose entry the running touch callback holds, else null.
    CTPlayer* m_enteredPlayer = nullptr;
    host::Size m_contentSize{0, 0};
    // _scaleFactor as last worked out, with the bounds and content sizes it
    // came from (every finger's place is scaled by it).
    struct ScaleFactorKept {
        bool made = false;
        host::Size bounds;
        host::Size content;
        std::optional<host::Point> factor;
    };
    mutable ScaleFactorKept m_scaleFactorKept;
    bool m_autoScalesContent = false;
    LayerClass m_layerClass;
    std::shared_ptr<host::Layer> m_stageLayer;
    std::shared_ptr<host::GLDrawable> m_glDrawable;
    CTCoreGraphicsDisplayContext* m_displayContext = nullptr;
    std::weak_ptr<void> m_displayContextAlive;

    // Touch input.
    std::shared_ptr<CTTouchInfo> m_mouseTouchInfo;
    CTStageViewHoverDelegate* m_delegate = nullptr;
    CTStageViewInputSink* m_inputSink = nullptr;
    std::shared_ptr<host::Timer> m_hoverTimer;
    std::vector<std::shared_ptr<CTTouchInfo>> m_touchInfo;
    int m_currentTransformGesture = 0;
    // The clock reading at which a pair's chance of a two-finger tap ends
    // (0: no pair is timed).
    uint64_t m_twoFingerTapEndDeadline = 0;
    bool m_couldBeTwoFingerTapBegin = false;
    // The clock reading at which a lone finger stops being the first of a
    // two-finger tap (a deadline: a timer for every tap would cost more than
    // the rest of the tap's way to the player).
    uint64_t m_twoFingerTapBeginDeadline = 0;
    bool m_couldBeTwoFingerTapEnd = false;
    bool m_couldBeSwipe = false;
    host::Point m_twoFingerTap{0, 0};
    std::unique_ptr<CTGestureState> m_gestureState;
};
