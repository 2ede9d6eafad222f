// The header stage: the file header's checks, the buffer allocated once
// (with the size cap), compressed bodies inflated as they come, the first
// tag, the movie header and the counted frames, and the data-buffer path.
#include "player/classic/model/ScriptObject.h"
#include "player/security/SecurityContext.h"
#include "player/security/SecurityContextTable.h"
#include "player/security/SecurityDecisionCallout.h"
#include "player/security/SecurityDomain.h"
#include "player/swf/Inflater.h"
#include "player/swf/SoundStreamState.h"
#include "player/swf/StreamRing.h"
#include "tests/player/swf/SwfTest.h"
#include "tests/support/swf/SwfCorruption.h"
#include "tests/support/swf/SwfMovieBuilder.h"
#include "tests/support/swf/SwfTags.h"
#include "tests/support/security/FakeSecurityPlayer.h"

#include <atomic>
#include <climits>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace swftest;

// A small movie of several frames with tags of both header forms.
SwfMovieBuilder framesMovie(uint8_t version = 10, uint32_t attributes = kAttrActionScript3) {
    SwfMovieBuilder movie;
    movie.version(version);
    movie.add(fileAttributes(attributes)).add(setBackgroundColor({1, 2, 3}));
    for (int frame = 0; frame < 5; ++frame) {
        movie.add(frameLabel("frame" + std::to_string(frame)));
        // The text grows by 40 characters a frame. Lengths 20 and 60 fit the 6-bit length of a
        // short tag header; 100, 140 and 180 do not and force the long form with its 32-bit
        // length.
        movie.add(metadata(std::string(static_cast<size_t>(20 + 40 * frame), 'm')));
        movie.add(showFrame());
    }
    movie.add(end());
    return movie;
}

// The ShowFrame tags whose ends lie inside the first n bytes.
int32_t framesWithin(const SwfMovieBuilder& movie, const std::vector<uint8_t>& fws, size_t n) {
    // Starts at -1 because m_framesLoaded, which this is compared with, is an index rather than a
    // count: the first complete ShowFrame gives 0, the fifth gives 4, and a prefix with no
    // complete ShowFrame gives -1.
    int32_t frames = -1;
    for (size_t offset : movie.tagOffsets()) {
        if (offset + 2 > n) {
            break;
        }
        // A tag starts with a little-endian 16-bit word: the code in the upper ten bits, the body
        // length in the lower six. ShowFrame has code 1 and no body, so its word is 0x0040 and it
        // ends 2 bytes after its offset.
        const uint16_t word = static_cast<uint16_t>(fws[offset] | fws[offset + 1] << 8);
        size_t length = word & 0x3F;
        size_t header = 2;
        // A length field of 0x3F is an escape: the real length follows as 32 bits, making the
        // header 6 bytes. These bytes come from fws, the complete movie, so they can be read even
        // where n cuts through the header; n only decides where counting stops.
        if (length == 0x3F) {
            length = static_cast<size_t>(fws[offset + 2] | fws[offset + 3] << 8 | fws[offset + 4] << 16 |
                                         fws[offset + 5] << 24);
            header = 6;
        }
        // Tags are visited in file order, so the first one that runs past n ends the count:
        // whatever follows it cannot have arrived either.
        if (offset + header + length > n) {
            break;
        }
        if ((word >> 6) == 1) {
            ++frames;
        }
    }
    return frames;
}

// The second field of statm is the resident set in pages, converted here with a page size of 4096.
// Resident rather than virtual size is what shows whether a large buffer was really touched.
int64_t residentBytes() {
    std::ifstream status("/proc/self/statm");
    int64_t size = 0;
    int64_t resident = 0;
    status >> size >> resident;
    return resident * 4096;
}

// A callout whose two load decisions answer what the test sets; it records
// the pairs of contexts it was asked about (in the test's vector: the
// collector never runs a callout's destructor).
class ScriptedCallout final : public SecurityDecisionCallout {
public:
    using Asked = std::vector<std::pair<SecurityContext*, SecurityContext*>>;
    // The vector is borrowed, not owned, so it must outlive every question put to this callout.
    explicit ScriptedCallout(Asked* asked) : m_asked(asked) {}

    // An answer of 0 means no objection; any other value is the error number the load is expected
    // to report, such as 2148.
    int32_t loadAnswer = 0;
    int32_t otherAnswer = 0;

    // Contexts are recorded in argument order, so a test can tell (request, content) from the
    // reverse. The question is recorded even when the answer is 0, which lets a test prove that a
    // callout was asked and let the load pass.
    int32_t checkLoad(SecurityContext* first, SecurityContext* second) override {
        m_asked->emplace_back(first, second);
        return loadAnswer;
    }
    int32_t reservedDecision4(SecurityContext* first, SecurityContext* second) override {
        m_asked->emplace_back(first, second);
        return otherAnswer;
    }
    // The remaining overrides return fixed values and record nothing, so the vector holds
    // questions from the two load decisions only.
    int32_t decideUrlRequest() override { return 0; }
    int32_t decideUrlLoad() override { return 0; }
    int32_t allowsRequestHeaders() override { return 0; }
    int32_t canAccess(SecurityDomain*, SecurityDomain*) override { return 0; }
    int32_t canBeAccessedBy(SecurityDomain*, SecurityDomain*) override { return 0; }
    int32_t reservedDecision9() override { return 0; }
    int32_t canReadContent(SecurityContext*, const void*) override { return 0; }
    int32_t matchesUrl(SecurityDomain*, const char*, bool) override { return kCalloutNoOpinion; }
    bool storageDomainName(SecurityContext*, ZinthString&) override { return false; }
    bool storageDirectory(SecurityContext*, ZinthString&) override { return false; }
    bool sharedObjectFolder(SecurityContext*, ZinthString&) override { return false; }
    bool storageName(SecurityContext*, ZinthString&) override { return false; }
    bool getSettingValue(SecurityContext*, const char*, SecuritySettingValue&) override { return false; }
    int32_t ownsSettings() override { return 0; }

private:
    Asked* m_asked;
};

