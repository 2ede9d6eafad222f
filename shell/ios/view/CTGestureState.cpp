/*
 * Turns the movement of two fingers into zoom, rotate and pan events. A CTTransform derives its
 * values from the pair's start and current points on first request. CTGestureState receives
 * transforms through addTransform, sets a gesture bit once a movement passes its threshold, and
 * answers hasZoom, hasRotation and hasPan from those bits and the last two transforms. end()
 * leaves the bits set so the final phase can still be reported; begin() clears them.
 */
#include "shell/ios/view/CTGestureState.h"

#include "shell/ios/view/CTStageView.h"
#include "shell/ios/view/CTTouchInfo.h"

#include <cmath>

namespace {

constexpr double kDegreesPerRadian = 57.29577951471995;

double gestureDistance(host::Point a, host::Point b)
{
    const double dx = static_cast<double>(a.x) - static_cast<double>(b.x);
    const double dy = static_cast<double>(a.y) - static_cast<double>(b.y);
    return std::sqrt(dx * dx + dy * dy);
}

float largerMovement(double d0, double d1)
{
    // The sign of d0 picks the direction: -3 and -8 give -8, while 4 and -9 give 4.
    return static_cast<float>(d0 < 0 ? std::fmin(d0, d1) : std::fmax(d0, d1));
}

}  // namespace

// Only x carries the mark for a pending translation. The view is a bare pointer first read in
// rotation(), so it must live until then.
CTTransform::CTTransform(std::shared_ptr<CTTouchInfo> info0, std::shared_ptr<CTTouchInfo> info1,
                         const CTStageView* view, double zoomBase)
    : m_rotation(kNotComputed), m_scale(kNotComputed), m_translation{kNotComputed, 0}, m_info0(std::move(info0)),
      m_info1(std::move(info1)), m_view(view), m_zoomBase(zoomBase)
{
}

float CTTransform::foldDegrees(double degrees)
{
    if (!std::isfinite(degrees))
        return 0;
    // fmod keeps the sign and leaves a value strictly between -360 and 360, so one correction is
    // enough: 350 becomes -10, -190 becomes 170 and -180 becomes 180.
    double folded = std::fmod(degrees, 360.0);
    if (folded <= -180.0)
        folded += 360.0;
    else if (folded > 180.0)
        folded -= 360.0;
    return static_cast<float>(folded);
}

float CTTransform::angleOfLine(host::Point p1, host::Point p2, float viewHeight)
{
    const double mx = (static_cast<double>(p1.x) + p2.x) * 0.5;
    const double my = (static_cast<double>(p1.y) + p2.y) * 0.5;
    const double h = viewHeight;
    // Zero is straight up from the midpoint to p1, positive to the right: p1 (10, 0) and p2 (0, 0)
    // give atan2(5, 0), or 90. The height cancels out apart from rounding.
    return static_cast<float>(std::atan2(p1.x - mx, (h - p1.y) - (h - my)) * kDegreesPerRadian);
}

void CTTransform::readCurrentPoints()
{
    // Reading both points once keeps scale, rotation and translation consistent with each other.
    // Callers check both infos for null first.
    if (m_haveCurrentPoints)
        return;
    m_current0 = m_info0->currentPoint();
    m_current1 = m_info1->currentPoint();
    m_haveCurrentPoints = true;
}

float CTTransform::scale()
{
    if (m_scale != kNotComputed)
        return m_scale;
    if (!m_info0 || !m_info1) {
        m_scale = 1;
        m_zoomDistance = 0;
        return m_scale;
    }
    readCurrentPoints();
    double d0 = m_info0->initialDistanceToTouchWithInfo(*m_info1);
    const double d1 = gestureDistance(m_current0, m_current1);
    if (!(d0 > 0))
        d0 = m_zoomBase;
    if (!(d0 > 0) || !std::isfinite(d1)) {
        // No start distance yet: nothing to measure a zoom from.
        m_scale = 1;
        m_zoomDistance = 0;
        return m_scale;
    }
    // A start distance of 100 and a current one of 120 give scale 1.2 and zoom distance 20, past
    // the threshold of 16.
    m_scale = static_cast<float>(d1 / d0);
    m_zoomDistance = static_cast<float>(d1 - d0);
    return m_scale;
}

float CTTransform::zoomDistance()
{
    // Called for its side effect of filling m_zoomDistance.
    scale();
    return m_zoomDistance;
}

float CTTransform::rotation()
{
    if (m_rotation != kNotComputed)
        return m_rotation;
    if (!m_info0 || !m_info1) {
        m_rotation = 0;
        return m_rotation;
    }
    const float height = m_view ? m_view->bounds().size.height : 0;
    readCurrentPoints();
    const float start = angleOfLine(m_info0->initialPoint(), m_info1->initialPoint(), height);
    const float now = angleOfLine(m_current0, m_current1, height);
    m_rotation = foldDegrees(static_cast<double>(now) - start);
    return m_rotation;
}

