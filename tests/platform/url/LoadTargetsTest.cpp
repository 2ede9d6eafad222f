// Load targets and the classic notifications a URL stream drives: which
// loads replace the root movie (and which streams a reset of the player
// fails), the events of a classic MovieClipLoader over loopback loads
// (start once, progress, completion with the record passed to the movie,
// the two error texts, a target removed while loading), and "onHTTPStatus"
// on a classic XML owner before the player's failure hook.
#include "tests/platform/url/UrlStreamFixture.h"

#include "player/classic/natives/MovieClipLoader.h"
#include "player/classic/model/ScriptObject.h"
#include "player/swf/ScriptPlayer.h"
#include "tests/support/net/LoopbackHttpServer.h"
#include "tests/support/swfplayer/TestSwfPlayer.h"

#include <algorithm>
#include <memory>

namespace urltest {
namespace {

// A stream whose target movie is given (null: it has none).
class TargetStream : public TestStream {
public:
    using TestStream::TestStream;
    ScriptPlayer* targetPlayer() override { return target; }
    ScriptPlayer* target = nullptr;
};

class LoadTargetsTest : public UrlStreamFixture {
protected:
    void SetUp() override
    {
        UrlStreamFixture::SetUp();
        hub.setURLStreamHooks(URLStream::hooks());
        swf = std::make_unique<TestSwfPlayer>(gc);
        heldRoot = std::make_unique<Krgc::GCRoot>(gc, &held, sizeof held);
        held.movie = new (gc) ScriptPlayer(swf.get());
        held.listener = swf->newScriptObject(0);
        held.listener->incrementRef();
        held.xml = swf->newScriptObject(0);
        held.xml->incrementRef();
        held.xml->setKind(ScriptObject::kKindXMLDocument);
        player->describe = [this](const ScriptAtom& value) { return describe(value); };
        ASSERT_TRUE(server.isListening());
    }
    void TearDown() override
    {
        reap();
        player->passedRecords.clear();
        held.movie->m_loadTarget = ScriptAtom::undefined();
        held.listener->decrementRef();
        held.xml->decrementRef();
        held = {};
        heldRoot.reset();
        UrlStreamFixture::TearDown();
        swf.reset();
    }
    std::string describe(const ScriptAtom& value)
    {
        if (value.typeCode() == ScriptAtom::kTypeInteger)
            return std::to_string(value.intValue());
        if (value.isObject())
            return value.objectValue() == held.movie->ensureScriptObject() ? "clip" : "object";
        ZinthString text;
        swf->atomToZinthString(value, &text);
        return text.buffer() ? text.buffer() : "";
    }
    // A stream into the movie with a MovieClipLoader record meant for level
    // 1 (the target), started.
    TargetStream* loaderStream(const std::string& path, int32_t recordLevel = 1)
    {
        auto* stream = new TargetStream(player.get());
        URLStream::OpenRequest request;
        request.url.set(server.url(path).c_str(), nullptr, false);
        const ScriptAtom level = ScriptAtom::integer(1);
        request.target = &level;
        request.requesterVersion = 10;
        request.movieClipLoader = new MovieClipLoader(gc, held.listener, recordLevel, nullptr);
        stream->open(request);
        stream->target = held.movie;
        EXPECT_TRUE(stream->startTransfer());
        return stream;
    }
    // The classic calls heard so far, in order.
    std::vector<std::string> classicCalls() const
    {
        std::vector<std::string> calls;
        for (const std::string& event : player->events) {
            if (event.rfind("classic ", 0) == 0)
                calls.push_back(event.substr(8));
        }
        return calls;
    }
    size_t countOf(const std::string& prefix) const
    {
        const std::vector<std::string> calls = classicCalls();
        return static_cast<size_t>(std::count_if(calls.begin(), calls.end(), [&](const std::string& call) {
            return call.rfind(prefix, 0) == 0;
        }));
    }

