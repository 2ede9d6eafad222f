// Mutated property lists and string tables: bytes flipped, cut, duplicated,
// removed, and deep nesting inserted. Nothing may crash or read outside the
// input (each input sits in a buffer of exactly its size, so the sanitizer
// sees any overread); every result is a whole value or "not read"; reading is
// deterministic. ZINTH_HOST_PLIST_FUZZ_ITERATIONS and
// ZINTH_HOST_STRINGS_FUZZ_ITERATIONS set the number of documents.
#include "host/found/PropertyListReader.h"
#include "host/found/StringsTable.h"

#include "tests/host/found/FoundTestFiles.h"
#include "tests/support/timing/ThreadCpuTime.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

using host::PropertyListReader;
using host::PropertyValue;
using host::StringsTable;

// Used when the variable is unset, empty, not a number, zero or negative.
constexpr int kDefaultFuzzIterations = 1500;

// strtol takes the leading digits, so "200x" gives 200, while "abc" gives 0 and so the default.
int fuzzIterations(const char* variable) {
    const char* text = std::getenv(variable);
    if (!text || !*text) {
        return kDefaultFuzzIterations;
    }
    const long value = std::strtol(text, nullptr, 10);
    return value > 0 ? static_cast<int>(value) : kDefaultFuzzIterations;
}

// The bytes in a heap block of exactly their size.
class ExactBytes {
public:
    // A std::string keeps a terminating null after its bytes, and perhaps spare capacity, so
    // reading one past the end could go unnoticed there. Empty input still gets a one-byte block,
    // but the view's length stays 0.
    explicit ExactBytes(const std::string& bytes)
        : m_size(bytes.size()), m_data(new char[bytes.empty() ? 1 : bytes.size()]) {
        std::copy(bytes.begin(), bytes.end(), m_data.get());
    }
    // The view borrows the block, so this object must outlive each use of it.
    std::string_view view() const { return {m_data.get(), m_size}; }

private:
    size_t m_size;
    std::unique_ptr<char[]> m_data;
};

// mutate() picks a kind by casting a number from 0 to 4, so a new kind also needs a larger modulus
// there.
enum class Mutation { Flip, Cut, Duplicate, Remove, Nest };

struct Mutated {
    std::string bytes;
    // Stays true only if each step was a Cut. The bytes are then a plain prefix of the base, cutAt
    // bytes long: cuts at 60 and then at 20 leave the first 20 bytes.
    bool onlyCut = true;
    size_t cutAt = std::string::npos;
};

// Applies one to three steps, each to the result of the one before. All choices come from the
// generator passed in, so the same generator state gives the same document again.
Mutated mutate(const std::string& base, std::mt19937& random, const std::string& nestOpen) {
    Mutated result{base};
    std::string& bytes = result.bytes;
    const int steps = 1 + static_cast<int>(random() % 3);
    for (int step = 0; step < steps; ++step) {
        const auto kind = static_cast<Mutation>(random() % 5);
        // An earlier cut or removal may have emptied the text; the test avoids a remainder by
        // zero. Otherwise the position is below the size, so a cut always shortens.
        const size_t at = bytes.empty() ? 0 : random() % bytes.size();
        if (kind != Mutation::Cut) {
            result.onlyCut = false;
        }
        switch (kind) {
        case Mutation::Flip:
            if (!bytes.empty()) {
                // Half the time one bit is flipped, otherwise the byte is replaced by a random
                // one, which may happen to equal the old.
                bytes[at] = static_cast<char>(random() % 2 ? bytes[at] ^ (1 << (random() % 8)) : random() % 256);
            }
            break;
        case Mutation::Cut:
            bytes.resize(at);
            result.cutAt = std::min(result.cutAt, at);
            break;
        case Mutation::Duplicate: {
            const size_t length = std::min<size_t>(bytes.size() - at, 1 + random() % 64);
            const std::string piece = bytes.substr(at, length);
            // The target is a fresh position, so the piece may land inside the very range it was
            // copied from.
            bytes.insert(bytes.empty() ? 0 : random() % bytes.size(), piece);
            break;
        }
        case Mutation::Remove:
            bytes.erase(at, std::min<size_t>(bytes.size() - at, 1 + random() % 32));
            break;
        case Mutation::Nest: {
            std::string nest;
            // Half of the nests are 10,000 levels deep, enough to strain a reader that recurses
            // without a limit; the rest have 1 to 600 levels. Only openers are inserted, never the
            // matching closers.
            const size_t depth = random() % 2 ? 10'000 : 1 + random() % 600;
            nest.reserve(depth * nestOpen.size());
            for (size_t i = 0; i < depth; ++i) {
                nest += nestOpen;
            }
            bytes.insert(at, nest);
            break;
        }
        }
    }
    return result;
}

