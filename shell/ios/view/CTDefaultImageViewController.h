// The controller that shows the launch image while the runtime starts.
//
// Its view is the launch image (an image view). Until the stage is ready it
// follows at most one turn of the device: the status bar, the image and the
// launch orientation the delegate keeps all take the device's orientation,
// and then it stops listening. The window's attach step takes the image
// view over (detachImageView); when the stage has loaded any image view
// still held goes, and from then on no rotation is accepted.
//
// Main thread only.
#pragma once

#include "host/ui/ViewController.h"
#include "shell/ios/CTLaunchImageController.h"

#include <cstdint>
#include <memory>

namespace host {
class ImageView;
class View;
}

class CTDefaultImageViewController : public host::ViewController {
public:
    ~CTDefaultImageViewController() override;

    // The launch image view over the active descriptor's current launch
    // image; tells the delegate the descriptor's orientation when it has
    // one.
    void loadView() override;
    void viewDidLoad() override;
    bool shouldAutorotateToInterfaceOrientation(int32_t orientation) override;

    void startListeningForRotation();
    void stopListeningForRotation();
    bool isListeningForRotation() const { return m_listeningForRotation; }
    // The device turned: follows orientations 1 to 4, once.
    void deviceDidRotate();
    void setImageViewForDeviceOrientation(int32_t deviceOrientation);

    // The image view, out of its superview; the caller takes it over (null
    // when none is held).
    std::shared_ptr<host::View> detachImageView();
    // The stage has loaded: the launch is over and the image goes.
    void stageLoaded();

    bool hasLaunchCompleted() const { return m_hasLaunchCompleted; }
    void setHasLaunchCompleted(bool completed) { m_hasLaunchCompleted = completed; }
    const std::shared_ptr<host::ImageView>& defaultImageView() const { return m_defaultImageView; }
    int32_t orientation() const { return m_orientation; }
    void setOrientation(int32_t orientation) { m_orientation = orientation; }

private:
    bool m_listeningForRotation = false;
    int32_t m_orientation = 0;
    std::shared_ptr<host::ImageView> m_defaultImageView;
    bool m_hasLaunchCompleted = false;
};

// The delegate's handle on the launch controller: the window shows the
// shared controller, the delegate asks it through this.
class CTDefaultImageLaunch final : public CTLaunchImageController {
public:
    CTDefaultImageLaunch();
    static std::unique_ptr<CTLaunchImageController> make();
    void stageLoaded() override { m_controller->stageLoaded(); }
    void stopListeningForRotation() override { m_controller->stopListeningForRotation(); }
    std::shared_ptr<host::ViewController> viewController() override { return m_controller; }
    std::shared_ptr<host::View> detachImageView() override { return m_controller->detachImageView(); }
    const std::shared_ptr<CTDefaultImageViewController>& controller() const { return m_controller; }

private:
    std::shared_ptr<CTDefaultImageViewController> m_controller;
};
