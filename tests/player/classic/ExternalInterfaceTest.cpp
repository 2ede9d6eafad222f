// The ExternalInterface natives (table 14) and the callback registry: the
// registration rules, the outbound check, the host's answers, the text
// escapes, the callbacks' lives (timeline teardown, clearing, the player's
// end) and a host's call of a classic callback.
#include "player/classic/natives/ExternalCallback.h"
#include "player/classic/natives/ExternalInterface.h"
#include "player/classic/natives/ExternalInterfaceGlobalData.h"
#include "player/classic/natives/ExternalInterfaceHelperScript.h"
#include "player/classic/natives/ExternalScriptHost.h"
#include "player/classic/natives/OutboundScriptingSecurityChecker.h"
#include "tests/player/classic/NativesTest.h"
#include "vm/gc/SystemAlloc.h"

#include <string>
#include <vector>

namespace {

// A host that records what it is asked and answers from fields.
class RecordingHost final : public ExternalScriptHost {
public:
    char* hostCallOut(const char* request) override {
        callOuts.emplace_back(request);
        // An empty answer field means a host with nothing to say, which is reported as null and
        // not as an empty string.
        return answer.empty() ? nullptr : copy(answer);
    }
    char* hostEvaluate(const char* script) override {
        evaluations.emplace_back(script);
        return answer.empty() ? nullptr : copy(answer);
    }
    void hostAddCallback(const char* name) override { added.emplace_back(name); }
    char* objectID() override { return id.empty() ? nullptr : copy(id); }

    std::vector<std::string> callOuts;
    std::vector<std::string> evaluations;
    std::vector<std::string> added;
    std::string answer;
    std::string id;

private:
    // The copy comes from Krgc::systemAlloc because the receiver takes it over as a plain C string
    // from that allocator. The extra byte is for the final zero, which std::string::copy does not
    // write: "player1" has 7 characters and takes 8 bytes.
    static char* copy(const std::string& text) {
        auto* out = static_cast<char*>(Krgc::systemAlloc(text.size() + 1));
        text.copy(out, text.size());
        out[text.size()] = 0;
        return out;
    }
};

// A callback of the other script generation, counting its destruction.
class AS3Callback final : public ExternalCallback {
public:
    // The record keeps a pointer to the test's counter and writes through it when destroyed, so
    // the counter must outlive the record, even one that stays registered until the player's end.
    AS3Callback(ClassicPlayer* player, const char* name, int* destroyed)
        : ExternalCallback(player, name, nullptr, nullptr), m_destroyed(destroyed) {}
    ~AS3Callback() override { ++*m_destroyed; }
    char* call(const char*) override { return nullptr; }
    bool isAS3() const override { return true; }

private:
    int* m_destroyed;
};


class ExternalInterfaceTest : public NativesTest {
protected:
    void SetUp() override {
        NativesTest::SetUp();
        // The player holds only the address of this host. A test that replaces the player has to
        // set it again, or the new player has no recording host.
        player->host = &host;
        context.url = "http://movie.example/a.swf";
    }

    // Runs the native at this index of the table as a script call would, optionally on behalf of a
    // timeline. The result starts as undefined, so an index that does nothing, such as 99, can be
    // told from a native that answers null or false.
    ScriptAtom ei(uintptr_t index, std::vector<ScriptAtom> arguments = {}, ScriptThread* timeline = nullptr) {
        Call c;
        c.arguments = std::move(arguments);
        c.timeline = timeline;
        c.initial = ScriptAtom::undefined();
        return callTable(kExternalInterfaceTable, index, c);
    }
    ExternalInterfaceGlobalData* registry() { return player->getExternalInterfaceData(); }
    // Walks from the head of the list, where new records are put. Registering "f" and then "g"
    // therefore reads as g, f.
    std::vector<std::string> names(ExternalCallback* list) {
        std::vector<std::string> out;
        for (ExternalCallback* cb = list; cb; cb = cb->next) {
            out.emplace_back(cb->name);
        }
        return out;
    }

