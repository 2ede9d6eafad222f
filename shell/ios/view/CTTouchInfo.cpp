/*
 * Follows one finger across a view that may itself be moving, and turns it into the record the
 * player reads. The constructor fixes the starting point and the view's transform. Later readings
 * go through locationInView, which keeps its last answer, and currentPointInView undoes what the
 * transform has done since the start. Distances work on starting and corrected points, while the
 * player's record is built from the uncorrected reading.
 */
#include "shell/ios/view/CTTouchInfo.h"

#include "host/ui/Layer.h"
#include "shell/ios/view/CTStageView.h"

#include <atomic>
#include <cmath>

namespace {

// Main thread only in use; atomic so that a stray reader elsewhere cannot
// make the counter a data race.
std::atomic<uint32_t> touchIdentifierCounter{0};

double pointDistance(host::Point a, host::Point b)
{
    const double dx = static_cast<double>(a.x) - static_cast<double>(b.x);
    const double dy = static_cast<double>(a.y) - static_cast<double>(b.y);
    return std::sqrt(dx * dx + dy * dy);
}

}  // namespace

// The starting point is read from the parameter before the touch is moved into m_touch. Members
// are initialised in declaration order, so declaring m_touch ahead of m_initialPoint would leave
// an empty pointer to read.
CTTouchInfo::CTTouchInfo(std::shared_ptr<host::Touch> touch, CTStageView* view)
    : m_initialPoint(touch ? touch->locationInView(view) : host::Point{}),
      m_initialViewTransform(view ? view->transform() : host::kAffineTransformIdentity), m_view(view),
      m_touch(std::move(touch)),
      // Identifiers wrap unsigned; the record keeps the same 32 bits.
      m_id(static_cast<int32_t>(touchIdentifierCounter.fetch_add(1, std::memory_order_relaxed)))
{
}

uint32_t CTTouchInfo::nextIdentifier()
{
    return touchIdentifierCounter.load(std::memory_order_relaxed);
}

host::Point CTTouchInfo::locationInView(const host::View* view) const
{
    if (!m_touch)
        return host::Point{};
    // The window's coordinates are the touch's own, read without a walk.
    const host::Point inWindow = m_touch->locationInView(nullptr);
    const uint64_t generation = host::geometryGeneration();
    KeptPlace& kept = m_keptPlace;
    // The window point alone is not enough as a key: the view can move under a still finger, which
    // changes the place but not the window point. The generation catches that.
    if (kept.made && kept.view == view && kept.generation == generation && kept.inWindow == inWindow)
        return kept.place;
    const host::Point place = m_touch->locationInView(view);
    kept = KeptPlace{true, view, generation, inWindow, place};
    return place;
}

host::Point CTTouchInfo::currentPointInView(const CTStageView* view) const
{
    if (!m_touch)
        return m_initialPoint;
    const host::Point point = locationInView(view);
    const host::AffineTransform now = view ? view->transform() : host::kAffineTransformIdentity;
    if (now == m_initialViewTransform)
        return point;
    // Maps the reading through the present transform and back through the inverse of the first
    // one. If the view slid up by 100 under a still finger, the reading grows from 300 to 400 and
    // the correction brings it back to 300.
    const host::AffineTransform correction =
        host::affineTransformConcat(now, host::affineTransformInvert(m_initialViewTransform));
    return host::pointApplyAffineTransform(point, correction);
}

host::Point CTTouchInfo::currentPoint() const
{
    return currentPointInView(m_view);
}

uint8_t CTTouchInfo::stageForPhase(host::TouchPhase phase)
{
    switch (phase) {
    case host::TouchPhase::Began:
        return 3;
    case host::TouchPhase::Moved:
        return 1;
    case host::TouchPhase::Stationary:
        return 0;
    case host::TouchPhase::Ended:
    case host::TouchPhase::Cancelled:
        return 4;
    }
    return 0;
}

const tolvane::TouchEventData& CTTouchInfo::currentTouchEventData()
{
    return currentTouchEventDataAt(m_view && m_touch ? locationInView(m_view) : host::Point{});
}

const tolvane::TouchEventData& CTTouchInfo::currentTouchEventDataAt(host::Point locationInView)
{
    // Starts from a blank record, so a point from an earlier call cannot linger when no stage
    // point is found. The returned reference is to this same member, which the next call
    // overwrites.
    m_data = tolvane::TouchEventData{};
    if (m_view && m_touch) {
        if (const std::optional<host::Point> at = m_view->_moviePointForTouch(locationInView)) {
            m_data.x = at->x;
            m_data.y = at->y;
        }
    }
    m_data.contactX = 1.0f;
    m_data.contactY = 1.0f;
    m_data.pressure = 1.0f;
    m_data.id = m_id;
    m_data.primaryPoint = m_isMouse;
    m_data.stage = m_touch ? stageForPhase(m_touch->phase()) : 4;
    return m_data;
}

double CTTouchInfo::distanceToPoint(host::Point point) const
{
    return pointDistance(m_initialPoint, point);
}

double CTTouchInfo::initialDistanceToTouchWithInfo(const CTTouchInfo& other) const
{
    return pointDistance(m_initialPoint, other.m_initialPoint);
}

double CTTouchInfo::distanceToTouchWithInfo(const CTTouchInfo& other) const
{
    return pointDistance(currentPoint(), other.currentPoint());
}

// Net displacement, not path length: a finger that goes out 30 and comes back measures 0.
double CTTouchInfo::motionDistance() const
{
    return pointDistance(m_initialPoint, currentPoint());
}
