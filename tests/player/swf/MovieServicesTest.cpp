// The movie data buffer and end of stream, frame size and version chains,
// code-context choice, frame offsets, the streaming-sound start and exported
// characters.
#include "player/swf/ScriptPlayer.h"
#include "player/swf/ScriptPlayerHandle.h"
#include "player/swf/SoundStreamState.h"
#include "player/swf/SwfPlayerServices.h"
#include "tests/support/swfplayer/TestSwfPlayer.h"
#include "tests/support/vmcore/CollectorTest.h"

#include <gtest/gtest.h>

#include "vm/gc/GCRoot.h"
#include "vm/gc/RCObject.h"
#include "vm/gc/SystemAlloc.h"

#include <cstring>
#include <iterator>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {

// A player whose display tree is a map and whose sound calls are recorded.
class FakeServices final : public TestSwfPlayer {
public:
    // The collector is kept here as well because createCompatibility and newPlainObject allocate
    // on it. Their results are then ordinary collector objects, which a collection in a test can
    // free if the movie does not hold them.
    explicit FakeServices(Krgc::GC* gc) : TestSwfPlayer(gc), collector(gc) {}
    void* defaultCodeContext() override { return codeContext; }
    int loaderVersion(tolvane::LoaderObject*) override { return loaderVersionValue; }
    bool hasVmCore() override { return vmCore; }
    // The level goes into the log, so a test can tell a record made by this factory from one the
    // movie makes without a core, which logs nothing.
    void* createCompatibility(int level) override {
        calls.push_back("compatibility " + std::to_string(level));
        return new (collector, 0) MovieCompatibilityFlags();
    }
    // Setting vmCore is what makes a later hasVmCore answer true. Without it, each request for the
    // toplevel would create a core again and "core" would appear twice in the log.
    void createVmCore() override {
        calls.push_back("core");
        vmCore = true;
    }
    tolvane::Toplevel* toplevelForMovie(ScriptPlayer* m) override {
        calls.push_back("toplevel");
        toplevelAskedFor = m;
        return toplevel;
    }
    tolvane::ScriptObject* newPlainObject(tolvane::Toplevel* t) override {
        calls.push_back("object");
        EXPECT_EQ(t, toplevel);
        // A counted stand-in: the movie counts what it keeps.
        return reinterpret_cast<tolvane::ScriptObject*>(new (collector) Krgc::RCObject());
    }
    pellior::CSMTables* createCSMTables() override {
        calls.push_back("csm");
        // The tables are an int on the ordinary heap, so that a movie which forgets them leaks and
        // one which deletes them twice is caught by a checking allocator. deleteCSMTables has to
        // cast back to int before deleting.
        return reinterpret_cast<pellior::CSMTables*>(new int(7));
    }
    void deleteCSMTables(pellior::CSMTables* tables) override {
        calls.push_back("delete csm");
        delete reinterpret_cast<int*>(tables);
    }
    void removeQueuedActions(ScriptThread* t) override {
        calls.push_back("unqueue");
        unqueued.push_back(t);
    }
    // Takes one reference off only while the mixer holds one. A channel that was refused, or set
    // on a state by hand, is logged here but leaves the count as it is.
    void removeChannelFromMixer(CSoundChannel*) override {
        calls.push_back("unmix");
        // The mixer drops the reference it took.
        if (mixing) {
            mixing = false;
            --channelReferences;
        }
    }
    // In these four lookups, operator[] gives null for a node that was not registered. A missing
    // child or sibling ends a walk, and a missing holder ends a chain of movies.
    SObject* nodeFirstChild(SObject* node) override { return firstChild[node]; }
    SObject* nodeNextSibling(SObject* node) override { return nextSibling[node]; }
    ScriptThread* nodeTimeline(SObject* node) override { return timelineOf[node]; }
    ScriptPlayer* movieHoldingNode(SObject* node) override { return holder[node]; }
    bool soundEnabled() override { return sound; }
    // Hands out the same channel pointer at each call and counts one reference for the caller. The
    // owner is recorded because a start may take it from different places, depending on the load
    // flags.
    CSoundChannel* createSoundChannel(SecurityContext* owner) override {
        calls.push_back("create");
        owners.push_back(owner);
        ++channelReferences;
        return channel;
    }
    void retainSoundChannel(CSoundChannel*) override {
        calls.push_back("retain");
        ++channelReferences;
    }
    void releaseSoundChannel(CSoundChannel*) override {
        calls.push_back("release");
        --channelReferences;
    }
    void setChannelFormat(CSoundChannel*, int32_t* f) override {
        calls.push_back("format");
        // Keeps the address, not the number, so that a test can check whether the channel was
        // given the stream state's own field.
        format = f;
    }
    void setChannelSampleCount(CSoundChannel*, int32_t n) override {
        calls.push_back("samples");
        samples = n;
    }
    void setChannelStream(CSoundChannel*, ScriptThread* t) override {
        calls.push_back("stream");
        streamTimeline = t;
    }
    // An answer of 0 means accepted: the mixer then holds a reference of its own, which
    // removeChannelFromMixer gives back. Any other answer leaves the count alone, and the caller
    // still has its own reference to release.
    int32_t addChannelToMixer(CSoundChannel*, int version) override {
        calls.push_back("mixer");
        mixerVersion = version;
        if (mixerAnswer == 0) {
            mixing = true;
            ++channelReferences;
        }
        return mixerAnswer;
    }
    void addStreamingSound(ScriptThread* t) override { streaming.push_back(t); }
    // Erases every entry equal to the timeline, so one removal is enough even if it was listed
    // twice.
    void removeStreamingSound(ScriptThread* t) override { std::erase(streaming, t); }
    // Makes distinct addresses from a running number: the first playback is 0x100, the second
    // 0x200. A refused request is logged but returns before the number advances, so the next
    // success takes the next multiple as if nothing had happened.
    MicrophonePlayback* createMicrophonePlayback(MicrophoneInstance* microphone) override {
        calls.push_back("playback " + name(microphone));
        if (!playbackPossible) {
            return nullptr;
        }
        auto* playback = reinterpret_cast<MicrophonePlayback*>(uintptr_t{0x100} * ++playbacksMade);
        live.push_back(playback);
        return playback;
    }
    void* startMicrophonePlayback(MicrophonePlayback* playback, void* soundObject, ScriptThread* t,
                                  void* source) override {
        calls.push_back("start " + name(playback) + " " + name(soundObject) + " " + name(source));
        startedOn = t;
        return startResult;
    }
    void* microphoneCaptureSource(MicrophoneInstance* microphone) override {
        // The source is the microphone's address plus one, so the log tells the two apart:
        // microphone a0 has source a1. A null microphone would give 1 here, so a logged source of
        // 0 means that this was not called.
        return reinterpret_cast<uint8_t*>(microphone) + 1;
    }
    void removeMicrophoneConsumer(MicrophoneInstance* microphone, MicrophonePlayback* playback,
                                  void* soundObject) override {
        calls.push_back("remove " + name(microphone) + " " + name(playback) + " " + name(soundObject));
    }
    void destroyMicrophonePlayback(MicrophonePlayback* playback) override {
        calls.push_back("destroy " + name(playback));
        // What remains in live is what was made and not destroyed, which is how a test finds a
        // leaked playback object.
        std::erase(live, playback);
    }
    // Writes an address in hex without a prefix, so 0xA0 appears in the log as "a0" and null as
    // "0".
    static std::string name(const void* p) {
        std::ostringstream out;
        out << std::hex << reinterpret_cast<uintptr_t>(p);
        return out.str();
    }

