// Load completion: the root movie's first frame runs before the rest of the
// file has arrived, loaded movies send their load event once, the Loader and
// LoaderInfo get their events in order, and policy-file and variable loads
// end by deleting themselves. Loads come through the fake transport.
#include "player/classic/model/ScriptObject.h"
#include "player/classic/model/ScriptObjectHandle.h"
#include "player/security/SecurityContext.h"
#include "player/security/SecurityContextTable.h"
#include "player/swf/SCharacter.h"
#include "player/swf/ScriptPlayerHandle.h"
#include "tests/player/swf/SwfTest.h"
#include "tests/support/swf/SwfMovieBuilder.h"
#include "tests/support/swf/SwfTags.h"
#include "tests/support/security/FakeSecurityPlayer.h"
#include "tests/support/swfplayer/FakeTransport.h"

#include <string>
#include <vector>

namespace {

using namespace swftest;

// Builds a movie of three frames, each made of 300 bytes of one letter ('a', 'b', 'c') in a
// Metadata tag and then a ShowFrame. The padding puts the file above 900 bytes uncompressed, so a
// push in blocks of 50 or 64 bytes spreads it over many blocks and there is a clear gap between
// the first frame and the end. attributes goes into the FileAttributes tag, which is how a test
// asks for ActionScript 3.
std::vector<uint8_t> threeFrames(Compression compression = Compression::None, uint32_t attributes = 0) {
    SwfMovieBuilder movie;
    movie.add(fileAttributes(attributes)).add(setBackgroundColor({9, 9, 9}));
    for (int frame = 0; frame < 3; ++frame) {
        movie.add(metadata(std::string(300, static_cast<char>('a' + frame)))).add(showFrame());
    }
    movie.add(end());
    return movie.bytes(compression);
}

// Adds to the fixture what completion tests need: a way to give up a movie that the load will
// delete, a named Loader, and positions in the player's call log for checking order.
class MovieCompletionTest : public SwfTest {
protected:
    // A movie the load deletes itself: forgotten here first.
    void forget(ScriptThread* t) {
        // The fixture holds the pointer in two places and both must let go before the load ends,
        // or cleanup would destroy a movie that is already gone. In kept the slot is nulled in
        // place, so the other entries do not move.
        std::erase(made, t);
        std::replace(std::begin(kept), std::end(kept), static_cast<void*>(t), static_cast<void*>(nullptr));
    }
    tolvane::LoaderObject* loader() {
        // A bare number with no object behind it, so nothing may read through this pointer. Its
        // only use is its identity: the name "L" given to it is what the logged loader events end
        // with, or carry before the error number.
        auto* l = reinterpret_cast<tolvane::LoaderObject*>(0x10AD);
        player->name(l, "L");
        return l;
    }
    // Position of the first log line equal to the whole of line. A line that was never logged
    // gives calls.size(), which is past every real index, so a caller that needs the line to exist
    // must also compare the result with the size.
    size_t indexOf(const std::string& line) const {
        const auto found = std::find(player->calls.begin(), player->calls.end(), line);
        return static_cast<size_t>(found - player->calls.begin());
    }
};

// Pushes the same movie plain and zlib-compressed in 64-byte blocks and notes, after each block,
// whether the root has started. Both passes share one player, so the log and the started flag are
// reset at the top; otherwise the counts of exactly one would include the first pass.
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
        // blocks.size() stands for "not started yet". It also makes the check after the push fail
        // if the movie never starts, since it is not below blocks.size() - 1.
        size_t startedAt = blocks.size();
        bool countedAtStart = false;
        transport.push(blocks, [&](size_t i) {
            // Only the first block after which the player has started is recorded; later calls
            // find startedAt already set.
            if (player->started && startedAt == blocks.size()) {
                startedAt = i;
                // m_framesLoaded is negative until the frames have been counted, so a value of
                // zero or more at this moment shows that counting came before the start.
                countedAtStart = m->m_framesLoaded >= 0;
            }
        });
        EXPECT_LT(startedAt, blocks.size() - 1) << "frame 0 ran before the last block";
        if (compression == Compression::Zlib) {
            EXPECT_TRUE(countedAtStart) << "a compressed root waits for its frames to be counted";
        }
        EXPECT_EQ(player->callsStartingWith("root started").size(), 1u);
        EXPECT_EQ(player->callsStartingWith("application content").size(), 1u);
        // The interval is in milliseconds: 1000 / 24 is about 41.7, logged as 42.
        EXPECT_EQ(player->callsStartingWith("frame clock 42").size(), 1u) << "24 frames a second";
        // Not ready: the layout is refreshed; ready: started, laid out, the
        // queues run.
        const size_t started = indexOf("root started");
        // Guards the two indexed reads below. It also stops the test when "root started" is
        // missing, because started is then calls.size().
        ASSERT_LT(started + 2, player->calls.size());
        EXPECT_EQ(player->calls[started + 1], "frame clock 42");
        EXPECT_EQ(player->calls[started + 2], "layout view");
        EXPECT_LT(started, indexOf("execute queued"));
        transport.finish(true, 10);
        EXPECT_EQ(m->m_loadComplete, 1);
        // The result line has the URL as its first field. The second prefix, with two spaces, is
        // the form where that field is empty. Either form will do, but the two together must occur
        // exactly once.
        EXPECT_EQ(player->callsStartingWith("root result http").size() +
                      player->callsStartingWith("root result  ok").size(),
                  1u);
        // The player has to drop its root pointer before the movie is destroyed, as the next pass
        // goes on using the same player.
        player->setRootMovie(nullptr);
        destroy(m);
    }
    player->vmCore = false;
}