// The tests drive a ScriptPlayer through pushData or processHeader and then look at two things:
// the movie's own fields, and the text lines the test player records in its calls list.
class MovieHeaderTest : public SwfTest {
protected:
    // The root is registered before any byte is pushed, because the version limit and the API
    // level depend on whether the movie is the root when its header is checked. A test that asks
    // for a root has to take it off the player again with setRootMovie(nullptr).
    ScriptPlayer* newMovie(bool root = false) {
        ScriptPlayer* m = movie("m");
        if (root) {
            player->setRootMovie(m);
        }
        return m;
    }
    // Delivers one block as the network would. The range from, from + n must lie inside bytes;
    // nothing here checks it.
    static void push(ScriptPlayer* m, const std::vector<uint8_t>& bytes, size_t from, size_t n) {
        m->pushData(bytes.data() + from, static_cast<int32_t>(n));
    }
    static void pushAll(ScriptPlayer* m, const std::vector<uint8_t>& bytes) { push(m, bytes, 0, bytes.size()); }
    // Copies the first m_scriptLength bytes, the part filled so far and not the whole buffer. It
    // reads through m_script, so call it only once a header was accepted and the buffer exists.
    static std::vector<uint8_t> held(ScriptPlayer* m) {
        return {m->m_script->data, m->m_script->data + m->m_scriptLength};
    }
};

// Each bad header differs from the good movie in one property, so a failure points to one check.
// Version 51 appears twice to show that the maximum binds the root movie only: the root fails with
// -1, a loaded movie keeps state 0.
TEST_F(MovieHeaderTest, FileHeaderChecks) {
    const std::vector<uint8_t> good = framesMovie().bytes();
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        bool root;
        int16_t state;
    };
    const Case cases[] = {
        {"good", good, false, 0},
        {"lower case", lowerCaseSignature(good), false, -1},
        {"garbage", garbageSignature(good), false, -1},
        {"version 0", withVersion(good, 0), false, -1},
        {"length below 8", fileLengthBelowHeader(good), false, -1},
        {"root above the maximum", withVersion(good, 51), true, -1},
        {"loaded above the maximum", withVersion(good, 51), false, 0},
    };
    for (const Case& c : cases) {
        ScriptPlayer* m = newMovie(c.root);
        // A header split 3 + 5 is assembled before it is checked.
        push(m, c.bytes, 0, 3);
        // Three bytes are too few to judge even a garbage signature, so the state is still 0 and
        // the length still -1, its value until the header is known.
        EXPECT_EQ(m->m_loadState, 0) << c.name;
        EXPECT_EQ(m->m_fileLength, -1) << c.name;
        push(m, c.bytes, 3, 5);
        // The rest of the file and the end of data are delivered even after a refusal, so the test
        // also shows that later input does not change a state of -1.
        push(m, c.bytes, 8, c.bytes.size() - 8);
        m->endOfData();
        EXPECT_EQ(m->m_loadState, c.state) << c.name;
        if (c.state == 0) {
            EXPECT_EQ(held(m), c.bytes) << c.name;
        }
        // The player must drop its pointer to the root before the movie is destroyed. For movies
        // that were not the root this changes nothing.
        player->setRootMovie(nullptr);
        destroy(m);
    }
}

// A root's version sets an upper bound on the API level and never raises it: version 9 takes 700
// down to 661, but a level of 600 is already lower and stays. Versions 11 and 12 share the bound
// 671.
TEST_F(MovieHeaderTest, RootVersionLowersTheApiLevel) {
    struct Case {
        uint8_t version;
        int32_t before, after;
    };
    const Case cases[] = {{9, 700, 661}, {10, 700, 669}, {11, 700, 671}, {12, 700, 671}, {9, 600, 600}};
    for (const Case& c : cases) {
        player->apiLevelValue = c.before;
        ScriptPlayer* m = newMovie(true);
        pushAll(m, framesMovie(c.version).bytes());
        EXPECT_EQ(player->apiLevelValue, c.after) << int(c.version);
        player->setRootMovie(nullptr);
        destroy(m);
    }
    // A version-8 root movie sets the collector's flag; a version-8 movie
    // that is not the root, and a root of another version, do not.
    struct Root {
        uint8_t version;
        bool root;
        size_t marks;
    };
    for (const Root r : {Root{8, true, 1}, Root{8, false, 0}, Root{9, true, 0}}) {
        // The recorded lines are counted over the whole list, so it is emptied first; otherwise
        // the mark left by the version-8 root would count for the two cases after it.
        player->calls.clear();
        ScriptPlayer* m = newMovie(r.root);
        pushAll(m, framesMovie(r.version, 0).bytes());
        EXPECT_EQ(player->callsStartingWith("version 8 root").size(), r.marks) << int(r.version) << r.root;
        player->setRootMovie(nullptr);
        destroy(m);
    }
}

