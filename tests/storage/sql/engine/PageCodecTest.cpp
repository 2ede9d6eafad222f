// The page codec on its own: raw keys from keys of every length, AES of one
// block against the standard's example, the tag and the key stream against
// their definitions (the counter in IV bytes 4 and 5 wrapping at 65536),
// page sizes 1024 to 65536, bytes 16 to 23 of page 1 kept clear, a fresh IV
// for every write, a changed byte anywhere reading as a zero page, and a key
// without the room for the tag and the IV refusing to pass a page in clear.
#include "storage/sql/engine/PageCodec.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

namespace sql_engine_test {

using namespace tolvane;

namespace {

struct CodecHolder {
    explicit CodecHolder(const std::vector<uint8_t>& key, uint32_t pageSize = 1024, uint32_t reserved = 32)
        : codec(newPageCodec())
    {
        deriveKey(&codec->writeKey, key.data(), int(key.size()));
        copyKeySlot(&codec->readKey, codec->writeKey);
        codecSizeChanged(codec, pageSize, reserved);
    }
    ~CodecHolder() { codecFree(codec); }
    PageCodec* codec;
};

std::vector<uint8_t> randomPage(uint32_t size, uint32_t seed)
{
    std::mt19937 random(seed);
    std::vector<uint8_t> page(size);
    for (uint8_t& byte : page)
        byte = uint8_t(random());
    return page;
}

// The key stream by its definition, one AES block at a time.
std::vector<uint8_t> referenceKeyStream(const CodecKeySlot& slot, const uint8_t* iv, uint32_t usable)
{
    std::vector<uint8_t> stream(usable + 16);
    uint8_t block[16];
    std::memcpy(block, iv, 16);
    for (uint32_t j = 0; j < (usable + 16) / 16; ++j) {
        aesEncryptBlock(slot, block, stream.data() + 16 * j);
        // The next counter: byte 4 plus one, its carry into byte 5 only.
        if (++block[4] == 0)
            ++block[5];
    }
    return stream;
}

std::vector<uint8_t> referenceTag(const CodecKeySlot& slot, const uint8_t* data, uint32_t length, const uint8_t* iv)
{
    std::vector<uint8_t> tag(16);
    aesEncryptBlock(slot, iv, tag.data());
    for (uint32_t i = 0; i < length; i += 16) {
        uint8_t mixed[16];
        for (int k = 0; k < 16; ++k)
            mixed[k] = uint8_t(tag[size_t(k)] ^ data[i + uint32_t(k)]);
        aesEncryptBlock(slot, mixed, tag.data());
    }
    return tag;
}

}  // namespace

TEST(PageCodecTest, RawKeysRepeatShortKeysAndCutLongOnes)
{
    const std::vector<uint8_t> twenty = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20};
    const struct Row {
        int length;
        bool noKey;
        int keyLength;
        std::vector<uint8_t> raw;
    } rows[] = {
        {0, true, 0, std::vector<uint8_t>(16, 0)},
        {1, false, 1, std::vector<uint8_t>(16, 1)},
        {3, false, 3, {1, 2, 3, 1, 2, 3, 1, 2, 3, 1, 2, 3, 1, 2, 3, 1}},
        {16, false, 16, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16}},
        {20, false, 16, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16}},
        {-4, true, 0, std::vector<uint8_t>(16, 0)},
    };
    for (const Row& row : rows) {
        CodecKeySlot slot;
        ASSERT_TRUE(deriveKey(&slot, twenty.data(), row.length)) << row.length;
        EXPECT_EQ(slot.noKey, row.noKey) << row.length;
        EXPECT_EQ(int(slot.keyLength), row.keyLength) << row.length;
        EXPECT_EQ(std::vector<uint8_t>(slot.rawKey, slot.rawKey + 16), row.raw) << row.length;
        clearKeySlot(&slot);
    }
    CodecKeySlot none;
    ASSERT_TRUE(deriveKey(&none, nullptr, 16));
    EXPECT_TRUE(none.noKey);
    // A repeated short key and its repetition written out are one key.
    CodecKeySlot three;
    CodecKeySlot spelled;
    const uint8_t spelledOut[16] = {1, 2, 3, 1, 2, 3, 1, 2, 3, 1, 2, 3, 1, 2, 3, 1};
    ASSERT_TRUE(deriveKey(&three, twenty.data(), 3));
    ASSERT_TRUE(deriveKey(&spelled, spelledOut, 16));
    uint8_t a[16] = {};
    uint8_t b[16] = {};
    aesEncryptBlock(three, spelledOut, a);
    aesEncryptBlock(spelled, spelledOut, b);
    EXPECT_EQ(0, std::memcmp(a, b, 16));
    clearKeySlot(&three);
    clearKeySlot(&spelled);
}