    Krgc::GC* collector = nullptr;
    std::vector<ScriptThread*> unqueued;
    bool playbackPossible = true;
    ScriptPlayer* toplevelAskedFor = nullptr;
    int playbacksMade = 0;
    std::vector<MicrophonePlayback*> live;
    ScriptThread* startedOn = nullptr;
    // Compared but not dereferenced by the tests: it shows that the timeline returns the service's
    // answer unchanged.
    void* startResult = reinterpret_cast<void*>(0x77);
    std::map<SObject*, SObject*> firstChild, nextSibling;
    std::map<SObject*, ScriptThread*> timelineOf;
    std::map<SObject*, ScriptPlayer*> holder;
    CSoundChannel* channel = reinterpret_cast<CSoundChannel*>(0x1000);
    // What addChannelToMixer returns: 0 accepts the channel, anything else refuses it.
    int32_t mixerAnswer = 0;
    // The references the channel holds: its maker's, the mixer's while it
    // mixes, and any retain.
    int channelReferences = 0;
    bool mixing = false;
    // This fake's own record (the base records the services it serves).
    std::vector<std::string> calls;
    std::vector<SecurityContext*> owners;
    int32_t* format = nullptr;
    // Starts at -1 so that a sample count of 0, which is a valid answer before the first frame,
    // differs from a count that was not set.
    int32_t samples = -1;
    ScriptThread* streamTimeline = nullptr;
    int mixerVersion = -1;
    std::vector<ScriptThread*> streaming;
};

// A movie whose intake and completion are recorded in order.
class ServicesRecordingMovie final : public ScriptPlayer {
public:
    // The three overrides below replace the movie's intake and completion without calling the
    // base. No bytes are parsed, and the log shows just which of them streamEnded called and in
    // which order.
    explicit ServicesRecordingMovie(SwfPlayer* p) : ScriptPlayer(p) {}
    void pushData(const uint8_t* data, int32_t length) override {
        // The block is logged as text using its length, since the bytes carry no terminator of
        // their own.
        log.push_back("push " + std::string(reinterpret_cast<const char*>(data), static_cast<size_t>(length)));
    }
    void endOfData() override { log.push_back("end"); }
    void onLoadComplete(bool success, int version) override {
        log.push_back(std::string(success ? "ok " : "failed ") + std::to_string(version));
    }
    std::vector<std::string> log;
};

// Supplies the fake player and keeps each timeline made through movie() or timeline() rooted until
// it is deleted. At most 64 of them fit in one test, and one that a test deletes itself must go
// through destroy().
class MovieServicesTest : public tolvane::CollectorTest {
protected:
    void SetUp() override {
        CollectorTest::SetUp();
        services = std::make_unique<FakeServices>(gc);
        // The collector treats the whole kept array as roots. Without this, a collection inside a
        // test could finalise a timeline that the test still uses.
        rootSlots = std::make_unique<Krgc::GCRoot>(gc, kept, sizeof kept);
    }
    void TearDown() override {
        // The order matters. The timelines are deleted while the fake player still exists, because
        // their destructors call it, for example to delete the CSM tables. The player goes next,
        // and the collector that both used goes last.
        rootSlots.reset();
        for (ScriptThread* t : made) {
            // Slots that destroy() emptied hold null here, and deleting null does nothing.
            delete t;
        }
        services.reset();
        // The allocator is set through a static function and not on one movie, so a failing or
        // counting one would otherwise carry over into the next test.
        ScriptPlayer::setDataAllocator(nullptr);
        CollectorTest::TearDown();
    }
    template <class T = ScriptPlayer>
    T* movie() {
        T* m = new (gc) T(services.get());
        keep(m);
        return m;
    }
    // Null is allowed for the movie: several tests need just a bare timeline with a frame table or
    // flags.
    ScriptThread* timeline(ScriptPlayer* of) {
        auto* t = new (gc) ScriptThread(services.get());
        t->m_movie = of;
        keep(t);
        return t;
    }
    // Makes a distinct address for each number, such as 0x10 for 1 and 0x20 for 2. They serve as
    // keys in the fake's maps and must not be dereferenced.
    static SObject* node(uintptr_t n) { return reinterpret_cast<SObject*>(n * 16); }
    // Exports own their keys: each insert takes a fresh copy.
    static void exportAs(ScriptPlayer* m, const char* name, SCharacter* character) {
        // The terminator is counted too: "own" takes 4 bytes. The table frees its keys, so a
        // string literal could not be handed over directly.
        const size_t n = std::strlen(name) + 1;
        auto* key = static_cast<char*>(Krgc::systemAlloc(n));
        std::memcpy(key, name, n);
        m->m_exports.insert(key, reinterpret_cast<uintptr_t>(character));
    }

    // Deletes a timeline the test made, and unroots it.
    void destroy(ScriptThread* t) {
        // The same index is used in both arrays. Clearing made stops TearDown from deleting the
        // timeline a second time, and clearing kept unroots it. The slot is not used again, so a
        // destroyed timeline still counts towards the 64.
        for (size_t i = 0; i < made.size(); ++i) {
            if (made[i] == t) {
                made[i] = nullptr;
                kept[i] = nullptr;
            }
        }
        delete t;
    }

    // Rooted until the test deletes it.
    void keep(ScriptThread* t) {
        // Stops before writing past the end of kept. A fatal assertion in a helper returns from
        // the helper alone, so the calling test goes on with a timeline that is neither rooted nor
        // deleted, but it is marked as failed.
        ASSERT_LT(made.size(), std::size(kept));
        kept[made.size()] = t;
        made.push_back(t);
    }

    std::unique_ptr<FakeServices> services;
    std::vector<ScriptThread*> made;
    // Repeats the pointers of made because the vector's own storage is not registered with the
    // collector.
    void* kept[64] = {};
    std::unique_ptr<Krgc::GCRoot> rootSlots;
};