// The same movie pushed as FWS and as CWS, whole, byte by byte and in
// seeded random splits: after every block the data present is a prefix of
// the movie, the frames counted are those that have fully arrived, and at
// the end both forms leave the same state and the same recorded calls.
TEST_F(MovieHeaderTest, CompressedAndPlainMoviesLoadAlike) {
    const SwfMovieBuilder builder = framesMovie();
    const std::vector<uint8_t> fws = builder.bytes();
    const std::vector<uint8_t> cws = builder.bytes(Compression::Zlib);
    const int seeds = 100;
    std::vector<std::string> reference;
    // Even runs push the plain file, odd runs the compressed one. Half the run number picks the
    // split: 0 is one block, 1 is single bytes, 2 to 101 are the seeds. Run 5, for example, is the
    // compressed file split with seed 2 into chunks of 1 to 97 bytes.
    for (int run = 0; run < 2 * (seeds + 2); ++run) {
        const bool compressed = run % 2 == 1;
        const std::vector<uint8_t>& file = compressed ? cws : fws;
        std::vector<std::vector<uint8_t>> blocks;
        const int form = run / 2;
        if (form == 0) {
            blocks.push_back(file);
        } else if (form == 1) {
            for (uint8_t b : file) {
                blocks.push_back({b});
            }
        } else {
            blocks = splitIntoChunks(file, static_cast<uint32_t>(form), 1, 97);
        }
        ScriptPlayer* m = newMovie();
        // Lines recorded while the movie was created are dropped, so the comparison with the
        // reference covers loading only.
        player->calls.clear();
        // Highest number of frames seen as counted while the movie was still incomplete. It bounds
        // the data events further down.
        int32_t countedBeforeEnd = 0;
        for (const std::vector<uint8_t>& block : blocks) {
            m->pushData(block.data(), static_cast<int32_t>(block.size()));
            ASSERT_EQ(m->m_loadState, 0);
            // Until eight bytes have arrived there is no declared length and no buffer, so there
            // is nothing to compare yet.
            if (m->m_fileLength < 0) {
                continue;
            }
            const std::vector<uint8_t> present = held(m);
            // Byte 0 reads 'F' once the first bytes were inflated.
            const size_t from = compressed && present.size() == 8 ? 1 : 0;
            ASSERT_TRUE(std::equal(present.begin() + static_cast<std::ptrdiff_t>(from), present.end(),
                                   fws.begin() + static_cast<std::ptrdiff_t>(from)))
                << "run " << run;
            // The running count can only be checked on an incomplete movie, since the last byte
            // makes it jump to 16000. Before the movie header has been read the count must still
            // be -1, even if whole ShowFrame tags are already present.
            if (m->m_scriptLength < m->m_fileLength) {
                ASSERT_EQ(m->m_framesLoaded, m->m_headerRead ? framesWithin(builder, fws, present.size()) : -1)
                    << "run " << run << " at " << present.size();
                // Turns the frame index into a count: index 4 becomes 5. When the file arrives as
                // one block this line is not reached, the bound stays 0 and no data event at all
                // is accepted.
                countedBeforeEnd = m->m_framesLoaded + 1;
            }
            // Data events only while frames are counted (at most one per
            // frame of the timeline).
            ASSERT_LE(player->callsStartingWith("classic event 256").size(), static_cast<size_t>(countedBeforeEnd));
        }
        EXPECT_EQ(m->m_scriptLength, static_cast<int32_t>(fws.size()));
        // A complete movie reports 16000 loaded frames whatever its real length; the true number,
        // 5, is in m_frameCount from the movie header.
        EXPECT_EQ(m->m_framesLoaded, 16000);
        EXPECT_EQ(m->m_frameCount, 5);
        EXPECT_EQ(m->m_frameRate, 24.0);
        EXPECT_EQ(m->m_fileAttributes, kAttrActionScript3);
        // The buffer must read as a plain movie at the end, even for the compressed file, whose
        // own signature starts with another letter.
        EXPECT_EQ(m->m_script->data[0], 'F');
        std::vector<std::string> calls = player->calls;
        // How often these two lines appear depends on how the file was split, so they are removed.
        // Every other line must match run 0, the plain file in one block, in the same order.
        std::erase(calls, "preload");
        std::erase(calls, "classic event 256 0");
        if (run == 0) {
            reference = calls;
        } else {
            EXPECT_EQ(calls, reference) << "run " << run;
        }
        destroy(m);
    }
}

TEST_F(MovieHeaderTest, CompressedBodyEdges) {
    const SwfMovieBuilder builder = framesMovie();
    // A body that inflates past the declared length: the first block fills
    // the buffer and leaves input over, the next block fails the load.
    const std::vector<uint8_t> over = inflatingBeyondLength(builder, 100);
    // The last input byte is held back to get a second block. After the first block the buffer is
    // exactly full and the state is still 0, so the surplus is only reported, as -4, when more
    // input comes in.
    ScriptPlayer* m = newMovie();
    push(m, over, 0, over.size() - 1);
    EXPECT_EQ(m->m_loadState, 0);
    EXPECT_EQ(m->m_scriptLength, m->m_fileLength);
    push(m, over, over.size() - 1, 1);
    EXPECT_EQ(m->m_loadState, -4);
    destroy(m);

    // Bytes after the end of the zlib stream are ignored.
    const std::vector<uint8_t> extra = {1, 2, 3, 4, 5};
    const std::vector<uint8_t> trailing = withBytesAfterZlibEnd(builder.bytes(Compression::Zlib), extra);
    ScriptPlayer* t = newMovie();
    pushAll(t, trailing);
    // The extra bytes already follow the stream inside the first block; pushing them again as a
    // block of their own covers input that arrives after the inflater has finished.
    push(t, extra, 0, extra.size());
    EXPECT_EQ(t->m_loadState, 0);
    EXPECT_EQ(held(t), builder.bytes());
    destroy(t);

    // A damaged stream fails with -4.
    for (const ZlibDamage damage : {ZlibDamage::Header, ZlibDamage::BlockType}) {
        ScriptPlayer* d = newMovie();
        pushAll(d, damagedZlibStream(builder.bytes(Compression::Zlib), damage));
        EXPECT_EQ(d->m_loadState, -4);
        destroy(d);
    }
}

TEST_F(MovieHeaderTest, HostileLengthFailsTheLoadNotTheProcess) {
    // A 100-byte file claiming almost 2 GiB: refused at once with -2.
    std::vector<uint8_t> file = withFileLength(framesMovie().bytes(), 0x7FFFFFF0);
    // Taken before the movie exists, so the difference covers everything the load commits. The
    // limit of 64 MiB lies far below the claimed length but leaves room for unrelated growth of
    // the process.
    const int64_t before = residentBytes();
    ScriptPlayer* m = newMovie();
    pushAll(m, file);
    EXPECT_EQ(m->m_loadState, -2);
    EXPECT_LT(residentBytes() - before, int64_t{64} << 20) << "nothing large was committed";
    destroy(m);

    // Within the cap, a failed allocation gives -2 too.
    ScriptPlayer::setDataAllocator([](size_t) -> void* { return nullptr; });
    ScriptPlayer* failing = newMovie();
    pushAll(failing, framesMovie().bytes());
    ScriptPlayer::setDataAllocator(nullptr);
    EXPECT_EQ(failing->m_loadState, -2);
    destroy(failing);

    // The cap comes from the player.
    player->movieCap = 64;
    ScriptPlayer* capped = newMovie();
    pushAll(capped, framesMovie().bytes());
    EXPECT_EQ(capped->m_loadState, -2);
    // The cap goes back to 256 MiB once the case is done.
    player->movieCap = int64_t{256} << 20;
}

