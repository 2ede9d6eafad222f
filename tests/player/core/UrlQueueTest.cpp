// The classic URL request queue of the core player: replacement of queued
// requests, the header limit, "asfunction:" calls, the target URL limit,
// requests queued during the pump, host commands, recorded navigation,
// variable loads into a new level, and a classic loadVariables into a clip
// of a played movie over a loopback HTTP server.
#include "player/classic/model/RCScriptAtom.h"
#include "player/classic/model/ScriptObject.h"
#include "player/core/CorePlayer.h"
#include "player/core/loading/CorePlayerUrlQueue.h"
#include "player/display/node/SObject.h"
#include "player/security/SecurityContextTable.h"
#include "player/swf/ScriptPlayer.h"
#include "player/swf/ScriptThread.h"
#include "tests/player/core/CoreTest.h"
#include "tests/support/net/LoopbackHttpServer.h"
#include "tests/support/security/LoopbackPolicyFetcher.h"
#include "tests/support/swf/SwfControlTags.h"
#include "tests/support/swf/SwfMovieBuilder.h"
#include "tests/support/swf/SwfShapeTags.h"
#include "vm/gc/SystemAlloc.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace url_queue_test {

using coreplayer::PlayerURLStream;
using coreplayer::URLRequest;

// What the test natives saw.
struct CallsSeen {
    std::vector<std::vector<std::string>> calls;
};
CallsSeen callsSeen;

std::string atomText(ScriptAtom atom)
{
    if (atom.isUndefined())
        return "<undefined>";
    char* t = atom.toNewCString();
    std::string s = t ? t : "";
    Krgc::systemFreeIfSet(t);
    return s;
}

void recordCall(NativeCallInfo* call)
{
    std::vector<std::string> arguments;
    for (uint32_t i = 0; i < call->argc; ++i)
        arguments.push_back(atomText(call->argv[i]));
    callsSeen.calls.push_back(arguments);
    call->result = ScriptAtom::undefined();
}

// The request a script call queues while the pump runs.
struct PendingQueue {
    CorePlayer* player = nullptr;
    ScriptObject* target = nullptr;
};
PendingQueue pendingQueue;

void queueOneRequest(NativeCallInfo*)
{
    auto* r = new coreplayer::URLRequest(pendingQueue.player);
    r->setUrl("http://127.0.0.1/later.txt");
    r->flags = 0x800;
    r->targetObject = pendingQueue.target;
    pendingQueue.player->addURLRequest(r);
}

// A player whose request pump and action step are the core player's own.
class QueuePlayer : public coreplayer_test::HeadlessCorePlayer {
public:
    using HeadlessCorePlayer::HeadlessCorePlayer;
    void processLoadResults() override
    {
        trace.push_back("loadResults");
        CorePlayer::processLoadResults();
    }
    void doActions(int flag) override { CorePlayer::doActions(flag); }
};

// Starts every transfer it is allowed to and answers each with the body the
// test set for its URL; records the transfers it saw.
class RecordingTransport : public coreplayer::PlayerStreamTransport {
public:
    bool start(PlayerURLStream& stream) override
    {
        started.push_back(stream.methodText() + " " + stream.urlText());
        userAgents.push_back(stream.userAgentText());
        return !refuse;
    }
    bool poll(PlayerURLStream& stream) override
    {
        if (hold)
            return false;
        stream.received.assign(body.begin(), body.end());
        stream.success = true;
        stream.m_httpStatus = 200;
        return true;
    }
    void cancel(PlayerURLStream&) override { ++cancelled; }

    std::vector<std::string> started;
    std::vector<std::string> userAgents;
    std::string body = "a=1";
    bool refuse = false;
    // Transfers stay open while set.
    bool hold = false;
    int cancelled = 0;
};

// Fetches over the loopback address with libcurl (a URL elsewhere fails
// without a connection); the fetch runs when the stream is first polled.
class LoopbackTransport : public coreplayer::PlayerStreamTransport {
public:
    bool start(PlayerURLStream& stream) override { return isLoopbackUrl(stream.urlText()); }
    bool poll(PlayerURLStream& stream) override
    {
        const PolicyFetchResult result = fetchOnLoopback(stream.urlText());
        stream.received.assign(result.body.begin(), result.body.end());
        stream.success = result.success;
        stream.m_httpStatus = result.success ? 200 : 0;
        return true;
    }
    void cancel(PlayerURLStream&) override {}
};