TEST_F(MovieServicesTest, ANewTimelineAndMovie) {
    ScriptPlayer* m = movie();
    EXPECT_EQ(m->m_flags, 0x0087);
    EXPECT_EQ(m->m_currentFrame, -1);
    // A movie is its own m_movie, so code that goes from a timeline to its movie works for both
    // kinds.
    EXPECT_EQ(m->m_movie, m);
    EXPECT_EQ(m->m_fileLength, -1);
    EXPECT_EQ(m->getVersion(), 10) << "no root node";
    EXPECT_EQ(m->m_exports.flags() & VarHashTable::kOwnsKeys, VarHashTable::kOwnsKeys);

    // A state built directly, to check the defaults before a movie has touched any of them.
    const SoundStreamState s;
    EXPECT_EQ(s.m_mode, 11);
    EXPECT_EQ(s.m_format, 0);
    EXPECT_EQ(s.m_enabled, 1);
    EXPECT_EQ(s.m_ended, 0);
    EXPECT_EQ(s.m_channel, nullptr);
    EXPECT_EQ(s.m_xform.volume, 100);
    EXPECT_EQ(s.m_xform.ll, 100);
    EXPECT_EQ(s.m_xform.lr, 0);
    EXPECT_EQ(s.m_xform.rl, 0);
    EXPECT_EQ(s.m_xform.rr, 100);
    EXPECT_EQ(s.m_muted + s.m_stopped, 0);
    EXPECT_EQ(m->getSoundStreamState(), m->getSoundStreamState()) << "made once";
}

TEST_F(MovieServicesTest, AppendDataGrowsByAFifthOrTheNewBytes) {
    ScriptPlayer* m = movie();
    std::vector<uint8_t> bytes(100, 7);
    // The announced total sets the first capacity, so the buffer starts exactly full and the next
    // append has to grow it.
    m->m_bytesTotal = 100;
    ASSERT_TRUE(m->appendData(bytes.data(), 100));
    EXPECT_EQ(m->m_sniffCapacity, 100);
    // With 100 bytes used and 10 new, the growth is max(10, 100 / 5) = 20, giving 120.
    ASSERT_TRUE(m->appendData(bytes.data(), 10));
    EXPECT_EQ(m->m_sniffCapacity, 120) << "used + max(n, used / 5)";
    EXPECT_EQ(m->m_sniffLength, 110);
    // Brings the length from 110 to exactly 120. A full buffer is still no reason to grow.
    ASSERT_TRUE(m->appendData(bytes.data(), 10));
    EXPECT_EQ(m->m_sniffCapacity, 120) << "room left: no growth";
    // Now 120 are used, and a fifth of that is 24. The 50 new bytes are more, so the capacity
    // becomes 170 and the buffer is full again.
    ASSERT_TRUE(m->appendData(bytes.data(), 50));
    EXPECT_EQ(m->m_sniffCapacity, 170) << "the new bytes are more than a fifth";
    EXPECT_EQ(m->m_sniffBuffer[169], 7);
    // A negative length is refused before it can take part in any size calculation or copy.
    EXPECT_FALSE(m->appendData(bytes.data(), -1));
}

TEST_F(MovieServicesTest, TheFirstCapacity) {
    struct Case {
        int32_t expected;
        uint16_t flags;
        int32_t capacity;
    };
    // The streaming-sound flag makes the buffer ignore the announced total, and it wins when the
    // event-sound flag is set as well. The event-sound flag alone changes nothing. Otherwise the
    // capacity is the larger of the total and the bytes given.
    const Case cases[] = {
        {-1, 0, 10},                        // unknown length: as given
        {500, 0, 500},                      // the whole expected length
        {5, 0, 10},                         // never below the bytes given
        {500, ScriptPlayer::kLoadAsStreamingSound, 10},
        {500, ScriptPlayer::kLoadAsStreamingSound | ScriptPlayer::kLoadAsEventSound, 10},
        {500, ScriptPlayer::kLoadAsEventSound, 500},
    };
    const uint8_t bytes[10] = {};
    for (const Case& c : cases) {
        // A new movie for each case, because the announced total counts only when the first buffer
        // is made.
        ScriptPlayer* m = movie();
        m->m_bytesTotal = c.expected;
        m->m_loadFlags = c.flags;
        ASSERT_TRUE(m->appendData(bytes, 10));
        EXPECT_EQ(m->m_sniffCapacity, c.capacity) << c.expected << " " << c.flags;
    }
}

TEST_F(MovieServicesTest, AHostileLengthOrAFailedAllocationFailsTheLoadNotTheProcess) {
    ScriptPlayer* m = movie();
    m->m_bytesTotal = 0x7FFFFFFF;
    // An uncompressed movie header: the signature, version 10, then a little-endian length of
    // 0x7FFFFFFF, the same as the announced total.
    const uint8_t bytes[8] = {'F', 'W', 'S', 10, 0xFF, 0xFF, 0xFF, 0x7F};
    ASSERT_TRUE(m->appendData(bytes, 8));
    // The announced total is only a hint, and the first allocation is capped. A movie that really
    // is that long grows with the bytes that arrive.
    EXPECT_LE(m->m_sniffCapacity, 8 + ScriptPlayer::kFirstCapacityCap) << "memory stays small";

    // From here on each allocation fails. The movie above already has its buffer, the next one has
    // none, so both the first allocation and a growth are tried.
    ScriptPlayer::setDataAllocator([](size_t) -> void* { return nullptr; });
    ScriptPlayer* failing = movie();
    EXPECT_FALSE(failing->appendData(bytes, 8));
    EXPECT_EQ(failing->m_sniffBuffer, nullptr);
    // A grown buffer that cannot be had leaves the old one whole.
    std::vector<uint8_t> more(ScriptPlayer::kFirstCapacityCap + 16, 1);
    // The 8 bytes held plus these come to the cap plus 24, beyond the largest capacity the first
    // append could have made, which is 8 plus the cap. So a growth is needed here, and it fails.
    EXPECT_FALSE(m->appendData(more.data(), static_cast<int32_t>(more.size())));
    EXPECT_EQ(m->m_sniffLength, 8);
    // Byte 3 is the version from the first block, which shows that the old contents were not lost
    // along with the failed growth.
    EXPECT_EQ(m->m_sniffBuffer[3], 10);
}