TEST_F(MovieCompletionTest, LoadedMovieSendsItsLoadEventOnce) {
    ScriptPlayer* m = movie("m");
    // The script object is made before any data arrives, so that the timeline has something to
    // receive the load event.
    ASSERT_NE(player->ensureTimelineScriptObject(m), nullptr);
    FakeTransport transport(m);
    // The file takes well over a dozen blocks of 50 bytes and contains three frames, so an event
    // sent per block or per frame would show up as a count above one.
    transport.push(FakeTransport::fixedBlocks(threeFrames(), 50));
    transport.finish(true, 10);
    EXPECT_EQ(player->callsStartingWith("classic event 1 0").size(), 1u);
    EXPECT_EQ(m->m_loadEventSent, 1);
}

// Runs one load per row and compares every loader event of its end, in order. The row's error
// number depends on m_opened: 2035 for a failure before the load was opened, 2036 after it.
TEST_F(MovieCompletionTest, LoaderEventsByOutcome) {
    struct Case {
        const char* name;
        bool success;
        bool opened;
        bool movie;
        std::vector<std::string> events;
    };
    // In the last row the transfer succeeds but the bytes are no movie, so the Loader hears
    // complete first and then error 2124. The vectors are compared whole, so both the order and
    // the absence of further events count.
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
        // The bytes "abc" do not begin with a movie signature, which is what makes the kind
        // unknown.
        transport.push({c.movie ? threeFrames() : std::vector<uint8_t>{'a', 'b', 'c'}});
        // Cleared after the push, so that only what finish causes is compared.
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

// A movie whose header is never read by the end of its data fails its load:
// the Loader hears the error and the movie is not complete. A first tag whose long length has bit 31 set stops the header on
// every block; a file too short to hold the movie header never has one.
TEST_F(MovieCompletionTest, AMovieWhoseHeaderWasNeverReadFailsItsLoad) {
    // Writes the eight bytes in front of the movie header: the uncompressed signature, version 10
    // and the file length, lowest byte first. header(64) gives 46 57 53 0A 40 00 00 00.
    auto header = [](uint32_t length) {
        std::vector<uint8_t> bytes{'F', 'W', 'S', 10};
        for (int shift = 0; shift < 32; shift += 8) {
            bytes.push_back(static_cast<uint8_t>(length >> shift));
        }
        return bytes;
    };
    // An empty frame rectangle, 24 frames a second, one frame.
    const std::vector<uint8_t> movieHeader{0x00, 0x00, 0x18, 0x01, 0x00};
    std::vector<uint8_t> invalidFirstTag = header(64);
    invalidFirstTag.insert(invalidFirstTag.end(), movieHeader.begin(), movieHeader.end());
    // SetBackgroundColor with a long length of 0x80000010.
    for (const uint8_t b : {0x7F, 0x02, 0x10, 0x00, 0x00, 0x80}) {
        // The first two bytes read as 0x027F, lowest byte first: tag code 9 in the upper ten bits
        // and 0x3F in the lower six, which says that a four-byte length follows. That length is 10
        // 00 00 80, or 0x80000010.
        invalidFirstTag.push_back(b);
    }
    // 8 + 5 + 6 = 19 bytes are written so far; zeros fill the file up to its declared 64. The load
    // therefore fails because of the tag length and not because data is missing.
    invalidFirstTag.resize(64, 0);
    // The frame rate present but not the frame count: the header can never
    // be read.
    std::vector<uint8_t> tooShort = header(11);
    // Takes the rectangle byte and the two frame rate bytes: 8 + 3 = 11, equal to the declared
    // length, so no more data is to be expected.
    tooShort.insert(tooShort.end(), movieHeader.begin(), movieHeader.begin() + 3);
    // The smallest whole movie: the header and an End tag, 15 bytes.
    std::vector<uint8_t> smallest = header(15);
    smallest.insert(smallest.end(), movieHeader.begin(), movieHeader.end());
    smallest.insert(smallest.end(), {0x00, 0x00});

    struct Case {
        const char* name;
        std::vector<uint8_t> file;
        size_t block;
        std::vector<std::string> events;
        bool complete;
    };
    // The broken tag is tried in one block and in blocks of 7 (ten of them for 64 bytes), since
    // the header is attempted again as data arrives and must not be accepted on a later try. The
    // last two rows show that whole movies, even the smallest, still complete.
    const Case cases[] = {
        {"invalid first tag length, one block", invalidFirstTag, 64, {"loader ioError L 2036"}, false},
        {"invalid first tag length, small blocks", invalidFirstTag, 7, {"loader ioError L 2036"}, false},
        {"too short for the movie header", tooShort, 11, {"loader ioError L 2036"}, false},
        {"the smallest whole movie", smallest, 15, {"loader complete L"}, true},
        {"a whole movie", threeFrames(), 50, {"loader complete L"}, true},
    };
    for (const Case& c : cases) {
        ScriptPlayer* m = movie("m");
        ASSERT_NE(player->ensureTimelineScriptObject(m), nullptr);
        m->m_loader = loader();
        // Marks the load as opened, which is why the failing rows expect 2036 and not 2035.
        m->m_opened = 1;
        FakeTransport transport(m);
        transport.push(FakeTransport::fixedBlocks(c.file, c.block));
        player->calls.clear();
        // The transport itself reports success in each row; a failure can come only from the
        // header that was never read.
        transport.finish(true, 10);
        std::vector<std::string> events;
        for (const std::string& line : player->calls) {
            if (line.rfind("loader ", 0) == 0) {
                events.push_back(line);
            }
        }
        EXPECT_EQ(events, c.events) << c.name;
        EXPECT_EQ(m->m_loadComplete, c.complete ? 1 : 0) << c.name;
        // m_loadState has to be zero exactly when the movie completed; a failed row must leave it
        // nonzero.
        EXPECT_EQ(m->m_loadState == 0, c.complete) << c.name;
        destroy(m);
    }
}

// Ends an ActionScript 3 root load and checks the LoaderInfo events for its root node, first for
// success and then for failure. started is set in advance, so the player already counts as running
// when the data comes.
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
    // The flag comes from the FileAttributes tag in the pushed file. Without it the LoaderInfo
    // checks below would be testing the wrong kind of movie.
    ASSERT_EQ(m->m_isAS3, 1);
    player->calls.clear();
    transport.finish(true, 10);
    // The two checks belong together: the first fails if the LoaderInfo line is missing or late,
    // the second fails if "[all-complete]" is missing, as indexOf then returns the size.
    EXPECT_LT(indexOf("loaderinfo complete rootNode"), indexOf("[all-complete]"));
    EXPECT_LT(indexOf("[all-complete]"), player->calls.size());

    player->calls.clear();
    // Calls the completion directly with a failure, on the same movie and without the transport,
    // to see the error go to the same root node.
    m->onLoadComplete(false, 10);
    EXPECT_EQ(player->callsStartingWith("loaderinfo ioError 2036 rootNode").size(), 1u);
    m->setRootNode(nullptr);
    player->setRootMovie(nullptr);
    player->vmCore = false;
    player->stageLoaderInfo = false;
}