class UrlQueueTest : public CoreTest {
protected:
    void SetUp() override
    {
        CoreTest::SetUp();
        callsSeen = CallsSeen{};
        player.reset();
        player.reset(new QueuePlayer(&globals, gc));
        ASSERT_TRUE(player->enteredRuntime());
        own = player->securityContextTable().contextForUrl("http://127.0.0.1/movie.swf", 8);
        ASSERT_NE(own, nullptr);
        player->setActiveSecurityContext(own);
        player->setStreamTransport(&transport);
    }
    void TearDown() override
    {
        player->setStreamTransport(nullptr);
        player->setActiveSecurityContext(nullptr);
        kept.clear();
        CoreTest::TearDown();
    }
    CorePlayer& core() { return *player; }
    // A new object of the content, held by the test.
    ScriptObject* newObject()
    {
        ScriptObject* object = player->newScriptObject(0);
        object->setSecurityContext(own);
        kept.push_back(std::make_unique<RCScriptAtom>());
        *kept.back() = ScriptAtom::object(object);
        return object;
    }
    // An object whose method of that name records its calls.
    ScriptObject* objectWithRecorder(const char* name)
    {
        ScriptObject* function = newObject();
        function->setNativeFunction(recordCall);
        ScriptObject* object = newObject();
        object->setVariableByCString(name, ScriptAtom::object(function), 0);
        return object;
    }
    URLRequest* request(const std::string& url, uint32_t flags)
    {
        auto* r = new URLRequest(player.get());
        r->setUrl(url.c_str());
        r->flags = flags;
        return r;
    }

    SecurityContext* own = nullptr;
    RecordingTransport transport;
    std::vector<std::unique_ptr<RCScriptAtom>> kept;
};

// A second data load into one object within a frame replaces the first:
// only the second is sent, and its data reaches the object's "onData".
TEST_F(UrlQueueTest, ASecondLoadIntoOneObjectReplacesTheFirst)
{
    ScriptObject* vars = objectWithRecorder("onData");
    ScriptObject* other = objectWithRecorder("onData");
    const char* const urls[] = {"http://127.0.0.1/first.txt", "http://127.0.0.1/second.txt",
                                "http://127.0.0.1/other.txt"};
    ScriptObject* const targets[] = {vars, vars, other};
    for (int i = 0; i < 3; ++i) {
        URLRequest* r = request(urls[i], 0x800);
        r->targetObject = targets[i];
        ASSERT_TRUE(core().addURLRequest(r));
    }
    // The replacement took the first one's place in the queue.
    std::vector<std::string> queued;
    for (URLRequest* r = core().urlRequestHead(); r; r = r->next)
        queued.emplace_back(r->url);
    EXPECT_EQ(queued, (std::vector<std::string>{urls[1], urls[2]}));

    transport.body = "v=2";
    core().processLoadResults(false);
    EXPECT_EQ(transport.started, (std::vector<std::string>{std::string("GET ") + urls[1], std::string("GET ") + urls[2]}));
    EXPECT_EQ(transport.userAgents.front(), CorePlayer::kUserAgent);
    EXPECT_EQ(callsSeen.calls, (std::vector<std::vector<std::string>>{{"v=2"}, {"v=2"}}));
    EXPECT_EQ(core().urlRequestHead(), nullptr);
}

TEST_F(UrlQueueTest, HeaderBlocksFromTheLimitOnAreRefused)
{
    struct Case {
        size_t length;
        bool queued;
    };
    const Case cases[] = {{0, true}, {8191, true}, {8192, false}, {1 << 20, false}};
    for (const Case& c : cases) {
        URLRequest* r = request("http://127.0.0.1/h.txt", 0x800);
        r->targetObject = newObject();
        if (c.length)
            r->setHeaders(std::string(c.length, 'h').c_str());
        EXPECT_EQ(core().addURLRequest(r), c.queued) << c.length;
        EXPECT_EQ(core().urlRequestHead() != nullptr, c.queued) << c.length;
        core().processLoadResults(true);
        EXPECT_EQ(core().urlRequestHead(), nullptr);
    }
    EXPECT_TRUE(transport.started.empty()) << "cancelled requests start nothing";
}