host::Point CTTransform::translation()
{
    if (m_translation.x != kNotComputed)
        return m_translation;
    if (!m_info0 || !m_info1) {
        m_translation = {0, 0};
        m_absoluteTranslation = 0;
        return m_translation;
    }
    readCurrentPoints();
    const host::Point a0 = m_info0->initialPoint();
    const host::Point a1 = m_current0;
    const host::Point b0 = m_info1->initialPoint();
    const host::Point b1 = m_current1;
    m_translation.x = largerMovement(static_cast<double>(a1.x) - a0.x, static_cast<double>(b1.x) - b0.x);
    m_translation.y = largerMovement(static_cast<double>(a1.y) - a0.y, static_cast<double>(b1.y) - b0.y);
    m_absoluteTranslation = static_cast<float>(gestureDistance({0, 0}, m_translation));
    return m_translation;
}

float CTTransform::absoluteTranslation()
{
    translation();
    return m_absoluteTranslation;
}

CTGestureState::CTGestureState()
{
    begin();
}

void CTGestureState::begin()
{
    // Neutral transforms make the first difference count from scale 1, angle 0 and no movement.
    m_currentTransform = CTTransform();
    m_previousTransform = CTTransform();
    m_currentGesture = 0;
    m_previousGesture = 0;
    m_ended = false;
    m_zoomBase = 0;
}

void CTGestureState::end()
{
    m_ended = true;
}

void CTGestureState::addTransform(std::shared_ptr<CTTransform> transform)
{
    // A copy: the caller may go on reading its own.
    if (transform)
        addTransform(CTTransform(*transform));
}

void CTGestureState::addTransform(CTTransform transform)
{
    // The order matters: the current transform moves to previous before it is replaced, and the
    // bits are saved before detection, because a bit that is new in m_currentGesture is how
    // stageFor recognises a begin.
    m_previousTransform = std::move(m_currentTransform);
    m_currentTransform = std::move(transform);
    m_previousGesture = m_currentGesture;
    // Pan excludes the others once it is alone.
    if (m_currentGesture == kPan)
        return;
    if (!(m_currentGesture & kRotate) && std::fabs(m_currentTransform.rotation()) > kRotationThreshold)
        m_currentGesture |= kRotate;
    if (!(m_currentGesture & kZoom) && std::fabs(m_currentTransform.zoomDistance()) > kZoomThreshold)
        m_currentGesture |= kZoom;
    // Zoom and rotate can be active together, but pan is tried only while neither is.
    if (m_currentGesture == 0 && m_currentTransform.absoluteTranslation() > kPanThreshold)
        m_currentGesture |= kPan;
}

uint8_t CTGestureState::stageFor(int bit) const
{
    if (m_ended)
        return kPhaseEnd;
    return (m_previousGesture & bit) ? kPhaseUpdate : kPhaseBegin;
}

bool CTGestureState::hasZoom(float* scale, uint8_t* stage)
{
    if (!(m_currentGesture & kZoom))
        return false;
    const uint8_t phase = stageFor(kZoom);
    // The difference is added to 1 rather than taken as a ratio: 1.2 followed by 1.25 reports
    // 1.05.
    const float value =
        m_ended ? 1.0f : m_currentTransform.scale() - m_previousTransform.scale() + 1.0f;
    if (scale)
        *scale = value;
    if (stage)
        *stage = phase;
    // An update without change is no event, but begin and end are still reported. The outputs have
    // been written either way.
    return phase != kPhaseUpdate || value != 1.0f;
}

bool CTGestureState::hasRotation(float* rotation, uint8_t* stage)
{
    if (!(m_currentGesture & kRotate))
        return false;
    const uint8_t phase = stageFor(kRotate);
    // Folding handles angles on either side of the line: 170 then -175 differ by -345, which
    // becomes 15.
    const float value = m_ended ? 0.0f
                                : CTTransform::foldDegrees(static_cast<double>(m_currentTransform.rotation()) -
                                                           m_previousTransform.rotation());
    if (rotation)
        *rotation = value;
    if (stage)
        *stage = phase;
    return phase != kPhaseUpdate || value != 0.0f;
}

bool CTGestureState::hasPan(host::Point* translation, uint8_t* stage)
{
    if (!(m_currentGesture & kPan))
        return false;
    const uint8_t phase = stageFor(kPan);
    // Unlike zoom and rotation, which turn neutral, pan keeps giving the last difference after
    // end().
    const host::Point now = m_currentTransform.translation();
    const host::Point before = m_previousTransform.translation();
    const host::Point value{now.x - before.x, now.y - before.y};
    if (translation)
        *translation = value;
    if (stage)
        *stage = phase;
    return phase != kPhaseUpdate || value.x != 0.0f || value.y != 0.0f;
}

std::string CTGestureState::stringForTransformGesture(int gesture)
{
    switch (gesture) {
    case 0:
        return "CTTransformGestureNull";
    case kZoom:
        return "CTTransformGestureZoom";
    case kRotate:
        return "CTTransformGestureRotate";
    case kPan:
        return "CTTransformGesturePan";
    // Combined bits land here too, such as 3 for zoom with rotate.
    default:
        return "CTTransformGesture<?>";
    }
}