TEST(PageCodecTest, OneBlockIsTheStandardsAes128)
{
    // FIPS 197, appendix C.1.
    const uint8_t key[16] = {0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07,
                             0x08, 0x09, 0x0a, 0x0b, 0x0c, 0x0d, 0x0e, 0x0f};
    const uint8_t plain[16] = {0x00, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77,
                               0x88, 0x99, 0xaa, 0xbb, 0xcc, 0xdd, 0xee, 0xff};
    const uint8_t expected[16] = {0x69, 0xc4, 0xe0, 0xd8, 0x6a, 0x7b, 0x04, 0x30,
                                  0xd8, 0xcd, 0xb7, 0x80, 0x70, 0xb4, 0xc5, 0x5a};
    CodecKeySlot slot;
    ASSERT_TRUE(deriveKey(&slot, key, 16));
    uint8_t out[16] = {};
    aesEncryptBlock(slot, plain, out);
    EXPECT_EQ(0, std::memcmp(out, expected, 16));
    clearKeySlot(&slot);
}

TEST(PageCodecTest, TheTagIsTheChainedBlocksFromTheEncryptedIv)
{
    CodecHolder held({9, 8, 7, 6, 5});
    const std::vector<uint8_t> data = randomPage(992, 5);
    const uint8_t iv[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    for (uint32_t length : {0u, 16u, 48u, 992u}) {
        uint8_t tag[16] = {};
        cbcMac(held.codec, true, data.data(), length, iv, tag);
        EXPECT_EQ(std::vector<uint8_t>(tag, tag + 16), referenceTag(held.codec->readKey, data.data(), length, iv))
            << length;
    }
    const uint8_t a[12] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    const uint8_t b[12] = {255, 0, 255, 0, 1, 1, 1, 1, 0, 0, 0, 0};
    uint8_t out[12] = {};
    xorBytes(12, a, b, out);
    for (int i = 0; i < 12; ++i)
        EXPECT_EQ(out[i], uint8_t(a[i] ^ b[i]));
}

// Every page size, with the reserve the codec asks for and with a larger
// one: the stored page is the clear page XOR the key stream of its IV, the
// tag follows encrypted, the IV clear; decoding gives the page back.
TEST(PageCodecTest, PagesOfEverySizeEncodeByTheirDefinitionAndDecodeBack)
{
    const std::vector<uint8_t> key = {0x42, 0x17, 0x99};
    for (uint32_t size = 1024; size <= 65536; size *= 2) {
        for (uint32_t reserved : {32u, 48u}) {
            SCOPED_TRACE(std::to_string(size) + " reserve " + std::to_string(reserved));
            CodecHolder held(key, size, reserved);
            const uint32_t usable = size - reserved;
            for (uint32_t pageNumber : {1u, 2u, 77u}) {
                std::vector<uint8_t> clear = randomPage(size, size + pageNumber);
                const std::vector<uint8_t> original = clear;
                const uint8_t* out = codecTransform(held.codec, clear.data(), pageNumber, kCodecEncodeForDatabase);
                ASSERT_NE(out, nullptr);
                std::vector<uint8_t> stored(out, out + size);
                EXPECT_EQ(clear, original) << "the engine's page is not changed";
                const uint8_t* iv = stored.data() + usable + 16;
                const std::vector<uint8_t> stream = referenceKeyStream(held.codec->writeKey, iv, usable);
                const std::vector<uint8_t> tag = referenceTag(held.codec->writeKey, original.data(), usable, iv);
                for (uint32_t i = 0; i < usable; ++i) {
                    const bool clearByte = pageNumber == 1 && i >= 16 && i < 24;
                    ASSERT_EQ(stored[i], clearByte ? original[i] : uint8_t(original[i] ^ stream[i])) << i;
                }
                for (uint32_t i = 0; i < 16; ++i)
                    ASSERT_EQ(stored[usable + i], uint8_t(tag[i] ^ stream[usable + i])) << i;
                std::vector<uint8_t> read = stored;
                ASSERT_EQ(codecTransform(held.codec, read.data(), pageNumber, kCodecDecodePage), read.data());
                EXPECT_FALSE(held.codec->tagMismatch);
                EXPECT_TRUE(std::equal(read.begin(), read.begin() + usable, original.begin()));
            }
        }
    }
}

// An IV whose counter starts at 65535: the next block's counter is 0 and
// byte 6 never changes. A page stored under that IV by the definition
// decodes.
TEST(PageCodecTest, TheCounterWrapsAt65536WithoutCarryingPastByte5)
{
    CodecHolder held({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16}, 4096);
    const uint32_t usable = 4096 - 32;
    uint8_t iv[16] = {0xa0, 0xa1, 0xa2, 0xa3, 0xff, 0xff, 0x7f, 0xa7, 0, 0, 0, 0, 0, 0, 0, 0};
    const std::vector<uint8_t> clear = randomPage(4096, 3);
    std::vector<uint8_t> stream = referenceKeyStream(held.codec->writeKey, iv, usable);
    // The second block is AES of the counter 0 with byte 6 still 0x7f.
    uint8_t second[16];
    std::memcpy(second, iv, 16);
    second[4] = 0;
    second[5] = 0;
    uint8_t expected[16];
    aesEncryptBlock(held.codec->writeKey, second, expected);
    EXPECT_EQ(0, std::memcmp(stream.data() + 16, expected, 16));
    const std::vector<uint8_t> tag = referenceTag(held.codec->writeKey, clear.data(), usable, iv);
    std::vector<uint8_t> stored(4096);
    for (uint32_t i = 0; i < usable; ++i)
        stored[i] = uint8_t(clear[i] ^ stream[i]);
    for (uint32_t i = 0; i < 16; ++i)
        stored[usable + i] = uint8_t(tag[i] ^ stream[usable + i]);
    std::memcpy(stored.data() + usable + 16, iv, 16);
    ASSERT_NE(codecTransform(held.codec, stored.data(), 5, kCodecDecodePage), nullptr);
    EXPECT_FALSE(held.codec->tagMismatch);
    EXPECT_TRUE(std::equal(stored.begin(), stored.begin() + usable, clear.begin()));
}

TEST(PageCodecTest, TheSamePageWrittenTwiceHasTwoIvsAndReadsBackTheSame)
{
    CodecHolder held({7});
    const uint32_t usable = 1024 - 32;
    const std::vector<uint8_t> clear = randomPage(1024, 11);
    std::vector<uint8_t> page = clear;
    // The output page is the codec's own buffer: copied before the next call.
    auto encode = [&] {
        const uint8_t* out = codecTransform(held.codec, page.data(), 3, kCodecEncodeForDatabase);
        return out ? std::vector<uint8_t>(out, out + 1024) : std::vector<uint8_t>();
    };
    std::vector<uint8_t> first = encode();
    std::vector<uint8_t> second = encode();
    ASSERT_EQ(first.size(), 1024u);
    ASSERT_EQ(second.size(), 1024u);
    EXPECT_FALSE(std::equal(first.begin() + usable + 16, first.begin() + usable + 32, second.begin() + usable + 16));
    EXPECT_NE(first, second);
    for (std::vector<uint8_t>* stored : {&first, &second}) {
        ASSERT_NE(codecTransform(held.codec, stored->data(), 3, kCodecDecodePage), nullptr);
        EXPECT_FALSE(held.codec->tagMismatch);
        EXPECT_TRUE(std::equal(stored->begin(), stored->begin() + usable, clear.begin()));
    }
}

// IVs are drawn ahead in batches: a forked child draws its own, so parent
// and child never write two pages under one IV.
TEST(PageCodecTest, AForkedChildNeverReusesTheParentsIvs)
{
    CodecHolder held({4, 2});
    const uint32_t usable = 1024 - 32;
    std::vector<uint8_t> page = randomPage(1024, 13);
    auto nextIv = [&] {
        const uint8_t* out = codecTransform(held.codec, page.data(), 2, kCodecEncodeForDatabase);
        return out ? std::vector<uint8_t>(out + usable + 16, out + usable + 32) : std::vector<uint8_t>();
    };
    ASSERT_EQ(nextIv().size(), 16u);
    int channel[2];
    ASSERT_EQ(0, pipe(channel));
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        const std::vector<uint8_t> iv = nextIv();
        const ssize_t written = write(channel[1], iv.data(), iv.size());
        _exit(written == 16 ? 0 : 1);
    }
    const std::vector<uint8_t> parent = nextIv();
    std::vector<uint8_t> fromChild(16);
    ASSERT_EQ(read(channel[0], fromChild.data(), 16), 16);
    close(channel[0]);
    close(channel[1]);
    int status = 0;
    ASSERT_EQ(child, waitpid(child, &status, 0));
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_NE(parent, fromChild);
}