TEST_F(UrlQueueTest, ScriptCallUrlsCallTheNamedFunction)
{
    struct Case {
        const char* url;
        bool allowed;
        std::vector<std::vector<std::string>> calls;
    };
    const Case cases[] = {
        {"asfunction:f,word", true, {{"word"}}},
        {"asfunction:f,two,words", true, {{"two,words"}}},
        {"ASFunction:f", true, {{}}},
        {"asfunction:f,", true, {{""}}},
        {"asfunction:f,word", false, {}},
        {"asfunction:missing,word", true, {}},
    };
    for (const Case& c : cases) {
        callsSeen = CallsSeen{};
        ScriptObject* receiver = objectWithRecorder("f");
        URLRequest* r = request(c.url, 0);
        r->targetObject = receiver;
        r->allowScriptCalls = c.allowed;
        const int32_t depth = player->argumentStack().m_iCount;
        ASSERT_TRUE(core().addURLRequest(r));
        core().processLoadResults(false);
        EXPECT_EQ(callsSeen.calls, c.calls) << c.url;
        EXPECT_EQ(player->argumentStack().m_iCount, depth) << c.url << ": the stack is balanced";
    }
    EXPECT_TRUE(transport.started.empty()) << "script calls never load";
    EXPECT_TRUE(core().recordedNavigations().empty());
}

TEST_F(UrlQueueTest, TargetUrlsOfMoreThan4094CharactersAreNotLoaded)
{
    struct Case {
        size_t length;
        bool loaded;
    };
    const Case cases[] = {{4094, true}, {4095, false}, {1 << 20, false}};
    for (const Case& c : cases) {
        transport.started.clear();
        const std::string prefix = "http://127.0.0.1/";
        const std::string url = prefix + std::string(c.length - prefix.size(), 'u');
        ScriptObject* target = objectWithRecorder("onData");
        URLRequest* r = request(url, 0x800);
        r->targetObject = target;
        ASSERT_TRUE(core().addURLRequest(r));
        core().processLoadResults(false);
        EXPECT_EQ(transport.started.size(), c.loaded ? 1u : 0u) << c.length;
    }
}

// Requests queued while the pump runs (here by a script call the pump
// makes) wait for the next frame.
TEST_F(UrlQueueTest, RequestsQueuedDuringThePumpWaitForTheNextFrame)
{
    ScriptObject* receiver = objectWithRecorder("onData");
    ScriptObject* queuer = newObject();
    pendingQueue = {player.get(), receiver};
    ScriptObject* function = newObject();
    function->setNativeFunction(&queueOneRequest);
    queuer->setVariableByCString("queue", ScriptAtom::object(function), 0);
    URLRequest* call = request("asfunction:queue", 0);
    call->targetObject = queuer;
    call->allowScriptCalls = true;
    ASSERT_TRUE(core().addURLRequest(call));

    core().processLoadResults(false);
    EXPECT_TRUE(transport.started.empty());
    ASSERT_NE(core().urlRequestHead(), nullptr);
    core().processLoadResults(false);
    EXPECT_EQ(transport.started, (std::vector<std::string>{"GET http://127.0.0.1/later.txt"}));

}

TEST_F(UrlQueueTest, HostCommandsAndNavigationOpenNothing)
{
    struct Case {
        const char* url;
        const char* target;
        // Made inside a user event (a button's getURL): remote content
        // navigates only then.
        bool userEvent;
        bool navigates;
    };
    const Case cases[] = {
        {"QXCommand:fullscreen", nullptr, true, false},
        {"qxcommand:quit", "_level0", true, false},
        {"http://127.0.0.1/page.html", "_blank", true, true},
        {"http://127.0.0.1/self.html", "", true, true},
        {"http://127.0.0.1/timer.html", "_blank", false, false},
    };
    for (const Case& c : cases) {
        const size_t before = core().recordedNavigations().size();
        URLRequest* r = request(c.url, 0);
        r->allowScriptCalls = c.userEvent;
        if (c.target)
            r->setTarget(c.target);
        ASSERT_TRUE(core().addURLRequest(r));
        core().processLoadResults(false);
        ASSERT_EQ(core().recordedNavigations().size(), before + (c.navigates ? 1 : 0)) << c.url;
        if (c.navigates) {
            EXPECT_EQ(core().recordedNavigations().back().url, c.url);
            EXPECT_EQ(core().recordedNavigations().back().window, c.target);
        }
    }
    EXPECT_TRUE(transport.started.empty());
}

