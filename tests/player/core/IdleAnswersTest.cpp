// The table of the lines a core player answers as an idle player until
// their owners are built: every such line, called with empty arguments,
// answers the empty value of its type (nothing found, nothing made, false,
// 0), and the lines without an answer change nothing a test can see. Each
// row names the issue whose work replaces the idle answer; a line that gets
// its real answer leaves the table (and CorePlayerIdle.cpp) with it.
#include "tests/player/core/CoreTest.h"

#include "player/classic/model/RCScriptAtom.h"
#include "player/foundation/text/ZinthString.h"
#include "player/security/UrlResolution.h"
#include "player/swf/ClipNodeState.h"
#include "player/swf/PlaceInfo.h"
#include "player/classic/model/SParser.h"
#include "player/swf/SoundInfo.h"
#include "player/foundation/platform/PlatformSocketAddress.h"
#include "player/foundation/platform/WKMessage.h"
#include "render/software/Gradient.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace {

template <class T>
T& lvalue()
{
    static T value{};
    return value;
}

template <class T>
bool isIdle(const T& answer)
{
    return answer == T{};
}

[[maybe_unused]] bool isIdle(const ScriptAtom& answer)
{
    return answer.word() == ScriptAtom{}.word();
}

// The issue that replaces a line's idle answer; 0: no issue is filed for
// its owner yet (shared objects; the Security natives' disableAVM1Loading
// flag; the application shell's load-result dispatcher; the globals' player
// interface URL; the sound-side objects attached to timelines; the pixel
// shader interpreter of blend shaders; the VM core's namespace value; what
// raises the second suspension count and the data-recycling count; the
// cached-matrix surfaces; the video stream's play state; the distance-field
// renderer's stroke tables; a record no rule names (the default code
// context, the device-text mark, the field-changed notice, the view's copy
// of the movie context that nothing reads)).
constexpr int kNoIssueYet = 0;

struct IdleLine {
    const char* line;
    int owner;
    bool (*answersIdle)(CorePlayer& player);
};