TEST_F(MovieHeaderTest, FirstTagAndMovieHeader) {
    // A 34-byte movie is examined once all its bytes are present.
    SwfMovieBuilder tiny;
    tiny.frameRect({0, 0, 0, 0, {}}).add(fileAttributes(kAttrActionScript3)).add(showFrame()).add(end());
    std::vector<uint8_t> small = tiny.bytes();
    // The zero bytes after the End tag only pad the file to 34. The declared length has to be
    // rewritten to match, because the load counts as complete when that many bytes are present.
    small.resize(34, 0);
    small = withFileLength(small, 34);
    ScriptPlayer* m = newMovie(true);
    push(m, small, 0, 33);
    EXPECT_EQ(m->m_attributesExamined, 0);
    push(m, small, 33, 1);
    EXPECT_EQ(m->m_attributesExamined, 1);
    EXPECT_EQ(m->m_isAS3, 1) << "the root movie may run ActionScript 3";
    player->setRootMovie(nullptr);
    destroy(m);

    // Whole movies shorter than the waits (a header, a FileAttributes tag
    // or none, a ShowFrame, an End tag; 15 to 23 bytes) are examined and
    // their header read once their last byte arrives, not never.
    for (const bool withAttributes : {false, true}) {
        SwfMovieBuilder whole;
        // An all-zero rectangle packs into one byte, which gives the shortest possible header.
        // With FileAttributes the sum is 8 + 1 + 4 for the headers, 6 for the attributes, 2 for
        // ShowFrame and 2 for End: 23 bytes.
        whole.frameRect({0, 0, 0, 0, {}});
        if (withAttributes) {
            whole.add(fileAttributes(kAttrActionScript3));
        }
        whole.add(showFrame()).add(end());
        const std::vector<uint8_t> bytes = whole.bytes();
        ASSERT_LE(bytes.size(), 23u);
        ScriptPlayer* t = newMovie(true);
        push(t, bytes, 0, bytes.size() - 1);
        EXPECT_EQ(t->m_attributesExamined, 0) << withAttributes;
        push(t, bytes, bytes.size() - 1, 1);
        // Set for the movie without a FileAttributes tag as well: the flag says that the first tag
        // was looked at, not that it held attributes. Only m_isAS3 tells the two apart.
        EXPECT_EQ(t->m_attributesExamined, 1) << withAttributes;
        EXPECT_EQ(t->m_headerRead, 1) << withAttributes;
        EXPECT_EQ(t->m_frameCount, 1) << withAttributes;
        EXPECT_EQ(t->m_isAS3, withAttributes ? 1 : 0);
        player->setRootMovie(nullptr);
        destroy(t);
    }

    // A FileAttributes body of 2 bytes counts as no flags; one split across
    // blocks is examined when complete.
    SwfMovieBuilder shortAttributes;
    SwfTag attributes = fileAttributes(kAttrActionScript3);
    // In the SWF format the ActionScript 3 flag lies in the first body byte, so it survives this
    // cut. The expected 0 therefore shows that a short body is ignored as a whole and not read as
    // far as it goes.
    attributes.body.resize(2);
    shortAttributes.add(attributes).add(metadata(std::string(40, 'x'))).add(showFrame()).add(end());
    ScriptPlayer* s = newMovie();
    pushAll(s, shortAttributes.bytes());
    EXPECT_EQ(s->m_attributesExamined, 1);
    EXPECT_EQ(s->m_fileAttributes, 0u);
    EXPECT_EQ(s->m_isAS3, 0);
    destroy(s);

    // 21 bytes present and a 17-byte rectangle: the header waits.
    SwfMovieBuilder wide;
    // Coordinates of this size need 31 bits each with the sign, so the rectangle takes 5 + 4 * 31
    // = 129 bits, rounded up to 17 bytes. The movie header then ends at 8 + 17 + 4 = 29, well past
    // the 21 bytes pushed first.
    wide.frameRect({-1000000000, 1000000000, -1000000000, 1000000000, {}});
    wide.add(metadata(std::string(60, 'y'))).add(showFrame()).add(end());
    const std::vector<uint8_t> wideBytes = wide.bytes();
    ScriptPlayer* w = newMovie();
    push(w, wideBytes, 0, 21);
    // Called directly so that the method's own length check is tested, whatever pushData decides
    // about when to call it. It must leave m_headerRead at 0 and be able to run again later.
    w->readMovieHeader();
    EXPECT_EQ(w->m_headerRead, 0);
    push(w, wideBytes, 21, wideBytes.size() - 21);
    EXPECT_EQ(w->m_headerRead, 1);
    // Reading the exact negative value back shows that the wide fields are sign-extended and that
    // the early call left nothing behind.
    EXPECT_EQ(w->m_frameRect.xmin, -1000000000);
    destroy(w);
}

