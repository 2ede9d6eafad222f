// The view's side of input and of the platform's notifications: what the
// platform tells a display list seen as its view (full screen entered or
// left, the interface about to turn and turned) reaches the content as the
// stage's events and the classic Stage listeners' calls.
//
// These run inside the runtime entry their caller holds: the shell wraps
// each platform call in its entry scope (which destroys a player that ran
// out of memory instead of calling in).
#include "player/core/CorePlayer.h"

#include "api/events/EventDispatcherObject.h"
#include "player/classic/model/ScriptAtom.h"
#include "player/core/script/PlayerAvmCore.h"
#include "player/display/list/DisplayList.h"

namespace {

tolvane::EventDispatcherObject* viewStageDispatcher(coreplayer::View* view)
{
    DisplayList* list = view ? DisplayList::fromView(view) : nullptr;
    tolvane::ScriptObject* stage = list ? CoreScriptPart::stageOf(list) : nullptr;
    return stage ? dynamic_cast<tolvane::EventDispatcherObject*>(stage) : nullptr;
}

}  // namespace

bool CorePlayer::viewNotificationsRefused() const
{
    return isShuttingDown() || isQuitting();
}

void CorePlayer::notifyFullScreen(coreplayer::View* view, bool fullScreen)
{
    DisplayList* list = view ? DisplayList::fromView(view) : nullptr;
    if (!list || viewNotificationsRefused())
        return;
    if (scriptCore())
        broadcastFullScreen(stageOf(list), fullScreen);
    ScriptAtom flag;
    flag.setBool(fullScreen ? 1 : 0);
    callGlobalFunctionByPath("Stage", "onFullScreen", &flag, 1, nullptr);
}

bool CorePlayer::dispatchOrientationEvent(coreplayer::View* view, const char* type, bool cancelable,
                                          const char* before, const char* after)
{
    tolvane::PlayerAvmCore* core = tolvane::PlayerAvmCore::ofOpaque(m_avmCore);
    tolvane::EventDispatcherObject* stage = viewStageDispatcher(view);
    if (!core || !stage || viewNotificationsRefused())
        return false;
    return stage->dispatchStageOrientationEvent(core->internConstantCString(type), false, cancelable,
                                                core->internConstantCString(before ? before : "unknown"),
                                                core->internConstantCString(after ? after : "unknown"));
}

bool CorePlayer::dispatchOrientationChanging(coreplayer::View* view, const char* before, const char* after)
{
    return dispatchOrientationEvent(view, "orientationChanging", true, before, after);
}

void CorePlayer::dispatchOrientationChange(coreplayer::View* view, const char* before, const char* after)
{
    dispatchOrientationEvent(view, "orientationChange", false, before, after);
}