const IdleLine kIdleLines[] = {
        {"resetSuspendCount", 0, [](CorePlayer& p) { return isIdle(p.resetSuspendCount()); }},
        {"sharedObjectConstructor", 0, [](CorePlayer& p) { return isIdle(p.sharedObjectConstructor()); }},
        {"deleteSharedObjectProperty", 0, [](CorePlayer& p) { return isIdle(p.deleteSharedObjectProperty(nullptr, ScriptAtom{})); }},
        {"releaseSharedObjectLink", 0, [](CorePlayer& p) { p.releaseSharedObjectLink(nullptr, nullptr); return true; }},
        {"noteSharedObjectChanging", 0, [](CorePlayer& p) { p.noteSharedObjectChanging(nullptr); return true; }},
        {"noteSharedElementStored", 0, [](CorePlayer& p) { p.noteSharedElementStored(nullptr, ScriptAtom{}); return true; }},
        {"defaultCodeContext", 0, [](CorePlayer& p) { return isIdle(p.defaultCodeContext()); }},
        {"recycleMovieData", 0, [](CorePlayer& p) { return isIdle(p.recycleMovieData(nullptr, int32_t{})); }},
        {"deleteUrlStream", 0, [](CorePlayer& p) { p.deleteUrlStream(nullptr); return true; }},
        {"createCSMTables", 0, [](CorePlayer& p) { return isIdle(p.createCSMTables()); }},
        {"deleteCSMTables", 0, [](CorePlayer& p) { p.deleteCSMTables(nullptr); return true; }},
        {"beginMovieContext", 0, [](CorePlayer& p) { p.beginMovieContext(nullptr); return true; }},
        {"endMovieContext", 0, [](CorePlayer& p) { p.endMovieContext(nullptr); return true; }},
        {"setVideoPlayState", 0, [](CorePlayer& p) { p.setVideoPlayState(nullptr, int{}); return true; }},
        {"releaseAttachedObject", 0, [](CorePlayer& p) { p.releaseAttachedObject(nullptr, nullptr); return true; }},
        {"soundObjectTransform", 0, [](CorePlayer& p) { return isIdle(p.soundObjectTransform(nullptr)); }},
        {"createMicrophonePlayback", 0, [](CorePlayer& p) { return isIdle(p.createMicrophonePlayback(nullptr)); }},
        {"startMicrophonePlayback", 0, [](CorePlayer& p) { return isIdle(p.startMicrophonePlayback(nullptr, nullptr, nullptr, nullptr)); }},
        {"microphoneCaptureSource", 0, [](CorePlayer& p) { return isIdle(p.microphoneCaptureSource(nullptr)); }},
        {"removeMicrophoneConsumer", 0, [](CorePlayer& p) { p.removeMicrophoneConsumer(nullptr, nullptr, nullptr); return true; }},
        {"destroyMicrophonePlayback", 0, [](CorePlayer& p) { p.destroyMicrophonePlayback(nullptr); return true; }},
        {"markDeviceText", 0, [](CorePlayer& p) { p.markDeviceText(nullptr); return true; }},
        {"vmNamespaceValue", 0, [](CorePlayer& p) { return isIdle(p.vmNamespaceValue()); }},
        {"setToplevelNamespace", 0, [](CorePlayer& p) { p.setToplevelNamespace(nullptr, uint32_t{}); return true; }},
        {"readSoundObjectId3", 0, [](CorePlayer& p) { p.readSoundObjectId3(nullptr, nullptr, int32_t{}, int32_t{}); return true; }},
        {"markVersion8Root", 0, [](CorePlayer& p) { p.markVersion8Root(); return true; }},
        {"avm1LoadingDisabled", 0, [](CorePlayer& p) { return isIdle(p.avm1LoadingDisabled()); }},
        {"recordApplicationContent", 0, [](CorePlayer& p) { p.recordApplicationContent(nullptr); return true; }},
        {"rootLoadResult", 0, [](CorePlayer& p) { p.rootLoadResult(nullptr, bool{}, bool{}); return true; }},
        {"mainViewContextChanged", 0, [](CorePlayer& p) { p.mainViewContextChanged(nullptr); return true; }},
        {"mainViewOwner", 0, [](CorePlayer& p) { return isIdle(p.mainViewOwner()); }},
        {"soundCounterpart", 0, [](CorePlayer& p) { return isIdle(p.soundCounterpart(nullptr)); }},
        {"soundLoadCompleted", 0, [](CorePlayer& p) { return isIdle(p.soundLoadCompleted(nullptr)); }},
        {"pushNetStreamFileData", 0, [](CorePlayer& p) { p.pushNetStreamFileData(nullptr, nullptr, int32_t{}, int64_t{}); return true; }},
        {"viewVisibleRect", kNoIssueYet, [](CorePlayer& p) { return isIdle(p.viewVisibleRect(nullptr, nullptr)); }},
        {"redrawCachedMatrixBitmap", 0, [](CorePlayer& p) { p.redrawCachedMatrixBitmap(nullptr, nullptr); return true; }},
        {"richEditChanged", 0, [](CorePlayer& p) { p.richEditChanged(nullptr, uint32_t{}, nullptr, bool{}); return true; }},
        {"attachVideoStream", 0, [](CorePlayer& p) { p.attachVideoStream(nullptr); return true; }},
        {"destroyBlendShader", 0, [](CorePlayer& p) { p.destroyBlendShader(nullptr); return true; }},
        {"playerInterfaceUrl", 0, [](CorePlayer& p) { return isIdle(p.playerInterfaceUrl()); }},
        {"applicationObjectString", 0, [](CorePlayer& p) { return isIdle(p.applicationObjectString(int{})); }},
};

class IdleAnswersTest : public CoreTest {};

TEST_F(IdleAnswersTest, EveryLineLeftToALaterOwnerAnswersAsAnIdlePlayer)
{
    const int32_t framesRun = player->m_framesRun;
    const uint32_t interned = player->internCount();
    std::set<std::string> seen;
    for (const IdleLine& row : kIdleLines) {
        SCOPED_TRACE(row.line);
        EXPECT_TRUE(seen.insert(row.line).second) << "listed twice";
        EXPECT_TRUE(row.owner == kNoIssueYet || row.owner > 65) << "an issue after this one";
        EXPECT_TRUE(row.answersIdle(*player));
    }
    // The lines without an answer changed nothing.
    EXPECT_FALSE(player->quitRequested());
    EXPECT_EQ(player->m_framesRun, framesRun);
    EXPECT_EQ(player->internCount(), interned);
    EXPECT_EQ(player->argumentStack().m_iCount, 0);
    EXPECT_EQ(player->actionContextDepth(), 0);
    EXPECT_EQ(player->rootMovie(), nullptr);
}

}  // namespace