// A changed byte in the usable bytes, the tag or the IV: the whole page
// reads as zeros. So does a page read with another key.
TEST(PageCodecTest, AChangedByteAnywhereOrAnotherKeyReadsAsAZeroPage)
{
    CodecHolder held({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16}, 2048);
    CodecHolder other({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 17}, 2048);
    const uint32_t usable = 2048 - 32;
    std::vector<uint8_t> clear = randomPage(2048, 21);
    const uint8_t* out = codecTransform(held.codec, clear.data(), 1, kCodecEncodeForDatabase);
    ASSERT_NE(out, nullptr);
    const std::vector<uint8_t> stored(out, out + 2048);
    const struct Row {
        const char* where;
        uint32_t offset;
    } rows[] = {{"first byte", 0}, {"clear header byte", 17}, {"usable byte", 1000}, {"last usable", usable - 1},
                {"tag", usable + 3}, {"IV", usable + 16}, {"last IV byte", usable + 31}};
    for (const Row& row : rows) {
        for (uint8_t bit : {uint8_t(1), uint8_t(0x80)}) {
            std::vector<uint8_t> damaged = stored;
            damaged[row.offset] ^= bit;
            ASSERT_NE(codecTransform(held.codec, damaged.data(), 1, kCodecDecodePage), nullptr) << row.where;
            EXPECT_TRUE(held.codec->tagMismatch) << row.where;
            EXPECT_EQ(damaged, std::vector<uint8_t>(2048, 0)) << row.where;
        }
    }
    std::vector<uint8_t> wrongKey = stored;
    ASSERT_NE(codecTransform(other.codec, wrongKey.data(), 1, kCodecDecodePage), nullptr);
    EXPECT_EQ(wrongKey, std::vector<uint8_t>(2048, 0));
    // Bytes beyond the first 32 reserved ones are not covered.
    CodecHolder wide({5}, 2048, 64);
    std::vector<uint8_t> page = randomPage(2048, 4);
    const uint8_t* wideOut = codecTransform(wide.codec, page.data(), 2, kCodecEncodeForDatabase);
    std::vector<uint8_t> wideStored(wideOut, wideOut + 2048);
    wideStored[2048 - 1] ^= 0xff;
    ASSERT_NE(codecTransform(wide.codec, wideStored.data(), 2, kCodecDecodePage), nullptr);
    EXPECT_FALSE(wide.codec->tagMismatch);
}

