// Headless pointer input: a script of rows (tick, kind, x, y, id, flags)
// replayed against a core player between ticks of a manual clock, doing
// what the platform view does with a pointer event: it records the pointer
// position and button state, moves a running drag first (the drag may move
// the pointer to where a constraint keeps the node), then hands the event to
// the player's mouse input.
//
// Rows are replayed in order; a row's tick is reached by advancing the clock
// one tick period (and calling onTick, when set) per tick. For the mouse
// kinds (CorePlayer::MouseEventKind) flags is the platform's click count
// (-1 asks for timed double clicks). A touch row (kTouchRow) is one touch
// record of the view: id is the touch id, flags its phase bits
// (CorePlayer::kTouchBegin, kTouchMove, kTouchEnd); a running touch drag of
// the id moves first. A Tab row (kTabKeyRow) moves the main display list's
// focus to the next tab stop, or the previous one when flags is
// kShiftTab. A pan row (kPanRow) is one recognised pan gesture at (x, y):
// flags its phase bits, id 1 when it continues the current sequence.
#pragma once

#include "api/events/EventDispatcherObject.h"
#include "player/core/CorePlayer.h"
#include "player/core/input/DisplayListFocus.h"
#include "player/display/list/DisplayList.h"
#include "tests/support/foundation/ScopedTestClock.h"

#include <cstdint>
#include <functional>
#include <span>

namespace coreplayer_test {

struct InputRow {
    int32_t tick;
    int kind;
    int32_t x;
    int32_t y;
    int32_t id;
    int32_t flags;
};

class InputScript {
public:
    // Row kinds besides the mouse kinds.
    static constexpr int kTouchRow = 100;
    static constexpr int kTabKeyRow = 101;
    static constexpr int kPanRow = 102;
    static constexpr int32_t kShiftTab = 1;

    InputScript(CorePlayer* player, ScopedManualClock& clock, uint64_t tickMs)
        : m_player(player), m_clock(clock), m_tickMs(tickMs)
    {
    }

    // Runs between two ticks of the script (after the clock moved).
    std::function<void()> onTick;

    int32_t tick() const { return m_tick; }

    // Replays the rows; the default-prevented flag of the last press.
    bool replay(std::span<const InputRow> rows)
    {
        bool prevented = false;
        for (const InputRow& row : rows) {
            while (m_tick < row.tick) {
                m_clock.advanceMilliseconds(m_tickMs);
                ++m_tick;
                if (onTick)
                    onTick();
            }
            deliver(row, &prevented);
        }
        return prevented;
    }

    // One row now, as the platform view hands it on.
    bool deliver(const InputRow& row, bool* prevented = nullptr)
    {
        CorePlayer& p = *m_player;
        if (row.kind == kTouchRow)
            return deliverTouch(row);
        if (row.kind == kTabKeyRow)
            return DisplayListFocus(&p, p.mainDisplayList()).tabFocus(row.flags == kShiftTab);
        if (row.kind == kPanRow) {
            tolvane::GestureEventData gesture;
            gesture.phaseBits = static_cast<uint8_t>(row.flags);
            gesture.stageX = row.x;
            gesture.stageY = row.y;
            gesture.transform = 1;
            bool prevented = false;
            return p.processGestureEvent(p.mainDisplayList(), "gesturePan", gesture, row.id == 1, &prevented);
        }
        SPOINT point{row.x, row.y};
        switch (row.kind) {
        case CorePlayer::kMouseLeave:
            p.m_mouseState = 0;
            point = SPOINT{-1, -1};
            break;
        case CorePlayer::kMouseMove:
            p.m_mouseState = 1;
            p.m_mousePos = point;
            p.updateDrag(&point);
            break;
        default:
            p.m_mouseState = 1;
            break;
        }
        if (row.kind != CorePlayer::kMouseLeave)
            p.m_mousePos = point;
        setButton(row.kind);
        bool pressPrevented = false;
        const bool heard =
            p.processMouseEvent(p.mainDisplayList(), row.kind, point.x, point.y, row.flags, &pressPrevented);
        if (prevented && (row.kind == CorePlayer::kMouseDown || row.kind == CorePlayer::kRightMouseDown ||
                          row.kind == CorePlayer::kMiddleMouseDown))
            *prevented = pressPrevented;
        return heard;
    }

private:
    bool deliverTouch(const InputRow& row)
    {
        SPOINT point{row.x, row.y};
        if (!(row.flags & CorePlayer::kTouchBegin))
            m_player->updateTouchDrag(row.id, &point);
        tolvane::TouchEventData touch;
        touch.x = static_cast<float>(point.x);
        touch.y = static_cast<float>(point.y);
        touch.id = row.id;
        touch.stage = static_cast<uint8_t>(row.flags);
        touch.primaryPoint = true;
        uint8_t handled = 0;
        return m_player->processTouchEvent(m_player->mainDisplayList(), touch, &handled);
    }

    void setButton(int kind)
    {
        bool* down = m_player->m_mouseButtonDown;
        switch (kind) {
        case CorePlayer::kMouseDown: down[0] = true; break;
        case CorePlayer::kMouseUp: down[0] = false; break;
        case CorePlayer::kMiddleMouseDown: down[1] = true; break;
        case CorePlayer::kMiddleMouseUp: down[1] = false; break;
        case CorePlayer::kRightMouseDown: down[2] = true; break;
        case CorePlayer::kRightMouseUp: down[2] = false; break;
        default: break;
        }
    }

    CorePlayer* m_player;
    ScopedManualClock& m_clock;
    uint64_t m_tickMs;
    int32_t m_tick = 0;
};

}  // namespace coreplayer_test
