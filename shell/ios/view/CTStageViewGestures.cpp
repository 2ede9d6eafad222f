// The stage view's gestures: two-finger zoom, rotate and pan with begin,
// update and end phases, the one-finger swipe and the two-finger tap, sent
// to the player as gesture records. Locations are view points (the raw
// point under the fingers, not the stage point), truncated toward zero.
#include "shell/ios/view/CTStageView.h"

#include "api/events/EventDispatcherObject.h"
#include "shell/ios/view/CTGestureState.h"
#include "shell/ios/view/CTTouchInfo.h"

#include <cmath>
#include <limits>

namespace {

constexpr float kSwipeDistance = 64.0f;
constexpr float kSwipeSideways = 32.0f;

// A view coordinate as a whole point, truncated toward zero; out of range
// and not-a-number give the nearest end (or 0).
int32_t wholeViewPoint(double value)
{
    if (std::isnan(value))
        return 0;
    if (value <= static_cast<double>(std::numeric_limits<int32_t>::min()))
        return std::numeric_limits<int32_t>::min();
    if (value >= static_cast<double>(std::numeric_limits<int32_t>::max()))
        return std::numeric_limits<int32_t>::max();
    return static_cast<int32_t>(value);
}

}  // namespace

void CTStageView::_updateMultiTouchTransformGesture()
{
    if (m_touchInfo.size() < 2)
        return;
    const std::shared_ptr<CTTouchInfo>& r0 = m_touchInfo[0];
    const std::shared_ptr<CTTouchInfo>& r1 = m_touchInfo[1];
    // Fingers that started at one point measure a zoom from the first
    // moment they are apart.
    if (r0->initialDistanceToTouchWithInfo(*r1) == 0 && m_gestureState->zoomBase() == 0) {
        const double apart = r0->distanceToTouchWithInfo(*r1);
        if (apart > 0 && std::isfinite(apart))
            m_gestureState->setZoomBase(apart);
    }
    m_gestureState->addTransform(CTTransform(r0, r1, this, m_gestureState->zoomBase()));

    tolvane::GestureEventData record;
    record.transform = 1;
    record.phaseBits = CTGestureState::kPhaseUpdate;
    record.stageX = wholeViewPoint((static_cast<double>(r0->initialPoint().x) + r1->initialPoint().x) * 0.5);
    record.stageY = wholeViewPoint((static_cast<double>(r0->initialPoint().y) + r1->initialPoint().y) * 0.5);

    float value = 0;
    uint8_t stage = 0;
    if (m_gestureState->hasZoom(&value, &stage)) {
        record.scaleX = value;
        record.scaleY = value;
        record.phaseBits = stage;
        dispatchGestureInput("gestureZoom", record);
    }
    if (m_gestureState->hasRotation(&value, &stage)) {
        record.rotation = value;
        record.phaseBits = stage;
        dispatchGestureInput("gestureRotate", record);
    }
    host::Point translation{0, 0};
    if (m_gestureState->hasPan(&translation, &stage)) {
        record.offsetX = translation.x;
        record.offsetY = translation.y;
        record.phaseBits = stage;
        dispatchGestureInput("gesturePan", record);
    }
}

void CTStageView::_endMultiTouchTransformGesture()
{
    m_gestureState->end();
    _updateMultiTouchTransformGesture();
    for (const std::shared_ptr<CTTouchInfo>& info : m_touchInfo)
        info->setTransformGestureInput(false);
    m_currentTransformGesture = 0;
    // A transform gesture is never also a tap.
    m_couldBeTwoFingerTapBegin = false;
    m_couldBeTwoFingerTapEnd = false;
}

void CTStageView::_checkForSwipeGesture()
{
    if (m_touchInfo.empty())
        return;
    const CTTouchInfo& info = *m_touchInfo.front();
    const host::Point start = info.initialPoint();
    const host::Point now = info.currentPoint();
    const float dx = now.x - start.x;
    const float dy = now.y - start.y;
    tolvane::GestureEventData record;
    if (std::fabs(dx) >= kSwipeDistance && std::fabs(dy) <= kSwipeSideways) {
        record.offsetX = dx > 0 ? 1.0f : -1.0f;
        record.offsetY = 0;
    } else if (std::fabs(dy) >= kSwipeDistance && std::fabs(dx) <= kSwipeSideways) {
        record.offsetX = 0;
        record.offsetY = dy > 0 ? 1.0f : -1.0f;
    } else {
        return;
    }
    m_couldBeTwoFingerTapBegin = false;
    stopTwoFingerTouchTimer();
    m_currentTransformGesture = 8;
    record.transform = 1;
    record.scaleX = 1.0f;
    record.scaleY = 1.0f;
    record.phaseBits = CTGestureState::kPhaseAll;
    record.stageX = wholeViewPoint(start.x);
    record.stageY = wholeViewPoint(start.y);
    m_couldBeSwipe = false;
    dispatchGestureInput("gestureSwipe", record);
}

void CTStageView::_twoFingerTouchTimerDidFire()
{
    m_twoFingerTapEndDeadline = 0;
    m_couldBeTwoFingerTapBegin = false;
    m_couldBeTwoFingerTapEnd = false;
}

void CTStageView::reportTwoFingerTap()
{
    tolvane::GestureEventData record;
    record.transform = 0;
    record.phaseBits = CTGestureState::kPhaseAll;
    record.stageX = wholeViewPoint(m_twoFingerTap.x);
    record.stageY = wholeViewPoint(m_twoFingerTap.y);
    dispatchGestureInput("gestureTwoFingerTap", record);
}
