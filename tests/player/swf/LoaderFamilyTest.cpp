// The loaders: which receiver a request's kind bits choose, how the data
// block of a debugging-information load grows, what each loader does with
// its bytes and at the end of its load, the expected length of a load, and
// the request of a movie's debugging information.
#include "player/swf/ScriptPlayerHandle.h"
#include "tests/player/swf/SwfTest.h"
#include "tests/support/swf/SwfMovieBuilder.h"
#include "tests/support/swf/SwfTags.h"
#include "tests/support/swfplayer/FakeTransport.h"

#include <string>
#include <vector>

namespace {

using namespace swftest;

// Adds to the common fixture what loaders need: a way to drop a loader that deletes itself, and
// short byte strings for transports.
class LoaderFamilyTest : public SwfTest {
protected:
    // A loader its load deletes: forgotten here first.
    void forget(ScriptThread* t)
    {
        // Both containers of the fixture hold raw pointers. One left behind would dangle once the
        // end of the load has deleted the loader.
        std::erase(made, t);
        std::replace(std::begin(kept), std::end(kept), static_cast<void*>(t), static_cast<void*>(nullptr));
    }
    // The bytes carry no terminating zero, and a literal ends at its first embedded zero.
    static std::vector<uint8_t> bytes(const std::string& text) { return {text.begin(), text.end()}; }
};

TEST_F(LoaderFamilyTest, TheFirstKindBitInOrderChoosesTheReceiver)
{
    struct Case {
        uint32_t kind;
        LoadReceiver receiver;
    };
    // The pairs fix the priority: 0x0400 wins over 0x0020, 0x0008 over 0x4000, 0x4000 over 0x0020,
    // 0x0004 over 0x0080, 0x0080 over 0x0020, and 0x0020 over 0x0100. Without a deciding bit the
    // load is a movie.
    const Case cases[] = {
        {0x0400 | 0x0020, LoadReceiver::kDebugInfo}, {0x0008 | 0x4000, LoadReceiver::kRootMovie},
        {0x4000 | 0x0020, LoadReceiver::kNetStreamFile}, {0x2000, LoadReceiver::kApplication},
        {0x0004 | 0x0080, LoadReceiver::kApplication}, {0x0080 | 0x0020, LoadReceiver::kOther},
        {0x0020 | 0x0100, LoadReceiver::kPolicyFile}, {0x0100, LoadReceiver::kOther},
        {0x0001 | 0x0200, LoadReceiver::kMovie}, {0, LoadReceiver::kMovie},
    };
    for (const Case& c : cases)
        EXPECT_EQ(chooseLoadReceiver(c.kind), c.receiver) << std::hex << c.kind;

    // The receivers made: a debugging loader holds a count of its target's
    // handle; a policy file loader is its own movie with a script object.
    ScriptPlayer* target = movie("target");
    ScriptPlayer* debug = createLoadReceiver(player.get(), 0x0400 | 0x0020, target);
    ASSERT_NE(debug, nullptr);
    adopt(debug, "debug");
    EXPECT_TRUE(debug->isDebugInfoLoader());
    EXPECT_EQ(static_cast<DebugInfoLoader*>(debug)->m_target, target->getHandle());
    // One count belongs to the target itself and one to the debugging loader.
    EXPECT_EQ(target->getHandle()->refCount, 2);
    ScriptPlayer* policy = createLoadReceiver(player.get(), 0x0020, nullptr);
    ASSERT_NE(policy, nullptr);
    adopt(policy, "policy");
    EXPECT_EQ(static_cast<ScriptPlayer*>(policy->m_movie), policy);
    EXPECT_NE(policy->m_scriptObject, nullptr);
    ScriptPlayer* stream = createLoadReceiver(player.get(), 0x4000, nullptr);
    adopt(stream, "stream");
    EXPECT_TRUE(stream->isNetStreamFileLoader());
    EXPECT_EQ(createLoadReceiver(player.get(), 0x0008, nullptr), nullptr) << "the root movie takes the data";
    EXPECT_EQ(createLoadReceiver(player.get(), 0x0100, nullptr), nullptr);

    // The debugging loader gives its count back when its load ends.
    forget(debug);
    // The end of the load deletes debug, so from here on the count is read through the target.
    FakeTransport(debug).finish(false, 10);
    EXPECT_EQ(target->getHandle()->refCount, 1);
}

TEST_F(LoaderFamilyTest, TheDataBlockGrowsOnlyWhenAPieceDoesNotFit)
{
    auto* debug = movie<DebugInfoLoader>("debug");
    const std::vector<uint8_t> piece(100, 0x5A);
    std::vector<uint8_t> expected;
    int growths = 0;
    // Notes the state before the push, then predicts from it whether the block must be replaced. A
    // changed data pointer is the sign of a new block.
    auto push = [&](int32_t n) {
        const int64_t present = debug->m_scriptLength;
        // For this loader m_fileLength is the capacity of the block. -1 stands for no block yet,
        // so the first push counts as a growth.
        const int64_t capacity = debug->m_script && debug->m_script->data ? debug->m_fileLength : -1;
        const uint8_t* before = debug->m_script ? debug->m_script->data : nullptr;
        debug->pushData(piece.data(), n);
        expected.insert(expected.end(), piece.begin(), piece.begin() + n);
        const bool fits = capacity >= 0 && present + n <= capacity;
        EXPECT_EQ(debug->m_script->data != before, !fits) << "at " << present;
        if (!fits) {
            ++growths;
            // The first push of 10 bytes gives 0 + 10 + 2049 = 2059.
            EXPECT_EQ(debug->m_fileLength, present + n + 2049) << "2049 bytes to spare";
        }
    };
    push(10);
    // Steps of 100 bytes go from 10 to 4910. The block of 2059 is too small on reaching 2110 and
    // the one of 4159 on reaching 4210, which with the first push makes three growths.
    while (debug->m_scriptLength + 100 <= 5000)
        push(100);
    EXPECT_EQ(debug->m_scriptLength, 4910);
    // The earlier bytes must survive each move to a larger block.
    EXPECT_EQ(std::vector<uint8_t>(debug->m_script->data, debug->m_script->data + debug->m_scriptLength), expected);
    EXPECT_EQ(growths, 3) << "10 -> 2059, 2110 -> 4159, 4210 -> ...";
}

TEST_F(LoaderFamilyTest, PolicyFilesAfterAFailedAllocation)
{
    // The text that arrived before the failure is still reported, once.
    ScriptPlayer* policy = createLoadReceiver(player.get(), 0x0020, nullptr);
    policy->m_secondUrl.set("http://host.example/crossdomain.xml", nullptr, false);
    policy->m_url.set("http://host.example/crossdomain.xml", nullptr, false);
    FakeTransport transport(policy);
    // The text arrives in pieces of 3 bytes, so the loader has to put it together.
    transport.push(FakeTransport::fixedBlocks(bytes("<cross-domain-policy/>"), 3));
    // The allocator is set for the class and not for one loader, so it is put back right after the
    // failing push; otherwise later loads would fail too.
    ScriptPlayer::setDataAllocator([](size_t) -> void* { return nullptr; });
    const std::vector<uint8_t> large(4000, 'x');
    policy->pushData(large.data(), static_cast<int32_t>(large.size()));
    ScriptPlayer::setDataAllocator(nullptr);
    // -2 marks the failed load. The piece pushed next must not be added to the text.
    EXPECT_EQ(policy->m_loadState, -2);
    policy->pushData(reinterpret_cast<const uint8_t*>("<more/>"), 7);
    transport.finish(true, 10);
    // Comparing with a vector of one element checks the text and also that it was reported a
    // single time.
    EXPECT_EQ(player->policyTexts, std::vector<std::string>{"<cross-domain-policy/>"});
    EXPECT_EQ(player->callsStartingWith("policy file"),
              std::vector<std::string>{"policy file http://host.example/crossdomain.xml "
                                       "http://host.example/crossdomain.xml ok"});
}

TEST_F(LoaderFamilyTest, ApplicationAndNetStreamLoaders)
{
    // A made-up address that serves as an identity; the player's call log shows it as L.
    auto* loaderObject = reinterpret_cast<tolvane::LoaderObject*>(0x10AD);
    player->name(loaderObject, "L");

    ScriptPlayer* application = createLoadReceiver(player.get(), 0x2000, nullptr);
    application->m_loader = loaderObject;
    application->setBytesTotal(50);
    EXPECT_EQ(application->m_bytesTotal, 50);
    EXPECT_TRUE(player->callsStartingWith("loader total").empty()) << "an application load only stores it";
    // A push of length 0 must change neither counter, although its pointer is valid.
    application->pushData(reinterpret_cast<const uint8_t*>("ignored"), 0);
    EXPECT_EQ(application->m_bytesPushed, 0);
    EXPECT_EQ(application->m_rawLength, 0);
    application->pushData(reinterpret_cast<const uint8_t*>("hello"), 5);
    application->pushData(reinterpret_cast<const uint8_t*>("!"), 1);
    EXPECT_EQ(application->m_bytesPushed, 6);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(application->m_rawData), 6), "hello!");
    FakeTransport(application).finish(true, 10);

    // A movie load tells its Loader the total.
    ScriptPlayer* m = movie("m");
    m->m_loader = loaderObject;
    m->setBytesTotal(1234);
    EXPECT_EQ(player->callsStartingWith("loader total"), std::vector<std::string>{"loader total L 1234"});
    // m lives on after this step, so the made-up pointer is taken off it again.
    m->m_loader = nullptr;

    ScriptPlayer* stream = createLoadReceiver(player.get(), 0x4000, nullptr);
    player->name(stream, "stream");
    FakeTransport transport(stream);
    // Two pieces arrive before the total is set, which accounts for the two -1 entries expected
    // below.
    transport.push({bytes("FLV"), bytes("\x01\x05")});
    stream->setBytesTotal(5);
    transport.push({bytes("abc")});
    transport.finish(true, 10);
    // The literal is split because a, b and c are hex digits and would otherwise be read as part
    // of the \x05 escape.
    EXPECT_EQ(player->netStreamBytes, bytes("FLV\x01\x05" "abc"));
    EXPECT_EQ(player->netStreamTotals, (std::vector<int64_t>{-1, -1, 5, 5})) << "unknown, then known, then the end";
    EXPECT_EQ(player->callsStartingWith("netstream end"), std::vector<std::string>{"netstream end stream"});
}

