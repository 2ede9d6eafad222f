// A view controller: the owner of a view and the party the window asks
// about interface rotation.
//
// The view is made on first use: loadView (by default a plain view over the
// application frame) and then viewDidLoad. The controller is its view's next
// responder; its own next responder is the view's superview.
#pragma once

#include "host/ui/Responder.h"

#include <cstdint>
#include <memory>

namespace host {

class View;
class Window;

class ViewController : public Responder {
public:
    ViewController();
    ~ViewController() override;

    // Loads the view when it has none.
    const std::shared_ptr<View>& view();
    bool isViewLoaded() const { return static_cast<bool>(m_view); }
    void setView(std::shared_ptr<View> view);

    virtual void loadView();
    virtual void viewDidLoad() {}

    // Whether the interface may turn to the orientation (portrait only by
    // default).
    virtual bool shouldAutorotateToInterfaceOrientation(int32_t orientation);
    virtual void willRotateToInterfaceOrientation(int32_t orientation, double duration);
    virtual void willAnimateRotationToInterfaceOrientation(int32_t orientation, double duration);
    virtual void didRotateFromInterfaceOrientation(int32_t fromOrientation);
    int32_t interfaceOrientation() const { return m_interfaceOrientation; }

    Responder* nextResponder() const override;
    Window* responderWindow() const override;

private:
    friend class Window;

    std::shared_ptr<View> m_view;
    int32_t m_interfaceOrientation;
};

}  // namespace host