    RecordingHost host;
};

TEST_F(ExternalInterfaceTest, RegisteringTwiceKeepsTheNewerAndReleasesTheOlder) {
    ScriptObject* first = function([](NativeCallInfo&) { return ScriptAtom::undefined(); });
    ScriptObject* second = function([](NativeCallInfo&) { return ScriptAtom::undefined(); });
    EXPECT_EQ(ei(ExternalInterface::kAddCallback, {str("f"), atomOf(first)}), ScriptAtom::boolean(true));
    EXPECT_EQ(ei(ExternalInterface::kAddCallback, {str("g"), atomOf(first)}), ScriptAtom::boolean(true));
    // Both records hold first at this point. Replacing "f" must lower the count by exactly one,
    // which shows that the old record let go of its function and that the one for "g" still holds
    // it.
    const uint32_t countedByTwo = first->refCount();
    EXPECT_EQ(ei(ExternalInterface::kAddCallback, {str("f"), atomOf(second)}), ScriptAtom::boolean(true));
    EXPECT_EQ(names(registry()->callbacks), (std::vector<std::string>{"g", "f"})) << "f keeps its place";
    EXPECT_EQ(registry()->find("f")->function, second);
    // The replaced record is destroyed at once: only g still counts first.
    EXPECT_EQ(first->refCount(), countedByTwo - 1);
    // The host is told of every accepted registration, replacements included, so "f" appears twice
    // although the registry holds it once.
    EXPECT_EQ(host.added, (std::vector<std::string>{"f", "g", "f"}));
    EXPECT_EQ(registry()->find("F"), nullptr) << "names compare byte for byte";
}

TEST_F(ExternalInterfaceTest, ARefusedReplacementAnswersFalseForClassicCallers) {
    ScriptObject* first = function([](NativeCallInfo&) { return ScriptAtom::undefined(); });
    ASSERT_EQ(ei(ExternalInterface::kAddCallback, {str("f"), atomOf(first)}), ScriptAtom::boolean(true));
    FakeSecurityContext other;
    other.domain = 7;
    // A registration takes its security context from player->current. Switching it makes the next
    // call come from another domain while the record for "f" still belongs to the first one.
    player->current = other.opaque();
    ScriptObject* second = function([](NativeCallInfo&) { return ScriptAtom::undefined(); });
    EXPECT_EQ(ei(ExternalInterface::kAddCallback, {str("f"), atomOf(second)}), ScriptAtom::boolean(false));
    EXPECT_EQ(names(registry()->callbacks), (std::vector<std::string>{"f"}));
    EXPECT_EQ(registry()->callbacks->function, first);
    EXPECT_EQ(registry()->callbacks->next, nullptr);
    // Still one entry, from the first registration: a refused name is not announced to the host.
    EXPECT_EQ(host.added.size(), 1u);
    // A null callback registers nothing.
    EXPECT_FALSE(ExternalInterface::addCallback(player.get(), nullptr, nullptr));
}

TEST_F(ExternalInterfaceTest, IncompleteRegistrationsRegisterNothing) {
    ScriptObject* f = function([](NativeCallInfo&) { return ScriptAtom::undefined(); });
    // The lists cover an empty name, a callback that is not an object, a missing callback and no
    // arguments at all. Each has to answer false, not undefined or null, and leave the list empty.
    const std::vector<std::vector<ScriptAtom>> calls = {
        {str(""), atomOf(f)}, {str("f"), str("not an object")}, {str("f")}, {}};
    for (const auto& arguments : calls) {
        EXPECT_EQ(ei(ExternalInterface::kAddCallback, arguments), ScriptAtom::boolean(false));
    }
    EXPECT_EQ(registry()->callbacks, nullptr);
    // A refused context registers nothing either.
    player->allowScriptAccess = 2;
    // The same arguments are complete and would register under the settings of the other tests, so
    // this false comes from the access setting alone.
    EXPECT_EQ(ei(ExternalInterface::kAddCallback, {str("f"), atomOf(f)}), ScriptAtom::boolean(false));
    EXPECT_EQ(registry()->callbacks, nullptr);
}

TEST_F(ExternalInterfaceTest, OutboundCallsAskTheCheckFirst) {
    struct Setting {
        const char* name;
        int allowScriptAccess;
        int allowNetworking;
    };
    // The first row refuses through script access while networking is 0. The other two have
    // networking at 1 and 2 with other script access values, so refusal does not hang on script
    // access being 2.
    for (const Setting& setting : {Setting{"never", 2, 0}, Setting{"networking internal", 0, 1},
                                   Setting{"networking none", 3, 2}}) {
        SCOPED_TRACE(setting.name);
        // Each row needs its own player, because helperSent and permissionRequests would otherwise
        // carry over from the row before. The old player is destroyed before its successor is
        // built on the same gc, and the host and both settings are then given again, since SetUp
        // does not run between rows.
        player.reset();
        player = std::make_unique<TestClassicPlayer>(gc);
        player->host = &host;
        player->allowScriptAccess = setting.allowScriptAccess;
        player->allowNetworking = setting.allowNetworking;
        // With an answer ready, a null result below can only mean that the host was not asked. An
        // empty answer would give null in both cases and prove nothing.
        host.answer = "<string>answer</string>";
        host.evaluations.clear();
        host.callOuts.clear();
        definePrelude();
        ei(ExternalInterface::kSendHelperScript);
        EXPECT_EQ(player->getExternalInterfaceData()->helperSent, 1) << "marked sent although refused";
        EXPECT_EQ(ei(ExternalInterface::kEvaluate, {str("1 + 1")}), ScriptAtom::null());
        EXPECT_EQ(ei(ExternalInterface::kCallOut, {str("<invoke/>")}), ScriptAtom::null());
        EXPECT_TRUE(host.evaluations.empty());
        EXPECT_TRUE(host.callOuts.empty());
        ASSERT_FALSE(player->permissionRequests.empty());
        EXPECT_EQ(player->permissionRequests.back().kind, 0);
        // The permission question names the movie's own context, so a refusal is decided for the
        // calling movie.
        EXPECT_EQ(player->permissionRequests.back().context, context.opaque());
    }
}

TEST_F(ExternalInterfaceTest, AnAllowedMovieReachesTheHost) {
    // The helper source once per player.
    ei(ExternalInterface::kSendHelperScript);
    ei(ExternalInterface::kSendHelperScript);
    // Two sends give one evaluation, since the first marks the player as having sent the helper.
    // This is also why the refused case above matters: the mark is set there as well.
    ASSERT_EQ(host.evaluations.size(), 1u);
    EXPECT_EQ(host.evaluations[0], kExternalInterfaceHelperScript);

    EXPECT_EQ(ei(ExternalInterface::kEvaluate, {str("1 + 1")}), ScriptAtom::null()) << "no answer";
    host.answer = "<number>2</number>";
    EXPECT_EQ(show(ei(ExternalInterface::kEvaluate, {str("1 + 1")})), "'<number>2</number>'");
    EXPECT_EQ(show(ei(ExternalInterface::kCallOut, {str("<invoke name=\"f\"/>")})), "'<number>2</number>'");
    EXPECT_EQ(host.callOuts, (std::vector<std::string>{"<invoke name=\"f\"/>"}));
    // An empty text or no argument asks nothing.
    const size_t asked = host.evaluations.size();
    EXPECT_EQ(ei(ExternalInterface::kEvaluate, {str("")}), ScriptAtom::null());
    EXPECT_EQ(ei(ExternalInterface::kCallOut), ScriptAtom::null());
    EXPECT_EQ(host.evaluations.size(), asked);

    EXPECT_EQ(ei(ExternalInterface::kObjectID), ScriptAtom::null());
    host.id = "player1";
    EXPECT_EQ(show(ei(ExternalInterface::kObjectID)), "'player1'");
    // This is false even though a host is attached and has just answered, so the availability
    // native says nothing about whether calls reach the recording host.
    EXPECT_EQ(ei(ExternalInterface::kAvailable), ScriptAtom::boolean(false));
    EXPECT_EQ(ei(99), ScriptAtom::undefined()) << "other indexes do nothing";
}

TEST_F(ExternalInterfaceTest, ThePlatformHostAnswersNothing) {
    // Here null comes from having no host object at all, unlike the empty answers of
    // RecordingHost. The natives must cope with the missing pointer and give the script the same
    // result.
    player->host = nullptr;
    EXPECT_EQ(ei(ExternalInterface::kEvaluate, {str("1 + 1")}), ScriptAtom::null());
    EXPECT_EQ(ei(ExternalInterface::kCallOut, {str("<invoke/>")}), ScriptAtom::null());
    EXPECT_EQ(ei(ExternalInterface::kObjectID), ScriptAtom::null());
    EXPECT_FALSE(ExternalInterface::isAvailable(player.get()));
}

TEST_F(ExternalInterfaceTest, TextEscapes) {
    struct Case {
        ExternalInterface::Method method;
        const char* in;
        const char* out;
    };
    // The fourth row shows that unescaping is a single pass: &amp;amp; becomes &amp; and is not
    // read again, while the unknown &x; and the lone & stay as they are. In the last row quotes
    // gain a backslash, and a newline or carriage return becomes a backslash and a letter, so the
    // text can stand inside a JavaScript string literal.
    const Case cases[] = {
        {ExternalInterface::kEscapeXML, "a<b & 'c'", "a&lt;b &amp; &apos;c&apos;"},
        {ExternalInterface::kEscapeXML, "\"q\" > p", "&quot;q&quot; &gt; p"},
        {ExternalInterface::kUnescapeXML, "a&lt;b &amp; &apos;c&apos;", "a<b & 'c'"},
        {ExternalInterface::kUnescapeXML, "&quot;&gt;&amp;amp;&x; &", "\">&amp;&x; &"},
        {ExternalInterface::kJavaScriptQuote, "say \"hi\"\nnow\r", "say \\\"hi\\\"\\nnow\\r"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.in);
        EXPECT_EQ(text(ei(c.method, {str(c.in)})), c.out);
    }
    // Index 6 undoes index 5; the escaped text grows past its first buffer.
    const std::string special(1000, '&');
    const ScriptAtom escaped = ei(ExternalInterface::kEscapeXML, {str(special.c_str())});
    // Each & turns into the five characters of &amp;, so 1000 of them give 5000.
    EXPECT_EQ(text(escaped).size(), 5000u);
    EXPECT_EQ(text(ei(ExternalInterface::kUnescapeXML, {escaped})), special);
    // An empty result: null up to SWF 8, the empty string from SWF 9.
    setVersion(8);
    // Calling without an argument is how the test gets an empty result; the version set just
    // before decides its form.
    EXPECT_EQ(ei(ExternalInterface::kEscapeXML), ScriptAtom::null());
    setVersion(9);
    EXPECT_EQ(show(ei(ExternalInterface::kEscapeXML)), "''");
}

TEST_F(ExternalInterfaceTest, AHostCallsAClassicCallbackForItsTimeline) {
    TestTimeline* timeline = player->newTimeline("_level0.clip");
    std::vector<std::string> requests;
    std::vector<ScriptThread*> timelines;
    // The function gets the whole request text as its first argument, unparsed, and the string it
    // returns goes back to the host as it is. The lambda writes to the vectors by reference, so
    // they have to outlive the calls.
    ScriptObject* ping = function([&](NativeCallInfo& call) {
        requests.push_back(text(call.argv[0]));
        timelines.push_back(call.thread);
        return str("<string>pong</string>");
    });
    ASSERT_EQ(ei(ExternalInterface::kAddCallback, {str("ping"), atomOf(ping)}, timeline->opaque()),
              ScriptAtom::boolean(true));
    ExternalCallback* cb = registry()->find("ping");
    ASSERT_NE(cb, nullptr);
    EXPECT_FALSE(cb->isAS3());
    // Marks actions as waiting, so that the call has something to run; doActionsCalls must then be
    // exactly 1 after it.
    player->queuedActions = true;
    char* answer = cb->call("<invoke name=\"ping\"><arguments><string>hi</string></arguments></invoke>");
    ASSERT_NE(answer, nullptr);
    EXPECT_STREQ(answer, "<string>pong</string>");
    // The answer of call() belongs to the caller, who releases it with systemFree.
    Krgc::systemFree(answer);
    EXPECT_EQ(requests, (std::vector<std::string>{"<invoke name=\"ping\"><arguments><string>hi</string></arguments></invoke>"}));
    // The function runs on the timeline given at registration, although the host's call names
    // none.
    EXPECT_EQ(timelines, (std::vector<ScriptThread*>{timeline->opaque()}));
    EXPECT_EQ(player->doActionsCalls, 1);
}

TEST_F(ExternalInterfaceTest, CallbacksLeaveWithTheirTimelineTheRegistryAndThePlayer) {
    TestTimeline* a = player->newTimeline("_level0.a");
    TestTimeline* b = player->newTimeline("_level0.b");
    ScriptObject* f = function([](NativeCallInfo&) { return ScriptAtom::undefined(); });
    ei(ExternalInterface::kAddCallback, {str("a1"), atomOf(f)}, a->opaque());
    ei(ExternalInterface::kAddCallback, {str("b1"), atomOf(f)}, b->opaque());
    ei(ExternalInterface::kAddCallback, {str("a2"), atomOf(f)}, a->opaque());
    int as3Destroyed = 0;
    // The registry takes over the new record, so the test never deletes it and follows its life
    // through the counter alone.
    ASSERT_TRUE(ExternalInterface::addCallback(player.get(), new AS3Callback(player.get(), "as3", &as3Destroyed),
                                               nullptr));
    // The list is now as3, a2, b1, a1, newest first. Removing the records of timeline a takes one
    // from the middle and one from the end, so both kinds of unlinking are exercised and as3 and
    // b1 must stay joined.
    registry()->removeTimelineCallbacks(a->opaque());
    EXPECT_EQ(names(registry()->callbacks), (std::vector<std::string>{"as3", "b1"}));
    EXPECT_EQ(as3Destroyed, 0) << "callbacks of the other generation stay";

    // A replaced callback is destroyed at once; clearing the registry
    // destroys the rest.
    ASSERT_TRUE(ExternalInterface::addCallback(player.get(), new AS3Callback(player.get(), "as3", &as3Destroyed),
                                               nullptr));
    EXPECT_EQ(as3Destroyed, 1);
    EXPECT_EQ(names(registry()->callbacks), (std::vector<std::string>{"as3", "b1"}));
    registry()->clearCallbacks();
    EXPECT_EQ(registry()->callbacks, nullptr);
    // One destruction came from the replacement and one from clearing, so no record was destroyed
    // twice.
    EXPECT_EQ(as3Destroyed, 2);

    // The player's end destroys what is still registered.
    ASSERT_TRUE(ExternalInterface::addCallback(player.get(), new AS3Callback(player.get(), "late", &as3Destroyed),
                                               nullptr));
    ei(ExternalInterface::kAddCallback, {str("c"), atomOf(f)});
    player.reset();
    // The count rises from 2 to 3 for "late". The record "c" is a classic one, so the player's end
    // has to deal with a list of both generations.
    EXPECT_EQ(as3Destroyed, 3);
}

// Every callback counts its function while it holds it: the function
// outlives a collection through the callback alone, and is released by it.
TEST_F(ExternalInterfaceTest, ACallbackKeepsItsFunctionAlive) {
    // This object is not passed to keep(), so nothing but the callback made below is meant to hold
    // it.
    ScriptObject* function = player->newScriptObject(0);
    function->setNativeFunction([](NativeCallInfo* call) { call->result.setBool(1); });
    auto* cb = new ExternalCallbackAS2(player.get(), "f", context.opaque(), function, nullptr);
    ASSERT_TRUE(ExternalInterface::addCallback(player.get(), cb, nullptr));
    // The local pointer is cleared and the collection ignores the stack, so a leftover address
    // there cannot keep the function alive and hide a missing count in the callback.
    function = nullptr;
    collectIgnoringStack();
    char* answer = registry()->find("f")->call("x");
    // The boolean result reaches the host as text, so true becomes the four letters "true".
    EXPECT_STREQ(answer, "true");
    Krgc::systemFree(answer);
}

}  // namespace