// The deepest nesting of containers in a value, walked with a stack of its own.
size_t containerDepth(const PropertyValue& root) {
    size_t deepest = 0;
    // Each value is paired with the number of containers around it. A lone string gives 0, an
    // empty array 1, an array within an array 2.
    std::vector<std::pair<const PropertyValue*, size_t>> pending{{&root, 0}};
    while (!pending.empty()) {
        // This copies the pair; a reference would dangle after the pop_back below.
        const auto [value, depth] = pending.back();
        pending.pop_back();
        if (const PropertyValue::Array* items = value->asArray()) {
            deepest = std::max(deepest, depth + 1);
            for (const PropertyValue& item : *items) {
                pending.emplace_back(&item, depth + 1);
            }
        } else if (const PropertyValue::Dictionary* entries = value->asDictionary()) {
            deepest = std::max(deepest, depth + 1);
            for (const auto& entry : *entries) {
                pending.emplace_back(&entry.second, depth + 1);
            }
        }
    }
    return deepest;
}

std::vector<std::string> plistSeeds() {
    // The seeds cover a dictionary with many value types, nested arrays, and a root that is a bare
    // string. Each must be readable unmutated, which the test asserts first.
    const std::string head = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                             "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" \"x.dtd\">\n<plist version=\"1.0\">";
    return {
        head + "<dict><key>CFBundleIdentifier</key><string>org.cosvela.qdx</string>"
               "<key>UIStatusBarHidden</key><false/><key>CTInitialWindowTitle</key><string></string>"
               "<key>CTMaxSWFMajorVersion</key><integer>10</integer><key>scale</key><real>2.5e0</real>"
               "<key>list</key><array><string>a&amp;b &#233;<![CDATA[<x>]]></string><true/></array>"
               "<key>when</key><date>2011-03-09T12:30:05Z</date><key>bytes</key><data>AAEC/w==</data>"
               "<!-- comment --><key>nested</key><dict><key>d</key><array><dict/></array></dict></dict></plist>\n",
        head + "<array><array><array><string>deep</string></array></array><integer>-1</integer></array></plist>",
        head + "<string>just one &lt;string&gt;</string></plist>",
    };
}

TEST(HostFoundFuzz, MutatedPropertyListsAreReadWholeOrNotAtAll) {
    const int iterations = fuzzIterations("ZINTH_HOST_PLIST_FUZZ_ITERATIONS");
    const std::vector<std::string> seeds = plistSeeds();
    std::vector<size_t> seedEnds;
    for (const std::string& seed : seeds) {
        ASSERT_TRUE(PropertyListReader::read(seed)) << seed;
        // 8 is the length of "</plist>", so this is the offset just past the closing tag. Only the
        // first seed has anything after it, a newline, so a cut that removes just that newline may
        // still be read.
        seedEnds.push_back(seed.rfind("</plist>") + 8);
    }
    const std::string nestOpens[] = {"<array>", "<dict><key>k</key>", "<plist>", "<string>"};
    const double start = testsupport::threadCpuSeconds();
    int read = 0;
    for (int i = 0; i < iterations; ++i) {
        // Seeding from the index alone makes a failing iteration repeatable without running those
        // before it. The product wraps in 32 bits: iteration 0 seeds with 1, iteration 1 with
        // 2654435762.
        std::mt19937 random(static_cast<uint32_t>(i) * 2654435761u + 1);
        const size_t seedIndex = random() % seeds.size();
        Mutated mutated = mutate(seeds[seedIndex], random, nestOpens[random() % 4]);
        if (random() % 4 == 0) {
            mutated.bytes = foundUtf16Bytes(std::string(), false, true) + mutated.bytes;  // a stray mark
            // With bytes put in front, the input is no longer a prefix of its seed, and cutAt no
            // longer describes it.
            mutated.onlyCut = false;
        }
        const ExactBytes input(mutated.bytes);
        const auto first = PropertyListReader::read(input.view());
        const auto second = PropertyListReader::read(input.view());
        ASSERT_EQ(first.has_value(), second.has_value()) << "iteration " << i;
        // Refusing a damaged document is a valid outcome; the checks below are for those that were
        // accepted.
        if (!first) {
            continue;
        }
        ++read;
        ASSERT_TRUE(*first == *second) << "iteration " << i;
        ASSERT_LE(containerDepth(*first), PropertyListReader::kMaxDepth) << "iteration " << i;
        if (mutated.onlyCut) {
            ASSERT_GE(mutated.cutAt, seedEnds[seedIndex]) << "a document cut before its end was read, iteration " << i;
        }
    }
    // CPU time of this thread, so a busy machine does not fail the test. The bound covers the
    // whole loop and catches input that makes reading extremely slow.
    EXPECT_LT(testsupport::threadCpuSeconds() - start, 120.0 * testsupport::kSanitizerSlowdown);
    RecordProperty("documents_read", read);
}

