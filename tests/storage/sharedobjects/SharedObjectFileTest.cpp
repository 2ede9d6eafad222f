// The file format: the exact bytes of a written three-property object, the
// header checks (one table), the long-name scan, and hostile files: random and
// mutated images, a megabyte of properties, 100,000 levels of nesting and a
// 100 MB file, each under a time bound.
#include "SharedObjectTest.h"

#include "storage/sharedobjects/SharedObjectFile.h"
#include "tests/support/timing/ThreadCpuTime.h"

#include <cstdlib>
#include <limits>
#include <random>

namespace {

using testsupport::kSanitizerSlowdown;
using testsupport::threadCpuSeconds;

using Bytes = std::vector<uint8_t>;

// The AMF0 body of a classic object: the version word, then a:1, b:"hi" and
// c:true, each with state byte 0.
Bytes threePropertyBody() {
    // 32 bytes: 4 for the version word, 13 for a, 9 for b and 6 for c. Names and the text "hi"
    // each start with a two-byte length. The cut-body case below relies on c being last.
    return ImageBuilder()
        .u32(0)
        .str("a").u8(0).dbl(1).u8(0)
        .str("b").u8(2).str("hi").u8(0)
        .str("c").u8(1).u8(1).u8(0)
        .out;
}

// Loads images built in memory straight into a shared object, so a test can tell a refused image
// from a read one without going through a file.
class SharedObjectFileTest : public SharedObjectTest {
protected:
    // A fresh object named "game" with empty data, and whether image loads.
    bool loads(const Bytes& image, SharedObject** out = nullptr) {
        // The counter gives each call its own object, so nothing an earlier image left behind can
        // pass for this one's result.
        SharedObject* so = getLocal("game" + std::to_string(m_count++));
        // The header's name must match the object's, and the images carry "game", so the numbered
        // name has to go before loadImage runs.
        so->m_name = "game";
        const bool ok = so->loadImage(image.data(), image.size());
        // Filled on refusal too: callers look into a refused object's data to see that it stayed
        // empty.
        if (out) {
            *out = so;
        }
        return ok;
    }
    int m_count = 0;
};

TEST_F(SharedObjectFileTest, WrittenImageMatchesTheHandDerivedBytes) {
    SharedObject* so = getLocal("game");
    ScriptObject* data = dataOf(so);
    set(data, "a", num(1));
    set(data, "b", str("hi"));
    set(data, "c", ScriptAtom::boolean(true));
    so->m_dirty = true;
    ASSERT_TRUE(so->flush(0, false));
    // 54 bytes: a 6-byte tag header, 4 of magic, 2 of version, 4 reserved, 6 for the name, then
    // the 32-byte body. Comparing the whole file pins the property order as well.
    EXPECT_EQ(readBytes(so->m_file), fileImage(4, "game", threePropertyBody()));
    // The written file reads back whole.
    SharedObject* again = nullptr;
    ASSERT_TRUE(loads(readBytes(so->m_file), &again));
    EXPECT_EQ(get(dataOf(again), "a").numberValue(), 1);
    EXPECT_EQ(text(get(dataOf(again), "b")), "hi");
    EXPECT_TRUE(get(dataOf(again), "c") == ScriptAtom::boolean(true));
}

TEST_F(SharedObjectFileTest, HeaderChecks) {
    const Bytes body = threePropertyBody();
    Bytes truncatedTag = fileImage(4, "game", body);
    // Byte 5 is the low byte of the big-endian length.
    truncatedTag[5] += 1;  // L one byte past the file
    Bytes otherTag = fileImage(4, "game", body);
    otherTag[1] = 0xFF;  // tag 3 first
    Bytes badMagic = fileImage(4, "game", body);
    badMagic[6] = 'X';
    const Bytes full = fileImage(4, "game", body);
    const Bytes nine(full.begin(), full.begin() + 9);
    // Drops the letter c, its marker, value and state byte, leaving a name length with no name.
    // Properties a and b are still complete ahead of the cut.
    Bytes cutBody = fileImage(4, "game", Bytes(body.begin(), body.end() - 4));
    // The version rows bracket the accepted range, 2 to 4, with 1 and 5 just outside it.
    const struct {
        const char* what;
        Bytes image;
        bool read;
    } cases[] = {
        {"nine bytes", nine, false},
        {"version 2, no reserved word", fileImage(2, "game", body), true},
        {"version 3, no reserved word", fileImage(3, "game", body), true},
        {"version 4", fileImage(4, "game", body), true},
        {"version 5", fileImage(5, "game", body), false},
        {"version 1", fileImage(1, "game", body), false},
        {"name in other letter case", fileImage(4, "GaMe", body), true},
        {"another name", fileImage(4, "gamf", body), false},
        {"long name after tag 2", fileImage(4, "game", body, "example.com/x/game.sol"), true},
        {"tag length past the file", truncatedTag, false},
        {"first tag not the object", otherTag, false},
        {"magic", badMagic, false},
        {"body cut inside a property: nothing is kept", cutBody, false},
    };
    for (const auto& c : cases) {
        SharedObject* so = nullptr;
        EXPECT_EQ(loads(c.image, &so), c.read) << c.what;
        // In the last row a lies ahead of the cut, so a reader that stored properties as it went
        // and then failed would leave it here.
        ScriptVariable* a = dataOf(so)->findVariableByCString("a");
        EXPECT_EQ(a != nullptr, c.read) << c.what;
        EXPECT_EQ(dataOf(so)->findVariableByCString("b") != nullptr, c.read) << c.what;
    }
}

TEST_F(SharedObjectFileTest, ReservedWordIsReadAndWrittenBack) {
    Bytes image = fileImage(4, "game", threePropertyBody());
    // Bytes 12 to 15 hold the reserved word, high byte first, after the tag header, magic and
    // version.
    image[12] = 0x12;
    image[15] = 0x34;
    SharedObject* so = nullptr;
    ASSERT_TRUE(loads(image, &so));
    EXPECT_EQ(so->m_reserved, 0x12000034u);
    so->m_dirty = true;
    ASSERT_TRUE(so->flush(0, false));
    EXPECT_EQ(readBytes(so->m_file), image);
}

TEST_F(SharedObjectFileTest, LongNameScan) {
    const Bytes body = threePropertyBody();
    const std::string path = "example.com/games/game.swf/game.sol";
    const Bytes withName = fileImage(4, "game", body, path);
    using sharedobjectfile::holdsLongName;
    EXPECT_TRUE(holdsLongName(withName.data(), withName.size(), path));
    EXPECT_TRUE(holdsLongName(withName.data(), withName.size(), "EXAMPLE.com/games/game.swf/game.sol"));
    // One character more than the stored text: a shared beginning is not a match.
    EXPECT_FALSE(holdsLongName(withName.data(), withName.size(), path + "x"));
    const Bytes without = fileImage(4, "game", body);
    EXPECT_FALSE(holdsLongName(without.data(), without.size(), path));
    // The tag-2 length does not count tag 3.
    sharedobjectfile::Header header;
    ASSERT_TRUE(sharedobjectfile::readHeader(withName.data(), withName.size(), &header));
    // So the end offset is where tag 3 begins, which equals the length of the same image without
    // it.
    EXPECT_EQ(header.endOffset, without.size());
    // A tag 3 whose text runs past the file is no match.
    const Bytes cut(withName.begin(), withName.end() - 3);
    EXPECT_FALSE(holdsLongName(cut.data(), cut.size(), path));
}

// Random and mutated images, seeded with written files: each is ignored or
// read whole, within a second.
TEST_F(SharedObjectFileTest, FuzzedImagesAreIgnoredOrReadWhole) {
    const char* env = std::getenv("ZINTH_SO_FUZZ_ITERATIONS");
    // With 2000 runs, 400 images are random bytes and 1600 are edited seeds. Text that is no
    // number makes atoi give 0, and the loop runs nothing.
    const int iterations = env ? std::atoi(env) : 2000;
    SharedObject* writer = getLocal("game");
    ScriptObject* data = dataOf(writer);
    set(data, "n", num(2.5));
    set(data, "s", str("text"));
    ScriptObject* inner = newObject();
    set(inner, "x", num(1));
    set(data, "o", atomOf(inner));
    set(data, "again", atomOf(inner));
    writer->m_dirty = true;
    ASSERT_TRUE(writer->flush(0, false));
    const std::vector<Bytes> seeds = {readBytes(writer->m_file), fileImage(3, "game", threePropertyBody()),
                                      fileImage(4, "game", threePropertyBody(), "a/b.sol")};
    // A fixed seed repeats the same sequence in each run, so the index printed by a failure leads
    // back to its image.
    std::mt19937 random(170);
    for (int i = 0; i < iterations; ++i) {
        Bytes image = seeds[static_cast<size_t>(i) % seeds.size()];
        // Indices 4, 9, 14 and so on: the seed copy becomes 0 to 63 random bytes, so an empty
        // image can come up too.
        if (i % 5 == 4) {
            image.resize(random() % 64);
            for (auto& b : image) {
                b = static_cast<uint8_t>(random());
            }
        } else {
            const int edits = 1 + static_cast<int>(random() % 4);
            // The cut below can leave nothing, and another edit would then take a remainder by
            // zero, so an empty image ends the loop.
            for (int e = 0; e < edits && !image.empty(); ++e) {
                const size_t at = random() % image.size();
                switch (random() % 3) {
                case 0: image[at] = static_cast<uint8_t>(random()); break;
                case 1: image.resize(at); break;
                default: image.insert(image.begin() + static_cast<long>(at), static_cast<uint8_t>(random())); break;
                }
            }
        }
        const double start = threadCpuSeconds();
        SharedObject* so = nullptr;
        const bool read = loads(image, &so);
        EXPECT_LT(threadCpuSeconds() - start, 1.0 * kSanitizerSlowdown) << i;
        if (!read) {
            EXPECT_EQ(dataOf(so)->recordCount(), 0u) << "a refused image leaves no property: " << i;
        }
        // Comes after the last use of so. The seeds are copies of bytes, so later rounds need none
        // of the destroyed objects.
        if (i % 100 == 99) {
            registry->destroyAll();
        }
    }
}

TEST_F(SharedObjectFileTest, MegabyteAndDeepImagesUnderTimeBounds) {
    // A megabyte of properties.
    ImageBuilder many;
    many.u32(0);
    int count = 0;
    // Properties p0 to p9 take 14 bytes each, five-digit ones 18, so the loop ends just past
    // 1,048,576 bytes with 58,872 properties. The names all differ, so the record count must equal
    // count.
    while (many.out.size() < (1u << 20)) {
        many.str("p" + std::to_string(count)).u8(0).dbl(count).u8(0);
        ++count;
    }
    double start = threadCpuSeconds();
    SharedObject* so = nullptr;
    ASSERT_TRUE(loads(fileImage(4, "game", many.out), &so));
    EXPECT_LT(threadCpuSeconds() - start, 5.0 * kSanitizerSlowdown);
    EXPECT_EQ(dataOf(so)->recordCount(), static_cast<uint32_t>(count));

    // 100,000 nested objects, whole and cut before the last object end.
    constexpr int kDepth = 100000;
    // Each level is marker 3 and the name "d", whose value is the next level; the innermost value
    // is true. Then each object ends with an empty name and 9. The single state byte at the end
    // belongs to the top property, as nested ones carry none.
    ImageBuilder deep;
    deep.u32(0).str("d");
    for (int i = 0; i < kDepth; ++i) {
        deep.u8(3).str("d");
    }
    deep.u8(1).u8(1);
    for (int i = 0; i < kDepth; ++i) {
        deep.u16(0).u8(9);
    }
    deep.u8(0);
    for (bool whole : {true, false}) {
        Bytes body = deep.out;
        if (!whole) {
            // Takes the state byte and the last two bytes of the outermost end, so that object
            // stays open after the 99,999 inside it have closed.
            body.resize(body.size() - 3);
        }
        start = threadCpuSeconds();
        EXPECT_EQ(loads(fileImage(4, "game", body), &so), whole);
        EXPECT_LT(threadCpuSeconds() - start, 5.0 * kSanitizerSlowdown);
        EXPECT_EQ(dataOf(so)->findVariableByCString("d") != nullptr, whole);
        registry->destroyAll();
    }

    // 100,000 nested ECMA arrays, each claiming 4,294,967,295 entries: the
    // length words size nothing beyond what the bytes could hold (each
    // array would otherwise be made with room for its claim).
    ImageBuilder claims;
    claims.u32(0).str("d");
    for (int i = 0; i < kDepth; ++i) {
        claims.u8(8).u32(0xFFFFFFFFu).str("d");
    }
    claims.u8(1).u8(1);
    for (int i = 0; i < kDepth; ++i) {
        claims.u16(0).u8(9);
    }
    claims.u8(0);
    start = threadCpuSeconds();
    ASSERT_TRUE(loads(fileImage(4, "game", claims.out), &so));
    EXPECT_LT(threadCpuSeconds() - start, 5.0 * kSanitizerSlowdown);
    ScriptVariable* outer = dataOf(so)->findVariableByCString("d");
    ASSERT_NE(outer, nullptr);
    ASSERT_TRUE(outer->m_value.atom().isObject());
    // The claim of 4,294,967,295 does not fit a signed 32-bit length and is held at 2,147,483,647.
    EXPECT_EQ(outer->m_value.atom().objectValue()->getLength(), std::numeric_limits<int32_t>::max());
    registry->destroyAll();
}

TEST_F(SharedObjectFileTest, HugeFileIsRefusedUnread) {
    SharedObject* so = getLocal("game");
    const std::string path = so->m_file;
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    {
        const Bytes head = fileImage(4, "game", threePropertyBody());
        // A readable image stands at the front, so the empty data at the end cannot be put down to
        // a bad header.
        writeBytes(path, head);
    }
    std::filesystem::resize_file(path, 100u << 20);
    // Drops the live object so that the next getLocal has to turn to the disk. The path was copied
    // beforehand because its owner goes here.
    registry->destroyAll();
    const double start = threadCpuSeconds();
    SharedObject* again = getLocal("game");
    EXPECT_LT(threadCpuSeconds() - start, 1.0 * kSanitizerSlowdown);
    EXPECT_EQ(again->m_existingFile, path);
    EXPECT_EQ(dataOf(again)->recordCount(), 0u);
}

}  // namespace
