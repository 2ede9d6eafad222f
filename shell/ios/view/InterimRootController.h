// The screen's controller until the standalone controllers exist: its view
// fills the application frame and holds the stage view (made without a
// controller), it answers the stage view, and it stays visible when the
// window asks to hide it, so that the stage shows from the first frame.
#pragma once

#include "host/ui/View.h"
#include "host/ui/ViewController.h"
#include "shell/ios/view/CTStageView.h"

#include <memory>

class InterimRootView final : public host::View, public CTStageViewHolder {
public:
    // A root view with its stage view.
    static std::shared_ptr<InterimRootView> create(const host::Rect& frame);
    explicit InterimRootView(const host::Rect& frame);
    CTStageView* stageView() const override { return m_stageView.get(); }
    void layoutSubviews() override;
    // Nothing reveals it after the first frame yet: it stays shown.
    void setHiddenUntilFirstFrame(bool) override {}

private:
    std::shared_ptr<CTStageView> m_stageView;
};

class InterimRootController final : public host::ViewController {
public:
    void loadView() override;
    CTStageView* stageView();
    // The interface keeps the side it launched with (landscape or
    // portrait), either way up.
    bool shouldAutorotateToInterfaceOrientation(int32_t orientation) override;
};
