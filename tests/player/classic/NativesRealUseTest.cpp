// The natives as player code meets them: the classes reached through the
// classic globals' "ASnative" and "ASconstructor", a list of status records
// filled, sorted by two fields and joined, a text split and searched, and a
// callback "ping" registered by the movie and called as a host would call
// it, with nothing left behind when the player goes.
#include "player/classic/natives/ExternalCallback.h"
#include "player/classic/natives/ExternalInterfaceGlobalData.h"
#include "tests/player/classic/NativesTest.h"
#include "vm/gc/SystemAlloc.h"

#include <string>

class NativesRealUseTest : public NativesTest {
protected:
    ScriptObject* newArray() { return player->keep(player->newArrayObject(0)); }
    ScriptObject* record(int level, const char* code) {
        ScriptObject* r = newObject();
        set(r, "level", ScriptAtom::integer(level));
        set(r, "name", str(code));
        return r;
    }
};

TEST_F(NativesRealUseTest, StatusRecordsTextsAndAHostCallback) {
    TestTimeline* movie = player->newTimeline("_level0");
    // The natives handed out are the tables' own handlers.
    ASSERT_GE(player->nativesMade.size(), 3u);
    for (const auto& made : player->nativesMade) {
        EXPECT_NE(made.function->info()->nativeFunction, nullptr);
    }

    // Status records, pushed as they arrive.
    ScriptObject* log = newArray();
    EXPECT_EQ(log->protoLink(), arrayPrototype) << "new arrays are instances of Array";
    const std::pair<int, const char*> arrivals[] = {
        {2, "NetStream.Buffer.Full"}, {10, "NetConnection.Connect.Failed"}, {2, "NetStream.Play.Start"},
        {1, "NetStream.Buffer.Empty"}, {10, "NetConnection.Connect.Closed"}};
    for (const auto& [level, code] : arrivals) {
        invoke(log, "push", {atomOf(record(level, code))});
    }
    EXPECT_EQ(text(get(log, "length")), "5");
    ScriptObject* fields = newArray();
    invoke(fields, "push", {str("level"), str("name")});
    ScriptObject* options = newArray();
    invoke(options, "push", {ScriptAtom::integer(16), ScriptAtom::integer(2)});
    EXPECT_EQ(invoke(log, "sortOn", {atomOf(fields), atomOf(options)}, movie->opaque()), atomOf(log));
    ScriptObject* lines = newArray();
    for (int32_t k = 0; k < log->getLength(); ++k) {
        ScriptObject* r = element(log, k).objectValue();
        invoke(lines, "push", {str((text(get(r, "level")) + " " + text(get(r, "name"))).c_str())});
    }
    EXPECT_EQ(text(invoke(lines, "join", {str("\n")})),
              "1 NetStream.Buffer.Empty\n"
              "2 NetStream.Play.Start\n"
              "2 NetStream.Buffer.Full\n"
              "10 NetConnection.Connect.Failed\n"
              "10 NetConnection.Connect.Closed");

    // A text split into its fields and searched.
    ScriptObject* stringClass = get(global, "String").objectValue();
    ScriptObject* line = newObject();
    player->setObjectClassByCString(line, "String", false);
    player->pushArgument(str("id=7;name=zinth;mode=play"));
    player->callFunction(line, ScriptAtom::undefined(), stringClass, 1, true);
    player->popResult();
    const ScriptAtom parts = invoke(line, "split", {str(";")}, movie->opaque());
    ASSERT_TRUE(parts.isObject());
    EXPECT_EQ(show(parts), "['id=7','name=zinth','mode=play']");
    EXPECT_EQ(text(invoke(line, "indexOf", {str("mode")})), "16");
    EXPECT_EQ(text(invoke(line, "substring", {ScriptAtom::integer(15), ScriptAtom::integer(10)})), "zinth");

    // A callback "ping" registered by the movie; the host calls it with a
    // request in the value format and gets a new text back.
    player->allowScriptAccess = 1;
    int calls = 0;
    ScriptObject* ping = function([&](NativeCallInfo& call) {
        ++calls;
        EXPECT_EQ(call.thread, movie->opaque());
        return str(("<string>pong to " + text(call.argv[0]) + "</string>").c_str());
    });
    EXPECT_EQ(invoke(externalInterface, "_addCallback", {str("ping"), atomOf(ping)}, movie->opaque()),
              ScriptAtom::boolean(true));
    ExternalCallback* cb = player->getExternalInterfaceData()->find("ping");
    ASSERT_NE(cb, nullptr);
    char* answer = cb->call("<arguments><string>host</string></arguments>");
    ASSERT_NE(answer, nullptr);
    EXPECT_STREQ(answer, "<string>pong to <arguments><string>host</string></arguments></string>");
    Krgc::systemFree(answer);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(text(invoke(externalInterface, "_escapeXML", {str("<a & b>")})), "&lt;a &amp; b&gt;");

    // The player goes with its callback: the function's count is given back.
    player.reset();
}