TEST_F(MovieServicesTest, StreamEnded) {
    struct Case {
        bool success;
        bool pending;
        bool complete;
        bool loader;
        std::vector<std::string> log;
    };
    // The buffered bytes are pushed on success alone. The end is signalled only if it is pending
    // and the load is not complete yet. Completion is reported in each case, so a failed load
    // still tells its listener, but without any data.
    const Case cases[] = {
        {true, true, false, false, {"push abc", "end", "ok 9"}},
        {true, true, false, true, {"push abc", "end", "ok 11"}},
        {true, false, false, false, {"push abc", "ok 9"}},
        {true, true, true, false, {"push abc", "ok 9"}},
        {false, true, false, false, {"failed 9"}},
    };
    // Differs from the movie's own version 9, so the log shows which was used: "ok 11" with a
    // Loader, "ok 9" without.
    services->loaderVersionValue = 11;
    for (const Case& c : cases) {
        auto* m = movie<ServicesRecordingMovie>();
        m->m_version = 9;
        m->m_endPending = c.pending;
        m->m_loadComplete = c.complete;
        m->m_loader = c.loader ? reinterpret_cast<tolvane::LoaderObject*>(0x40) : nullptr;
        ASSERT_TRUE(m->appendData(reinterpret_cast<const uint8_t*>("abc"), 3));
        m->streamEnded(c.success);
        EXPECT_EQ(m->log, c.log);
        // The buffer is given up after a failure too, although its bytes were not pushed then.
        EXPECT_EQ(m->m_sniffBuffer, nullptr);
        EXPECT_EQ(m->m_endPending, c.success ? 0 : 1) << "cleared when the stream ended well";
    }
    auto* dying = movie<ServicesRecordingMovie>();
    // A movie under destruction must not be called back: neither the bytes, the end nor the
    // completion is delivered, even though the stream succeeded.
    dying->m_beingDestroyed = 1;
    ASSERT_TRUE(dying->appendData(reinterpret_cast<const uint8_t*>("abc"), 3));
    dying->streamEnded(true);
    EXPECT_TRUE(dying->log.empty());
}

TEST_F(MovieServicesTest, FrameSizeRootAndLoadRecords) {
    ScriptPlayer* m = movie();
    // The odd starting values show that a refused call leaves the caller's variables untouched.
    int32_t w = -7, h = -7;
    EXPECT_FALSE(m->getFrameSize(&w, &h)) << "before the header";
    EXPECT_EQ(w, -7);
    m->m_headerRead = 1;
    // The rectangle is in twips, 20 to a pixel: 11000 / 20 = 550 and 8000 / 20 = 400.
    m->m_frameRect = SRECT{0, 11000, 0, 8000};
    ASSERT_TRUE(m->getFrameSize(&w, &h));
    EXPECT_EQ(w, 550);
    EXPECT_EQ(h, 400);
    // 39 / 20 is 1.95 and gives 1; -39 / 20 gives -1. Rounding down, as an arithmetic shift does,
    // would give -2 for the height.
    m->m_frameRect = SRECT{0, 39, 0, -39};
    ASSERT_TRUE(m->getStageSize(&w, &h));
    EXPECT_EQ(w, 1) << "toward zero";
    EXPECT_EQ(h, -1) << "toward zero";
    // A negative load state refuses the size even though the header has been read and the
    // rectangle is still there.
    m->m_loadState = -1;
    EXPECT_FALSE(m->getFrameSize(&w, &h));

    EXPECT_FALSE(m->isRootMovie());
    services->setRootMovie(m);
    EXPECT_TRUE(m->isRootMovie());
    // Made without a player, to show that the root check copes with null. It is not passed to
    // keep(), so it is deleted by hand below.
    auto* orphan = new (gc) ScriptPlayer(nullptr);
    EXPECT_FALSE(orphan->isRootMovie()) << "no player";
    delete orphan;

    EXPECT_EQ(m->loadRecord(), &m->m_loadRecords[0]);
    // The load flag chooses between the two records: the second while it is set, the first while
    // it is clear.
    m->setLoadFlag();
    EXPECT_TRUE(m->getLoadFlag());
    EXPECT_EQ(m->loadRecord(), &m->m_loadRecords[1]);
    m->clearLoadFlag();
    EXPECT_EQ(m->loadRecord(), &m->m_loadRecords[0]);

    uint8_t outside[4];
    ASSERT_TRUE(m->appendData(outside, 4));
    // The memory is freed here first, so the reset has to take the null pointer without using the
    // old one. Length, capacity and flag must all return to 0, or the next append would write into
    // a buffer that no longer exists.
    Krgc::systemFree(m->m_sniffBuffer);
    m->m_sniffBufferFlag = 1;
    m->resetLoadBuffer(nullptr);
    EXPECT_EQ(m->m_sniffLength + m->m_sniffCapacity + m->m_sniffBufferFlag, 0);

    // Any distinct address will do as a context, since it is only passed through and compared.
    services->codeContext = &w;
    EXPECT_EQ(m->defaultCodeContext(), &w);
}

TEST_F(MovieServicesTest, CompletionRunsOnce) {
    struct Completion final : LoadCompletion {
        void complete(intptr_t argument) override { got.push_back(argument); }
        std::vector<intptr_t> got;
    } completion;
    ScriptPlayer* m = movie();
    // Firing with nothing set is harmless and is not saved up: the 1 does not reach the completion
    // set afterwards.
    m->fireCompletion(1);
    m->setCompletion(&completion);
    EXPECT_EQ(m->getCompletion(), &completion);
    // The first firing delivers 5 and clears the completion, so the 6 that follows goes nowhere.
    m->fireCompletion(5);
    m->fireCompletion(6);
    EXPECT_EQ(completion.got, std::vector<intptr_t>{5});
    EXPECT_EQ(m->getCompletion(), nullptr);
}

TEST_F(MovieServicesTest, VersionsAlongTheChainOfHolders) {
    ScriptPlayer* a = movie();
    ScriptPlayer* b = movie();
    ScriptPlayer* c = movie();
    a->m_version = 6;
    b->m_version = 7;
    c->m_version = 8;
    // The chain runs through the root nodes: a is held by b, and b by c. The versions rise from 6
    // to 8, so the answer for a is found only at the far end. With c at 7, no movie in the chain
    // qualifies.
    a->setRootNode(node(1));
    b->setRootNode(node(2));
    services->holder[node(1)] = b;
    services->holder[node(2)] = c;
    EXPECT_TRUE(a->isVersion8OrLaterInChain()) << "through two holders";
    c->m_version = 7;
    EXPECT_FALSE(a->isVersion8OrLaterInChain()) << "false at the top";

    // A movie of unknown version takes its holder's from 6 on, else 0.
    ScriptPlayer* inner = movie();
    // This movie's own version is left unset, so getVersion asks its holder: 6 is taken over,
    // while 5 is below the limit and gives 0.
    inner->setRootNode(node(3));
    services->holder[node(3)] = a;
    EXPECT_EQ(inner->getVersion(), 6);
    a->m_version = 5;
    EXPECT_EQ(inner->getVersion(), 0);
}