TEST_F(MovieHeaderTest, FramesAreCountedAsTheyArrive) {
    const SwfMovieBuilder builder = framesMovie();
    const std::vector<uint8_t> fws = builder.bytes();
    ScriptPlayer* m = newMovie();
    // The movie is given its script object before any data, so the event line expected below has
    // an object to belong to.
    ASSERT_NE(player->ensureTimelineScriptObject(m), nullptr);
    // The byte held back is the second half of the End tag. Every ShowFrame is complete, yet the
    // movie is not, so the real count is visible instead of 16000.
    push(m, fws, 0, fws.size() - 1);
    EXPECT_EQ(m->m_framesLoaded, 4) << "five ShowFrames counted from -1";
    EXPECT_EQ(player->callsStartingWith("classic event 256 0").size(), 1u) << "the data event, once per frame";
    push(m, fws, fws.size() - 1, 1);
    EXPECT_EQ(m->m_framesLoaded, 16000);
    destroy(m);

    // A tag length with its top bit set while counting: the count ends at
    // that tag (the frame before it stands) and the player goes on.
    SwfMovieBuilder bad;
    bad.add(metadata(std::string(40, 'p'))).add(showFrame()).add(withTopBitLength(metadata("z")));
    bad.add(showFrame()).add(end());
    const std::vector<uint8_t> badBytes = bad.bytes();
    ScriptPlayer* q = newMovie();
    // Again one byte short, since a complete movie would report 16000 and hide where counting
    // stopped. One good ShowFrame precedes the bad tag and one follows it; index 0 means only the
    // first was counted.
    push(q, badBytes, 0, badBytes.size() - 1);
    EXPECT_EQ(player->callsStartingWith("request quit").size(), 0u);
    EXPECT_EQ(q->m_framesLoaded, 0);
    // A second attempt must stop at the same tag. If the position had moved past it, the later
    // ShowFrame would raise the index to 1.
    q->readMovieHeader();
    EXPECT_EQ(q->m_framesLoaded, 0) << "the count does not pass the bad tag";
    EXPECT_EQ(player->callsStartingWith("request quit").size(), 0u);
    destroy(q);
}

TEST_F(MovieHeaderTest, QueryStringsAndStartupVariables) {
    for (const uint8_t version : {8, 9}) {
        ScriptPlayer* m = newMovie();
        m->m_url.set("http://host.example/m.swf?a=1&b=2", nullptr, false);
        const std::vector<uint8_t> fws = framesMovie(version).bytes();
        const size_t mark = player->calls.size();
        // Blocks of 40 bytes, the last one shorter. The number of blocks matters because the
        // version-8 movie is expected to parse its query string once per block, the version-9
        // movie once in total.
        for (size_t at = 0; at < fws.size(); at += 40) {
            push(m, fws, at, std::min<size_t>(40, fws.size() - at));
        }
        size_t parsed = 0;
        for (const std::string& line : callsSince(mark)) {
            // The search is anchored at position 0, so it tests for a prefix, and the comparison
            // adds 1 or 0. The version is part of the prefix, so a parse made with the wrong
            // version does not count.
            parsed += line.rfind("variables m a=1&b=2 " + std::to_string(version), 0) == 0;
        }
        // The first tag is examined in the first block already.
        const size_t blocks = (fws.size() + 39) / 40;
        EXPECT_EQ(parsed, version == 8 ? blocks : 1u) << int(version);
        destroy(m);
    }

    // The root movie parses the platform's start-up variables once.
    player->startupText = "s=1";
    ScriptPlayer* root = newMovie(true);
    const std::vector<uint8_t> fws = framesMovie().bytes();
    // Two blocks are needed here: a parse tied to each block would show up as two lines instead of
    // one.
    push(root, fws, 0, 50);
    push(root, fws, 50, fws.size() - 50);
    EXPECT_EQ(player->callsStartingWith("variables m s=1").size(), 1u);
    EXPECT_EQ(player->callsStartingWith("log 66 IDS_CONSOLE_TOP_URL 0").size(), 1u);
    player->setRootMovie(nullptr);
}

// Policy 0 follows the avm1Disabled setting, while policy 1 refuses a classic movie even when that
// setting is off. A refusal detaches the loader, and its error 2111 goes to the Loader as an
// event, or is thrown out of pushData when the movie was loaded from bytes.
TEST_F(MovieHeaderTest, ClassicMoviesRefusedWhereDisabled) {
    struct Case {
        const char* name;
        int32_t policy;
        bool disabled;
        bool fromBytes;
        bool blocked;
    };
    const Case cases[] = {
        {"policy 0, disabled", 0, true, false, true},
        {"policy 0, enabled", 0, false, false, false},
        {"policy 1", 1, false, false, true},
        {"policy 2", 2, false, false, false},
        {"from bytes", 0, true, true, true},
    };
    const std::vector<uint8_t> classic = framesMovie(9, 0).bytes();
    for (const Case& c : cases) {
        player->avm1PolicyValue = c.policy;
        player->avm1Disabled = c.disabled;
        player->loadFromBytes = c.fromBytes;
        player->throwSecurityErrors = true;
        ScriptPlayer* m = newMovie();
        // Not a real object: the address only serves as an identity that the test player prints as
        // "L". It must not be dereferenced.
        auto* l = reinterpret_cast<tolvane::LoaderObject*>(0x10AD);
        player->name(l, "L");
        m->m_loader = l;
        const size_t mark = player->calls.size();
        if (c.fromBytes) {
            EXPECT_THROW(pushAll(m, classic), TestSwfPlayer::SecurityErrorThrown);
        } else {
            pushAll(m, classic);
        }
        std::vector<std::string> calls = callsSince(mark);
        const bool stopped = std::find(calls.begin(), calls.end(), "loader stop L") != calls.end();
        EXPECT_EQ(stopped, c.blocked) << c.name;
        if (c.blocked) {
            EXPECT_EQ(m->m_loader, nullptr) << c.name;
            const std::string report = c.fromBytes ? "security error 2111" : "loader error L 2111";
            EXPECT_NE(std::find(calls.begin(), calls.end(), report), calls.end()) << c.name;
            EXPECT_TRUE(player->callsStartingWith("loader progress").empty()) << "a refused block ends there";
        }
        // The search for "loader progress" covers the whole list, so lines from an allowed movie
        // would make a later refused case fail.
        player->calls.clear();
        destroy(m);
    }
    player->throwSecurityErrors = false;
    player->loadFromBytes = false;
}