TEST_F(UrlQueueTest, RefusedOrFailedLoadsTellTheDataObject)
{
    struct Case {
        const char* url;
        bool refuseStart;
    };
    const Case cases[] = {
        // A file URL from network content is refused by the request check.
        {"file:///etc/passwd", false},
        // The transport cannot start the transfer.
        {"http://127.0.0.1/data.txt", true},
    };
    for (const Case& c : cases) {
        callsSeen = CallsSeen{};
        transport.refuse = c.refuseStart;
        ScriptObject* vars = objectWithRecorder("onData");
        URLRequest* r = request(c.url, 0x800);
        r->targetObject = vars;
        ASSERT_TRUE(core().addURLRequest(r));
        core().processLoadResults(false);
        EXPECT_EQ(callsSeen.calls, (std::vector<std::vector<std::string>>{{"<undefined>"}})) << c.url;
    }
    transport.refuse = false;
}

// A multipart body posted by content without trusted access goes through the
// multipart check: a file part is refused before any transfer starts and the
// data object hears of the failure; a plain form part is sent.
TEST_F(UrlQueueTest, MultipartUploadsOfUntrustedContentAreRefused)
{
    const std::string form = "--abc\r\nContent-Disposition: form-data; name=\"a\"\r\n\r\n1\r\n--abc--\r\n";
    const std::string upload =
        "--abc\r\nContent-Disposition: form-data; name=\"f\"; filename=\"a.txt\"\r\n\r\nhi\r\n--abc--\r\n";
    struct Case {
        const std::string* body;
        bool trusted;
        bool sent;
    };
    const Case cases[] = {{&form, false, true}, {&upload, false, false}, {&upload, true, true}};
    for (const Case& c : cases) {
        callsSeen = CallsSeen{};
        transport.started.clear();
        ScriptObject* vars = objectWithRecorder("onData");
        URLRequest* r = request("http://127.0.0.1/post.txt", 0x800);
        r->targetObject = vars;
        r->setHeaders("Content-Type: multipart/form-data; boundary=abc\r\n");
        r->setData(c.body->data(), static_cast<int>(c.body->size()));
        r->trustedAccess = c.trusted;
        ASSERT_TRUE(core().addURLRequest(r));
        core().processLoadResults(false);
        EXPECT_EQ(transport.started.size(), c.sent ? 1u : 0u) << *c.body << c.trusted;
        if (!c.sent) {
            EXPECT_EQ(callsSeen.calls, (std::vector<std::vector<std::string>>{{"<undefined>"}}));
        }
    }
}

// Unloading cancels the open streams (their owners hear of the failure) and
// keeps the queue; a shutdown also releases the queue, and its owners, as
// the player stops, call no script.
TEST_F(UrlQueueTest, UnloadAndShutdownCancelOpenStreams)
{
    auto owned = [&] {
        const std::vector<const char*> absent = player->absentShutdownOwners();
        return std::count_if(absent.begin(), absent.end(),
                             [](const char* step) { return std::string(step) == "URL stream queue"; }) == 0;
    };
    EXPECT_FALSE(owned());
    transport.hold = true;
    for (bool shutDown : {false, true}) {
        callsSeen = CallsSeen{};
        transport.cancelled = 0;
        URLRequest* r = request("http://127.0.0.1/slow.txt", 0x800);
        r->targetObject = objectWithRecorder("onData");
        ASSERT_TRUE(core().addURLRequest(r));
        // A request still queued goes without being started.
        URLRequest* queued = request("http://127.0.0.1/queued.txt", 0x800);
        queued->targetObject = newObject();
        core().processLoadResults(false);
        ASSERT_TRUE(core().addURLRequest(queued));
        ASSERT_NE(core().urlStreamQueue(), nullptr);
        EXPECT_EQ(core().urlStreamQueue()->size(), 1u);
        EXPECT_TRUE(owned());
        if (shutDown)
            player->shutdown();
        else
            player->unloadAll(false);
        EXPECT_EQ(transport.cancelled, 1) << shutDown;
        // A stopping player calls no script.
        const std::vector<std::vector<std::string>> heard =
            shutDown ? std::vector<std::vector<std::string>>{} : std::vector<std::vector<std::string>>{{"<undefined>"}};
        EXPECT_EQ(callsSeen.calls, heard) << shutDown;
        EXPECT_EQ(core().urlRequestHead(), nullptr) << shutDown;
        EXPECT_EQ(owned(), !shutDown);
    }
    EXPECT_EQ(transport.started.size(), 2u) << "the queued requests never started";
    transport.hold = false;
}

