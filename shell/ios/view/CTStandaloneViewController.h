// The content window's controller: its view is the standalone view that
// holds the stage view.
//
// It keeps the interface orientation and decides where UIKit may turn: from
// the application descriptor until the stage is revealed, from the
// content's cancelable "orientationChanging" afterwards. Orientations the
// content or the shell ask for turn the view with the shell's own animation
// (a rotation context holds its geometry). It switches full screen (the
// status bar), and once the stage has drawn its first frame it lays the
// stage out, reveals it on a later run-loop turn and drops the launch image.
//
// Stages: created (view hidden, the descriptor decides) → first frame
// reported → revealed (device turns observed, content decides). While a
// rotation runs bounds changes are held back by the view, full-screen
// changes wait, and shell orientations are only recorded.
//
// Main thread only; what reaches the content player goes through the VM
// entry protocol.
#pragma once

#include "host/cg/Geometry.h"
#include "host/ui/ViewController.h"
#include "shell/ios/view/CTResponderChaining.h"
#include "shell/ios/view/CTStandaloneView.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

class CTPlayer;

namespace coreplayer {
class View;
}

namespace host {
class View;
}

// The geometry of one shell rotation of a view.
class CTViewRotationContext {
public:
    // initView:beforeOrientation:afterOrientation:beforeStatusBarFrame:
    // afterStatusBarFrame:
    CTViewRotationContext(host::View* view, int32_t beforeOrientation, int32_t afterOrientation,
                          const host::Rect& beforeStatusBarFrame, const host::Rect& afterStatusBarFrame);

    int32_t beforeOrientation() const { return m_beforeOrientation; }
    int32_t afterOrientation() const { return m_afterOrientation; }
    const host::AffineTransform& newTransform() const { return m_newTransform; }
    const host::Rect& newBounds() const { return m_newBounds; }
    double rotationTime() const { return m_rotationTime; }
    int32_t rotationDelta() const { return m_rotationDelta; }
    const host::Rect& beforeStatusBarFrame() const { return m_beforeStatusBarFrame; }
    const host::Rect& afterStatusBarFrame() const { return m_afterStatusBarFrame; }

    // 2 → 180, 3 → 90, 4 → 270, anything else 0.
    static int32_t degreesForInterfaceOrientation(int32_t orientation);
    static host::AffineTransform rotationTransformForOrientation(int32_t orientation);

private:
    void _calcBoundsRects();
    void _calcRotationTransforms();

    host::View* m_view;
    int32_t m_beforeOrientation;
    int32_t m_afterOrientation;
    host::AffineTransform m_newTransform;
    host::Rect m_newBounds;
    host::Rect m_beforeStatusBarFrame;
    host::Rect m_afterStatusBarFrame;
    int32_t m_rotationDelta;
    double m_rotationTime = 0;
};

class CTStandaloneViewController : public host::ViewController, public CTStandaloneViewOwner,
                                   public CTFullScreenResponder, public CTOrientationResponder {
public:
    static constexpr const char* kWillRotateNotification = "CTViewWillRotateNotification";
    static constexpr const char* kDidRotateNotification = "CTViewDidRotateNotification";
    static constexpr const char* kRotateAnimationName = "View Rotate";

    CTStandaloneViewController();
    ~CTStandaloneViewController() override;

    // ---- Accessors
    int32_t orientation() const override { return m_orientation; }
    int32_t pendingOrientation() const { return m_pendingOrientation; }
    void setPendingOrientation(int32_t orientation) { m_pendingOrientation = orientation; }
    bool isReorienting() const override { return m_reorienting; }
    void setReorienting(bool reorienting) { m_reorienting = reorienting; }
    bool isStageLoaded() const override { return m_stageLoaded; }
    bool isStageLoadCodeReady() const override { return m_stageLoadCodeReady; }
    bool autoOrients() const override { return m_autoOrients; }
    void setAutoOrients(bool autoOrients) override { m_autoOrients = autoOrients; }
    bool isFullScreenChangePending() const { return m_fullScreenChangePending; }
    const std::shared_ptr<CTViewRotationContext>& context() const { return m_context; }
    void setContext(std::shared_ptr<CTViewRotationContext> context) { m_context = std::move(context); }
    // Takes the launch image view over until the stage is revealed.
    void storeImageView(std::shared_ptr<host::View> imageView) { m_defaultImageView = std::move(imageView); }
    const std::shared_ptr<host::View>& imageView() const { return m_defaultImageView; }
    // The device orientation the last device turn left (0 before one).
    static int32_t deviceOrientation();
    CTStandaloneView* standaloneView();

    // ---- Full screen and orientation
    // Whether the status bar is hidden.
    bool isFullScreen() const override;
    void setFullScreen(bool fullScreen) override;
    // A shell rotation, once the stage is revealed and none runs; the
    // orientation is always recorded as the pending one.
    void setOrientation(int32_t orientation) override;
    bool shouldAutorotateToInterfaceOrientation(int32_t orientation) override;
    // The content player's default view (its main display list); null
    // without a player.
    coreplayer::View* playerDefaultView() const;
    CTPlayer* contentPlayer() const;
    // The x and y scale between the screen and the full-screen source
    // (toSource) or its inverse; (1, 1) when there is nothing to scale.
    host::Point scaleTransformToFullScreenSourceRect(bool toSource, bool orientationPortrait) override;

    // ---- UIKit's calls
    void loadView() override;
    void viewDidLoad() override;
    void willRotateToInterfaceOrientation(int32_t orientation, double duration) override;
    void willAnimateRotationToInterfaceOrientation(int32_t orientation, double duration) override;
    void didRotateFromInterfaceOrientation(int32_t fromOrientation) override;

    // ---- Steps
    void _stageLoaded();
    void _unhideView();
    void startListeningForRotation();
    void stopListeningForRotation();
    bool isListeningForRotation() const { return m_listeningForRotation; }
    void deviceDidRotate();
    void finalizeAnimation(const std::shared_ptr<CTViewRotationContext>& context);
    void rotationDidStop(const std::string& name, bool finished, CTViewRotationContext* context);
    void _didReorientFromOrientation(int32_t fromOrientation);

    // Forgets the class-wide device orientation (a new process has none).
    static void resetDeviceOrientation();
    // Told each step of a rotation as it happens ("orientationChanging
    // allowed|prevented", "willRotate", "bounds WxH", "orientationChange",
    // the notifications' names, "fullScreen 0|1"); for tracing runs and
    // tests.
    static void setTraceHook(std::function<void(const std::string&)> hook);
    static void trace(const std::string& step);

private:
    // Work for a later run-loop turn that does nothing once the controller
    // is gone.
    void later(std::function<void(CTStandaloneViewController&)> step);

    bool m_stageLoaded = false;
    bool m_stageLoadCodeReady = false;
    int32_t m_orientation = 0;
    bool m_reorienting = false;
    bool m_fullScreenChangePending = false;
    int32_t m_pendingOrientation = 0;
    std::shared_ptr<CTViewRotationContext> m_context;
    bool m_autoOrients = false;
    bool m_listeningForRotation = false;
    std::shared_ptr<host::View> m_defaultImageView;
    // Where the platform's rotation under way turns to: a shell request
    // recorded meanwhile does not change where it ends.
    int32_t m_platformRotationTarget = 0;
};