TEST(HostFoundFuzz, MutatedStringTablesAreReadWholeOrNotAtAll) {
    const int iterations = fuzzIterations("ZINTH_HOST_STRINGS_FUZZ_ITERATIONS");
    const std::string source =
        "/* header */\n\"IDS_CONSOLE_TITLE\" = \"Decoraci\xC3\xB3n\";\n// note\n"
        "\"quote\" = \"say \\\"hola\\\" \\n \\U00E9 \\UD83D\\UDE00 \\101\";\n"
        "plain = \"x\";\n\"self\";\n\"last\" = \"\xF0\x9F\x8F\xA0\"";
    // The undamaged table is the reference that cut versions are compared with. Its last entry has
    // no semicolon, and the parser must accept that.
    const auto whole = StringsTable::parse(source);
    ASSERT_TRUE(whole);
    const double start = testsupport::threadCpuSeconds();
    for (int i = 0; i < iterations; ++i) {
        std::mt19937 random(static_cast<uint32_t>(i) * 40503u + 7);
        // 0 keeps the mutated text as it is; 1 and 2 convert it to UTF-16, differing in the flag
        // handed to the helper.
        const int encoding = static_cast<int>(random() % 3);
        Mutated mutated = mutate(source, random, random() % 2 ? "{" : "/* ");
        std::string bytes = mutated.bytes;
        if (encoding != 0) {
            // Mutate the UTF-16 form too, so that units are cut and flipped.
            bytes = foundUtf16Bytes(host::StringsTable::parse(mutated.bytes) ? mutated.bytes : source, encoding == 2,
                                    random() % 2);
            // The explicit length is needed because the literal begins with a null byte; without
            // it the string would be empty and nothing would be nested.
            Mutated again = mutate(bytes, random, std::string("\0{", 2));
            bytes = again.bytes;
            mutated.onlyCut = false;
        }
        const ExactBytes input(bytes);
        const auto first = StringsTable::parse(input.view());
        const auto second = StringsTable::parse(input.view());
        ASSERT_EQ(first.has_value(), second.has_value()) << "iteration " << i;
        if (!first) {
            continue;
        }
        ASSERT_TRUE(*first == *second) << "iteration " << i;
        // Unlike a property list, a table cut short may still be read, with fewer entries. Each
        // entry that remains must have a key and a full value from the source, so a half-read last
        // string may not appear.
        if (mutated.onlyCut) {
            for (const auto& [key, value] : first->entries()) {
                const std::string* expected = whole->find(key);
                ASSERT_NE(expected, nullptr) << "iteration " << i << " made up " << key;
                ASSERT_EQ(value, *expected) << "iteration " << i << ": a cut gave a partial value";
            }
        }
    }
    EXPECT_LT(testsupport::threadCpuSeconds() - start, 120.0 * testsupport::kSanitizerSlowdown);
}

}  // namespace
