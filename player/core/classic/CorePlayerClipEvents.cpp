// The classic clip-event dispatch of a placed clip: the timeline's clip
// actions record queues the action code of each record bound to the event,
// on the given list or on the player's list for the event; and the
// broadcast of the pointer and key events to every timeline.
#include "player/core/CorePlayer.h"

#include "player/classic/model/ScriptObject.h"
#include "player/core/globals/SettingsManager.h"
#include "player/display/actions/ScriptThreadList.h"
#include "player/display/list/DisplayList.h"
#include "player/display/actions/ActionList.h"
#include "player/swf/ClipActions.h"
#include "player/swf/ScriptPlayer.h"
#include "player/swf/ScriptThread.h"

#include <cstdint>

namespace {

// The placement's field opens with a reserved 16-bit word.
constexpr int32_t kClipActionsReservedBytes = 2;

class CoreClipActionSink final : public ClipActionSink {
public:
    explicit CoreClipActionSink(CorePlayer& player) : m_player(player) {}
    ActionList* listForEvent(uint32_t event, bool alternate) override
    {
        if (event == clipevent::kInitialize)
            return m_player.actionList(CorePlayer::kClipInitialiseList);
        return m_player.actionList(alternate ? CorePlayer::kDeferredActionList : CorePlayer::kFrameActionList);
    }
    void queueClipCode(ActionList* list, const uint8_t* code, int32_t position, ScriptThread* timeline,
                       SecurityContext* context) override
    {
        list->queueAction(&m_player, code, position, timeline, ActionListEntry::kActionBlock, context, nullptr,
                          ActionListEntry::kUnlimitedLength);
    }
    void requestQuit() override { m_player.requestQuit(); }

private:
    CorePlayer& m_player;
};

// The placement's clip actions, kept in the behaviour list by the display
// list's placement, become the timeline's block on first use.
ClipActions* boundClipActions(ScriptThread* timeline)
{
    ClipActions* actions = timeline ? timeline->clipActions() : nullptr;
    if (!actions || actions->hasBlocks())
        return actions;
    const auto* behaviors = static_cast<const uintptr_t*>(timeline->getBehaviorList());
    const auto* data =
        behaviors ? reinterpret_cast<const uint8_t*>(behaviors[BehaviorListScriptThread::kBehaviorDataWord]) : nullptr;
    const auto length = behaviors ? static_cast<int32_t>(behaviors[BehaviorListScriptThread::kBehaviorLengthWord]) : 0;
    if (!data || length < kClipActionsReservedBytes)
        return actions;
    const auto position = static_cast<int32_t>(behaviors[BehaviorListScriptThread::kBehaviorOffsetWord]);
    ScriptPlayer* movie = timeline->m_movie;
    actions->timeline = timeline;
    actions->addBlock(data + kClipActionsReservedBytes, position + kClipActionsReservedBytes, position + length, 0,
                      movie ? movie->getVersion() : 0, nullptr);
    return actions;
}

}  // namespace

int CoreSwfAnswers::dispatchClassicClipEvent(ScriptObject* object, uint32_t kind, int32_t keyCode, bool passOn,
                                             ActionList* list)
{
    ScriptThread* timeline = object ? object->getTimeline() : nullptr;
    ClipActions* actions = boundClipActions(timeline);
    if (!actions || !kind)
        return 0;
    CoreClipActionSink sink(self());
    return actions->queueForEvent(kind, keyCode, passOn, list, &sink);
}

namespace {

// The pointer and key events that an input restriction holds back.
constexpr uint32_t kRestrictedInputEvents =
    clipevent::kMouseMove | clipevent::kMouseDown | clipevent::kMouseUp | clipevent::kKeyDown | clipevent::kKeyUp;

bool isRestrictedInputEvent(uint32_t event)
{
    return event != 0 && (event & ~kRestrictedInputEvents) == 0 && (event & (event - 1)) == 0;
}

}  // namespace

int CoreTickPart::broadcastClipEvent(uint32_t event, bool runActions)
{
    SettingsManager* settings = settingsManager();
    const bool restricted = settings && settings->inputRestricted() && isRestrictedInputEvent(event);
    int result = 0;
    {
        NewScriptThreadListIterator timelines(&m_newTimelines);
        while (ScriptThread* timeline = timelines.next()) {
            if (restricted) {
                ScriptObject* object = timeline->m_scriptObject;
                SecurityContext* context = object ? object->securityContext() : nullptr;
                if (!context || !securityContextDomainFlag(context))
                    continue;
            }
            if (timeline->dispatchClipEvent(event, 0, false, false, nullptr) != 0)
                result = 1;
        }
    }
    if (runActions && result) {
        doActions(1);
        tick(&self(), true);
        if (m_updateAfterEvent) {
            for (DisplayList* list : frameDisplayLists())
                updateViewScreen(list);
            m_updateAfterEvent = false;
        }
    }
    return result;
}