TEST_F(MovieServicesTest, NeedsSeparateContext) {
    // The movie's words: whether it keeps its existing context, whether it
    // has a domain environment and a Loader, its level and its load flags.
    struct Case {
        const char* what;
        int32_t levelDepth;  // 0: no level movie
        bool isRoot;
        uint8_t keepsContext;
        bool hasDomain, hasLoader;
        int32_t depth;
        uint16_t loadFlags;
        bool expected;
    };
    // The cases overlap on purpose to fix the order of the rules. A user level decides even for
    // the root. Keeping an existing context comes before depth: with a domain the answer is false
    // despite depth 3. Depth comes before the preload flag and the Loader, so depth 3 gives true
    // although both are present. Only then do the preload flag and the Loader matter.
    const Case cases[] = {
        {"a user level", 1, true, 0, true, true, 0, 0, true},
        {"internal levels only, the root", 0x7EFFFFFD, true, 0, false, false, 0, 0, false},
        {"the root", 0, true, 0, false, false, 0, 0, false},
        {"existing context, no domain", 0, false, 1, false, true, 0, 8, true},
        {"existing context, a domain", 0x7EFFFFFF, false, 1, true, false, 3, 0, false},
        {"a depth", 0, false, 0, true, true, 3, 8, true},
        {"preloaded", 0, false, 0, true, false, 0, 8, false},
        {"no loader", 0, false, 0, true, false, 0, 0, true},
        {"a loader", 0x7EFFFFFE, false, 0, false, true, 0, 0, false},
    };
    for (const Case& c : cases) {
        // A new root for each case, so that a level movie linked by an earlier case is not found
        // again.
        ScriptPlayer* root = movie();
        services->setRootMovie(root);
        if (c.levelDepth) {
            ScriptPlayer* level = movie();
            level->m_layer = c.levelDepth;
            root->m_nextLevelMovie = level;
        }
        ScriptPlayer* m = c.isRoot ? root : movie();
        m->m_useExistingContext = c.keepsContext;
        m->m_domainEnv = c.hasDomain ? reinterpret_cast<tolvane::DomainEnv*>(gc->alloc(16, 0)) : nullptr;
        m->m_loader = c.hasLoader ? reinterpret_cast<tolvane::LoaderObject*>(0x10AD) : nullptr;
        m->m_layer = c.isRoot ? 0 : c.depth;
        m->m_loadFlags = c.loadFlags;
        // The question is put through a plain timeline, so it also covers the step from the
        // timeline to its movie.
        EXPECT_EQ(ScriptPlayer::needsSeparateContext(timeline(m)), c.expected) << c.what;
        // Neither pointer leads to a real object of its type, so both are removed before TearDown
        // destroys the movie.
        m->m_domainEnv = nullptr;
        m->m_loader = nullptr;
    }
}

TEST_F(MovieServicesTest, CurrentFrameOffset) {
    // Read as 16-bit little-endian entries this is four offsets, and as 32-bit entries two. Bytes
    // 34 12 give 0x1234 for narrow frame 1, and 10 00 34 12 give 0x12340010 for wide frame 0.
    const uint8_t table[] = {0x10, 0x00, 0x34, 0x12, 0x78, 0x56, 0x00, 0x00};
    struct Case {
        bool wide;
        int32_t frame;
        int32_t offset;
    };
    const Case cases[] = {
        {false, 0, 0x10}, {false, 1, 0x1234}, {false, 3, 0}, {false, 4, -1}, {false, -1, -1},
        {true, 0, 0x12340010}, {true, 1, 0x5678}, {true, 2, -1},
    };
    ScriptThread* t = timeline(nullptr);
    EXPECT_EQ(t->currentFrameOffset(), -1) << "no table";
    t->m_frameOffsets = table;
    t->m_frameOffsetsLength = sizeof table;
    for (const Case& c : cases) {
        // In the frame table this flag selects 32-bit entries, whatever its name suggests. Eight
        // bytes then cover frames 0 and 1 only, and frame 2 gives -1. A stored offset of 0, as for
        // narrow frame 3, is a real answer and differs from -1.
        t->m_flags = c.wide ? ScriptThread::kFlagNoLoadEvent : 0;
        t->m_currentFrame = c.frame;
        EXPECT_EQ(t->currentFrameOffset(), c.offset) << c.wide << " " << c.frame;
    }
}

TEST_F(MovieServicesTest, MarkSubtreeForUpdateReachesEveryDescendant) {
    // 1 -> (2 -> (4), 3); node 3 shows no timeline.
    ScriptThread* t1 = timeline(nullptr);
    ScriptThread* t2 = timeline(nullptr);
    ScriptThread* t4 = timeline(nullptr);
    ScriptThread* outside = timeline(nullptr);
    services->firstChild[node(1)] = node(2);
    services->nextSibling[node(2)] = node(3);
    services->firstChild[node(2)] = node(4);
    services->timelineOf[node(1)] = t1;
    services->timelineOf[node(2)] = t2;
    services->timelineOf[node(4)] = t4;
    // Node 5 has a timeline but is not linked into the tree, so its timeline must stay unmarked.
    services->timelineOf[node(5)] = outside;
    for (ScriptThread* t : {t1, t2, t4, outside}) {
        // Cleared so that the comparison below proves that exactly one flag was added and nothing
        // else changed.
        t->m_flags = 0;
    }
    ScriptThread::markSubtreeForUpdate(services.get(), node(1));
    for (ScriptThread* t : {t1, t2, t4}) {
        EXPECT_EQ(t->m_flags, ScriptThread::kFlagSkipAdvance);
    }
    EXPECT_EQ(outside->m_flags, 0);
}