    std::unique_ptr<TestSwfPlayer> swf;
    struct Held {
        ScriptPlayer* movie;
        ScriptObject* listener;
        ScriptObject* xml;
    } held = {};
    std::unique_ptr<Krgc::GCRoot> heldRoot;
    LoopbackHttpServer server;
};

// Which loads replace level 0: a number target of 0 (or one that converts
// to 0) without a special flag and before the stream has a movie.
TEST_F(LoadTargetsTest, TheLoadsThatReplaceTheRootMovie)
{
    const ScriptAtom text = swf->internCString("_level0", 10);
    struct Row {
        const char* name;
        ScriptAtom target;
        uint32_t flags;
        bool hasMovie;
        bool replaces;
    };
    const std::vector<Row> rows = {
        {"the level 0", ScriptAtom::integer(0), 0, false, true},
        {"undefined converts to 0", ScriptAtom::undefined(), 0, false, true},
        {"false converts to 0", ScriptAtom::boolean(false), 0, false, true},
        {"the level 1", ScriptAtom::integer(1), 0, false, false},
        {"true converts to 1", ScriptAtom::boolean(true), 0, false, false},
        {"a text naming level 0", text, 0, false, false},
        {"a stream that feeds a movie", ScriptAtom::integer(0), 0, true, false},
        {"0x4", ScriptAtom::integer(0), 0x4, false, false},
        {"0x8", ScriptAtom::integer(0), 0x8, false, false},
        {"0x20", ScriptAtom::integer(0), 0x20, false, false},
        {"0x80", ScriptAtom::integer(0), 0x80, false, false},
        {"0x100", ScriptAtom::integer(0), 0x100, false, false},
        {"0x400", ScriptAtom::integer(0), 0x400, false, false},
        {"0x2000", ScriptAtom::integer(0), 0x2000, false, false},
        {"0x4000", ScriptAtom::integer(0), 0x4000, false, false},
        {"0x200 is no target flag", ScriptAtom::integer(0), 0x200, false, true},
    };
    std::vector<std::pair<TestStream*, bool>> streams;
    for (const Row& row : rows) {
        auto* stream = new TargetStream(player.get());
        URLStream::OpenRequest request;
        request.url.set("http://c.test/m.swf", nullptr, false);
        request.target = &row.target;
        request.requestFlags = row.flags;
        stream->open(request);
        if (row.hasMovie)
            stream->m_scriptPlayer = held.movie;
        EXPECT_EQ(stream->replacesRootMovie(), row.replaces) << row.name;
        streams.emplace_back(stream, row.replaces);
    }
    // A reset of the player fails every stream that does not replace the
    // root movie; the one resolving level 0 goes on.
    hub.failPlayerLoads(&player->messages);
    for (size_t i = 0; i < streams.size(); ++i) {
        TestStream* stream = streams[i].first;
        EXPECT_EQ(stream->isClosed(), !streams[i].second) << rows[i].name;
        if (!stream->isClosed())
            stream->failLoad();
    }
}

// The events of a classic MovieClipLoader, once each, over loopback loads.
TEST_F(LoadTargetsTest, MovieClipLoaderEvents)
{
    server.serve("/movie", "application/x-shockwave-flash", std::string(3000, 'm'));
    server.route("/missing", {404, {"Content-Type: text/plain"}, "gone"});
    player->clipLoaded = 10;
    player->clipTotal = -1;

    TargetStream* good = loaderStream("/movie");
    ASSERT_TRUE(driveToEnd(good));
    std::vector<std::string> calls = classicCalls();
    ASSERT_GE(calls.size(), 3u) << ::testing::PrintToString(calls);
    EXPECT_EQ(calls.front(), "onLoadStart clip");
    EXPECT_EQ(calls.back(), "onLoadComplete clip 200");
    EXPECT_EQ(countOf("onLoadStart"), 1u);
    EXPECT_GE(countOf("onLoadProgress"), 1u);
    EXPECT_EQ(countOf("onLoadProgress clip 10 0"), countOf("onLoadProgress")) << "a count of -1 is passed as 0";
    EXPECT_EQ(countOf("onLoadError"), 0u);
    EXPECT_EQ(good->m_movieClipLoader, nullptr);
    ASSERT_EQ(player->passedRecords.size(), 1u);
    EXPECT_TRUE(player->passedRecords.front()->startReported);
    EXPECT_TRUE(player->passedRecords.front()->completeReported);
    const auto passed = std::find(player->events.begin(), player->events.end(), "record to movie");
    const auto completion = std::find(player->events.begin(), player->events.end(), "classic onLoadComplete clip 200");
    EXPECT_LT(passed, completion) << "the record passes before the listener hears of the completion";

    // A 404 has no start; its error says the URL was not found. Taken as
    // an answer, its body still comes with progress, never a completion.
    struct Row {
        const char* path;
        bool acceptAny;
        std::vector<std::string> calls;
    };
    const Row rows[] = {
        {"/missing", false, {"onLoadError clip URLNotFound 404"}},
        {"/missing", true, {"onLoadProgress clip 10 0", "onLoadError clip URLNotFound 404"}},
    };
    for (const Row& row : rows) {
        player->events.clear();
        auto* stream = new TargetStream(player.get());
        URLStream::OpenRequest request;
        request.url.set(server.url(row.path).c_str(), nullptr, false);
        const ScriptAtom level = ScriptAtom::integer(1);
        request.target = &level;
        request.movieClipLoader = new MovieClipLoader(gc, held.listener, 1, nullptr);
        stream->open(request);
        stream->m_acceptAnyStatus = row.acceptAny;
        stream->target = held.movie;
        ASSERT_TRUE(stream->startTransfer());
        ASSERT_TRUE(driveToEnd(stream));
        EXPECT_EQ(classicCalls(), row.calls) << row.acceptAny;
        EXPECT_EQ(stream->m_movieClipLoader, nullptr) << "the record goes after an error";
    }

    // A record meant for another level hears nothing.
    player->events.clear();
    TargetStream* other = loaderStream("/movie", 2);
    ASSERT_TRUE(driveToEnd(other));
    EXPECT_TRUE(classicCalls().empty()) << ::testing::PrintToString(classicCalls());
}

// A failure before any response: "URLNotFound" with status 0. A target
// removed while loading: its streams fail with "LoadNeverCompleted".
TEST_F(LoadTargetsTest, ErrorsBeforeAndDuringTheLoad)
{
    // A port nobody listens on (the server's, once it has gone).
    std::string refused;
    {
        LoopbackHttpServer gone;
        refused = gone.url("/x");
    }
    auto* early = new TargetStream(player.get());
    URLStream::OpenRequest request;
    request.url.set(refused.c_str(), nullptr, false);
    const ScriptAtom level = ScriptAtom::integer(1);
    request.target = &level;
    request.movieClipLoader = new MovieClipLoader(gc, held.listener, 1, nullptr);
    early->open(request);
    early->target = held.movie;
    ASSERT_TRUE(early->startTransfer() || early->isClosed());
    ASSERT_TRUE(driveToEnd(early));
    EXPECT_EQ(classicCalls(), std::vector<std::string>{"onLoadError clip URLNotFound 0"});

    // The movie is unloaded after the start was reported.
    player->events.clear();
    server.serve("/slow", "application/x-shockwave-flash", std::string(1 << 20, 's'));
    TargetStream* loading = loaderStream("/slow");
    ASSERT_TRUE(drive([&] { return countOf("onLoadStart") == 1; }));
    hub.cancelMovieTransfers(held.movie, false);
    EXPECT_TRUE(loading->isClosed());
    std::vector<std::string> calls = classicCalls();
    ASSERT_FALSE(calls.empty());
    EXPECT_EQ(calls.back(), "onLoadError clip LoadNeverCompleted 200");
    EXPECT_EQ(countOf("onLoadComplete"), 0u);
    EXPECT_EQ(countOf("onLoadError"), 1u);
}

// "onHTTPStatus" on the classic XML owner of a data load, before the
// player's failure hook; none below version 8, for file URLs, for another
// owner, or for a load with a MovieClipLoader.
TEST_F(LoadTargetsTest, TheClassicHttpStatus)
{
    server.route("/missing", {404, {"Content-Type: text/plain"}, "gone"});
    server.serve("/data", "text/plain", "a=1");
    struct Row {
        const char* name;
        const char* url;
        int32_t version;
        bool xmlOwner;
        bool withLoader;
        uint32_t flags;
        std::vector<std::string> events;
    };
    const std::vector<Row> rows = {
        {"a failed XML load of version 8", "/missing", 8, true, false, 0x80,
         {"classic onHTTPStatus 404", "failed"}},
        {"a completed XML load of version 8", "/data", 8, true, false, 0x80,
         {"classic onHTTPStatus 200", "complete"}},
        {"version 7", "/missing", 7, true, false, 0x80, {"failed"}},
        {"not a data load", "/missing", 8, true, false, 0, {"failed"}},
        {"a plain owner", "/missing", 8, false, false, 0x80, {"failed"}},
        {"a file URL", "file:///nonexistent/zinth-url-test", 8, true, false, 0x80, {"failed"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        player->events.clear();
        player->contentVersion = row.version;
        held.movie->m_loadTarget = row.xmlOwner ? ScriptAtom::object(held.xml) : ScriptAtom::object(held.listener);
        auto* stream = new TargetStream(player.get());
        URLStream::OpenRequest request;
        const std::string url = row.url[0] == '/' ? server.url(row.url) : row.url;
        request.url.set(url.c_str(), nullptr, false);
        request.requestFlags = row.flags;
        request.requesterVersion = 10;
        stream->open(request);
        stream->target = held.movie;
        stream->startTransfer();
        ASSERT_TRUE(driveToEnd(stream));
        std::vector<std::string> events;
        for (const std::string& event : player->events) {
            if (event.rfind("classic", 0) == 0 || event == "failed" || event == "complete")
                events.push_back(event);
        }
        EXPECT_EQ(events, row.events);
    }
    // With a MovieClipLoader the loader's events stand for it.
    player->events.clear();
    player->contentVersion = 8;
    held.movie->m_loadTarget = ScriptAtom::object(held.xml);
    TargetStream* withLoader = loaderStream("/missing");
    ASSERT_TRUE(driveToEnd(withLoader));
    EXPECT_EQ(countOf("onHTTPStatus"), 0u);
    EXPECT_EQ(countOf("onLoadError"), 1u);
}

}  // namespace
}  // namespace urltest
