// The stage view's touch callbacks: mouse emulation by the first finger,
// a touch-point record for every finger, and the bookkeeping of the
// two-finger tap and the swipe. The press of a finger reaches the player
// before its touch-point begin record, and its release before its end
// record. Each callback runs inside one runtime entry.
#include "shell/ios/view/CTStageView.h"

#include "api/events/EventDispatcherObject.h"
#include "host/base/Clock.h"
#include "host/runloop/Timer.h"
#include "shell/ios/CTPlayer.h"
#include "shell/ios/CTVMEntry.h"
#include "shell/ios/view/CTGestureState.h"
#include "shell/ios/view/CTTouchInfo.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr double kHoverSeconds = 0.75;
constexpr double kTwoFingerTapSeconds = 0.5;
// Pointer coordinates the player's view takes: 29-bit signed pixels.
constexpr float kLowestPixel = -268435456.0f;
constexpr float kHighestPixel = 268435455.0f;

float pixelInRange(float value)
{
    // Not a number: a point no stage holds (the player makes it a leave).
    if (std::isnan(value))
        return kLowestPixel;
    return std::clamp(value, kLowestPixel, kHighestPixel);
}

// Each touch of the set that has a record, with the record and the
// finger's place in the view (read once for the callback's uses of it).
template <class Each>
void forEachRecordedTouch(const CTStageView& view, const host::TouchSet& touches, Each&& each)
{
    for (const std::shared_ptr<host::Touch>& touch : touches) {
        if (!touch)
            continue;
        if (const std::shared_ptr<CTTouchInfo> info = view._infoForTouch(touch.get()))
            each(info, info->locationInView(&view));
    }
}

}  // namespace

// One runtime entry around a whole touch callback: the streams the body
// sends go straight to the player inside it, so the entry and the
// collector's work at its edges are paid once per callback, and an abort
// during delivery leaves the rest of the callback undone. Without a player
// (a test's sink takes the streams) the body runs as it is.
template <class Body>
void CTStageView::inOneEntry(Body&& body)
{
    CTPlayer* const player = m_player;
    if (!player) {
        body();
        return;
    }
    runInVM(player, [&] {
        struct Restore {
            CTPlayer*& slot;
            CTPlayer* value;
            ~Restore() { slot = value; }
        } restore{m_enteredPlayer, m_enteredPlayer};
        m_enteredPlayer = player;
        body();
    });
}

void CTStageView::dispatchMouseInput(int kind, const host::Touch& touch)
{
    dispatchMouseInputAt(kind, touch.locationInView(this));
}

void CTStageView::dispatchMouseInputAt(int kind, host::Point locationInView)
{
    const std::optional<host::Point> at = _moviePointForTouch(locationInView);
    if (!at)
        return;
    const float x = pixelInRange(at->x);
    const float y = pixelInRange(at->y);
    if (m_inputSink)
        m_inputSink->mouseInput(kind, x, y);
    else if (insidePlayerEntry())
        m_player->deliverMouseEvent(kind, x, y);
    else if (m_player)
        m_player->handleMouseEvent(kind, x, y);
}

void CTStageView::dispatchTouchInput(const tolvane::TouchEventData& touch)
{
    tolvane::TouchEventData data = touch;
    data.x = pixelInRange(data.x);
    data.y = pixelInRange(data.y);
    if (m_inputSink)
        m_inputSink->touchInput(data);
    else if (insidePlayerEntry())
        m_player->deliverTouchEvent(data);
    else if (m_player)
        m_player->handleTouchEvent(data);
}

bool CTStageView::touchRecordsWanted() const
{
    return m_inputSink || (m_player && m_player->getInputMode() == CorePlayer::kInputTouch);
}

void CTStageView::dispatchGestureInput(const char* type, const tolvane::GestureEventData& gesture)
{
    if (m_inputSink)
        m_inputSink->gestureInput(type, gesture);
    else if (insidePlayerEntry())
        m_player->deliverGestureEvent(type, gesture);
    else if (m_player)
        m_player->handleGestureEvent(type, gesture);
}

void CTStageView::mouseDown(const host::Touch& touch)
{
    dispatchMouseInput(0, touch);
}

void CTStageView::mouseMove(const host::Touch& touch)
{
    dispatchMouseInput(2, touch);
}

void CTStageView::mouseUp(const host::Touch& touch)
{
    dispatchMouseInput(1, touch);
}

std::shared_ptr<CTTouchInfo> CTStageView::_infoForTouch(const host::Touch* touch) const
{
    for (const std::shared_ptr<CTTouchInfo>& info : m_touchInfo) {
        if (info->touch().get() == touch)
            return info;
    }
    return nullptr;
}

