// Load completion: the root movie's first frame runs before the rest of the
// file has arrived, loaded movies send their load event once, the Loader and
// LoaderInfo get their events in order, and policy-file and variable loads
// end by deleting themselves. Loads come through the fake transport.
#include "player/classic/model/ScriptObject.h"
#include "player/swf/ScriptPlayerHandle.h"
#include "tests/player/swf/SwfTest.h"
#include "tests/support/swf/SwfMovieBuilder.h"
#include "tests/support/swf/SwfTags.h"
#include "tests/support/swfplayer/FakeTransport.h"

#include <string>
#include <vector>

namespace {

using namespace swftest;

std::vector<uint8_t> threeFrames(Compression compression = Compression::None, uint32_t attributes = 0) {
    SwfMovieBuilder movie;
    movie.add(fileAttributes(attributes)).add(setBackgroundColor({9, 9, 9}));
    for (int frame = 0; frame < 3; ++frame) {
        movie.add(metadata(std::string(300, static_cast<char>('a' + frame)))).add(showFrame());
    }
    movie.add(end());
    return movie.bytes(compression);
}

class MovieCompletionTest : public SwfTest {
protected:
    // A movie the load deletes itself: forgotten here first.
    void forget(ScriptThread* t) {
        std::erase(made, t);
        std::replace(std::begin(kept), std::end(kept), static_cast<void*>(t), static_cast<void*>(nullptr));
    }
    tolvane::LoaderObject* loader() {
        auto* l = reinterpret_cast<tolvane::LoaderObject*>(0x10AD);
        player->name(l, "L");
        return l;
    }
    size_t indexOf(const std::string& line) const {
        const auto found = std::find(player->calls.begin(), player->calls.end(), line);
        return static_cast<size_t>(found - player->calls.begin());
    }
};

TEST_F(MovieCompletionTest, RootMovieStartsBeforeTheLastBlock) {
    for (const Compression compression : {Compression::None, Compression::Zlib}) {
        player->calls.clear();
        player->started = false;
        player->vmCore = true;
        ScriptPlayer* m = movie("root");
        player->setRootMovie(m);
        FakeView* view = player->newView();
        player->name(view, "view");
        m->m_view = view->opaque();
        const std::vector<uint8_t> file = threeFrames(compression);
        FakeTransport transport(m);
        const auto blocks = FakeTransport::fixedBlocks(file, 64);
        size_t startedAt = blocks.size();
        bool countedAtStart = false;
        transport.push(blocks, [&](size_t i) {
            if (player->started && startedAt == blocks.size()) {
                startedAt = i;
                countedAtStart = m->m_framesLoaded >= 0;
            }
        });
        EXPECT_LT(startedAt, blocks.size() - 1) << "frame 0 ran before the last block";
        if (compression == Compression::Zlib) {
            EXPECT_TRUE(countedAtStart) << "a compressed root waits for its frames to be counted";
        }
        EXPECT_EQ(player->callsStartingWith("root started").size(), 1u);
        EXPECT_EQ(player->callsStartingWith("application content").size(), 1u);
        EXPECT_EQ(player->callsStartingWith("frame clock 42").size(), 1u) << "24 frames a second";
        // Not ready: the layout is refreshed; ready: started, laid out, the
        // queues run.
        const size_t started = indexOf("root started");
        ASSERT_LT(started + 2, player->calls.size());
        EXPECT_EQ(player->calls[started + 1], "frame clock 42");
        EXPECT_EQ(player->calls[started + 2], "layout view");
        EXPECT_LT(started, indexOf("execute queued"));
        transport.finish(true, 10);
        EXPECT_EQ(m->m_loadComplete, 1);
        EXPECT_EQ(player->callsStartingWith("root result http").size() +
                      player->callsStartingWith("root result  ok").size(),
                  1u);
        player->setRootMovie(nullptr);
        destroy(m);
    }
    player->vmCore = false;
}

TEST_F(MovieCompletionTest, LoadedMovieSendsItsLoadEventOnce) {
    ScriptPlayer* m = movie("m");
    ASSERT_NE(player->ensureTimelineScriptObject(m), nullptr);
    FakeTransport transport(m);
    transport.push(FakeTransport::fixedBlocks(threeFrames(), 50));
    transport.finish(true, 10);
    EXPECT_EQ(player->callsStartingWith("classic event 1 0").size(), 1u);
    EXPECT_EQ(m->m_loadEventSent, 1);
}

TEST_F(MovieCompletionTest, LoaderEventsByOutcome) {
    struct Case {
        const char* name;
        bool success;
        bool opened;
        bool movie;
        std::vector<std::string> events;
    };
    const Case cases[] = {
        {"failed before open", false, false, true, {"loader ioError L 2035"}},
        {"failed after open", false, true, true, {"loader ioError L 2036"}},
        {"complete", true, true, true, {"loader complete L"}},
        {"unknown kind", true, true, false, {"loader complete L", "loader error L 2124"}},
    };
    for (const Case& c : cases) {
        ScriptPlayer* m = movie("m");
        m->m_loader = loader();
        m->m_opened = c.opened ? 1 : 0;
        FakeTransport transport(m);
        transport.push({c.movie ? threeFrames() : std::vector<uint8_t>{'a', 'b', 'c'}});
        player->calls.clear();
        transport.finish(c.success, 10);
        std::vector<std::string> events;
        for (const std::string& line : player->calls) {
            if (line.rfind("loader ", 0) == 0) {
                events.push_back(line);
            }
        }
        EXPECT_EQ(events, c.events) << c.name;
        destroy(m);
    }
}

TEST_F(MovieCompletionTest, ActionScript3RootLoaderInfoCompletes) {
    player->vmCore = true;
    player->stageLoaderInfo = true;
    player->started = true;
    ScriptPlayer* m = movie("root");
    player->setRootMovie(m);
    FakeNode* node = player->newNode();
    player->name(node, "rootNode");
    m->setRootNode(node->opaque());
    FakeTransport transport(m);
    transport.push({threeFrames(Compression::None, kAttrActionScript3)});
    ASSERT_EQ(m->m_isAS3, 1);
    player->calls.clear();
    transport.finish(true, 10);
    EXPECT_LT(indexOf("loaderinfo complete rootNode"), indexOf("[all-complete]"));
    EXPECT_LT(indexOf("[all-complete]"), player->calls.size());

    player->calls.clear();
    m->onLoadComplete(false, 10);
    EXPECT_EQ(player->callsStartingWith("loaderinfo ioError 2036 rootNode").size(), 1u);
    m->setRootNode(nullptr);
    player->setRootMovie(nullptr);
    player->vmCore = false;
    player->stageLoaderInfo = false;
}

TEST_F(MovieCompletionTest, PolicyFilesAreReportedOnceAndZeroTerminated) {
    ScriptPlayer* m = movie<PolicyFileLoader>("policy");
    m->m_isPolicyLoad = 1;
    m->m_url.set("http://host.example/crossdomain.xml", nullptr, false);
    const std::string text = "<cross-domain-policy><allow-access-from domain=\"*\"/></cross-domain-policy>";
    FakeTransport transport(m);
    transport.push(FakeTransport::fixedBlocks(std::vector<uint8_t>(text.begin(), text.end()), 7));
    forget(m);
    transport.finish(true, 10);
    EXPECT_EQ(player->policyTexts, std::vector<std::string>{text});
    EXPECT_EQ(player->callsStartingWith("policy file").size(), 1u);

    // A policy file of no bytes reaches the manager with no text.
    ScriptPlayer* empty = movie<PolicyFileLoader>("empty");
    empty->m_isPolicyLoad = 1;
    forget(empty);
    FakeTransport(empty).finish(true, 10);
    EXPECT_EQ(player->policyTexts.back(), "<none>");
}

TEST_F(MovieCompletionTest, VariableLoadsIntoAnObject) {
    struct Case {
        std::string bytes;
        int version;
        std::string passed;
    };
    const Case cases[] = {
        {"a=1&b=%C3%A9", 5, "a=1&b=%C3%A9"},
        {"\xEF\xBB\xBFx=1", 5, "\xEF\xBB\xBFx=1"},
        {"\xEF\xBB\xBFx=1", 6, "x=1"},
        {std::string("\xFE\xFF\0x\0=\0" "1", 8), 6, "x=1"},
        {std::string("\xFF\xFEx\0=\0" "1\0", 8), 9, "x=1"},
        {"", 9, "<undefined>"},
    };
    for (const Case& c : cases) {
        ScriptPlayer* m = movie("vars");
        m->m_loadTarget.setNewObject(player.get());
        ASSERT_TRUE(m->m_loadTarget.atom().isObject());
        FakeTransport transport(m);
        if (!c.bytes.empty()) {
            transport.push({std::vector<uint8_t>(c.bytes.begin(), c.bytes.end())});
        }
        forget(m);
        transport.finish(true, c.version);
        ASSERT_FALSE(player->onDataTexts.empty()) << "version " << c.version;
        EXPECT_EQ(player->onDataTexts.back(), c.passed) << "version " << c.version;
    }
    EXPECT_EQ(player->onDataTexts.size(), std::size(cases));
}

TEST_F(MovieCompletionTest, DeleteWhenCompleteAndDebugLoadsEndDeleted) {
    ScriptPlayer* m = movie("m");
    m->m_deleteWhenComplete = 1;
    forget(m);
    FakeTransport(m).finish(true, 10);

    // A debug load whose target is incomplete does not start it.
    ScriptPlayer* target = movie("target");
    player->setRootMovie(target);
    const std::vector<uint8_t> file = threeFrames();
    target->pushData(file.data(), 100);
    auto* debug = movie<DebugInfoLoader>("debug");
    debug->m_isDebugInfoLoad = 1;
    ScriptPlayerHandle* handle = target->getHandle();
    handle->addRef();
    debug->m_debugTarget = handle;
    forget(debug);
    player->calls.clear();
    FakeTransport(debug).finish(true, 10);
    EXPECT_TRUE(player->callsStartingWith("root started").empty());
    EXPECT_TRUE(player->callsStartingWith("frame clock").empty());
    player->setRootMovie(nullptr);
}

// The first frame waits while its debugging tags may still come: a root
// movie with EnableDebugger2 in frame 0 connects its debugger (when the
// player's state agrees) before it starts, and not before its first frame
// has arrived; a movie without them starts once its first ShowFrame is in.
TEST_F(MovieCompletionTest, FirstFrameWaitsForItsDebuggingTags) {
    struct Case {
        bool withDebugger;
        int state;
        bool connects;
    };
    for (const Case c : {Case{true, 2, true}, Case{true, 1, false}, Case{false, 2, false}}) {
        player->calls.clear();
        player->started = false;
        player->debuggerStateValue = c.state;
        ScriptPlayer* m = movie("root");
        player->setRootMovie(m);
        SwfMovieBuilder builder;
        builder.add(fileAttributes(0)).add(metadata(std::string(400, 'p')));
        if (c.withDebugger) {
            builder.add(enableDebugger2("digest"));
        }
        builder.add(showFrame()).add(metadata(std::string(400, 'q'))).add(showFrame()).add(end());
        const std::vector<uint8_t> file = builder.bytes();
        FakeTransport transport(m);
        const auto blocks = FakeTransport::fixedBlocks(file, 64);
        size_t connectedAt = blocks.size();
        size_t startedAt = blocks.size();
        transport.push(blocks, [&](size_t i) {
            if (connectedAt == blocks.size() && !player->callsStartingWith("debugger connect").empty()) {
                connectedAt = i;
            }
            if (startedAt == blocks.size() && player->started) {
                startedAt = i;
                EXPECT_EQ(m->m_debugScanPending, 0) << "the scan is over before frame 0 runs";
            }
        });
        EXPECT_EQ(player->callsStartingWith("debugger connect").size(), c.connects ? 1u : 0u) << c.state;
        if (c.connects) {
            EXPECT_LE(connectedAt, startedAt);
        }
        const size_t showFrameEnd = builder.tagOffsets()[c.withDebugger ? 3 : 2] + 2;
        EXPECT_EQ(startedAt, (showFrameEnd - 1) / 64) << "once the first frame's bytes are in";
        EXPECT_LT(startedAt, blocks.size() - 1) << "before the last block";
        destroy(m);
    }
}

}  // namespace
