/*
 * Builds a root view around the stage view, keeps the stage at the root's full size and limits
 * rotation to the current side.
 */
#include "shell/ios/view/InterimRootController.h"

#include "host/ui/Application.h"
#include "host/ui/Screen.h"

InterimRootView::InterimRootView(const host::Rect& frame)
    : host::View(frame),
      m_stageView(CTStageView::initWithFrame(host::Rect{{0, 0}, frame.size}, nullptr))
{
    setAutoresizesSubviews(true);
    m_stageView->setAutoresizingMask(host::kAutoresizingFlexibleWidth | host::kAutoresizingFlexibleHeight);
}

std::shared_ptr<InterimRootView> InterimRootView::create(const host::Rect& frame)
{
    auto view = std::make_shared<InterimRootView>(frame);
    view->addSubview(view->m_stageView);
    return view;
}

void InterimRootView::layoutSubviews()
{
    const host::Rect b = bounds();
    // The origin is zero because the frame is in the root's own coordinates.
    m_stageView->setFrame(host::Rect{{0, 0}, b.size});
}

void InterimRootController::loadView()
{
    setView(InterimRootView::create(host::Screen::main().applicationFrame()));
}

CTStageView* InterimRootController::stageView()
{
    // The unchecked cast relies on loadView, which sets an InterimRootView.
    auto* root = static_cast<InterimRootView*>(view().get());
    return root->stageView();
}

bool InterimRootController::shouldAutorotateToInterfaceOrientation(int32_t orientation)
{
    const auto landscape = [](int32_t code) { return code == 3 || code == 4; };
    if (orientation < 1 || orientation > 4)
        return false;
    // With the status bar at 3, code 4 is accepted and 1 refused; codes outside 1 to 4 have
    // already been turned away.
    return landscape(orientation) == landscape(host::Application::shared()->statusBarOrientation());
}
