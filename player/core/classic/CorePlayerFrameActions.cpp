// Running the action blocks of one frame of a timeline: the timeline's tags
// are read from its first tag up to the frame, its DoAction blocks queued on
// the frame-action list and run at once.
#include "player/core/CorePlayer.h"
#include "player/classic/model/SParser.h"
#include "player/classic/model/SharedDataRef.h"
#include "player/display/actions/ActionList.h"
#include "player/swf/ScriptThread.h"
#include "player/swf/TagCodes.h"

bool CoreClassicPart::runFrameActions(ScriptThread* timeline, int32_t frame)
{
    if (frame < 0 || !timeline || !timeline->m_script || !timeline->m_script->data)
        return false;
    SParser parser;
    parser.shareBlock(timeline->m_script, timeline->m_firstTagPos, -1);
    const int32_t limit = timeline->m_script->held;
    // Past frame ShowFrame tags first.
    for (int32_t shown = 0; shown < frame;) {
        const int32_t code = parser.getTag(limit);
        if (code == SParser::kTagInvalid) {
            requestQuit();
            return false;
        }
        if (code < 0 || code == swftag::kEnd)
            return false;
        if (code == swftag::kShowFrame)
            ++shown;
        parser.m_pos = parser.m_tagEnd;
    }
    ActionList* list = actionList(kFrameActionList);
    for (;;) {
        const int32_t code = parser.getTag(limit);
        if (code == SParser::kTagInvalid) {
            requestQuit();
            return false;
        }
        if (code < 0 || code == swftag::kEnd || code == swftag::kShowFrame)
            break;
        if (code == swftag::kDoAction && list) {
            list->queueAction(this, parser.cursor(), parser.m_pos + timeline->m_baseOffset, timeline,
                              ActionListEntry::kActionBlock, nullptr, nullptr, parser.m_tagEnd - parser.m_pos);
        }
        parser.m_pos = parser.m_tagEnd;
    }
    doActions(1);
    if (timeline->m_view)
        self().updateViewsScreen();
    return true;
}
