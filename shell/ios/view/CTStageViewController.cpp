/*
 * Slides the stage vertically, one animation at a time. A scroll request stores its target in
 * m_pendingTransform and starts an animation only if none is running. When an animation stops, the
 * stored target is tried again, so the latest request wins.
 */
#include "shell/ios/view/CTStageViewController.h"

#include "host/ui/Screen.h"
#include "shell/ios/view/CTStageView.h"

#include <algorithm>
#include <memory>

void CTStageViewController::loadView()
{
    m_textFieldIsTransforming = false;
    m_pendingTransform = host::kAffineTransformIdentity;
    m_stageWebViewScrolled = false;
    setView(CTStageView::initWithFrame(host::Screen::main().applicationFrame(), this));
}

CTStageView* CTStageViewController::stageView()
{
    return static_cast<CTStageView*>(view().get());
}

void CTStageViewController::scrollRectIntoView(const host::Rect& rect, const host::Rect& viewRect)
{
    if (m_stageWebViewScrolled)
        return;
    const std::shared_ptr<host::View>& stage = view();
    // A field already in sight keeps shift 0, which brings a shifted stage back to its place.
    float shift = 0;
    const bool inside = rect.minY() >= viewRect.minY() && rect.maxY() <= viewRect.maxY();
    if (!inside) {
        // A field at 300 to 340 in a view of 0 to 200 gives 300 - 80 = 220, placing it at 80 to
        // 120.
        shift = (rect.minY() - viewRect.minY()) - 0.5f * (viewRect.height() - rect.height());
        shift = std::max(shift, 0.0f);
        shift = std::min(shift, stage->bounds().height() - viewRect.height());
    }
    const host::AffineTransform current = stage->transform();
    // Cancelling the current ty first makes the shift absolute, so repeated requests don't add up.
    m_pendingTransform = host::affineTransformTranslate(current, 0, -current.ty - shift);
    if (!m_textFieldIsTransforming)
        _animateTransform(m_pendingTransform);
}

void CTStageViewController::_animateTransform(const host::AffineTransform& transform)
{
    const std::shared_ptr<host::View>& stage = view();
    // Ends the chain of stop callbacks once the target is reached.
    if (host::affineTransformEqualToTransform(transform, stage->transform()))
        return;
    m_textFieldIsTransforming = true;
    std::weak_ptr<host::Responder> alive = weak_from_this();
    host::View::beginAnimations(kScrollAnimationName, nullptr);
    // The weak pointer keeps a late callback from touching a destroyed controller.
    host::View::setAnimationDidStop([alive, this](const std::string& name, bool finished, void* context) {
        if (alive.lock())
            _textFieldTransformationDidStop(name, finished, context);
    });
    host::View::setAnimationDuration(kScrollAnimationSeconds);
    host::View::setAnimationCurve(host::kAnimationCurveEaseInOut);
    stage->setTransform(transform);
    host::View::commitAnimations();
}

void CTStageViewController::_textFieldTransformationDidStop(const std::string&, bool, void*)
{
    m_textFieldIsTransforming = false;
    _animateTransform(m_pendingTransform);
}