std::shared_ptr<host::Touch> CTStageView::_touchForInfo(const CTTouchInfo& info, const host::TouchSet& touches)
{
    for (const std::shared_ptr<host::Touch>& touch : touches) {
        if (touch == info.touch())
            return touch;
    }
    return nullptr;
}

void CTStageView::_endInfoForTouch(const host::Touch* touch)
{
    const std::shared_ptr<CTTouchInfo> info = _infoForTouch(touch);
    if (info)
        endInfo(info, info->locationInView(this));
}

void CTStageView::endInfo(const std::shared_ptr<CTTouchInfo>& info, host::Point locationInView)
{
    // The caller's pointer may be the array's own: the record is held until
    // it is gone.
    const std::shared_ptr<CTTouchInfo> ending = info;
    if (touchRecordsWanted())
        dispatchTouchInput(ending->currentTouchEventDataAt(locationInView));
    std::erase(m_touchInfo, ending);
}

bool CTStageView::withinTwoFingerTapBegin() const
{
    return m_couldBeTwoFingerTapBegin && host::Clock::now() < m_twoFingerTapBeginDeadline;
}

void CTStageView::_hoverTimerDidFire()
{
    m_hoverTimer.reset();
    const std::shared_ptr<CTTouchInfo> mouse = std::move(m_mouseTouchInfo);
    m_mouseTouchInfo.reset();
    if (mouse && mouse->touch() && m_delegate)
        m_delegate->touchDidHover(*mouse->touch());
}

void CTStageView::startTwoFingerTouchTimer()
{
    m_twoFingerTapEndDeadline = host::Clock::now() + host::secondsToNanoseconds(kTwoFingerTapSeconds);
}

void CTStageView::stopTwoFingerTouchTimer()
{
    m_twoFingerTapEndDeadline = 0;
}

void CTStageView::expireTwoFingerTouchTimer()
{
    if (m_twoFingerTapEndDeadline != 0 && host::Clock::now() >= m_twoFingerTapEndDeadline)
        _twoFingerTouchTimerDidFire();
}

void CTStageView::stopTouchTimers()
{
    stopTwoFingerTouchTimer();
    if (m_hoverTimer)
        m_hoverTimer->invalidate();
    m_hoverTimer.reset();
}

void CTStageView::touchesBegan(const host::TouchSet& touches, const host::Event&)
{
    inOneEntry([&] {
        expireTwoFingerTouchTimer();
        // A second finger makes a two-finger tap only while the first one's tap
        // time runs, or when both land together.
        const bool pairWithinTapTime = withinTwoFingerTapBegin() || m_touchInfo.empty();
        // A finger on the stage gives it the keyboard.
        if (!isFirstResponder())
            becomeFirstResponder();
        // Earliest timestamp first, equal ones in the set's order. The set
        // (the router's, alive for the callback) is ordered through
        // pointers to its entries: the handful of fingers of a callback in
        // place, by insertion; a longer set through a list.
        constexpr size_t kOrderedInPlace = 16;
        const std::shared_ptr<host::Touch>* inPlace[kOrderedInPlace];
        std::vector<const std::shared_ptr<host::Touch>*> longSet;
        const std::shared_ptr<host::Touch>** ordered = inPlace;
        if (touches.size() > kOrderedInPlace) {
            longSet.resize(touches.size());
            ordered = longSet.data();
        }
        size_t count = 0;
        for (const std::shared_ptr<host::Touch>& touch : touches) {
            if (touch)
                ordered[count++] = &touch;
        }
        const auto earlier = [](const std::shared_ptr<host::Touch>* a, const std::shared_ptr<host::Touch>* b) {
            return (*a)->timestampNanoseconds() < (*b)->timestampNanoseconds();
        };
        if (count > kOrderedInPlace) {
            std::stable_sort(ordered, ordered + count, earlier);
        } else {
            for (size_t i = 1; i < count; ++i) {
                const std::shared_ptr<host::Touch>* moving = ordered[i];
                size_t j = i;
                for (; j > 0 && earlier(moving, ordered[j - 1]); --j)
                    ordered[j] = ordered[j - 1];
                ordered[j] = moving;
            }
        }
        for (size_t index = 0; index < count; ++index) {
            const std::shared_ptr<host::Touch>& touch = *ordered[index];
            if (_infoForTouch(touch.get()))
                continue;  // a finger that began twice keeps its first record
            auto info = std::make_shared<CTTouchInfo>(touch, this);
            info->setMouse(m_touchInfo.empty());
            m_touchInfo.push_back(info);
            // The place read for the record serves the press as well.
            const host::Point at = info->initialPoint();
            if (info->isMouse()) {
                m_mouseTouchInfo = info;
                if (m_delegate && m_delegate->touchMayHover(*touch)) {
                    if (m_hoverTimer)
                        m_hoverTimer->invalidate();
                    m_hoverTimer = host::Timer::scheduleSeconds(kHoverSeconds, false,
                                                                [this](host::Timer&) { _hoverTimerDidFire(); });
                } else {
                    dispatchMouseInputAt(0, at);  // mouseDown
                }
            }
            if (touchRecordsWanted())
                dispatchTouchInput(info->currentTouchEventDataAt(at));
        }
        if (m_touchInfo.size() == 1) {
            m_couldBeTwoFingerTapBegin = true;
            m_couldBeSwipe = true;
            stopTwoFingerTouchTimer();
            m_twoFingerTapBeginDeadline = host::Clock::now() + host::secondsToNanoseconds(kTwoFingerTapSeconds);
        } else {
            stopTwoFingerTouchTimer();
            m_couldBeTwoFingerTapBegin = false;
            m_couldBeSwipe = false;
            m_couldBeTwoFingerTapEnd = m_touchInfo.size() == 2 && pairWithinTapTime;
            // Held together longer than the tap time, the pair is no tap.
            if (m_couldBeTwoFingerTapEnd)
                startTwoFingerTouchTimer();
        }
    });
}

