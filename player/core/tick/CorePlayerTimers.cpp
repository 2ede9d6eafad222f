// The player's interval timers and the redraw after an input or timer
// event.
#include "player/core/CorePlayer.h"
#include "player/core/tick/IntervalMgr.h"
#include "player/display/list/DisplayList.h"

void CoreTickPart::runTimers(bool betweenFrames)
{
    if (!m_intervalMgr)
        return;
    if (betweenFrames)
        m_intervalMgr->runBetweenFramesPass();
    else
        m_intervalMgr->runFramePass();
}

void CoreTickPart::completeInterval(void* interval)
{
    if (m_intervalMgr && interval)
        m_intervalMgr->completeInterval(static_cast<IntervalMgr::Interval*>(interval));
}

double CoreTickPart::intervalDeadline()
{
    if (!m_intervalMgr)
        return kNoDeadline;
    // Only sub-frame intervals need a wake-up of their own: the others are
    // served with the frames.
    const double due = m_intervalMgr->earliestSubFrameDue();
    return due >= IntervalMgr::kNoDueTime ? kNoDeadline : due;
}

void CoreTickPart::redrawAfterEvent(DisplayList* list)
{
    if (!m_updateAfterEvent)
        return;
    DisplayList* target = list ? list : mainDisplayList();
    if (target && target->asView())
        updateViewScreen(target);
    m_updateAfterEvent = false;
}

void CoreTickPart::updateViewScreen(DisplayList* list)
{
    if (!list)
        return;
    dispatchQueuedRender(list);
    list->updateScreen();
}
