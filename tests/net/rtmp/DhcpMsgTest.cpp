// DHCP messages: the request as written (fixed part, transaction id byte
// order, cookie, options in code order), the insertion order of equal and
// higher codes, datagrams that parse or fail, a round trip, and hostile
// datagrams (64 KiB of options, 10,000 options, the orders that would make
// insertion walk the whole list, mutated replies) under a time bound.
#include "net/rtmp/DhcpMsg.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace rtmpdhcptest {
namespace {

using Bytes = std::vector<uint8_t>;

// The codes of a message's options in list order.
std::vector<int> codes(DhcpMsg& message)
{
    std::vector<int> out;
    // Follows the next links until null, so an empty message gives an empty vector; the failed
    // rows of the parse test compare against exactly that.
    for (DhcpOption* option = message.firstOption(); option; option = option->next)
        out.push_back(option->code);
    return out;
}

// serialize hands over a new[] array and writes its size through the pointer, so the owner must be
// the array form of unique_ptr. The bytes are copied out before the array is freed on return.
Bytes serialized(DhcpMsg& message)
{
    uint32_t length = 0;
    std::unique_ptr<uint8_t[]> bytes(message.serialize(&length));
    return Bytes(bytes.get(), bytes.get() + length);
}

// A fixed part with the cookie (op 2) followed by the option bytes.
Bytes datagram(const Bytes& options, size_t fixed = DhcpMsg::kFixedBytes)
{
    Bytes bytes(fixed, 0);
    if (fixed >= 1)
        bytes[0] = 2;
    // The cookie fills offsets 236 to 239, so it is written only when the whole fixed part fits. A
    // call with fixed = 239 gives a datagram one byte short and without any cookie byte.
    if (fixed >= 240) {
        bytes[236] = 99;
        bytes[237] = 130;
        bytes[238] = 83;
        bytes[239] = 99;
    }
    bytes.insert(bytes.end(), options.begin(), options.end());
    return bytes;
}

TEST(DhcpMsgTest, ARequestIsWrittenAsTheWireFormatSays)
{
    DhcpMsg request(1);
    // A message built with an op starts with two options of its own, 60 and the end mark 255; the
    // default constructor used in later tests starts with none.
    EXPECT_EQ(codes(request), (std::vector<int>{60, 255}));
    Bytes bytes = serialized(request);
    // 240 fixed bytes, then code and length, 32 bytes of text and the end mark, 275 in all. The
    // end mark is a single byte with no length after it.
    ASSERT_EQ(bytes.size(), 240u + 2 + 32 + 1);
    EXPECT_EQ(bytes[0], 1);
    EXPECT_EQ(bytes[1], 0);
    EXPECT_EQ(bytes[2], 0);
    EXPECT_EQ(bytes[3], 0);
    // Each byte is widened to uint32_t before its shift, because a byte of 128 or more shifted by
    // 24 as a plain int would reach the sign bit. Bytes 78 56 34 12 in hex read back as
    // 0x12345678.
    const uint32_t xid = uint32_t{bytes[4]} | uint32_t{bytes[5]} << 8 | uint32_t{bytes[6]} << 16 | uint32_t{bytes[7]} << 24;
    EXPECT_EQ(xid, request.xid) << "the transaction id goes least significant byte first";
    for (size_t k = 8; k < 236; ++k)
        ASSERT_EQ(bytes[k], 0) << k;
    EXPECT_EQ(Bytes(bytes.begin() + 236, bytes.begin() + 240), (Bytes{99, 130, 83, 99}));
    EXPECT_EQ(bytes[240], 60);
    EXPECT_EQ(bytes[241], 32);
    EXPECT_EQ(std::string(bytes.begin() + 242, bytes.begin() + 274), "Telvo Zinth Proxy Auto-Discovery");
    EXPECT_EQ(bytes[274], 255);

    // Discovery's three options land in code order.
    const uint8_t inform = 8;
    const uint8_t vendor = 43;
    // Added as 53, 55, 43 on purpose: the list has to sort them in front of the 60 and 255 already
    // there, rather than append them.
    request.addOption(new DhcpOption(53, 1, &inform));
    request.addOption(new DhcpOption(55, 1, &vendor));
    request.addOption(new DhcpOption(43, 3, reinterpret_cast<const uint8_t*>("t=1")));
    EXPECT_EQ(codes(request), (std::vector<int>{43, 53, 55, 60, 255}));
    bytes = serialized(request);
    // The three new options take 2 + 3, 2 + 1 and 2 + 1 bytes, so 11 bytes come before option 60
    // and the comparison below covers offsets 240 to 250.
    ASSERT_EQ(bytes.size(), 240u + 5 + 3 + 3 + 34 + 1);
    EXPECT_EQ(Bytes(bytes.begin() + 240, bytes.begin() + 251), (Bytes{43, 3, 't', '=', '1', 53, 1, 8, 55, 1, 43}));
}

TEST(DhcpMsgTest, OptionsGoBeforeHigherCodesAndAfterTheFirstOfTheirCode)
{
    struct Row {
        const char* name;
        std::vector<std::pair<int, char>> added;
        std::string order;
    };
    // Pads, code 0, are exempt from the ordering and go last at the moment they are added. In the
    // "pbaq" row the list grows p, pa, paq, and then code 3 goes before code 5, giving pbaq. For
    // repeated codes the newcomer goes right behind the first one: x, xy, xzy.
    const Row rows[] = {
        {"ascending", {{1, 'a'}, {2, 'b'}, {3, 'c'}}, "abc"},
        {"descending", {{3, 'c'}, {2, 'b'}, {1, 'a'}}, "abc"},
        {"a second 43 before a higher code", {{43, 'x'}, {60, 'v'}, {43, 'y'}}, "xyv"},
        {"a third 43 directly after the first", {{43, 'x'}, {43, 'y'}, {43, 'z'}}, "xzy"},
        {"a pad goes to the end as it is added", {{0, 'p'}, {5, 'a'}, {0, 'q'}, {3, 'b'}}, "pbaq"},
        {"a code above every other at the end", {{0, 'p'}, {255, 'e'}}, "pe"},
        {"below a code that follows pads", {{0, 'p'}, {9, 'a'}, {4, 'b'}}, "pba"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        DhcpMsg message;
        for (const auto& [code, tag] : row.added) {
            // This byte goes out of scope before the order is read below, so the row can pass only
            // if the option keeps its own copy of the data.
            const uint8_t byte = static_cast<uint8_t>(tag);
            message.addOption(new DhcpOption(static_cast<uint8_t>(code), 1, &byte));
        }
        std::string order;
        for (DhcpOption* option = message.firstOption(); option; option = option->next)
            order += static_cast<char>(option->data[0]);
        EXPECT_EQ(order, row.order);
    }
}

TEST(DhcpMsgTest, FindOptionStartsWhereItIsTold)
{
    DhcpMsg message;
    const uint8_t a = 'a', b = 'b';
    message.addOption(new DhcpOption(43, 1, &a));
    message.addOption(new DhcpOption(43, 1, &b));
    message.addOption(new DhcpOption(60, 1, &a));
    DhcpOption* first = message.findOption(43);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->data[0], 'a');
    // The search includes the option it is given, so going on after a hit means passing its next.
    // Passing first itself would find 'a' again.
    DhcpOption* second = message.findOption(43, first->next);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->data[0], 'b');
    EXPECT_EQ(message.findOption(43, second->next), nullptr);
    EXPECT_EQ(message.findOption(53), nullptr);
    // An option built without data has none and length 0.
    DhcpOption bare(43, 5, nullptr);
    EXPECT_EQ(bare.length, 0);
    EXPECT_EQ(bare.data, nullptr);
    DhcpOption empty;
    EXPECT_EQ(empty.code, 255);
    // first and second point into the list being cleared, so nothing may read them after this
    // call.
    message.clearOptions();
    EXPECT_EQ(message.firstOption(), nullptr);
    EXPECT_EQ(message.findOption(43), nullptr);
}