// Sends 74 bytes of policy text in blocks of 7, so the last of the eleven blocks is a partial one.
// The text must arrive joined, in a single report and with nothing after its last character, which
// an unterminated buffer could not ensure.
TEST_F(MovieCompletionTest, PolicyFilesAreReportedOnceAndZeroTerminated) {
    ScriptPlayer* m = movie<PolicyFileLoader>("policy");
    m->m_isPolicyLoad = 1;
    m->m_url.set("http://host.example/crossdomain.xml", nullptr, false);
    const std::string text = "<cross-domain-policy><allow-access-from domain=\"*\"/></cross-domain-policy>";
    FakeTransport transport(m);
    transport.push(FakeTransport::fixedBlocks(std::vector<uint8_t>(text.begin(), text.end()), 7));
    // finish deletes the movie, so the fixture gives it up beforehand and m must not be used
    // afterwards.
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

// Checks the text handed to onData when variables are loaded into a plain object. The text is
// passed on without URL decoding: %C3%A9 stays as it is.
TEST_F(MovieCompletionTest, VariableLoadsIntoAnObject) {
    struct Case {
        std::string bytes;
        int version;
        std::string passed;
    };
    // Up to version 5 the bytes pass unchanged, mark included; from version 6 a byte order mark is
    // removed and UTF-16 becomes UTF-8. FE FF 00 78 00 3D 00 31 gives "x=1". The explicit length 8
    // is needed because the literals contain zero bytes, and "\0" "1" is split so that the digit
    // is not read as part of the octal escape.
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
        // The empty row pushes no block at all, and its onData then gets undefined instead of an
        // empty string.
        if (!c.bytes.empty()) {
            transport.push({std::vector<uint8_t>(c.bytes.begin(), c.bytes.end())});
        }
        forget(m);
        transport.finish(true, c.version);
        ASSERT_FALSE(player->onDataTexts.empty()) << "version " << c.version;
        EXPECT_EQ(player->onDataTexts.back(), c.passed) << "version " << c.version;
    }
    // One onData per row; the check on the last text alone would not notice an extra call.
    EXPECT_EQ(player->onDataTexts.size(), std::size(cases));
}