TEST_F(MovieHeaderTest, SandboxRedirectsAreRefused) {
    FakeSecurityPlayer security(gc);
    security.enforcement.m_enforce = true;
    SecurityContextTable& table = security.securityContextTable();
    player->contexts = &table;
    // scripted: both contexts get scripted callouts (the content's answers
    // content, the request's answers request); otherwise they keep their own.
    struct Case {
        const char* name;
        const char* movieUrl;
        uint32_t attributes;
        const char* requestUrl;
        bool loader;
        bool scripted;
        int32_t content;
        int32_t request;
        bool sandboxed;
        bool requestFlag;
        int32_t error;
    };
    const Case cases[] = {
        {"content callout, Loader", "http://a.example/1.swf", 0, "http://b.example/1.swf", true, true, 2148, 0, true,
         false, 2148},
        {"content callout, stream", "http://a.example/2.swf", 0, "http://b.example/2.swf", false, true, 2148, 0, true,
         false, 2148},
        {"request callout", "http://a.example/3.swf", 0, "http://b.example/3.swf", true, true, 0, 2150, true, false,
         2150},
        {"no objection", "http://a.example/4.swf", 0, "http://b.example/4.swf", true, true, 0, 0, true, false, 0},
        {"file into network, local callouts", "file:///tmp/5.swf", kAttrUseNetwork, "file:///tmp/main5.swf", true,
         false, 0, 0, false, false, 2140},
        {"file into file, local callouts", "file:///tmp/6.swf", 0, "file:///tmp/main6.swf", false, false, 0, 0, true,
         false, 0},
        {"local sandboxes, silent callouts", "file:///tmp/7.swf", kAttrUseNetwork, "file:///tmp/main7.swf", true, true,
         0, 0, true, false, 2140},
        {"local sandboxes, not enforced", "file:///tmp/8.swf", kAttrUseNetwork, "file:///tmp/main8.swf", true, true, 0,
         0, false, false, 0},
        {"local sandboxes, request flag", "file:///tmp/9.swf", kAttrUseNetwork, "file:///tmp/main9.swf", false, true,
         0, 0, true, true, 0},
    };
    for (const Case& c : cases) {
        const bool network = (c.attributes & kAttrUseNetwork) != 0;
        // Both contexts are created before the load so that callouts and flags can be set on them.
        // The load must then pick this very content context by its URL and options. Each case has
        // its own URLs, so no case finds a context prepared by another.
        SecurityContext* request = table.contextForUrlWithOptions(c.requestUrl, 10, false, 1, SecurityMovie{}, false,
                                                                  nullptr, false);
        SecurityContext* content = table.contextForUrlWithOptions(c.movieUrl, 10, false, network ? 2 : 1,
                                                                  SecurityMovie{}, false, nullptr, false);
        ASSERT_NE(request, nullptr) << c.name;
        ASSERT_NE(content, nullptr) << c.name;
        // The vectors last for one case only while the callouts keep pointers to them, so no
        // callout may be asked once its case is over.
        ScriptedCallout::Asked contentAsked;
        ScriptedCallout::Asked requestAsked;
        auto* contentCallout = new (gc) ScriptedCallout(&contentAsked);
        auto* requestCallout = new (gc) ScriptedCallout(&requestAsked);
        if (c.scripted) {
            contentCallout->loadAnswer = c.content;
            // The content answers through checkLoad, the request through reservedDecision4. With 0
            // and 2150 the first question passes and the second stops the load with 2150; with
            // 2148 and 0 the second is not asked.
            requestCallout->otherAnswer = c.request;
            content->securityDomain(0)->setDecisionCallout(contentCallout);
            request->securityDomain(0)->setDecisionCallout(requestCallout);
        }
        // This flag alone separates the cases 7 and 9: with both callouts silent and local
        // sandboxing on, a request without it ends in 2140, one with it loads.
        request->setPendingFlag(c.requestFlag);
        player->requestContext = request;
        player->localSandboxed = c.sandboxed;

        ScriptPlayer* m = newMovie();
        m->m_url.set(c.movieUrl, nullptr, false);
        if (c.loader) {
            auto* l = reinterpret_cast<tolvane::LoaderObject*>(0x10AD);
            player->name(l, "L");
            m->m_loader = l;
        }
        const size_t mark = player->calls.size();
        pushAll(m, framesMovie(10, c.attributes).bytes());
        const std::vector<std::string> calls = callsSince(mark);
        const auto has = [&](const std::string& line) {
            return std::find(calls.begin(), calls.end(), line) != calls.end();
        };
        if (c.scripted) {
            // The content's callout is asked first, the request's only when
            // the first has no objection; both about (request, content).
            ASSERT_FALSE(contentAsked.empty()) << c.name;
            EXPECT_EQ(contentAsked[0], std::make_pair(request, content)) << c.name;
            EXPECT_EQ(requestAsked.size(), c.content == 0 ? 1u : 0u) << c.name;
        }
        ScriptObject* object = m->m_scriptObject;
        ASSERT_NE(object, nullptr) << c.name;
        if (c.error == 0) {
            EXPECT_EQ(m->m_attributesExamined, 1) << c.name;
            EXPECT_EQ(object->securityContext(), content) << c.name;
            EXPECT_FALSE(has("stream failed m")) << c.name;
        } else {
            // The block ends before the context is stored or a frame shows.
            EXPECT_EQ(m->m_attributesExamined, 0) << c.name;
            // The movie has a script object even after a refusal, but it must not carry the
            // refused content's context.
            EXPECT_NE(object->securityContext(), content) << c.name;
            EXPECT_TRUE(player->callsStartingWith("loader progress").empty()) << c.name;
            // The refusal is reported to whoever started the load: through a Loader as an error
            // line with the number, the request's URL and the movie's URL, in that order; without
            // one as a failed stream.
            if (c.loader) {
                EXPECT_TRUE(has("loader stop L")) << c.name;
                EXPECT_TRUE(has("loader error L " + std::to_string(c.error) + " " + c.requestUrl + " " + c.movieUrl))
                    << c.name;
                EXPECT_EQ(m->m_loader, nullptr) << c.name;
            } else {
                EXPECT_TRUE(has("stream failed m")) << c.name;
            }
        }
        player->calls.clear();
        destroy(m);
    }
    // The test player goes back to its defaults, and its pointer to the table is cleared because
    // the table belongs to a local object of this test.
    player->requestContext = nullptr;
    player->localSandboxed = true;
    player->contexts = nullptr;
}

