// What the delegate asks of the controller that shows the launch image until
// the stage has loaded. The shell's launch-image view controller answers it
// (CTDefaultImageLaunch, made by the factory the product's run gives the
// delegate); a delegate given no factory holds none and skips the calls.
#pragma once

#include <memory>

namespace host {
class View;
class ViewController;
}

class CTLaunchImageController {
public:
    virtual ~CTLaunchImageController() = default;
    // The stage has loaded: the launch image goes.
    virtual void stageLoaded() = 0;
    // The launch image stops following the device's rotations.
    virtual void stopListeningForRotation() = 0;
    // The controller the launch window shows.
    virtual std::shared_ptr<host::ViewController> viewController() = 0;
    // The launch image view, handed over to the caller (null when none).
    virtual std::shared_ptr<host::View> detachImageView() = 0;
};