// Calls dataToUtf8 directly for each way of choosing the encoding. A byte order mark wins over the
// system code page, and without either the bytes are taken as UTF-8.
TEST_F(MovieCompletionTest, LoadedTextByMarkOrCodePage) {
    // Mac Roman is this platform's system code page: 0x8E is "é".
    struct Case {
        const char* name;
        std::string bytes;
        bool codePage;
        bool component;
        std::string text;
        bool converted;
    };
    // With an odd length the lone last byte counts as a character whose high byte is zero: 21
    // becomes "!". By component, escapes are decoded before the code page is applied: "caf%8E+au"
    // gives "café au", "y%3D=" gives "y==", and a "%" with no digits after it stays. The last
    // field tells whether the player's conversion of a whole text was used.
    const Case cases[] = {
        {"UTF-8 mark", "\xEF\xBB\xBF" "x=\xC3\xA9", true, false, "x=\xC3\xA9", false},
        {"UTF-16 BE mark", std::string("\xFE\xFF\0x\0=\0\xE9", 8), true, true, "x=\xC3\xA9", false},
        {"UTF-16 LE mark, odd length", std::string("\xFF\xFEx\0=\0\xE9\0!", 9), true, false, "x=\xC3\xA9!", false},
        {"no mark, no code page", "x=\xC3\xA9", false, false, "x=\xC3\xA9", false},
        {"code page, whole text", "x=caf\x8E", true, false, "x=caf\xC3\xA9", true},
        {"code page, by component", "x=caf%8E+au+lait&y%3D=%8E%", true, true, "x=caf\xC3\xA9 au lait&y==\xC3\xA9%",
         false},
    };
    for (const Case& c : cases) {
        player->codePage = c.codePage;
        player->convertedFromCodePage = false;
        ScriptPlayer* m = movie("vars");
        m->m_loadTarget.setNewObject(player.get());
        FakeTransport transport(m);
        transport.push({std::vector<uint8_t>(c.bytes.begin(), c.bytes.end())});
        // The load is never finished here, so the movie does not delete itself and is destroyed
        // below. The returned text belongs to the caller, who has to free it with systemFree.
        char* text = m->dataToUtf8(c.component);
        ASSERT_NE(text, nullptr) << c.name;
        EXPECT_EQ(std::string(text), c.text) << c.name;
        EXPECT_EQ(player->convertedFromCodePage, c.converted) << c.name;
        Krgc::systemFree(text);
        destroy(m);
    }
    player->codePage = false;

    // The converted text is what a variable load passes on.
    player->codePage = true;
    // The same conversion seen from the outside, through a complete load: 78 3D 8E must reach
    // onData as "x=é" in UTF-8.
    ScriptPlayer* m = movie("vars");
    m->m_loadTarget.setNewObject(player.get());
    FakeTransport transport(m);
    transport.push({{'x', '=', 0x8E}});
    forget(m);
    transport.finish(true, 6);
    ASSERT_FALSE(player->onDataTexts.empty());
    EXPECT_EQ(player->onDataTexts.back(), "x=\xC3\xA9");
    player->codePage = false;
}

