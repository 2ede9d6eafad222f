// The classic clip-event dispatch of a placed clip: the clip actions its
// placement carried (the CLIPACTIONS field, kept in the timeline's behaviour
// list) are scanned for the records bound to the event, and the action code
// of each matching record is queued for the clip.
#include "player/core/CorePlayer.h"

#include "player/classic/model/ScriptObject.h"
#include "player/display/actions/ActionList.h"
#include "player/swf/ScriptPlayer.h"
#include "player/swf/ScriptThread.h"

#include <cstdint>

namespace {

constexpr uint32_t kClipInitialize = 0x200;
constexpr uint32_t kClipKeyPress = 0x20000;
// The placement's field opens with a reserved 16-bit word.
constexpr int32_t kClipActionsReserved = 2;

// A bounded little-endian reader over the records of one placement.
struct ClipActionsCursor {
    const uint8_t* data;
    int32_t length;
    int32_t pos;

    bool has(int32_t bytes) const { return bytes >= 0 && pos <= length && length - pos >= bytes; }
    uint32_t read(int32_t bytes)
    {
        uint32_t value = 0;
        for (int32_t i = 0; i < bytes; ++i)
            value |= static_cast<uint32_t>(data[pos + i]) << (8 * i);
        pos += bytes;
        return value;
    }
};

}  // namespace

int CoreSwfAnswers::dispatchClassicClipEvent(ScriptObject* object, uint32_t kind, int32_t keyCode, bool passOn,
                                         ActionList* list)
{
    ScriptThread* timeline = object ? object->getTimeline() : nullptr;
    const auto* behaviors = timeline ? static_cast<const uintptr_t*>(timeline->getBehaviorList()) : nullptr;
    if (!behaviors || !kind)
        return 0;
    const auto* data = reinterpret_cast<const uint8_t*>(behaviors[BehaviorListScriptThread::kBehaviorDataWord]);
    const auto length = static_cast<int32_t>(behaviors[BehaviorListScriptThread::kBehaviorLengthWord]);
    const auto position = static_cast<int32_t>(behaviors[BehaviorListScriptThread::kBehaviorOffsetWord]);
    if (!data || length <= 0)
        return 0;
    // The event flags are 16 bits wide before version 6, 32 bits after.
    ScriptPlayer* movie = timeline->m_movie;
    const int32_t width = movie && movie->getVersion() < 6 ? 2 : 4;
    ClipActionsCursor cursor{data, length, 0};
    if (!cursor.has(kClipActionsReserved + width))
        return 0;
    cursor.pos = kClipActionsReserved;
    const uint32_t allEvents = cursor.read(width);
    if (!(allEvents & kind))
        return 0;

    ActionList* target = list;
    if (!target)
        target = kind == kClipInitialize ? actionList(kClipInitialiseList)
                                         : actionList(passOn ? kDeferredActionList : kFrameActionList);
    int result = 0;
    uint32_t events = cursor.has(width) ? cursor.read(width) : 0;
    while (events) {
        if (!cursor.has(4)) {
            requestQuit();
            break;
        }
        auto size = static_cast<int32_t>(cursor.read(4));
        // A size that is negative or runs past the tag: the movie is corrupt.
        if (size < 0 || !cursor.has(size)) {
            requestQuit();
            break;
        }
        bool matches = (events & kind) != 0;
        if (events & kClipKeyPress) {
            if (size < 1) {
                requestQuit();
                break;
            }
            const auto key = static_cast<int32_t>(cursor.read(1));
            --size;
            if (kind == kClipKeyPress)
                matches = key == keyCode;
        }
        if (matches) {
            result = 1;
            if (target)
                target->queueAction(this, data + cursor.pos, position + cursor.pos, timeline,
                                    ActionListEntry::kActionBlock, object->securityContext(), nullptr,
                                    ActionListEntry::kUnlimitedLength);
        }
        cursor.pos += size;
        events = cursor.has(width) ? cursor.read(width) : 0;
    }
    return result;
}