void CTStageView::touchesMoved(const host::TouchSet& touches, const host::Event&)
{
    inOneEntry([&] {
        bool movedGestureInput = false;
        forEachRecordedTouch(*this, touches, [&](const std::shared_ptr<CTTouchInfo>& info, host::Point at) {
            if (info->isMouse()) {
                dispatchMouseInputAt(2, at);  // mouseMove
                if (m_couldBeSwipe)
                    _checkForSwipeGesture();
            }
            if (touchRecordsWanted())
                dispatchTouchInput(info->currentTouchEventDataAt(at));
            movedGestureInput = movedGestureInput || info->isTransformGestureInput();
        });
        if (m_touchInfo.size() != 2)
            return;
        if (movedGestureInput) {
            _updateMultiTouchTransformGesture();
            return;
        }
        if (m_currentTransformGesture == 0 &&
            (m_touchInfo[0]->motionDistance() > 20.0 || m_touchInfo[1]->motionDistance() > 20.0)) {
            m_gestureState->begin();
            _updateMultiTouchTransformGesture();
            m_touchInfo[0]->setTransformGestureInput(true);
            m_touchInfo[1]->setTransformGestureInput(true);
        }
    });
}

void CTStageView::touchesEnded(const host::TouchSet& touches, const host::Event&)
{
    inOneEntry([&] {
        expireTwoFingerTouchTimer();
        if (m_hoverTimer) {
            // The press was held for a hover that did not come: deliver it now.
            if (m_mouseTouchInfo && m_mouseTouchInfo->touch())
                mouseDown(*m_mouseTouchInfo->touch());
            m_hoverTimer->invalidate();
            m_hoverTimer.reset();
        }
        if (withinTwoFingerTapBegin()) {
            stopTwoFingerTouchTimer();
            m_couldBeTwoFingerTapBegin = false;
        } else {
            // A lone finger's tap time that ran out ends its chance as well.
            m_couldBeTwoFingerTapBegin = false;
            if (m_touchInfo.size() == 2 && m_couldBeTwoFingerTapEnd) {
                const host::Point p0 = m_touchInfo[0]->initialPoint();
                const host::Point p1 = m_touchInfo[1]->initialPoint();
                m_twoFingerTap = {static_cast<float>((static_cast<double>(p0.x) + p1.x) * 0.5),
                                  static_cast<float>((static_cast<double>(p0.y) + p1.y) * 0.5)};
                startTwoFingerTouchTimer();
            }
        }
        // One read of the finger's place for its release and its end record.
        forEachRecordedTouch(*this, touches, [&](const std::shared_ptr<CTTouchInfo>& info, host::Point at) {
            if (info->isMouse()) {
                dispatchMouseInputAt(1, at);  // mouseUp
                if (m_mouseTouchInfo == info)
                    m_mouseTouchInfo.reset();
            }
            if (info->isTransformGestureInput())
                _endMultiTouchTransformGesture();
            else if (m_currentTransformGesture == 8)
                m_currentTransformGesture = 0;
            endInfo(info, at);  // _endInfoForTouch
        });
        if (m_couldBeTwoFingerTapEnd && m_touchInfo.empty()) {
            stopTwoFingerTouchTimer();
            m_couldBeTwoFingerTapEnd = false;
            reportTwoFingerTap();
        }
    });
}

void CTStageView::touchesCancelled(const host::TouchSet& touches, const host::Event& event)
{
    touchesEnded(touches, event);
}
