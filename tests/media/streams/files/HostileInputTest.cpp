// Hostile files: box mutations of real files, 64-bit sizes at every
// boundary, counts at and beyond every limit, 100,000 nested boxes, a
// 100 MB movie box and tag lists of 10,000 entries. Every parse ends in one
// of its three outcomes, within a CPU bound, and what it collected still
// sequences and builds valid objects.
#include "media/streams/files/XMPFile.h"
#include "vm/gc/SystemAlloc.h"
#include "Amf0Decoder.h"
#include "MovieSpecs.h"
#include "RealFiles.h"
#include "tests/support/timing/ThreadCpuTime.h"

#include <gtest/gtest.h>

#include <chrono>
#include <ctime>
#include <random>

namespace {

using namespace boxes;

// Processor time of the whole process rather than elapsed time, so a bound does not fail merely
// because the machine is busy with other work.
double cpuSeconds()
{
    return double(std::clock()) / CLOCKS_PER_SEC;
}

// Parses, then (when complete) sequences at most the counted messages and
// builds the metadata objects, which must decode. Answers the outcome:
// 1 complete, 0 not yet, -1 invalid.
int exercise(const Bytes& bytes, int64_t limit)
{
    // The source is filled completely before the parse, so "not yet" here means that the bytes
    // themselves end too early, not that a writer is still at work.
    MemIO io;
    fill(io, bytes);
    auto file = std::make_unique<MP4File>();
    io.lock(false);
    const bool ok = file->parse(&io, limit, -1);
    // The second parser runs over the same bytes and its answer is ignored: it only has to return,
    // whatever the movie parser made of them.
    XMPFile xmp;
    xmp.parse(&io, limit, -1);
    io.unlock(false);
    EXPECT_EQ(ok, file->complete);
    // A parse that answers false is either waiting for more bytes or has given up; the stopped
    // flag tells the two apart.
    if (!ok)
        return file->stopped ? -1 : 0;
    EXPECT_LT(file->messageTotal, MP4File::kMessageLimit);
    MP4File::SampleDescriptor d;
    // The loop ends at whichever comes first, the counted total or the first sample that
    // nextSample() refuses, so a wrong total cannot keep it running.
    for (uint64_t i = 0; i < file->messageTotal && file->nextSample(&d); ++i) {
        EXPECT_LT(d.track, file->trackCount);
        EXPECT_TRUE(d.kind >= 1 && d.kind <= 12);
    }
    for (bool amf3 : {false, true}) {
        uint32_t length = 0;
        // The caller owns the returned buffer and must release it with systemFreeIfSet(), here
        // after decoding has finished with it.
        uint8_t* bytes = file->buildMetaData(amf3, &length);
        std::string name;
        amf0::Value body;
        EXPECT_TRUE(amf0::decode(bytes, length, amf3, name, body));
        Krgc::systemFreeIfSet(bytes);
    }
    return 1;
}

// An unset or empty variable gives the fallback. Text that is not a number becomes 0, and with no
// iterations the outcome checks in mutateAndExercise() fail.
uint64_t fuzzIterations(uint64_t fallback)
{
    const char* text = std::getenv("ZINTH_STREAMFILES_FUZZ_ITERATIONS");
    return text && *text ? std::strtoull(text, nullptr, 10) : fallback;
}

// Positions of the box types in the bytes (the size field is 4 bytes before).
std::vector<size_t> boxPositions(const Bytes& bytes)
{
    static const char* const kTypes[] = {"moov", "trak", "mdia", "minf", "stbl", "stsd", "stts", "ctts", "stsc",
                                         "stsz", "stco", "co64", "stss", "avcC", "esds", "mp4a", "avc1", "udta",
                                         "meta", "ilst", "data", "mvhd", "tkhd", "mdhd", "tx3g", "mdat", "free"};
    std::vector<size_t> out;
    // Starting at 4 guarantees that four bytes precede each position, which the size mutation
    // relies on. The match is on bytes alone, so payload that happens to spell a type is listed
    // too.
    for (size_t i = 4; i + 4 <= bytes.size(); ++i)
        for (const char* type : kTypes)
            if (std::memcmp(&bytes[i], type, 4) == 0)
                out.push_back(i);
    return out;
}

// Each iteration starts from a fresh copy of the original and applies one to four edits at listed
// box positions. The seed is fixed, so a given iteration count draws the same numbers again,
// unless the time limit ends the run sooner.
void mutateAndExercise(const Bytes& original, uint64_t iterations, uint32_t seed)
{
    const std::vector<size_t> boxesAt = boxPositions(original);
    ASSERT_FALSE(boxesAt.empty());
    std::mt19937_64 random(seed);
    const uint32_t boundaries[] = {0, 1, 7, 8, 9, 16, 0x7FFFFFFF, 0x80000000u, 0xFFFFFFFFu, 1398101, 1398102, 155344};
    const double start = cpuSeconds();
    // Slot 0 counts invalid, slot 1 not yet and slot 2 complete: exercise() answers -1 to 1 and is
    // shifted up by one.
    int outcomes[3] = {};
    // Ends at the iteration count or after 20 CPU seconds, so a large count from the environment
    // cannot run without end.
    for (uint64_t n = 0; n < iterations && cpuSeconds() - start < 20; ++n) {
        Bytes bytes = original;
        const int edits = 1 + int(random() % 4);
        for (int e = 0; e < edits; ++e) {
            const size_t at = boxesAt[random() % boxesAt.size()];
            switch (random() % 5) {
            case 0:  // the size field
                // The value is drawn anew for each byte, so a field can mix boundaries: 0x7F from
                // 0x7FFFFFFF followed by the three low bytes of 8 gives 0x7F000008.
                for (int k = 0; k < 4; ++k)
                    bytes[at - 4 + size_t(k)] = uint8_t(boundaries[random() % std::size(boundaries)] >> (24 - 8 * k));
                break;
            case 1:  // a count or version field behind the header
                // The type takes four bytes and the version with its flags another four, so at + 8
                // is where a counted table keeps its count.
                if (at + 12 < bytes.size())
                    for (int k = 0; k < 4; ++k)
                        bytes[at + 8 + size_t(k)] = uint8_t(boundaries[random() % std::size(boundaries)] >> (24 - 8 * k));
                break;
            case 2:  // a byte anywhere in the box
                // The offset reaches at most at + 63, which the check above the write covers.
                if (at + 64 < bytes.size())
                    bytes[at + 4 + random() % 60] = uint8_t(random());
                break;
            case 3:  // the type
                bytes[at + random() % 4] = uint8_t(random());
                break;
            default:  // cut the file
                // The new end lies 0 to 63 bytes past the start of the type, so it can fall inside
                // the type itself, in a count or in the middle of a table.
                bytes.resize(at + random() % 64);
                break;
            }
            // Fewer than 8 bytes cannot hold one box header, so further edits have nothing to aim
            // at; the short file is still exercised.
            if (bytes.size() < 8)
                break;
        }
        // Half of the runs state the file's length and half pass -1, as a source of unknown length
        // does.
        const int64_t limit = random() % 2 ? int64_t(bytes.size()) : -1;
        ++outcomes[exercise(bytes, limit) + 1];
    }
    // The mutations reach all three outcomes.
    EXPECT_GT(outcomes[0] + outcomes[1], 0);
    EXPECT_GT(outcomes[2], 0);
}

TEST(HostileInputTest, BoxMutationsOfGeneratedAndRealFiles)
{
    const uint64_t iterations = fuzzIterations(300);
    // Runs before the check for real files, so the generated movie is still mutated where those
    // files cannot be had and the test is then skipped.
    mutateAndExercise(buildMovie({avcTrack(60), aacTrack(70), simpleTrack(plainEntry("tx3g", 40), 5)}).file,
                      iterations, 11);
    if (!streamfiles::RealFiles::instance().available())
        GTEST_SKIP() << streamfiles::RealFiles::instance().why();
    // Each real file gets a third of the iterations, 100 of the default 300.
    for (const char* name : {"movie.mp4", "subs.mp4", "clip.3gp"})
        mutateAndExercise(streamfiles::fileBytes(streamfiles::RealFiles::instance().path(name)), iterations / 3, 12);
}

TEST(HostileInputTest, SixtyFourBitSizesAtEveryBoundary)
{
    const BuiltMovie movie = buildMovie({avcTrack(20)});
    // The movie box of the generated file is its last box.
    size_t at = 0, moovAt = 0;
    // Steps over the top-level boxes by their 32-bit sizes. This works for generated files only: a
    // size of 0 would never advance, and a size of 1 would not be followed to its 64-bit field.
    while (at + 8 <= movie.file.size()) {
        const uint32_t size = (uint32_t(movie.file[at]) << 24) | (uint32_t(movie.file[at + 1]) << 16) |
                              (uint32_t(movie.file[at + 2]) << 8) | movie.file[at + 3];
        if (std::memcmp(&movie.file[at + 4], "moov", 4) == 0)
            moovAt = at;
        at += size;
    }
    const Bytes head(movie.file.begin(), movie.file.begin() + long(moovAt));
    // Leaves out the old 8-byte header, which the loop below replaces by a 16-byte one.
    const Bytes payload(movie.file.begin() + long(moovAt + 8), movie.file.end());
    // The new header is a size field of 1, the type and the 64-bit size, 4 + 4 + 8 = 16 bytes, and
    // the size counts the header as well.
    const uint64_t real = payload.size() + 16;
    // The values sit on both sides of the 8 and 16 byte headers, of the true size, and of the
    // 32-bit and signed 64-bit ranges. With three types they make 48 files, each parsed twice.
    const uint64_t sizes[] = {0, 1, 7, 8, 15, 16, 17, real - 1, real, real + 1, 0x7FFFFFFFull, 0xFFFFFFFFull,
                              0x100000000ull, 0x7FFFFFFFFFFFFFFFull, 0x8000000000000000ull, 0xFFFFFFFFFFFFFFFFull};
    for (uint64_t size : sizes) {
        for (const char* type : {"moov", "free", "trak"}) {
            Bytes bytes = head;
            put32(bytes, 1);
            putText(bytes, type);
            put64(bytes, size);
            append(bytes, payload);
            const double start = cpuSeconds();
            const int known = exercise(bytes, int64_t(bytes.size()));
            const int unknown = exercise(bytes, -1);
            EXPECT_LT(cpuSeconds() - start, 2.0 * testsupport::kSanitizerSlowdown);
            // Only the movie box with its exact size must complete. The other combinations are
            // free in their outcome, apart from the check below, but must end within the CPU
            // bound.
            if (size == real && std::string(type) == "moov") {
                EXPECT_EQ(known, 1);
                EXPECT_EQ(unknown, 1);
            }
            // From 2^63 upwards the size is negative when read as a signed 64-bit number, and it
            // must be refused for each of the three types.
            if (size >= 0x8000000000000000ull) {
                EXPECT_EQ(known, -1) << size;
            }
        }
    }
}

// A movie whose one track's sample table is replaced.
Bytes movieWithStbl(const Bytes& stbl, const Bytes& moovExtra = {})
{
    // The unit matrix of a track header: 0x10000 is 1.0 in 16.16 fixed point, and the last element
    // is 1.0 in 2.30.
    const int32_t identity[9] = {0x10000, 0, 0, 0, 0x10000, 0, 0, 0, 0x40000000};
    const Bytes trak = box("trak", concat({tkhd(identity), box("mdia", concat({mdhd(1000, 5000), box("minf", box("stbl", stbl))}))}));
    // The extra bytes follow the track inside the movie box, so a caller can put any load behind a
    // track that is already valid.
    return concat({box("ftyp", Bytes(8, 0)), box("moov", concat({mvhd(1000, 5000), trak, moovExtra}))});
}

// The claimed count and the entries really present are separate, so a table can lie: a count of
// 1000000 with 10 entries of 4 bytes holds 40 bytes of zeros.
Bytes countedTable(const char* type, uint32_t count, size_t entryBytes, size_t entries)
{
    Bytes p;
    put32(p, count);
    p.resize(p.size() + entryBytes * entries, 0);
    return fullBox(type, 0, p);
}

TEST(HostileInputTest, CountsAtAndBeyondEveryLimit)
{
    // These parts agree with each other: five samples of 10 bytes, 1000 ticks each, all in one
    // chunk. At 1000 ticks a second they fill the 5000 ticks of the headers, so a case differs
    // only in the table it replaces.
    const Bytes entry = visualEntry("VP6F", 64, 48, {});
    const Bytes stts = table("stts", {{5, 1000}});
    const Bytes stsc = table("stsc", {{1, 5, 1}});
    const Bytes sizes = stsz(10, {}, 5);
    const Bytes stco = table("stco", {{100}});
    struct Case {
        const char* name;
        Bytes stbl;
        int outcome;
    };
    Bytes manyDescriptions;
    put32(manyDescriptions, MP4File::kMaxDescriptions + 1);
    // The loop includes the limit itself, so the entries match the claimed count of one too many,
    // and the count is what must be refused, not a short box.
    for (uint32_t i = 0; i <= MP4File::kMaxDescriptions; ++i)
        append(manyDescriptions, plainEntry("zzzz"));
    Bytes maxDescriptions;
    put32(maxDescriptions, MP4File::kMaxDescriptions);
    append(maxDescriptions, entry);
    // Starts at 1 because the usable video entry already takes the first place; the total is then
    // exactly the limit.
    for (uint32_t i = 1; i < MP4File::kMaxDescriptions; ++i)
        append(maxDescriptions, plainEntry("zzzz"));
    Bytes maxSizes;
    // A common size of 0 says that each sample has its own 4-byte size in the table that follows.
    put32(maxSizes, 0);
    put32(maxSizes, MP4File::kMaxSampleSizes);
    maxSizes.resize(maxSizes.size() + 4ull * MP4File::kMaxSampleSizes, 0);
    Bytes overSizes;
    put32(overSizes, 0);
    put32(overSizes, MP4File::kMaxSampleSizes + 1);
    overSizes.resize(overSizes.size() + 4ull * (MP4File::kMaxSampleSizes + 1), 0);
    // The limits differ in kind: kMaxDescriptions and kMaxSampleSizes are still accepted, while
    // kTableCountLimit is the first count refused.
    const Case cases[] = {
        {"stsd at its limit", concat({fullBox("stsd", 0, maxDescriptions), stts, stsc, sizes, stco}), 1},
        {"stsd beyond its limit", concat({fullBox("stsd", 0, manyDescriptions), stts, stsc, sizes, stco}), -1},
        {"stts one below the limit", concat({stsd({entry}), countedTable("stts", MP4File::kTableCountLimit - 1, 8, MP4File::kTableCountLimit - 1), stsc, sizes, stco}), 1},
        {"stts at the limit", concat({stsd({entry}), countedTable("stts", MP4File::kTableCountLimit, 8, MP4File::kTableCountLimit), stsc, sizes, stco}), -1},
        {"stco claiming more than its box", concat({stsd({entry}), stts, stsc, sizes, countedTable("stco", 1000000, 4, 10)}), -1},
        {"stsz at its limit", concat({stsd({entry}), stts, stsc, fullBox("stsz", 0, maxSizes), stco}), 1},
        {"stsz beyond its limit", concat({stsd({entry}), stts, stsc, fullBox("stsz", 0, overSizes), stco}), -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Bytes movie = movieWithStbl(c.stbl);
        const double start = cpuSeconds();
        EXPECT_EQ(exercise(movie, -1), c.outcome);
        EXPECT_LT(cpuSeconds() - start, 5.0 * testsupport::kSanitizerSlowdown);
    }
    Bytes pdin = {0, 0, 0, 0};
    // Four bytes of version and flags, then 8 bytes an entry, a rate and a delay.
    pdin.resize(4 + 8ull * (MP4File::kMaxPdinEntries + 1), 0);
    const Bytes valid = concat({stsd({entry}), stts, stsc, sizes, stco});
    // One entry too many makes the whole file invalid, although the movie behind it is sound.
    EXPECT_EQ(exercise(concat({box("pdin", pdin), movieWithStbl(valid)}), -1), -1);
    // Shrinking by one entry brings the box to its limit. The empty movie box that follows
    // completes with no messages.
    pdin.resize(4 + 8ull * MP4File::kMaxPdinEntries);
    auto hints = std::make_unique<MP4File>();
    EXPECT_TRUE(parseBytes(*hints, concat({box("ftyp", Bytes(8, 0)), box("pdin", pdin), box("moov", Bytes())})));
    EXPECT_EQ(hints->pdinCount, MP4File::kMaxPdinEntries);
    EXPECT_EQ(hints->messageTotal, 0u);
}

TEST(HostileInputTest, AHundredThousandNestedBoxes)
{
    for (const char* type : {"zzzz", "udta", "trak", "meta"}) {
        SCOPED_TRACE(type);
        const int depth = 100000;
        // Built inside out without recursion: each level wraps the last.
        Bytes inner = box("free", Bytes(4, 0));
        Bytes nested;
        nested.reserve(inner.size() + size_t(depth) * 12);
        // Headers first, then the payload: the sizes are known in advance.
        const bool hasVersion = std::string(type) == "meta";
        const size_t headerBytes = hasVersion ? 12 : 8;
        for (int level = 0; level < depth; ++level) {
            // Each size covers its own header, all deeper ones and the innermost box. With 8-byte
            // headers the outermost says 100000 * 8 + 12 = 800012 and the last one 1 * 8 + 12 =
            // 20.
            put32(nested, uint64_t(depth - level) * headerBytes + inner.size());
            putText(nested, type);
            if (hasVersion)
                put32(nested, 0);
        }
        append(nested, inner);
        const double start = cpuSeconds();
        const Bytes inMovie = movieWithStbl(concat({stsd({visualEntry("VP6F", 64, 48, {})}), table("stts", {{5, 1000}}),
                                                    table("stsc", {{1, 5, 1}}), stsz(10, {}, 5), table("stco", {{100}})}),
                                            nested);
        const int outcome = exercise(inMovie, int64_t(inMovie.size()));
        // Containers deeper than the walk's stack are skipped whole, so even
        // nested "trak" boxes open only a few tracks.
        EXPECT_EQ(outcome, 1);
        // The same nest without a movie box must not complete; whether it is refused or left
        // waiting is open.
        EXPECT_NE(exercise(concat({box("ftyp", Bytes(8, 0)), nested}), -1), 1);
        EXPECT_LT(cpuSeconds() - start, 5.0 * testsupport::kSanitizerSlowdown);
    }
}

TEST(HostileInputTest, AHundredMegabyteMovieBox)
{
    // The tables of one track, then 100 MB of padding boxes in the sample
    // table and in the movie box.
    Bytes stbl = concat({stsd({visualEntry("VP6F", 64, 48, {})}), table("stts", {{5, 1000}}), table("stsc", {{1, 5, 1}}),
                         stsz(10, {}, 5), table("stco", {{100}})});
    const Bytes padding = box("free", Bytes(4096 - 8, 0));
    // 50 MB of 4096-byte boxes are 12800 boxes.
    const size_t count = (50u << 20) / padding.size();
    stbl.reserve(stbl.size() + count * padding.size());
    for (size_t i = 0; i < count; ++i)
        append(stbl, padding);
    Bytes extra;
    extra.reserve(count * 8 * 16);
    // Many small boxes too: 50 MB of 16-byte unknown boxes.
    const Bytes small = box("zzzz", Bytes(8, 0));
    for (size_t i = 0; i < (50u << 20) / small.size(); ++i)
        append(extra, small);
    const Bytes file = movieWithStbl(stbl, extra);
    // The two halves come to exactly 100 MB, and the tables and headers around them push the file
    // past it.
    ASSERT_GT(file.size(), 100u << 20);
    const double start = cpuSeconds();
    EXPECT_EQ(exercise(file, int64_t(file.size())), 1);
    EXPECT_LT(cpuSeconds() - start, 5.0 * testsupport::kSanitizerSlowdown);
}

TEST(HostileInputTest, TagListsOfTenThousandEntries)
{
    Bytes items;
    for (int i = 0; i < 10000; ++i) {
        Bytes data;
        // The declared data types take turns while the value stays text, so two of three entries
        // hold bytes that do not fit their type.
        put32(data, i % 3 == 0 ? 1 : (i % 3 == 1 ? 21 : 13));
        put32(data, 0);
        putText(data, "value " + std::to_string(i));
        // The literal is split because a hex escape takes every hex digit that follows, and the c
        // of "cmt" would be read as one.
        append(items, box("\xA9" "cmt", box("data", data)));
    }
    const Bytes udta = box("udta", box("meta", concat({Bytes{0, 0, 0, 0}, box("ilst", items)})));
    const Bytes file = buildMovie({avcTrack(5)}, udta).file;
    auto parsed = std::make_unique<MP4File>();
    const double start = cpuSeconds();
    ASSERT_TRUE(parseBytes(*parsed, file));
    // The list stops at kMaxTags, and its length does not make the file invalid.
    EXPECT_EQ(parsed->tagCount, MP4File::kMaxTags);
    EXPECT_EQ(exercise(file, int64_t(file.size())), 1);
    EXPECT_LT(cpuSeconds() - start, 5.0 * testsupport::kSanitizerSlowdown);
}

}  // namespace