TEST_F(MovieHeaderTest, ChosenContextsTakePendingContextsAndLinks) {
    FakeSecurityPlayer security(gc);
    SecurityContextTable& table = security.securityContextTable();
    player->contexts = &table;
    auto* l = reinterpret_cast<tolvane::LoaderObject*>(0x10AD);
    player->name(l, "L");
    // Only the addresses of these four integers matter. They stand for owners and hints, so every
    // expected owner can be told apart by pointer.
    int loaderList = 0;
    int streamHint = 0;
    int requestOwner = 0;
    int mainOwner = 0;
    player->loaderList = &loaderList;
    player->streamHint = &streamHint;
    player->mainOwner = &mainOwner;
    SecurityContext* pending = table.contextForUrl("http://p.example/pending.swf", 9);
    SecurityContext* requestPending = table.contextForUrl("http://p.example/request.swf", 9);
    SecurityContext* request = table.contextForUrl("http://r.example/main.swf", 9);
    request->setOwner(&requestOwner);

    // hint is the owner expected on the new context's domain, owner the one expected on the
    // context itself. In the stream client case they differ: the domain keeps the stream hint,
    // while the context has been linked to the request's owner.
    struct Case {
        const char* name;
        uint32_t attributes;
        bool loader;
        bool root;
        bool withRequest;
        bool requestHasPending;
        const void* hint;
        SecurityContext* expectedPending;
        bool flag;
        const void* owner;
    };
    const Case cases[] = {
        {"classic, Loader", 0, true, false, false, false, &loaderList, pending, true, &loaderList},
        {"classic, stream client", 0, false, false, true, false, &streamHint, pending, true, &requestOwner},
        {"classic, request's pending wins", 0, false, false, true, true, &streamHint, requestPending, true,
         &requestOwner},
        {"ActionScript 3", kAttrActionScript3, true, false, true, true, nullptr, nullptr, false, nullptr},
        {"classic root", 0, false, true, false, false, &streamHint, pending, true, &mainOwner},
    };
    int index = 0;
    for (const Case& c : cases) {
        // A fresh URL for each case makes the table create a new context; a reused one would still
        // carry the owner and pending context of the case before.
        const std::string url = "http://c.example/" + std::to_string(index++) + ".swf";
        // These two contexts are shared by all the cases, so their links are set afresh each time.
        requestPending->setPendingContext(nullptr);
        request->setPendingContext(c.requestHasPending ? requestPending : nullptr);
        player->requestContext = c.withRequest ? request : nullptr;
        ScriptPlayer* m = newMovie(c.root);
        m->m_url.set(url.c_str(), nullptr, false);
        // Every case offers this pending context and the flag. A classic movie hands them on,
        // unless the request has a pending context of its own, which wins; an ActionScript 3 movie
        // passes on neither.
        m->m_pendingContext = pending;
        m->m_pendingContextFlag = 1;
        if (c.loader) {
            m->m_loader = l;
        }
        const size_t mark = player->calls.size();
        pushAll(m, framesMovie(10, c.attributes).bytes());
        ScriptObject* object = m->m_scriptObject;
        ASSERT_NE(object, nullptr) << c.name;
        SecurityContext* chosen = object->securityContext();
        ASSERT_NE(chosen, nullptr) << c.name;
        EXPECT_STREQ(chosen->urlText(), url.c_str()) << c.name;
        EXPECT_EQ(m->m_pendingContext, nullptr) << c.name << ": cleared whatever the movie";
        EXPECT_EQ(chosen->pendingContext(), c.expectedPending) << c.name;
        EXPECT_EQ(chosen->pendingFlag(), c.flag) << c.name;
        // A new context starts with the parent hint as its owner; it is
        // linked to the request's owner, or to the main view for the root.
        EXPECT_EQ(chosen->owner(), c.owner) << c.name;
        // The parent hint of an ActionScript 1/2 movie owns its new domain.
        EXPECT_EQ(chosen->securityDomain(0)->owner(), c.hint) << c.name;
        const std::vector<std::string> calls = callsSince(mark);
        const bool told = std::find(calls.begin(), calls.end(), "main view context " + player->nameOf(chosen)) !=
                          calls.end();
        // The main view is told about the chosen context for the root movie and for no other.
        EXPECT_EQ(told, c.root) << c.name;
        player->setRootMovie(nullptr);
        destroy(m);
    }
    player->requestContext = nullptr;
    player->contexts = nullptr;
}

TEST_F(MovieHeaderTest, DataBufferGrowsInSixtyFourBits) {
    ScriptPlayer* policy = newMovie();
    policy->m_isPolicyLoad = 1;
    const std::string text = "<cross-domain-policy/>";
    for (int i = 0; i < 3; ++i) {
        // The text is 22 bytes, so the first block allocates 22 + 1 + 2048 = 2071. The three
        // blocks together take 66 bytes and fit, which is why m_fileLength, used as the capacity
        // on this path, does not change after the first.
        policy->processHeader(reinterpret_cast<const uint8_t*>(text.data()), static_cast<int32_t>(text.size()), nullptr);
    }
    ASSERT_EQ(policy->m_scriptLength, static_cast<int32_t>(3 * text.size()));
    EXPECT_EQ(std::string(reinterpret_cast<char*>(policy->m_script->data), text.size()), text);
    EXPECT_EQ(policy->m_fileLength, static_cast<int32_t>(text.size() + 1 + 2048)) << "one growth step";

    // Near 2^31 the sizes are computed in 64 bits: a size beyond a 32-bit
    // length drops the block without an allocation; one that fits asks the
    // allocator for exactly its size.
    static std::vector<size_t> asked;
    asked.clear();
    ScriptPlayer::setDataAllocator([](size_t size) -> void* {
        asked.push_back(size);
        return nullptr;
    });
    struct Case {
        int32_t present;
        bool allocates;
    };
    // The request is for present + 22 + 1 + 2048. From INT32_MAX - 100 that passes INT32_MAX by
    // 1971, so nothing is asked for; from INT32_MAX - 3000 it is 2147482718, which still fits.
    const Case cases[] = {{INT32_MAX - 100, false}, {INT32_MAX - 3000, true}};
    for (const Case& c : cases) {
        ScriptPlayer* m = newMovie();
        m->m_isPolicyLoad = 1;
        // Only the length is set, with no buffer behind it. This works because no case gets as far
        // as copying: the size is refused or the allocator returns null.
        m->m_scriptLength = c.present;
        asked.clear();
        m->processHeader(reinterpret_cast<const uint8_t*>(text.data()), static_cast<int32_t>(text.size()), nullptr);
        EXPECT_EQ(m->m_loadState, -2);
        EXPECT_EQ(m->m_scriptLength, c.present) << "the bytes are dropped";
        if (c.allocates) {
            ASSERT_EQ(asked.size(), 1u);
            EXPECT_EQ(asked[0], static_cast<size_t>(int64_t{c.present} + static_cast<int64_t>(text.size()) + 1 + 2048));
        } else {
            EXPECT_TRUE(asked.empty());
        }
        // The made-up length is removed, so that the movie is not torn down claiming bytes it does
        // not hold.
        m->m_scriptLength = 0;
        destroy(m);
    }
    ScriptPlayer::setDataAllocator(nullptr);
}