TEST_F(MovieCompletionTest, ProfilerTakesLoadedMovies) {
    struct Case {
        const char* name;
        bool wants;
        bool movie;
        bool success;
        bool profiled;
    };
    // The profiler gets a load only if it wants one, the bytes are a movie and the transfer
    // succeeded. Each of the last three rows takes away one of these conditions.
    const Case cases[] = {
        {"loaded movie", true, true, true, true},
        {"profiler not interested", false, true, true, false},
        {"failed load", true, true, false, false},
        {"not a movie", true, false, true, false},
    };
    for (const Case& c : cases) {
        player->profilerWants = c.wants;
        ScriptPlayer* m = movie("m");
        m->m_secondUrl.set("http://host.example/first.swf", nullptr, false);
        const std::vector<uint8_t> bytes = c.movie ? threeFrames() : std::vector<uint8_t>{'a', 'b', 'c'};
        FakeTransport transport(m);
        transport.push({bytes});
        player->calls.clear();
        transport.finish(c.success, 10);
        // The expected line has the URL from m_secondUrl and the size of the whole file as pushed.
        const std::string profiled = "profile http://host.example/first.swf " + std::to_string(bytes.size());
        const std::vector<std::string> expected =
            c.profiled ? std::vector<std::string>{profiled} : std::vector<std::string>{};
        EXPECT_EQ(player->callsStartingWith("profile"), expected) << c.name;
        destroy(m);
    }
    player->profilerWants = false;
}

