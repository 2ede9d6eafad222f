// The classic URL-variables natives (class 301): the requests they queue
// (flags, URL, target, refusals), decode, and a real send-and-load over
// loopback HTTP whose POST carries the custom headers (refused ones left
// out) and whose answer reaches "onData" and is decoded.
#include "tests/player/core/ClassicNativesMovie.h"
#include "tests/player/core/classic/ClassicLoopbackLoads.h"

#include "host/runloop/RunLoop.h"
#include "player/core/classic/ClassicUrlVariables.h"
#include "tests/support/classic/ClassicNativeCall.h"
#include "player/core/loading/CorePlayerUrlQueue.h"
#include "player/core/loading/PlatformStreamTransport.h"
#include "player/foundation/platform/ASyncManager.h"
#include "tests/support/net/LoopbackHttpServer.h"
#include "tests/support/timing/ThreadCpuTime.h"

#include <chrono>

namespace classic_url_variables_test {

constexpr int32_t kUrlVariables = 301;

// Each test calls a native by its index through vars() and then reads what it left behind: the
// player's request queue, or variables on the receiver. Here index 0 loads, 1 sends, 2 sends and
// loads, and 3 decodes.
class ClassicUrlVariablesTest : public ClassicNativesMovieTest {
protected:
    void TearDown() override
    {
        // Empties the request queue while the player is still usable, so it has to come before the
        // base teardown.
        static_cast<CorePlayer&>(*player).processLoadResults(true);
        ClassicNativesMovieTest::TearDown();
    }
    ScriptAtom vars(int32_t index, ScriptObject* receiver, std::vector<ScriptAtom> args)
    {
        return native(kUrlVariables, index, receiver, std::move(args));
    }
    // The requests queued so far, oldest first.
    std::vector<coreplayer::URLRequest*> queued()
    {
        std::vector<coreplayer::URLRequest*> out;
        // The pointers are the player's own list nodes, not copies, so they must be read before
        // processLoadResults() empties the queue again.
        for (coreplayer::URLRequest* r = player->m_urlRequestHead; r; r = r->next)
            out.push_back(r);
        return out;
    }
    // An object whose text form (its variables) is the given text.
    ScriptObject* variablesObject(const std::string& text)
    {
        // The lambda takes a copy of the text because the native calls toString after this helper
        // has returned and its parameter is gone.
        ScriptObject* object = newObject();
        set(object, "toString", ScriptAtom::object(function([this, text](NativeCallInfo&) { return str(text.c_str()); })));
        return object;
    }
};

struct RequestCase {
    const char* what;
    int32_t index;
    std::vector<std::string> args;  // "<object>" for the target, "<null>" for null
    // Also the boolean the native must return. When it is false, the url, flags and targeted
    // fields of the row are not looked at.
    bool made;
    std::string url;
    // Compared as a whole, so an extra bit fails the row. In the rows, 1 goes with GET, 0xC0 with
    // loading into an object and 0x40 with a send that has no window; a GET send and load is
    // therefore 0xC1.
    uint32_t flags;
    bool targeted;
};

TEST_F(ClassicUrlVariablesTest, RequestsByMethod)
{
    const std::string base = "http://one.test/v.txt";
    const RequestCase cases[] = {
        {"load targets the receiver", 0, {base}, true, base, 0xC0, true},
        {"send with GET in lower case appends the variables", 1, {base, "_blank", "get"}, true, base + "?a=1&b=2",
         1, false},
        {"send without a window", 1, {base, "<null>", "GET"}, true, base + "?a=1&b=2", 1 | 0x40, false},
        {"send and load with GET", 2, {base, "<object>", "GET"}, true, base + "?a=1&b=2", 1 | 0xC0, true},
        {"send and load needs an object", 2, {base, "text"}, false, "", 0, false},
        {"an asfunction URL in mixed case is refused", 0, {"AsFunction:f,1"}, false, "", 0, false},
        {"no URL", 0, {}, false, "", 0, false},
        {"another index makes a plain request", 9, {base}, true, base, 2, false},
    };
    for (const RequestCase& c : cases) {
        SCOPED_TRACE(c.what);
        // Each row starts from an empty queue; otherwise the request of the row before would be
        // counted in the size check below.
        static_cast<CorePlayer&>(*player).processLoadResults(true);
        // Each row's receiver has variables, so the load row also shows that index 0 leaves them
        // out of the URL, while the GET rows append them after a "?".
        ScriptObject* receiver = variablesObject("a=1&b=2");
        ScriptObject* target = newObject();
        std::vector<ScriptAtom> args;
        // The table holds only text, and the target object is created anew for each row, so the
        // two markers are turned into atoms here.
        for (const std::string& a : c.args)
            args.push_back(a == "<object>" ? ScriptAtom::object(target) : a == "<null>" ? ScriptAtom::null() : str(a.c_str()));
        const ScriptAtom result = vars(c.index, receiver, args);
        // Comparing the atom words means that a refusal has to be the boolean false; undefined
        // would fail.
        EXPECT_EQ(result.word(), ScriptAtom::boolean(c.made).word());
        const std::vector<coreplayer::URLRequest*> requests = queued();
        // An assertion rather than an expectation, because requests[0] is read next. A failure
        // ends the whole test, later rows included.
        ASSERT_EQ(requests.size(), c.made ? 1u : 0u);
        if (!c.made)
            continue;
        EXPECT_STREQ(requests[0]->url, c.url.c_str());
        EXPECT_EQ(requests[0]->flags, c.flags);
        EXPECT_EQ(requests[0]->targetObject.value() != nullptr, c.targeted);
        if (c.targeted) {
            // Taking the object from the request lets the same checks serve the row that loads
            // into its receiver and the row that loads into a passed object.
            ScriptObject* loadedInto = requests[0]->targetObject;
            // No data has arrived yet: the native itself must reset these variables when it queues
            // the request.
            EXPECT_EQ(get(loadedInto, "loaded").word(), ScriptAtom::kFalseWord);
            EXPECT_EQ(number(get(loadedInto, "_bytesLoaded")), 0);
            EXPECT_NE(loadedInto->findVariableByCString("_bytesTotal"), nullptr);
        }
    }
}

TEST_F(ClassicUrlVariablesTest, DecodeSetsTheReceiversVariables)
{
    ScriptObject* receiver = newObject();
    // Splits at "&" into three pairs: "%20" becomes a space in the second, and the third, with
    // nothing after "=", has an empty text.
    EXPECT_TRUE(vars(3, receiver, {str("a=1&name=two%20words&empty=")}).isUndefined());
    EXPECT_EQ(text(get(receiver, "a")), "1");
    EXPECT_EQ(text(get(receiver, "name")), "two words");
    EXPECT_EQ(text(get(receiver, "empty")), "");
}

TEST_F(ClassicUrlVariablesTest, HostileVariableTextsDecodeWithinATimeBound)
{
    // A megabyte of pairs and one of percent signs and separators.
    std::string pairs, noise;
    // The names repeat after k4999, so about 82,000 pairs set 5,000 variables some 16 times each.
    // "%41%42" decodes to "AB".
    for (int k = 0; pairs.size() < (1u << 20); ++k)
        pairs += "k" + std::to_string(k % 5000) + "=%41%42&";
    // The eight-byte pattern gives percent signs without two hex digits after them, empty names
    // and empty values.
    for (size_t k = 0; noise.size() < (1u << 20); ++k)
        noise += "%=&%%&=="[k % 8];
    ScriptObject* receiver = newObject();
    // Measured in the thread's CPU time, so that other work on the machine does not count against
    // the bound.
    const double start = testsupport::threadCpuSeconds();
    vars(3, receiver, {str(pairs.c_str())});
    vars(3, receiver, {str(noise.c_str())});
    EXPECT_LT(testsupport::threadCpuSeconds() - start, 10.0 * testsupport::kSanitizerSlowdown);
    // Shows that the first text was really decoded, and that the noise after it left its variables
    // alone.
    EXPECT_EQ(text(get(receiver, "k4999")), "AB");
}

// A send and load over loopback HTTP.
class ClassicUrlVariablesLoadTest : public ClassicLoopbackLoads<ClassicUrlVariablesTest> {
protected:
    void SetUp() override
    {
        ClassicLoopbackLoads::SetUp();
        // The context's URL is the one the POST test expects back as "Referer". It needs the
        // player, so the base SetUp runs first.
        own = player->securityContextTable().contextForUrl("http://127.0.0.1/natives.swf", version());
        player->setActiveSecurityContext(own);
    }
    ScriptObject* owned(ScriptObject* object)
    {
        object->setSecurityContext(own);
        return object;
    }
};

TEST_F(ClassicUrlVariablesLoadTest, APostWithCustomHeadersAnswersOnDataWithDecodedVariables)
{
    LoopbackHttpServer server;
    ASSERT_TRUE(server.isListening());
    server.serve("/vars.txt", "text/plain", "score=42&name=zinth");
    ScriptObject* sender = owned(variablesObject("a=1&b=2"));
    set(sender, "_customHeaders",
        ScriptAtom::object(arrayOf({str("X-One"), str("1"), str("X_Two"), str("2"), str("Referer"), str("http://x/"),
                                    str("Host"), str("evil")})));
    ScriptObject* target = owned(newObject());
    std::vector<std::string> answers;
    set(target, "onData", ScriptAtom::object(function([&](NativeCallInfo& c) {
            // The marker keeps an undefined argument apart from an answer whose text is empty.
            answers.push_back(c.argc > 0 && !c.argv[0].isUndefined() ? text(c.argv[0]) : "<undefined>");
            // As content's onData does: the answer decoded into the object.
            if (c.argc > 0) {
                ClassicNativeCall decode;
                // The receiver is the target and not the sender, so the decoded variables land
                // where the test reads them.
                decode.thisValue = ScriptAtom::object(target);
                decode.arguments = {c.argv[0]};
                ScriptAtom ignored;
                callClassicNativeHandler(player.get(), urlVariablesNative, 3, decode, &ignored);
            }
            return ScriptAtom::undefined();
        })));
    // Called as the interpreter calls it, in the content's own context.
    ClassicNativeCall call;
    call.thisValue = ScriptAtom::object(sender);
    call.arguments = {str(server.url("/vars.txt").c_str()), ScriptAtom::object(target), str("POST")};
    call.timeline = movie;
    ScriptAtom made;
    callClassicNativeHandler(player.get(), urlVariablesNative, 2, call, &made);
    // True only says that the request was made; the answer comes while drive() runs the loads,
    // which ends once onData has been called.
    ASSERT_EQ(made.word(), ScriptAtom::kTrueWord);
    ASSERT_TRUE(drive([&] { return !answers.empty(); }));
    // One call, with the text as the server sent it: splitting it into variables is left to the
    // handler above.
    EXPECT_EQ(answers, (std::vector<std::string>{"score=42&name=zinth"}));
    EXPECT_EQ(text(get(target, "score")), "42");
    EXPECT_EQ(text(get(target, "name")), "zinth");
    const std::vector<LoopbackHttpServer::Received> received = server.received();
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received[0].method, "POST");
    // With POST the sender's variables travel in the body, in contrast to the GET rows, where they
    // end up in the URL.
    EXPECT_EQ(received[0].body, "a=1&b=2");
    const std::string& headers = received[0].headers;
    EXPECT_NE(headers.find("X-One: 1"), std::string::npos) << headers;
    EXPECT_NE(headers.find("X_Two: 2"), std::string::npos) << headers;
    EXPECT_NE(headers.find("application/x-www-form-urlencoded"), std::string::npos) << headers;
    // The content's own "Referer" is not sent; the stream's security record
    // sends the content's URL.
    EXPECT_EQ(headers.find("http://x/"), std::string::npos) << headers;
    EXPECT_NE(headers.find("Referer: http://127.0.0.1/natives.swf"), std::string::npos) << headers;
    // Searches for the refused value and not for "Host", since an HTTP/1.1 request has a Host line
    // of its own.
    EXPECT_EQ(headers.find("evil"), std::string::npos) << headers;
}

}  // namespace classic_url_variables_test