// The variable load into "_level3" of the movie intake's tests, on the core
// player: the level movie is made and takes the variables.
TEST_F(UrlQueueTest, VariablesIntoANewLevelMakeTheLevel)
{
    rootWithPeriod(40);
    ASSERT_EQ(player->findMovieByLevel(3), nullptr);
    transport.body = "b=2";
    URLRequest* r = request("http://127.0.0.1/vars.txt", URLRequest::kTargetIsVariable);
    r->setTarget("_level3");
    ASSERT_TRUE(core().addURLRequest(r));
    core().processLoadResults(false);
    EXPECT_EQ(transport.started, (std::vector<std::string>{"GET http://127.0.0.1/vars.txt"}));
    ScriptPlayer* level3 = player->findMovieByLevel(3);
    ASSERT_NE(level3, nullptr);
    EXPECT_EQ(level3->m_layer, 3);
    EXPECT_EQ(atomText(player->getVariableByCString(level3, "b")), "2");
}

// Movies loaded without a target take the next free level: the playing
// root at level 0 and levels already taken are passed over.
TEST_F(UrlQueueTest, LoadsIntoNewLevelsPassOverTakenLevels)
{
    ScriptPlayer* root = rootWithPeriod(40);
    static const char kMovie[] = "FWS";
    transport.body = kMovie;
    ASSERT_EQ(player->createLevelMovie(1, nullptr)->m_layer, 1);
    struct Case {
        const char* url;
        int32_t level;
    };
    const Case cases[] = {{"http://127.0.0.1/a.swf", 2}, {"http://127.0.0.1/b.swf", 3}};
    for (const Case& c : cases) {
        transport.started.clear();
        EXPECT_EQ(core().loadIntoNewLevel(c.url, nullptr, own), c.level) << c.url;
        EXPECT_EQ(transport.started, std::vector<std::string>{std::string("GET ") + c.url});
        ASSERT_NE(player->findMovieByLevel(c.level), nullptr);
    }
    EXPECT_EQ(player->findMovieByLevel(0), root);
    EXPECT_TRUE(root->m_url.m_url.length() == 0) << "the root was not loaded into";
    // Without a transport nothing opens and no level is reported.
    player->setStreamTransport(nullptr);
    EXPECT_EQ(core().loadIntoNewLevel("http://127.0.0.1/c.swf", nullptr, own), -1);
    player->setStreamTransport(&transport);
    core().processLoadResults(true);
}

// A played movie loads variables into its main timeline (the clip of level
// 0) from a loopback server with loadVariables: the frame loop's pump sends
// the request, the server sees it, and the timeline has the variables when
// the next frame's scripts run.
TEST_F(UrlQueueTest, LoadVariablesIntoAClipOverLoopbackHttp)
{
    LoopbackHttpServer server;
    ASSERT_TRUE(server.isListening());
    server.serve("/vars.txt", "text/plain", "score=42&name=zinth");
    LoopbackTransport loopback;
    player->setStreamTransport(&loopback);

    const std::vector<uint8_t> bytes = coreplayer_test::movieWithNamedClip("board");
    ScriptPlayer* movie = coreplayer_test::loadRootMovie(player.get(), bytes);
    ASSERT_NE(movie, nullptr);
    coreplayer_test::tickOneFrame(player.get(), clock);
    if (ScriptObject* object = player->ensureTimelineScriptObject(movie))
        object->setSecurityContext(own);

    // loadVariables("http://127.0.0.1:port/vars.txt", "_level0") as the
    // classic action queues it.
    URLRequest* r = request(server.url("/vars.txt"), URLRequest::kTargetIsVariable);
    r->setTarget("_level0");
    ASSERT_TRUE(core().addURLRequest(r));
    EXPECT_TRUE(server.requests().empty()) << "queued, not sent";
    EXPECT_EQ(atomText(player->getVariableByCString(movie, "score")), "<undefined>");
    player->trace.clear();
    coreplayer_test::tickOneFrame(player.get(), clock);
    EXPECT_EQ(player->count("loadResults"), 1) << "one pump a frame";
    EXPECT_EQ(server.requests(), (std::vector<std::string>{"/vars.txt"}));
    EXPECT_EQ(atomText(player->getVariableByCString(movie, "score")), "42");
    EXPECT_EQ(atomText(player->getVariableByCString(movie, "name")), "zinth");
    player->setStreamTransport(nullptr);
}