// A sound object hears the end of its load in one of two ways. Without a counterpart, onLoad is
// called with the success flag as its one argument. With a counterpart, soundComplete is sent
// instead, and only if the sound has already completed.
TEST_F(MovieCompletionTest, ClassicSoundObjectsHearTheEndOfTheirLoad) {
    // Only the address of this int is used, as a counterpart pointer that is not null; there is no
    // script object behind it.
    int counterpartObject = 0;
    struct Case {
        const char* name;
        bool success;
        bool counterpart;
        bool completed;
        bool callMade;
        bool stopping;
        std::vector<std::string> heard;
        int32_t actionRuns;
    };
    // Actions run after the call only when a handler was really called, so "no handler" logs the
    // onLoad attempt but expects 0 runs. A stopping player makes no call of either kind.
    const Case cases[] = {
        {"onLoad true", true, false, false, true, false, {"method onLoad 1 true"}, 1},
        {"onLoad false", false, false, false, true, false, {"method onLoad 1 false"}, 1},
        {"no handler", true, false, false, false, false, {"method onLoad 1 true"}, 0},
        {"counterpart complete", true, true, true, true, false, {"soundComplete"}, 0},
        {"counterpart still playing", true, true, false, true, false, {}, 0},
        {"player stopping", true, false, false, true, true, {}, 0},
    };
    for (const Case& c : cases) {
        ScriptPlayer* m = movie("m");
        ScriptThread* holder = timeline("holder");
        ScriptObject* sound = player->ensureTimelineScriptObject(holder);
        ASSERT_NE(sound, nullptr);
        m->m_soundObject = new (gc) ScriptObjectHandle(sound);
        player->counterpart = c.counterpart ? reinterpret_cast<tolvane::ScriptObject*>(&counterpartObject) : nullptr;
        player->soundCompleted = c.completed;
        player->methodCallMade = c.callMade;
        player->actionRunsAfterCalls = 0;
        FakeTransport transport(m);
        transport.push({threeFrames()});
        player->calls.clear();
        // Set only after the push, so the data loads normally and just the completion sees a
        // stopping player.
        player->stopping = c.stopping;
        // The stack depth before the call. It must be the same afterwards in every row, also where
        // no handler is found or no call is made.
        const int32_t depth = player->argumentStack().m_iCount;
        transport.finish(c.success, 10);
        player->stopping = false;
        std::vector<std::string> heard = player->callsStartingWith("method");
        for (const std::string& line : player->callsStartingWith("soundComplete")) {
            heard.push_back(line);
        }
        EXPECT_EQ(heard, c.heard) << c.name;
        EXPECT_EQ(player->actionRunsAfterCalls, c.actionRuns) << c.name;
        EXPECT_EQ(player->argumentStack().m_iCount, depth) << c.name << ": the argument is popped";
        destroy(m);
        destroy(holder);
    }
    player->counterpart = nullptr;
}