TEST(DhcpMsgTest, DatagramsParseOrFail)
{
    struct Row {
        const char* name;
        Bytes bytes;
        bool parses;
        std::vector<int> codes;
    };
    // Only the last cookie byte differs, so a check that stopped after three bytes would let this
    // row through.
    Bytes wrongCookie = datagram({});
    wrongCookie[239] = 98;
    // The end mark is neither required nor final: the rows ending in 60, 53, 43 and in a lone 43
    // parse without it, and the three zeros after 255 are kept as options of their own. A length
    // of 0, or one larger than the bytes left (5 with 2 remaining), fails the whole datagram.
    const std::vector<Row> rows = {
        {"239 bytes", datagram({}, 239), false, {}},
        {"240 bytes without options", datagram({}), true, {}},
        {"a wrong cookie", wrongCookie, false, {}},
        {"an option of length 0", datagram({53, 0, 255}), false, {}},
        {"an option cut short", datagram({43, 5, 'a', 'b'}), false, {}},
        {"a code without its length", datagram({53, 1, 5, 43}), false, {}},
        {"pads after the end", datagram({53, 1, 5, 255, 0, 0, 0}), true, {53, 255, 0, 0, 0}},
        {"pads first", datagram({0, 0, 60, 1, 'T', 255}), true, {0, 0, 60, 255}},
        {"options out of order", datagram({60, 1, 'T', 53, 1, 5, 43, 2, 'a', 'b'}), true, {43, 53, 60}},
        {"an option filling the rest exactly", datagram({43, 3, 'a', 'b', 'c'}), true, {43}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        DhcpMsg message;
        EXPECT_EQ(message.parse(row.bytes.data(), static_cast<uint32_t>(row.bytes.size())), row.parses);
        EXPECT_EQ(codes(message), row.codes) << "a failed parse leaves no options";
    }
    DhcpMsg message;
    // 300 is above the 240-byte minimum, so it is the null pointer and not the length that has to
    // be refused.
    EXPECT_FALSE(message.parse(nullptr, 300));
}

TEST(DhcpMsgTest, AParsedDatagramIsWrittenBackByteForByte)
{
    // The options are already in code order. Parsing sorts them, so an unordered datagram would be
    // written back with its options rearranged and the final comparison would fail.
    Bytes bytes = datagram({43, 4, 't', 'a', 'g', '=', 53, 1, 5, 60, 11, 'T', 'e', 'l', 'v', 'o', ' ', 'Z', 'i', 'n',
                            't', 'h', 255});
    // The seed is fixed, so every run fills the fixed part with the same bytes.
    std::mt19937 random(240);
    // Offsets 1 to 235 leave out the op at 0 and the cookie at 236, the two values the test needs
    // to know.
    for (size_t k = 1; k < 236; ++k)
        bytes[k] = static_cast<uint8_t>(random());
    DhcpMsg message;
    ASSERT_TRUE(message.parse(bytes.data(), static_cast<uint32_t>(bytes.size())));
    EXPECT_EQ(message.op, 2);
    EXPECT_EQ(message.xid, uint32_t{bytes[4]} | uint32_t{bytes[5]} << 8 | uint32_t{bytes[6]} << 16 |
                               uint32_t{bytes[7]} << 24);
    EXPECT_EQ(std::memcmp(message.chaddr, bytes.data() + 28, 16), 0);
    // file starts at 108 and is 128 bytes long, so it ends at 236, right where the cookie begins.
    EXPECT_EQ(std::memcmp(message.file, bytes.data() + 108, 128), 0);
    EXPECT_EQ(serialized(message), bytes);
}

TEST(DhcpMsgTest, HostileDatagramsParseWithinTheirBound)
{
    using Clock = std::chrono::steady_clock;
    struct Row {
        const char* name;
        Bytes options;
        bool parses;
        int count;
    };
    // With the fixed part the datagram is exactly 65536 bytes. Each pad is an option of one byte,
    // so the expected count equals the vector's size.
    Bytes pads(65536 - 240, 0);
    Bytes tenThousand;
    for (int k = 0; k < 10000; ++k) {
        // Runs through 1 to 254 and starts over (k = 253 gives 254, k = 254 gives 1), so it never
        // yields the two codes without a length byte, 0 and 255.
        const uint8_t code = static_cast<uint8_t>(1 + k % 254);
        tenThousand.insert(tenThousand.end(), {code, 1, static_cast<uint8_t>(k)});
    }
    // Low codes first, then a higher one many times, then pads: an
    // insertion that walked the list would cost its square.
    Bytes walkers;
    for (int k = 0; k < 10000; ++k)
        walkers.insert(walkers.end(), {1, 1, 0});
    for (int k = 0; k < 10000; ++k)
        walkers.insert(walkers.end(), {2, 1, 0});
    // The pads separate the codes 2 from the codes 3 that follow. The four groups add up to 10000
    // + 10000 + 5000 + 3000 = 28000 options.
    walkers.insert(walkers.end(), 5000, 0);
    for (int k = 0; k < 3000; ++k)
        walkers.insert(walkers.end(), {3, 1, 0});
    // The last option claims 9 bytes and has 1, so the failure comes only after 10,000 good
    // options, all of which have to be dropped again.
    Bytes cutAtTheEnd = tenThousand;
    cutAtTheEnd.insert(cutAtTheEnd.end(), {43, 9, 1});
    const std::vector<Row> rows = {
        {"64 KiB of pads", pads, true, static_cast<int>(pads.size())},
        {"10,000 options", tenThousand, true, 10000},
        {"insertions that would walk the list", walkers, true, 28000},
        {"10,000 options and a cut one", cutAtTheEnd, false, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const Bytes bytes = datagram(row.options);
        const auto start = Clock::now();
        DhcpMsg message;
        EXPECT_EQ(message.parse(bytes.data(), static_cast<uint32_t>(bytes.size())), row.parses);
        EXPECT_EQ(message.optionCount(), row.count);
        if (row.parses) {
            int previous = 1;
            for (DhcpOption* option = message.firstOption(); option; option = option->next) {
                if (option->code == 0)
                    continue;
                ASSERT_GE(option->code, previous) << "options other than pads stay in code order";
                previous = option->code;
            }
            // Only the sizes are compared, because sorting may move options; each one must still
            // be written with as many bytes as it was read from.
            EXPECT_EQ(serialized(message).size(), bytes.size());
        }
        EXPECT_LT(Clock::now() - start, std::chrono::seconds(2));
    }

    // Mutated replies: each its own heap block, every one parses or fails
    // cleanly and a parsed one is written back unchanged.
    std::mt19937 random(1833);
    // 240 bytes plus options of 6, 3, 5 and 1 bytes make 255.
    const Bytes reply = datagram({43, 4, 't', 'a', 'g', '=', 53, 1, 5, 60, 3, 'T', 'e', 'l', 255});
    const auto start = Clock::now();
    for (int round = 0; round < 20000; ++round) {
        Bytes mutated = reply;
        const int edits = 1 + static_cast<int>(random() % 6);
        for (int e = 0; e < edits; ++e) {
            // Edits land from offset 236 on, in the cookie or the options, because the fields
            // before them hold nothing that decides whether a datagram parses.
            const size_t at = 236 + random() % (mutated.size() - 236);
            switch (random() % 3) {
            case 0:
                mutated[at] = static_cast<uint8_t>(random());
                break;
            case 1:
                mutated.insert(mutated.begin() + static_cast<std::ptrdiff_t>(at), static_cast<uint8_t>(random()));
                break;
            default:
                // Keeps the modulo above from ever being zero. Six erasures from 255 bytes still
                // leave 249, so with the present numbers the limit is not reached.
                if (mutated.size() > 238)
                    mutated.erase(mutated.begin() + static_cast<std::ptrdiff_t>(at));
                break;
            }
        }
        // The block has exactly the datagram's size, whereas a vector may have spare capacity
        // behind its last element. A read past the end then leaves the allocation, where a memory
        // checker can notice it.
        std::unique_ptr<uint8_t[]> block(new uint8_t[mutated.size()]);
        std::memcpy(block.get(), mutated.data(), mutated.size());
        DhcpMsg message;
        if (message.parse(block.get(), static_cast<uint32_t>(mutated.size())))
            ASSERT_EQ(serialized(message).size(), mutated.size()) << round;
        else
            ASSERT_EQ(message.firstOption(), nullptr) << round;
    }
    EXPECT_LT(Clock::now() - start, std::chrono::seconds(10));
}

}  // namespace
}  // namespace rtmpdhcptest
