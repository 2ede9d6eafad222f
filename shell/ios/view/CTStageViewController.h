// The controller that owns the stage view. While a text field of the stage
// is edited under the soft keyboard it slides the stage up (a short
// animation of the view's transform) so that the field stays in the visible
// rectangle; requests that come while it slides are applied when it stops.
//
// Main thread only.
#pragma once

#include "host/cg/Geometry.h"
#include "host/ui/ViewController.h"

class CTStageView;

class CTStageViewController : public host::ViewController {
public:
    static constexpr const char* kScrollAnimationName = "Scroll rect into view";
    static constexpr double kScrollAnimationSeconds = 0.25;

    // A new CTStageView over the main screen's application frame, made for
    // this controller.
    void loadView() override;
    CTStageView* stageView();

    // Brings the text field's rectangle into the visible rectangle (both in
    // the view's coordinates): shifts the view up by as much as centres the
    // field, never below its untranslated place nor past its bottom edge.
    void scrollRectIntoView(const host::Rect& rect, const host::Rect& viewRect);

    bool isTextFieldTransforming() const { return m_textFieldIsTransforming; }
    bool stageWebViewScrolled() const { return m_stageWebViewScrolled; }
    void setStageWebViewScrolled(bool scrolled) { m_stageWebViewScrolled = scrolled; }
    host::AffineTransform pendingTransform() const { return m_pendingTransform; }
    void setPendingTransform(const host::AffineTransform& transform) { m_pendingTransform = transform; }

    void _animateTransform(const host::AffineTransform& transform);
    void _textFieldTransformationDidStop(const std::string& name, bool finished, void* context);

private:
    bool m_textFieldIsTransforming = false;
    host::AffineTransform m_pendingTransform = host::kAffineTransformIdentity;
    bool m_stageWebViewScrolled = false;
};