// Without a key pages pass through; with a key and no room for the tag and
// the IV (a reserve below 32, or a usable size that is not a multiple of 16)
// no page is encoded or decoded: the call fails instead of writing clear
// text.
TEST(PageCodecTest, AKeyWithoutTheRoomRefusesInsteadOfPassingPagesInClear)
{
    CodecHolder none({}, 1024, 0);
    std::vector<uint8_t> page = randomPage(1024, 8);
    EXPECT_EQ(codecTransform(none.codec, page.data(), 2, kCodecEncodeForDatabase), page.data());
    EXPECT_EQ(codecTransform(none.codec, page.data(), 2, kCodecDecodePage), page.data());
    const struct Row {
        uint32_t reserved;
    } rows[] = {{0}, {16}, {31}, {40}};
    for (const Row& row : rows) {
        CodecHolder held({3, 1, 4}, 1024, row.reserved);
        std::vector<uint8_t> copy = page;
        EXPECT_EQ(codecTransform(held.codec, copy.data(), 2, kCodecEncodeForDatabase), nullptr) << row.reserved;
        EXPECT_EQ(codecTransform(held.codec, copy.data(), 2, kCodecDecodePage), nullptr) << row.reserved;
        EXPECT_EQ(copy, page) << row.reserved;
    }
    // A slot copied from a keyless one has no key either.
    CodecKeySlot copied;
    ASSERT_TRUE(copyKeySlot(&copied, none.codec->writeKey));
    EXPECT_TRUE(copied.noKey);
}

// The work buffer follows the page size: a page size that grows after the
// first call is served without writing past the buffer.
TEST(PageCodecTest, AGrowingPageSizeIsServed)
{
    CodecHolder held({1, 1, 2, 3, 5, 8}, 1024);
    std::vector<uint8_t> small = randomPage(1024, 1);
    ASSERT_NE(codecTransform(held.codec, small.data(), 2, kCodecEncodeForDatabase), nullptr);
    codecSizeChanged(held.codec, 65536, 32);
    std::vector<uint8_t> large = randomPage(65536, 2);
    const uint8_t* out = codecTransform(held.codec, large.data(), 2, kCodecEncodeForDatabase);
    ASSERT_NE(out, nullptr);
    std::vector<uint8_t> stored(out, out + 65536);
    ASSERT_NE(codecTransform(held.codec, stored.data(), 2, kCodecDecodePage), nullptr);
    EXPECT_TRUE(std::equal(stored.begin(), stored.begin() + 65536 - 32, large.begin()));
}

}  // namespace sql_engine_test