TEST_F(MovieServicesTest, StartStreamSound) {
    ScriptPlayer* m = movie();
    m->m_version = 8;
    m->m_frameCount = 12;
    // Differs from the frame count, so the sample count shows which one was used: 5 * 576 << 1 is
    // 5760, while 12 frames would give 13824.
    m->m_currentFrame = 5;
    m->m_pos = 100;
    m->m_tagPos = 94;  // a block with the long header
    SoundStreamState* s = m->getSoundStreamState();
    s->m_samplesPerBlock = 576;
    s->m_format = (2 << 4) | (2 << 2);  // codec 2, rate code 2 (shift 1)
    // Set so that the check further down can see a successful start clear it.
    s->m_ended = 1;

    // Three refusals follow, each with a single reason. The log is not cleared between them, so an
    // empty log at the last one covers all three.
    m->m_flags = 0;
    m->startStreamSound();
    EXPECT_TRUE(services->calls.empty()) << "not playing";
    m->m_flags = ScriptThread::kFlagPlaying;
    s->m_format = (7 << 4) | (2 << 2);
    m->startStreamSound();
    EXPECT_TRUE(services->calls.empty()) << "codec 7";
    services->sound = false;
    // The accepted codec is put back, so that the disabled sound is the one thing left to stop the
    // start.
    s->m_format = (2 << 4) | (2 << 2);
    m->startStreamSound();
    EXPECT_TRUE(services->calls.empty()) << "sound off";
    services->sound = true;

    m->startStreamSound();
    // The channel is fully set up before the mixer gets it, since the mixer may begin reading once
    // it accepts.
    EXPECT_EQ(services->calls,
              (std::vector<std::string>{"create", "format", "samples", "stream", "mixer"}));
    EXPECT_EQ(services->samples, 5 * 576 << 1) << "from the current frame, not the number of frames";
    EXPECT_EQ(services->format, &s->m_format);
    EXPECT_EQ(services->streamTimeline, m);
    EXPECT_EQ(services->mixerVersion, 8);
    EXPECT_EQ(s->m_channel, services->channel);
    EXPECT_EQ(s->m_ended, 0);
    EXPECT_EQ(s->m_frameCount, 5);
    // The tag starts 6 bytes before the read position: 100 - 6 = 94. With the short header it is 2
    // bytes before, giving 98.
    EXPECT_EQ(s->m_nextPos, 94);
    // A short header: the stream starts at the tag, not 4 bytes before it.
    m->m_tagPos = 98;
    services->calls.clear();
    services->streaming.clear();
    m->startStream();
    EXPECT_EQ(s->m_nextPos, 98);
    EXPECT_EQ(services->streaming, std::vector<ScriptThread*>{m});

    // A refusing mixer: the channel is released and the timeline unlisted.
    services->calls.clear();
    services->streaming.clear();
    services->mixerAnswer = -3;
    // Before the first frame the sample count is held at 0 and does not go negative, while the
    // state still records the frame as -1.
    m->m_currentFrame = -1;
    m->startStreamSound();
    EXPECT_EQ(services->calls.back(), "release");
    EXPECT_EQ(services->samples, 0) << "before the first frame";
    EXPECT_EQ(s->m_frameCount, -1);
    EXPECT_EQ(s->m_mixerResult, -3);
    EXPECT_EQ(s->m_channel, nullptr) << "a refused channel is not kept";
    EXPECT_TRUE(services->streaming.empty());

    // The owner of a streaming-sound load is the context handed over with it.
    services->mixerAnswer = 0;
    m->m_loadFlags = ScriptPlayer::kLoadAsStreamingSound;
    // Just an address to compare with the recorded owner; the fake does not look inside it.
    m->m_soundContext = reinterpret_cast<SecurityContext*>(0x80);
    m->startStreamSound();
    EXPECT_EQ(services->owners.back(), m->m_soundContext);
}

TEST_F(MovieServicesTest, StreamChannelReferencesComeBackToZero) {
    ScriptPlayer* m = movie();
    // A start does nothing for a timeline that is not playing, and the counts below would then
    // stay 0.
    m->m_flags = ScriptThread::kFlagPlaying;
    SoundStreamState* s = m->getSoundStreamState();
    s->m_samplesPerBlock = 576;
    s->m_format = (2 << 4) | (2 << 2);
    struct Case {
        const char* name;
        int32_t mixerAnswer;
        int whileStreaming;
    };
    // Accepted: the state's reference and the mixer's; refused: none kept.
    const Case cases[] = {{"accepted", 0, 2}, {"refused", -3, 0}};
    for (const Case& c : cases) {
        services->channelReferences = 0;
        services->mixerAnswer = c.mixerAnswer;
        // Accepted, a start makes the count 1 on creation and 2 in the mixer, and the stop takes
        // off both. Refused, it goes to 1 and back to 0 within the start, and the stop finds no
        // channel. Several rounds would show a reference lost or kept each time.
        for (int round = 0; round < 3; ++round) {
            m->startStreamSound();
            EXPECT_EQ(services->channelReferences, c.whileStreaming) << c.name << " round " << round;
            m->stopStreamSound();
            EXPECT_EQ(services->channelReferences, 0) << c.name << " round " << round;
            EXPECT_EQ(s->m_channel, nullptr);
        }
    }
}

TEST_F(MovieServicesTest, ExportedCharactersThroughImportsAndTheLinkMovie) {
    // The three characters are addresses to compare. The search returns them without reading them.
    auto* mine = reinterpret_cast<SCharacter*>(0x100);
    auto* imported = reinterpret_cast<SCharacter*>(0x200);
    auto* linked = reinterpret_cast<SCharacter*>(0x300);
    ScriptPlayer* m = movie();
    ScriptPlayer* lib = movie();
    ScriptPlayer* link = movie();
    exportAs(m, "own", mine);
    exportAs(lib, "shared", imported);
    exportAs(lib, "both", imported);
    exportAs(link, "both", linked);
    exportAs(link, "far", linked);
    // The imported movie is both key and value in this table.
    m->m_importedFrom.insert(reinterpret_cast<uintptr_t>(lib), reinterpret_cast<uintptr_t>(lib));
    m->m_linkMovie = link;
    // Imports that lead back to the movie end the search.
    lib->m_importedFrom.insert(reinterpret_cast<uintptr_t>(m), reinterpret_cast<uintptr_t>(m));

    struct Case {
        int version;
        const char* name;
        SCharacter* found;
    };
    // The order is the movie's own exports, then its imports, then the link movie: "both" is found
    // in the import at version 6. At version 5 the imports are skipped, so "shared" is not found
    // and "both" comes from the link movie.
    const Case cases[] = {
        {6, "own", mine},  {6, "shared", imported}, {6, "both", imported}, {6, "far", linked},
        {6, "none", nullptr}, {5, "shared", nullptr}, {5, "both", linked},
    };
    for (const Case& c : cases) {
        m->m_version = c.version;
        EXPECT_EQ(m->findExportedCharacter(c.name), c.found) << c.version << " " << c.name;
    }
    // Movies that import one another in a ring, each from the next two: a
    // search that finds nothing visits each once.
    std::vector<ScriptPlayer*> ring;
    for (int i = 0; i < 40; ++i) {
        ring.push_back(movie());
    }
    for (int i = 0; i < 40; ++i) {
        for (int step : {1, 2}) {
            // The last two movies wrap round to the first ones, so there is no end to run into.
            // From the first movie to the last there are over a hundred million different paths,
            // so a search that did not remember where it had been would not finish in reasonable
            // time.
            ScriptPlayer* next = ring[(i + step) % 40];
            ring[i]->m_importedFrom.insert(reinterpret_cast<uintptr_t>(next), reinterpret_cast<uintptr_t>(next));
        }
    }
    // Placed in the last movie of the ring, so it is found through the chain of imports and not in
    // the first movie itself.
    exportAs(ring[39], "deep", linked);
    EXPECT_EQ(ring[0]->findExportedCharacter("absent"), nullptr);
    EXPECT_EQ(ring[0]->findExportedCharacter("deep"), linked);

    // A timeline searches its movie, then its second movie.
    m->m_version = 6;
    // The timeline's movie has no export of that name, so the first search fails. It succeeds once
    // the second movie is set.
    ScriptThread* t = timeline(link);
    EXPECT_EQ(t->findExportedCharacter("own"), nullptr);
    t->m_secondMovie = m;
    EXPECT_EQ(t->findExportedCharacter("own"), mine);
}

}  // namespace