// Loads variables into a timeline found by path, a level that does not exist yet, an existing
// level given by number, and a path that leads nowhere. All rows share one player, so the level
// made by the "_level3" row is still there for the rows after it.
TEST_F(MovieCompletionTest, VariableLoadsIntoTargetPathsAndLevels) {
    FakeView* view = player->newView();
    player->name(view, "view");
    player->mainViewValue = view;
    ScriptPlayer* main = movie("main");
    player->viewRoot = main;
    ScriptThread* board = timeline("board", main);
    player->paths["board"] = board;
    ScriptPlayer* level2 = movie("level2");
    player->levels[2] = level2;
    FakeNode* level2Root = player->newNode();
    // Level 2 gets a root node of its own beforehand, so that the end of the test can tell whether
    // a load replaced it.
    level2->m_rootNode = level2Root->opaque();

    enum class Target { Path, Level3, Number2, Unknown };
    struct Case {
        const char* name;
        Target target;
        std::string bytes;
        int version;
        bool success;
        std::string variables;
        bool loadEvent;
    };
    // A version 5 load keeps the UTF-8 mark and is logged with "older"; version 6 drops the mark.
    // The literals are split after \xBF because the "a" of "a=1" would otherwise be read as
    // another hex digit.
    const Case cases[] = {
        {"path, version 5", Target::Path, "\xEF\xBB\xBF" "a=1", 5, true, "variables board \xEF\xBB\xBF" "a=1 5 older",
         false},
        {"path, version 6", Target::Path, "\xEF\xBB\xBF" "a=1", 6, true, "variables board a=1 6", false},
        {"new level", Target::Level3, "b=2", 7, true, "variables _level3 b=2 7", true},
        {"level by number", Target::Number2, "c=3", 7, true, "variables level2 c=3 7", true},
        {"failed load", Target::Level3, "b=2", 7, false, "", false},
        {"unknown path", Target::Unknown, "d=4", 7, true, "", false},
    };
    for (const Case& c : cases) {
        // Each case in a frame of its own (a timeline hears an event once a
        // frame).
        board->m_clipEvents = 0;
        level2->m_clipEvents = 0;
        ScriptPlayer* m = movie("vars");
        switch (c.target) {
        case Target::Path:
            m->m_loadTarget.setCString(player.get(), "board", 7);
            break;
        case Target::Level3:
            m->m_loadTarget.setCString(player.get(), "_level3", 7);
            break;
        case Target::Number2:
            m->m_loadTarget.setInt(2, player.get());
            break;
        case Target::Unknown:
            m->m_loadTarget.setCString(player.get(), "nowhere", 7);
            break;
        }
        FakeTransport transport(m);
        transport.push({std::vector<uint8_t>(c.bytes.begin(), c.bytes.end())});
        player->calls.clear();
        // Done for every row, as the loading movie deletes itself after a failure or an unknown
        // target too.
        forget(m);
        transport.finish(c.success, c.version);
        const std::vector<std::string> expected =
            c.variables.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.variables};
        EXPECT_EQ(player->callsStartingWith("variables"), expected) << c.name;
        // The data event always, the load event only for a movie.
        const size_t dataEvents = player->callsStartingWith("classic event 256").size();
        // The space at the end of the prefix keeps out events whose number merely begins with 1.
        const size_t loadEvents = player->callsStartingWith("classic event 1 ").size();
        EXPECT_EQ(dataEvents, c.variables.empty() ? 0u : 1u) << c.name;
        EXPECT_EQ(loadEvents, c.loadEvent ? 1u : 0u) << c.name;
        if (c.target == Target::Path) {
            EXPECT_EQ(player->callsStartingWith("find path"), std::vector<std::string>{"find path main board"})
                << c.name << ": resolved from the view's root timeline";
        }
    }

    // "_level3" made the level movie, with its own root at depth 3 bound to
    // it; a failed load made nothing.
    ASSERT_EQ(player->levelMoviesMade.size(), 1u);
    ScriptPlayer* level3 = player->levelMoviesMade[0];
    // This movie was created during the load and not through movie(), so it has to be handed to
    // the fixture here.
    adopt(level3, "_level3");
    EXPECT_EQ(player->levels[3], level3);
    EXPECT_EQ(level3->m_view, view->opaque());
    ASSERT_NE(level3->m_rootNode, nullptr);
    FakeNode* root = FakeNode::of(level3->m_rootNode);
    EXPECT_EQ(root->depth, 3);
    EXPECT_EQ(root->timeline, level3);
    ASSERT_NE(root->character, nullptr);
    EXPECT_EQ(root->character->m_id, SCharacter::kIdTimelineRoot);
    EXPECT_EQ(root->character->m_type, SCharacter::kTimelineRoot);
    EXPECT_TRUE(level3->m_flags & ScriptThread::kFlagOwnRootNode);
    EXPECT_EQ(level2->m_rootNode, level2Root->opaque()) << "an existing root stays";
    player->levels.clear();
}