// A streaming sound's data buffer is read by the audio thread through the
// stream's block pointer. A reader thread plays that thread: under the
// mixer's lock it reads the block the pointer names, while the main thread
// appends blocks that replace the buffer again and again. The pointer must
// follow every replacement, at the same distance from the start.
TEST_F(MovieHeaderTest, StreamBufferIsReplacedUnderTheMixerLock) {
    ScriptPlayer* m = newMovie();
    m->m_loadFlags = ScriptPlayer::kLoadAsStreamingSound;
    // A streaming load owns a ring; its presence keeps the load from
    // sniffing the bytes as a movie.
    m->m_streamRing = StreamRing::create(StreamRing::kStreamCapacity);
    ASSERT_NE(m->m_streamRing, nullptr);
    SoundStreamState* state = m->getSoundStreamState();

    constexpr int32_t kBlock = 96 * 1024;
    // The block deliberately does not start at 0. A replacement that reset the pointer to the
    // start of the buffer would read pattern(0) = 3 where pattern(8) = 59 is expected.
    constexpr int32_t kBlockStart = 8;
    constexpr int32_t kBlockLength = 4096;
    // Each byte depends on its position in the whole stream, so the reader can check its block
    // without keeping a copy of the data.
    auto pattern = [](int64_t at) { return static_cast<uint8_t>((at * 7 + 3) & 0xFF); };
    std::vector<uint8_t> bytes;
    int64_t pushed = 0;
    auto pushBlock = [&] {
        bytes.resize(kBlock);
        for (int32_t i = 0; i < kBlock; ++i) {
            bytes[static_cast<size_t>(i)] = pattern(pushed + i);
        }
        m->processHeader(bytes.data(), kBlock, nullptr);
        pushed += kBlock;
    };
    // The first block comes before the thread starts, because the record needs an existing buffer
    // to point into.
    pushBlock();
    ASSERT_EQ(m->m_loadState, 0);
    {
        // The test takes the mutex directly, here and in the reader. Such locks are not recorded
        // as "mixer enter", so the count at the end covers only the player's own use of the lock.
        std::lock_guard<std::mutex> lock(player->mixerMutex);
        state->m_record.data = m->m_script->data + kBlockStart;
        state->m_record.byteLength = kBlockLength;
    }

    std::atomic<bool> stop{false};
    std::atomic<int64_t> passes{0};
    std::atomic<int64_t> wrong{0};
    // The pointer is read anew inside the lock on every pass; one kept from an earlier pass could
    // name a buffer that has since been replaced. Results go into atomics for the main thread to
    // check.
    std::thread audio([&] {
        while (!stop.load()) {
            {
                std::lock_guard<std::mutex> lock(player->mixerMutex);
                const uint8_t* block = state->m_record.data;
                for (int32_t i = 0; i < state->m_record.byteLength; ++i) {
                    if (block[i] != pattern(kBlockStart + i)) {
                        wrong.fetch_add(1);
                        // One mismatch is enough, so wrong counts bad passes and not bad bytes.
                        break;
                    }
                }
            }
            // Counted after the lock is released, so a higher number means that a complete pass
            // has ended.
            passes.fetch_add(1);
            std::this_thread::yield();
        }
    });

    int replacements = 0;
    for (int i = 0; i < 40; ++i) {
        const uint8_t* before = m->m_script->data;
        pushBlock();
        ASSERT_EQ(m->m_loadState, 0);
        // Not every block replaces the buffer, since growth leaves spare room. The changes are
        // counted to compare them with the locks taken.
        if (m->m_script->data != before) {
            ++replacements;
        }
        EXPECT_EQ(state->m_record.data, m->m_script->data + kBlockStart) << "block " << i;
        // The reader makes one more pass over the current buffer.
        const int64_t seen = passes.load();
        // Waits for two more passes, because one may already have been under way when seen was
        // read. If seen is 5, pass 6 could have begun earlier, but pass 7 must have started
        // afterwards and so read the current buffer.
        while (passes.load() <= seen + 1) {
            std::this_thread::yield();
        }
    }
    stop.store(true);
    audio.join();

    // Without several replacements the reader would have proved nothing, so a minimum is required.
    EXPECT_GT(replacements, 5);
    EXPECT_EQ(wrong.load(), 0);
    EXPECT_EQ(player->callsStartingWith("mixer enter").size(), static_cast<size_t>(replacements) + 1)
        << "every replacement (and the first buffer) under the lock";
    EXPECT_EQ(player->callsStartingWith("mixer leave").size(), player->callsStartingWith("mixer enter").size());
    // The pattern is rebuilt for all 41 blocks, 4030464 bytes, to show that each replacement
    // carried over the old contents and that the blocks were joined without a gap.
    std::vector<uint8_t> expected(static_cast<size_t>(pushed));
    for (int64_t i = 0; i < pushed; ++i) {
        expected[static_cast<size_t>(i)] = pattern(i);
    }
    EXPECT_EQ(held(m), expected);
}

}  // namespace