TEST_F(LoaderFamilyTest, DebugInformationUrlsAndRequests)
{
    struct Case {
        const char* movie;
        const char* debug;
    };
    // The extension of the last path segment is replaced, or added if there is none, and the query
    // is kept. Dots in an earlier folder or in the query must not be mistaken for it. Resource
    // addresses have no debugging file, in either letter case.
    const Case cases[] = {
        {"a/m.swf?x=1", "a/m.swd?x=1"},
        {"a/m", "a/m.swd"},
        {"http://h/m.swf", "http://h/m.swd"},
        {"a/b.swf/c?q=1.swf", "a/b.swf/c.swd?q=1.swf"},
        {"res://RESOURCE_ID_x", ""},
        {"RES://resource_id_y.swf", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(debugInfoUrl(c.movie), c.debug) << c.movie;

    struct Request {
        const char* url;
        bool as3;
        bool requested;
    };
    // One address that leads to a request, then the two reasons against it: an AS3 movie and a
    // resource address.
    for (const Request r : {Request{"http://h/m.swf?x=1", false, true}, Request{"http://h/m.swf", true, false},
                            Request{"res://RESOURCE_ID_x", false, false}}) {
        player->calls.clear();
        ScriptPlayer* m = movie("m");
        ScriptThread::attachToPlayer(m, player.get());
        m->m_url.set(r.url, nullptr, false);
        m->m_isAS3 = r.as3 ? 1 : 0;
        m->requestDebugInfo();
        if (r.requested) {
            // 1024 is 0x0400, the kind bit that makes createLoadReceiver choose the debugging
            // loader.
            EXPECT_EQ(player->callsStartingWith("url request"),
                      std::vector<std::string>{"url request http://h/m.swd?x=1 1024"});
            ASSERT_FALSE(player->calls.empty());
            EXPECT_EQ(player->calls.back(), "process load results") << "at once";
        } else {
            EXPECT_TRUE(player->callsStartingWith("url request").empty()) << r.url;
        }
        // Removed before the next round, which makes its own movie under the same name.
        destroy(m);
    }
}

TEST_F(LoaderFamilyTest, DebugInformationStartsACompleteTarget)
{
    SwfMovieBuilder builder;
    builder.add(fileAttributes(0)).add(showFrame()).add(end());
    const std::vector<uint8_t> file = builder.bytes();
    struct Case {
        bool complete;
        bool targetGone;
    };
    // A target with its whole file, one whose file is still short, and one destroyed while its
    // debugging information is loading.
    for (const Case c : {Case{true, false}, Case{false, false}, Case{true, true}}) {
        player->calls.clear();
        player->debugInfoOffered.clear();
        player->started = false;
        ScriptPlayer* target = movie("target");
        player->setRootMovie(target);
        // The target waits for its debugging information.
        target->m_debugScanPending = 1;
        // The End tag takes two bytes, so leaving them off keeps the movie incomplete.
        target->pushData(file.data(), static_cast<int32_t>(c.complete ? file.size() : file.size() - 2));
        // Drops the calls that the push caused, so the checks below see those of the debugging
        // load.
        player->calls.clear();
        ScriptPlayer* debug = createLoadReceiver(player.get(), 0x0400, target);
        if (c.targetGone) {
            // The player lets go of the movie before it is destroyed. The loader still holds its
            // count of the handle and has to find out through it that the target is gone.
            player->setRootMovie(nullptr);
            destroy(target);
        }
        FakeTransport transport(debug);
        transport.push({bytes("swd-data")});
        transport.finish(true, 10);
        if (c.targetGone) {
            // With no target left the load reports -1 and starts no frame clock.
            EXPECT_EQ(player->callsStartingWith("debug info"), std::vector<std::string>{"debug info -1"});
            EXPECT_TRUE(player->callsStartingWith("frame clock").empty());
            // The target is already destroyed, so the clean-up at the end of the round must be
            // skipped.
            continue;
        }
        // 8 is the length of swd-data.
        EXPECT_EQ(player->callsStartingWith("debug info"), std::vector<std::string>{"debug info 8"});
        EXPECT_EQ(player->debugInfoOffered, bytes("swd-data"));
        // The arrival of the debugging information starts the frame clock once for a complete
        // movie, and not at all for one that still lacks bytes.
        EXPECT_EQ(player->callsStartingWith("frame clock").size(), c.complete ? 1u : 0u);
        player->setRootMovie(nullptr);
        destroy(target);
    }
}

} // namespace