// The root content's URL as the script layer reads it: bytes of the system
// code page (Mac Roman) become UTF-8 below content version 6 when the mode
// or the useCodePage setting asks for it; otherwise the text is UTF-8 as it
// stands.
TEST_F(UrlQueueTest, ContentUrlTextFollowsTheContentsEncoding)
{
    // "caf" and Mac Roman 0x8E (e with an acute accent).
    const std::string raw = "http://127.0.0.1/caf\x8E.swf";
    const std::string converted = "http://127.0.0.1/caf\xC3\xA9.swf";
    const struct Row {
        int mode;
        int32_t version;
        bool useCodePage;
        bool convertsFromCodePage;
    } rows[] = {
        {CorePlayer::kContentURLCodePage, 5, false, true}, {0, 5, false, false}, {0, 5, true, true},
        {CorePlayer::kContentURLCodePage, 6, false, false}, {0, 9, true, false},
    };
    for (const Row& row : rows) {
        player->setUseCodePage(row.useCodePage);
        player->m_contentURLRaw = raw;
        player->convertContentURL(row.mode, row.version);
        EXPECT_EQ(player->contentURLText(), row.convertsFromCodePage ? converted : raw)
            << row.mode << " " << row.version << " " << row.useCodePage;
    }
    player->setUseCodePage(false);
    // openContentURL keeps the converted text even when no stream opens.
    player->setStreamTransport(nullptr);
    EXPECT_FALSE(core().openContentURL("http://127.0.0.1/plain.swf", CorePlayer::kContentURLCodePage, nullptr));
    EXPECT_EQ(player->contentURLText(), "http://127.0.0.1/plain.swf");
    player->setStreamTransport(&transport);
}

// A clip placed on the main timeline is named by level 0's paths, and a
// variable load into the clip's object reaches the clip: its path is no
// level of its own (a load into "_level1" would make a new level instead).
TEST_F(UrlQueueTest, ClipsOnTheMainTimelineHaveLevelZeroPaths)
{
    const std::vector<uint8_t> bytes = coreplayer_test::movieWithNamedClip("board");
    ScriptPlayer* movie = coreplayer_test::loadRootMovie(player.get(), bytes);
    ASSERT_NE(movie, nullptr);
    coreplayer_test::tickOneFrame(player.get(), clock);
    ScriptThread* board = nullptr;
    if (SObject* root = movie->rootNode()) {
        for (SObject* c = root->firstChild.value(); c; c = c->nextSibling.value()) {
            if (c->depth == 1)
                board = c->thread.value();
        }
    }
    ASSERT_NE(board, nullptr);
    auto pathOf = [&](ScriptThread* t, char separator) {
        char* path = player->buildTargetPath(t, separator);
        std::string text = path ? path : "";
        Krgc::systemFreeIfSet(path);
        return text;
    };
    EXPECT_EQ(pathOf(board, '.'), "_level0.board");
    EXPECT_EQ(pathOf(board, '/'), "/board");
    EXPECT_EQ(pathOf(movie, '.'), "_level0");
    EXPECT_EQ(pathOf(movie, '/'), "/");

    ScriptObject* boardObject = player->ensureTimelineScriptObject(board);
    ASSERT_NE(boardObject, nullptr);
    boardObject->setSecurityContext(own);
    if (ScriptObject* object = player->ensureTimelineScriptObject(movie))
        object->setSecurityContext(own);
    // From the clip or from the main timeline, by level, root or relative
    // path; the root of a path is the level's, not the stage's.
    const struct Row {
        ScriptThread* from;
        const char* path;
        ScriptThread* expected;
    } rows[] = {
        {movie, "_root.board", board}, {movie, "_level0.board", board}, {movie, "/board", board},
        {movie, "board", board},       {board, "/board", board},        {board, "_root", movie},
        {board, "/", movie},           {board, "_root.board", board},   {movie, "/nothing", nullptr},
    };
    for (const Row& row : rows)
        EXPECT_EQ(player->findTimelineByPath(row.from, row.path, nullptr), row.expected) << row.path;
    transport.body = "score=42";
    URLRequest* r = request("http://127.0.0.1/vars.txt", URLRequest::kTargetIsVariable);
    r->targetObject = boardObject;
    ASSERT_TRUE(core().addURLRequest(r));
    core().processLoadResults(false);
    EXPECT_EQ(transport.started, (std::vector<std::string>{"GET http://127.0.0.1/vars.txt"}));
    EXPECT_EQ(atomText(player->getVariableByCString(board, "score")), "42");
    EXPECT_EQ(atomText(player->getVariableByCString(movie, "score")), "<undefined>");
    EXPECT_EQ(player->findMovieByLevel(1), nullptr) << "no level was made for the clip";
}

}  // namespace url_queue_test