// Gives the load's security context a timeline of its own and checks that the target path is
// resolved from there and not from the view's root. The context is found by the same URL that is
// set on the movie.
TEST_F(MovieCompletionTest, VariableTargetsResolveFromTheContextsTimeline) {
    FakeSecurityPlayer security(gc);
    SecurityContextTable& table = security.securityContextTable();
    player->contexts = &table;
    ScriptPlayer* base = movie("base");
    ScriptThread* board = timeline("board", base);
    player->paths["board"] = board;
    ScriptPlayer* m = movie("vars");
    m->m_url.set("http://host.example/vars.txt", nullptr, false);
    m->m_loadTarget.setCString(player.get(), "board", 7);
    // The context the load takes for its URL names the base timeline.
    SecurityContext* context = table.contextForUrl("http://host.example/vars.txt", 0);
    ASSERT_NE(context, nullptr);
    context->setScriptPlayer(base);
    FakeTransport transport(m);
    transport.push({{'a', '=', '1'}});
    forget(m);
    transport.finish(true, 7);
    EXPECT_EQ(player->callsStartingWith("find path"), std::vector<std::string>{"find path base board"});
    // The view's root must not even be asked for when the context supplies a timeline.
    EXPECT_TRUE(player->callsStartingWith("view root").empty());
    // The target without a context of its own takes the loader's.
    ScriptObject* target = board->m_scriptObject;
    ASSERT_NE(target, nullptr);
    EXPECT_EQ(target->securityContext(), context);
    // The context table lives in a local object while the player belongs to the fixture. So the
    // context lets go of its timeline, the movies are destroyed while the table still exists, and
    // only then does the player lose its pointer to it.
    context->setScriptPlayer(nullptr);
    destroyAll();
    player->contexts = nullptr;
}

TEST_F(MovieCompletionTest, DeleteWhenCompleteAndDebugLoadsEndDeleted) {
    ScriptPlayer* m = movie("m");
    m->m_deleteWhenComplete = 1;
    forget(m);
    // The load ends without any data; deletion depends on the flag alone.
    FakeTransport(m).finish(true, 10);

    // A debug load whose target is incomplete does not start it.
    ScriptPlayer* target = movie("target");
    player->setRootMovie(target);
    const std::vector<uint8_t> file = threeFrames();
    // 100 bytes end inside the first frame's 300 bytes of metadata, so the target has no complete
    // frame and cannot start by itself.
    target->pushData(file.data(), 100);
    auto* debug = movie<DebugInfoLoader>("debug");
    debug->m_isDebugInfoLoad = 1;
    ScriptPlayerHandle* handle = target->getHandle();
    // Adds a reference for the one that m_debugTarget keeps from the next line on.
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
    // Connecting takes both the tag in frame 0 and player state 2; the second and third rows each
    // lack one of them.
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
            // Looked at before the start, in the same callback. If one block brings both, the two
            // indices are equal, which is why the later comparison allows equality.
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
        // The first ShowFrame is tag 3 when the debugger tag is present (attributes, metadata,
        // debugger, ShowFrame) and tag 2 otherwise. It has no body, so it ends two bytes after its
        // offset.
        const size_t showFrameEnd = builder.tagOffsets()[c.withDebugger ? 3 : 2] + 2;
        // Index of the block that holds the frame's last byte. The - 1 matters when the tag ends
        // on a block border: an end of 448 gives 447 / 64 = 6, while 448 / 64 would name the next
        // block, 7.
        EXPECT_EQ(startedAt, (showFrameEnd - 1) / 64) << "once the first frame's bytes are in";
        EXPECT_LT(startedAt, blocks.size() - 1) << "before the last block";
        destroy(m);
    }
}

}  // namespace