namespace {

// Global because the allocator lambda below captures nothing. It outlives a single test, so it is
// cleared before use.
std::vector<size_t> gScratchRequests;

TEST_F(MovieServicesTest, ScratchBufferHoldsAtLeast64EntriesAndGrowthDropsTheContents) {
    gScratchRequests.clear();
    ScriptPlayer::setDataAllocator([](size_t bytes) -> void* {
        gScratchRequests.push_back(bytes);
        return Krgc::systemAlloc(bytes);
    });
    ScriptPlayer* m = movie();
    // A request for 10 entries is raised to 64, that is 512 bytes.
    uint64_t* small = m->getScratchBuffer(10);
    ASSERT_NE(small, nullptr);
    EXPECT_EQ(m->m_scratchEntries, 64);
    EXPECT_EQ(gScratchRequests, (std::vector<size_t>{64 * sizeof(uint64_t)}));
    small[0] = 0x1234;
    // Within the room: the same array, nothing allocated.
    EXPECT_EQ(m->getScratchBuffer(64), small);
    EXPECT_EQ(gScratchRequests.size(), 1u);
    // Growth: exactly the entries asked for, a fresh array.
    uint64_t* grown = m->getScratchBuffer(100);
    ASSERT_NE(grown, nullptr);
    EXPECT_EQ(m->m_scratchEntries, 100);
    EXPECT_EQ(gScratchRequests.back(), 100 * sizeof(uint64_t));
    // Sizes whose bytes do not fit 32 bits are refused before any allocation.
    for (int32_t n : {1 << 28, 1 << 29, 0x7FFFFFFF}) {
        // The smallest of these is 2^28 entries of 8 bytes, or 2^31 bytes, one more than a signed
        // 32-bit number can hold. The next is 2^32 bytes, which would wrap to 0 and look like a
        // tiny request.
        const size_t asked = gScratchRequests.size();
        EXPECT_EQ(m->getScratchBuffer(n), nullptr) << n;
        EXPECT_EQ(gScratchRequests.size(), asked);
        // A refusal also leaves the movie without the array it had before, so a caller must not go
        // on using an earlier pointer.
        EXPECT_EQ(m->m_scratchBuffer, nullptr);
    }
    // And the movie recovers.
    EXPECT_NE(m->getScratchBuffer(-5), nullptr);
    // A negative request is treated like any small one and raised to the minimum.
    EXPECT_EQ(m->m_scratchEntries, 64);
}

}  // namespace

namespace {

TEST_F(MovieServicesTest, AHandleReadsNullAfterItsMovieIsDestroyedAndIsFreedAtZero) {
    // Not passed to keep(), because the test deletes it itself while the handle lives on.
    ScriptPlayer* m = new (gc) ScriptPlayer(services.get());
    ScriptPlayerHandle* handle = m->getHandle();
    ASSERT_NE(handle, nullptr);
    EXPECT_EQ(handle->movie, m);
    // This count belongs to the movie. The holder raises it to 2, and the movie's destruction
    // clears the pointer and takes its own count back, leaving 1.
    EXPECT_EQ(handle->refCount, 1);
    EXPECT_EQ(m->getHandle(), handle) << "one handle per movie";
    handle->addRef();  // a holder
    delete m;
    EXPECT_EQ(handle->movie, nullptr);
    EXPECT_EQ(handle->refCount, 1);
    // The holder's release frees it (asan reports a leak otherwise).
    ScriptPlayerHandle::release(handle);
    // Releasing null is allowed, so a holder need not check first.
    ScriptPlayerHandle::release(nullptr);
}

TEST_F(MovieServicesTest, CompatibilityLevelsAndFlagBytesWithoutACore) {
    struct Case {
        int32_t version;
        uint8_t flags[3];
    };
    // Versions up to 9 are level 0, 10 is level 1, and 11 and later are level 2. Without a core,
    // only level 2 sets any bits, so versions 9 and 10 differ in level but not in their bytes.
    const Case cases[] = {
        {0, {0, 0, 0}}, {9, {0, 0, 0}}, {10, {0, 0, 0}}, {11, {0xFF, 0x1F, 0x3F}}, {40, {0xFF, 0x1F, 0x3F}},
    };
    for (const Case& c : cases) {
        ScriptPlayer* m = movie();
        m->m_version = c.version;
        auto* record = static_cast<MovieCompatibilityFlags*>(m->getCompatibility());
        ASSERT_NE(record, nullptr);
        EXPECT_EQ(m->getCompatibility(), record) << "made once";
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(record->flags[i], c.flags[i]) << "version " << c.version << " byte " << i;
        }
    }
    EXPECT_TRUE(services->calls.empty()) << "no core: the factory is never asked";
    EXPECT_EQ(ScriptPlayer::compatibilityLevel(9), 0);
    EXPECT_EQ(ScriptPlayer::compatibilityLevel(10), 1);
    EXPECT_EQ(ScriptPlayer::compatibilityLevel(11), 2);

    // With a core the core's factory makes it, for the movie's level.
    services->vmCore = true;
    for (int32_t version : {9, 10, 11}) {
        ScriptPlayer* m = movie();
        m->m_version = version;
        void* record = m->getCompatibility();
        EXPECT_NE(record, nullptr);
        EXPECT_EQ(m->getCompatibility(), record);
    }
    // One entry for each movie although each was asked twice: the record is kept, also when the
    // core's factory made it.
    EXPECT_EQ(services->calls,
              (std::vector<std::string>{"compatibility 0", "compatibility 1", "compatibility 2"}));

    // Setting a level replaces the record; it survives a collection.
    services->vmCore = false;
    ScriptPlayer* m = movie();
    m->setCompatibility(2);
    // The record is a collector object, so it must be reachable from the movie to get through
    // this.
    gc->collect();
    auto* record = static_cast<MovieCompatibilityFlags*>(m->getCompatibility());
    EXPECT_EQ(record->flags[0], 0xFF);
    m->setCompatibility(1);
    EXPECT_NE(m->getCompatibility(), record);
    // Level 1 has no bits set, where the replaced record had 0xFF.
    EXPECT_EQ(static_cast<MovieCompatibilityFlags*>(m->getCompatibility())->flags[0], 0);
}

TEST_F(MovieServicesTest, StopStreamSound) {
    ScriptPlayer* m = movie();
    ScriptThread* sprite = timeline(m);

    // Never had streaming sound: nothing happens and no state is made.
    EXPECT_FALSE(sprite->stopStreamSound());
    // Looks at the field directly, because getSoundStreamState would create the very state whose
    // absence is checked.
    EXPECT_EQ(sprite->m_soundStream, nullptr);
    EXPECT_TRUE(services->calls.empty());

    // A state without a channel only records where it stopped.
    SoundStreamState* s = m->getSoundStreamState();
    EXPECT_TRUE(m->stopStreamSound());
    EXPECT_EQ(s->m_stalled, 1);
    EXPECT_TRUE(services->calls.empty());

    // With a channel: out of the mixer, released, queued actions dropped.
    SoundStreamState* t = sprite->getSoundStreamState();
    // The channel is put in by hand without a start, so this test checks the order of the calls
    // and not the reference count.
    t->m_channel = services->channel;
    EXPECT_FALSE(sprite->stopStreamSound());
    EXPECT_EQ(services->calls, (std::vector<std::string>{"unmix", "release", "unqueue"}));
    EXPECT_EQ(services->unqueued, std::vector<ScriptThread*>{sprite});
    EXPECT_EQ(t->m_channel, nullptr);
    EXPECT_EQ(t->m_stalled, 0);
    services->calls.clear();
    EXPECT_FALSE(sprite->stopStreamSound());
    EXPECT_TRUE(services->calls.empty()) << "a second stop has no channel left";
}

TEST_F(MovieServicesTest, MicrophonePlaybackIsReusedForTheSameMicrophoneAndFreedOnDetach) {
    ScriptPlayer* m = movie();
    ScriptThread* sprite = timeline(m);
    auto* micA = reinterpret_cast<MicrophoneInstance*>(0xA0);
    auto* micB = reinterpret_cast<MicrophoneInstance*>(0xB0);
    void* sound = reinterpret_cast<void*>(0x50);

    EXPECT_EQ(sprite->attachMicrophonePlayback(sound, micA), services->startResult);
    EXPECT_EQ(services->startedOn, sprite);
    EXPECT_EQ(sprite->attachMicrophonePlayback(sound, micA), services->startResult);
    // The first attach makes playback 100 and starts it with sound 50 and source a1. The second
    // only starts it again.
    EXPECT_EQ(services->calls, (std::vector<std::string>{"playback a0", "start 100 50 a1", "start 100 50 a1"}))
        << "the same microphone reuses its playback object";

    services->calls.clear();
    // The old playback is taken off its own microphone and destroyed before the new one is made,
    // so a timeline has at most one.
    sprite->attachMicrophonePlayback(sound, micB);
    EXPECT_EQ(services->calls,
              (std::vector<std::string>{"remove a0 100 50", "destroy 100", "playback b0", "start 200 50 b1"}));

    // Without a microphone the capture source is null.
    services->calls.clear();
    sprite->attachMicrophonePlayback(sound, nullptr);
    EXPECT_EQ(services->calls, (std::vector<std::string>{"remove b0 200 50", "destroy 200", "playback 0", "start 300 50 0"}));

    services->calls.clear();
    sprite->detachMicrophonePlayback(sound);
    // No "remove" this time: the playback was made without a microphone, so there is nothing to
    // take it off.
    EXPECT_EQ(services->calls, std::vector<std::string>{"destroy 300"});
    EXPECT_EQ(sprite->m_micConsumer, nullptr);
    sprite->detachMicrophonePlayback(sound);
    EXPECT_EQ(services->calls.size(), 1u) << "nothing left to detach";

    // A playback object that cannot be made gives null and leaves none.
    services->playbackPossible = false;
    // The request is logged, but no playback number is used up, which is why the next one made is
    // 400.
    EXPECT_EQ(sprite->attachMicrophonePlayback(sound, micA), nullptr);
    EXPECT_EQ(sprite->m_micConsumer, nullptr);
    services->playbackPossible = true;

    // The timeline's destruction takes its playback object off and frees it.
    sprite->attachMicrophonePlayback(sound, micA);
    EXPECT_EQ(services->live.size(), 1u);
    // Goes through the fixture's destroy(), so that TearDown does not delete the sprite again.
    destroy(sprite);
    EXPECT_TRUE(services->live.empty());
    EXPECT_EQ(services->calls.back(), "destroy 400");
}

TEST_F(MovieServicesTest, ToplevelCreatesTheCoreOnce) {
    ScriptPlayer* m = movie();
    EXPECT_EQ(m->getToplevel(), services->toplevel);
    EXPECT_EQ(services->toplevelAskedFor, m);
    EXPECT_EQ(m->getToplevel(), services->toplevel);
    // The core is made by the first call only, while the toplevel is asked for each time and not
    // kept by the movie.
    EXPECT_EQ(services->calls, (std::vector<std::string>{"core", "toplevel", "toplevel"}));
}

TEST_F(MovieServicesTest, ParametersAreMadeOnceForAnActionScript3MovieOnly) {
    ScriptPlayer* classic = movie();
    EXPECT_EQ(classic->getParameters(), nullptr);
    EXPECT_TRUE(services->calls.empty()) << "a classic movie without parameters gets null";

    ScriptPlayer* m = movie();
    m->m_isAS3 = 1;
    tolvane::ScriptObject* parameters = m->getParameters();
    ASSERT_NE(parameters, nullptr);
    // The movie's reference has to keep the object through this collection; the log below then
    // shows that it was made once.
    gc->collect();
    EXPECT_EQ(m->getParameters(), parameters) << "kept, and counted by the movie";
    EXPECT_EQ(services->calls, (std::vector<std::string>{"core", "toplevel", "object"}));
    // The one reference is the movie's own. Returning the object to a caller adds none.
    EXPECT_EQ(reinterpret_cast<Krgc::RCObject*>(parameters)->refCount(), 1u);
}

TEST_F(MovieServicesTest, CodeContextRecordsTheMovieAndItsCompatibility) {
    ScriptPlayer* m = movie();
    m->m_version = 11;
    PlayerCodeContext* context = m->createCodeContext();
    ASSERT_NE(context, nullptr);
    EXPECT_EQ(context->movie(), m);
    EXPECT_EQ(context->domainEnv(), nullptr);
    EXPECT_EQ(context->securityContext(), nullptr) << "no classic script object";
    // The context points at the movie's own record, not at a copy, so both see the same flags.
    EXPECT_EQ(static_cast<const void*>(context->compatibilityFlags()), m->getCompatibility());
    EXPECT_NE(m->createCodeContext(), context) << "a new record each time";
}

TEST_F(MovieServicesTest, CSMTablesAreMadeOnceAndDeletedWithTheMovie) {
    ScriptPlayer* m = movie();
    pellior::CSMTables* tables = m->getCSMTables();
    ASSERT_NE(tables, nullptr);
    EXPECT_EQ(m->getCSMTables(), tables);
    // The deletion runs while the fake player is still there to log it, and before TearDown, where
    // it could not be checked.
    destroy(m);
    EXPECT_EQ(services->calls, (std::vector<std::string>{"csm", "delete csm"}));
}

}  // namespace
