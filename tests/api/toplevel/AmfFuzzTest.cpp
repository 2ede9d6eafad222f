// The AMF readers against hostile bytes: a bounded mutation fuzz (fixed
// seed, ZINTH_AMF_FUZZ_ITERATIONS rounds) over readObject in both encodings
// and over the classic reader with ActionScript 3 values inside, seeded from
// values of every kind the writers produce; and a table of large inputs
// (megabyte strings, counts of 2^28 - 1 over a few bytes, reference and
// traits indexes past their tables, XML nested 100,000 deep, nested counts
// that claim more than the bytes left, a million distinct strings, values
// that hold themselves). Every input either reads or fails with an
// ActionScript error, within its time (and memory) bound; what reads is
// written again, and what is written reads back.
#include "api/toplevel/amf/ObjectCoding.h"
#include "api/toplevel/amf/ScriptVariableCoders.h"
#include "api/utils/DictionaryObject.h"
#include "tests/api/toplevel/PlayerToplevelFixture.h"
#include "tests/support/amf/AmfMutation.h"
#include "tests/support/timing/ThreadCpuTime.h"
#include "tests/support/vmcore/CapturedStream.h"
#include "vm/values/dates/DateObject.h"
#include "vm/values/vectors/VectorClass.h"
#include "vm/values/vectors/VectorObject.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <random>
#include <string>
#include <vector>

namespace amf_fuzz_test {

using toplevel_fixture::Atom;
using toplevel_fixture::Bytes;
using toplevel_fixture::concat;
using toplevel_fixture::ScriptObject;

class AmfFuzzTest : public toplevel_fixture::PlayerToplevelFixture {
protected:
    // Values of every kind the writers produce, nested a few levels, with
    // shared objects, repeated strings and a cycle; the bytes each is
    // written as. (The values stay on this frame while they are written: a
    // vector of atoms in system memory would keep none of them.)
    std::vector<Bytes> seeds(uint32_t encoding)
    {
        ScriptObject* plain = newObject();
        set(plain, "name", strAtom("text"));
        set(plain, "n", number(2.5));
        set(plain, "i", number(-7));
        set(plain, "big", number(1 << 29));
        set(plain, "t", tolvane::kTrueAtom);
        set(plain, "u", tolvane::kUndefinedAtom);
        set(plain, "z", tolvane::kNullObjectAtom);
        ScriptObject* shared = newObject();
        set(shared, "name", strAtom("text"));
        set(plain, "a", shared->toAtom());
        set(plain, "b", shared->toAtom());
        set(shared, "back", plain->toAtom());  // a cycle

        tolvane::ArrayObject* array = newArray({number(1), strAtom("two"), plain->toAtom(), number(3.25)});
        set(array, "named", strAtom("member"));

        auto* vector = static_cast<tolvane::VectorClass*>(toplevel->vectorClass.value())->newVector(nullptr, 3);
        vector->setUintProperty(0, shared->toAtom());
        vector->setUintProperty(1, strAtom("text"));
        vector->setUintProperty(2, number(9));

        tolvane::DictionaryObject* dictionary = newDictionary(false);
        dictionary->setAtomProperty(shared->toAtom(), array->toAtom());
        dictionary->setAtomProperty(strAtom("key"), number(4));

        tolvane::ArrayObject* all = newArray(
                {plain->toAtom(), array->toAtom(), vector->toAtom(), dictionary->toAtom(),
                 bytesOf({0x00, 0x11, 0x0A, 0x0B, 0xFF})->toAtom(), newDate(1.5e12)->toAtom(),
                 newXml("<a b=\"1\"><c>text</c><c/></a>"),
                 newArray({strAtom(std::string(70000, 'L').c_str()), number(0)})->toAtom()});
        std::vector<Bytes> out;
        for (uint32_t i = 0; i < all->getLength(); ++i)
            out.push_back(encodeOrFail(all->getUintProperty(i), encoding));
        return out;
    }

    // A classic message: an object whose member "v" holds the AMF3 bytes
    // after the switch marker, then a number member and the end mark.
    static Bytes classicMessage(const Bytes& amf3)
    {
        return concat({{0x03, 0x00, 0x01, 'v', 0x11}, amf3, {0x00, 0x01, 'n', 0x00, 0x3F, 0xF0, 0, 0, 0, 0, 0, 0},
                       {0x00, 0x00, 0x09}});
    }

    // Reads bytes with the classic reader owned by an ActionScript object;
    // failures are reported on the console, never raised.
    void readClassic(const Bytes& message)
    {
        ScriptObject* owner = newObject();
        tolvane::CapturedStream console;
        core->setTraceOutput(&console);
        tolvane::ScriptVariableParserHolder holder(owner, message.data(), static_cast<uint32_t>(message.size()),
                                                   player.get(), false);
        RCScriptAtom value;
        holder.parser()->serializeAtomAndReset(&value, false);
        core->setTraceOutput(nullptr);
    }

    struct Outcome {
        int32_t readError = 0;   // 0: read; -1: something not an Error was raised
        int32_t writeError = 0;  // writing what was read again
        int32_t rereadError = 0; // reading what was written
        double seconds = 0;
    };

    Outcome readWriteRead(const Bytes& input, uint32_t encoding)
    {
        Outcome outcome;
        const double start = testsupport::threadCpuSeconds();
        Atom value = tolvane::kUndefinedAtom;
        outcome.readError = raisedId([&] { value = decode(input, encoding); });
        if (outcome.readError == 0) {
            Bytes written;
            outcome.writeError = raisedId([&] { written = encode(value, encoding); });
            if (outcome.writeError == 0)
                outcome.rereadError = raisedId([&] { decode(written, encoding); });
        }
        outcome.seconds = testsupport::threadCpuSeconds() - start;
        return outcome;
    }
};

TEST_F(AmfFuzzTest, MutatedBytesReadOrFailWithScriptErrorsInTime)
{
    const double kBound = 1.0 * testsupport::kSanitizerSlowdown;
    const uint32_t iterations = testsupport::amfFuzzIterations();
    std::mt19937 rng(20261219);
    std::map<int32_t, uint32_t> errors;
    uint32_t reads = 0;
    for (const uint32_t encoding : {kAmf0, kAmf3}) {
        const std::vector<Bytes> pool = seeds(encoding);
        ASSERT_FALSE(pool.empty());
        for (uint32_t i = 0; i < iterations; ++i) {
            const Bytes input = testsupport::mutateAmf(pool[rng() % pool.size()], pool, rng);
            const Outcome o = readWriteRead(input, encoding);
            const std::string where = "encoding " + std::to_string(encoding) + ", round " + std::to_string(i);
            ASSERT_NE(o.readError, -1) << where << ": the reader raised something that is no Error";
            ASSERT_NE(o.writeError, -1) << where;
            EXPECT_EQ(o.rereadError, 0) << where << ": what was written does not read back";
            EXPECT_LT(o.seconds, kBound) << where;
            if (o.readError == 0)
                ++reads;
            else
                ++errors[o.readError];
            if (encoding == kAmf3 && i % 4 == 0) {
                const double start = testsupport::threadCpuSeconds();
                readClassic(classicMessage(input));
                EXPECT_LT(testsupport::threadCpuSeconds() - start, kBound) << where << " (classic)";
            }
            // Collections run during the rounds, over what earlier rounds
            // left half-read.
            if (i % 256 == 255)
                collect();
        }
    }
    // Both outcomes happen: the fuzz reached past the first byte, and it
    // made inputs the readers refuse.
    EXPECT_GT(reads, iterations / 20);
    EXPECT_GT(iterations * 2 - reads, iterations / 20);
    EXPECT_GT(errors.count(2030), 0u) << "end of file";
    EXPECT_GT(errors.count(2006), 0u) << "an index past its table";
    std::string seen;
    for (const auto& [id, n] : errors)
        seen += " " + std::to_string(id) + ":" + std::to_string(n);
    std::printf("%u rounds an encoding: %u read, errors%s\n", iterations, reads, seen.c_str());
}

// Large inputs: lengths and counts the bytes cannot hold end in EOFError
// before anything of that size is made; megabyte strings read whole.
TEST_F(AmfFuzzTest, HugeCountsAndMegabyteStringsAreBounded)
{
    const double kBound = 1.0 * testsupport::kSanitizerSlowdown;
    const Bytes megabyte(1u << 20, 'm');
    // XML text of elements nested 100,000 deep, with its AMF3 U29 length
    // and its AMF0 U32 length.
    std::string deepText;
    for (int i = 0; i < 100000; ++i)
        deepText += "<a>";
    for (int i = 0; i < 100000; ++i)
        deepText += "</a>";
    const Bytes deepXml(deepText.begin(), deepText.end());
    const auto u29Length = [](size_t length) {
        const uint32_t v = static_cast<uint32_t>(length) << 1 | 1;
        return Bytes{static_cast<uint8_t>(0x80 | (v >> 14)), static_cast<uint8_t>(0x80 | ((v >> 7) & 0x7F)),
                     static_cast<uint8_t>(v & 0x7F)};
    };
    const Bytes u32Length = {0x00, static_cast<uint8_t>(deepXml.size() >> 16), static_cast<uint8_t>(deepXml.size() >> 8),
                             static_cast<uint8_t>(deepXml.size())};
    // The largest U29, 0x1FFFFFFF: inline, a count of 2^28 - 1.
    const Bytes u29Max = {0xFF, 0xFF, 0xFF, 0xFF};
    const struct {
        const char* name;
        uint32_t encoding;
        Bytes input;
        int32_t error;  // 0: reads
    } cases[] = {
        {"AMF3 string of 2^28 - 1 bytes, 4 present", kAmf3, concat({{0x06}, u29Max, {'a', 'b', 'c', 'd'}}), 2030},
        {"AMF3 array of 2^28 - 1 items, none present", kAmf3, concat({{0x09}, u29Max, {0x01}}), 2030},
        {"AMF3 byte array of 2^28 - 1 bytes", kAmf3, concat({{0x0C}, u29Max, {0x01, 0x02}}), 2030},
        {"AMF3 int vector of 2^28 - 1 items", kAmf3, concat({{0x0D}, u29Max, {0x00, 0x00}}), 2030},
        {"AMF3 object vector of 2^28 - 1 items", kAmf3, concat({{0x10}, u29Max, {0x00, 0x01}}), 2030},
        {"AMF3 dictionary of 2^28 - 1 pairs", kAmf3, concat({{0x11}, u29Max, {0x00}}), 2030},
        {"AMF3 object with 2^25 - 1 sealed names", kAmf3, concat({{0x0A}, {0xFF, 0xFF, 0xFF, 0xF3}, {0x01}}), 2030},
        {"AMF3 string reference past the table", kAmf3, {0x06, 0x08}, 2006},
        {"AMF3 object reference past the table", kAmf3, {0x0A, 0x02}, 2006},
        {"AMF3 traits reference past the table", kAmf3, {0x0A, 0x05}, 2006},
        {"AMF3 megabyte string", kAmf3, concat({{0x06, 0x80 | 0x00, 0x80 | 0x40, 0x80, 0x01}, megabyte}), 0},
        {"AMF0 long string of 2^32 - 1 bytes", kAmf0, {0x0C, 0xFF, 0xFF, 0xFF, 0xFF, 'a'}, 2030},
        {"AMF0 strict array of 2^32 - 1 items", kAmf0, {0x0A, 0xFF, 0xFF, 0xFF, 0xFF, 0x00}, 2030},
        {"AMF0 ECMA array counting 2^32 - 1", kAmf0, {0x08, 0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0x00, 0x09}, 0},
        {"AMF0 reference past the table", kAmf0, {0x07, 0x12, 0x34}, 2006},
        {"AMF0 megabyte long string", kAmf0, concat({{0x0C, 0x00, 0x10, 0x00, 0x00}, megabyte}), 0},
    };
    for (const auto& c : cases) {
        const Outcome o = readWriteRead(c.input, c.encoding);
        EXPECT_EQ(o.readError, c.error) << c.name;
        EXPECT_EQ(o.writeError, 0) << c.name;
        EXPECT_EQ(o.rereadError, 0) << c.name;
        EXPECT_LT(o.seconds, kBound) << c.name;
    }
    // XML text nested 100,000 deep reads as one value in time under each
    // XML marker. (Printed again it would take gigabytes of indentation:
    // not written back here.)
    const struct {
        const char* name;
        uint32_t encoding;
        Bytes input;
    } xmlCases[] = {
        {"AMF3 XML", kAmf3, concat({{0x0B}, u29Length(deepXml.size()), deepXml})},
        {"AMF3 XML document", kAmf3, concat({{0x07}, u29Length(deepXml.size()), deepXml})},
        {"AMF0 XML document", kAmf0, concat({{0x0F}, u32Length, deepXml})},
    };
    for (const auto& c : xmlCases) {
        const double start = testsupport::threadCpuSeconds();
        uint32_t left = 1;
        Atom value = tolvane::kUndefinedAtom;
        EXPECT_EQ(raisedId([&] { value = decode(c.input, c.encoding, &left); }), 0) << c.name;
        EXPECT_LT(testsupport::threadCpuSeconds() - start, kBound) << c.name;
        EXPECT_TRUE(tolvane::isNonNullObject(value)) << c.name;
        EXPECT_EQ(left, 0u) << c.name;
    }
}


// A U29 as the AMF3 reader takes it.
void appendU29(Bytes& out, uint32_t value)
{
    if (value < 0x80) {
        out.push_back(static_cast<uint8_t>(value));
    } else if (value < 0x4000) {
        out.insert(out.end(), {static_cast<uint8_t>(0x80 | (value >> 7)), static_cast<uint8_t>(value & 0x7F)});
    } else if (value < 0x200000) {
        out.insert(out.end(), {static_cast<uint8_t>(0x80 | (value >> 14)), static_cast<uint8_t>(0x80 | ((value >> 7) & 0x7F)),
                               static_cast<uint8_t>(value & 0x7F)});
    } else {
        out.insert(out.end(), {static_cast<uint8_t>(0x80 | (value >> 22)), static_cast<uint8_t>(0x80 | ((value >> 15) & 0x7F)),
                               static_cast<uint8_t>(0x80 | ((value >> 8) & 0x7F)), static_cast<uint8_t>(value & 0xFF)});
    }
}

// A count in a container's header says how many elements follow, not how
// much room to take before they arrive: a thousand arrays or object vectors
// nested in one another, each claiming 100,000 elements over the 100 KB that
// follow, take a few megabytes while they are read, not the gigabyte that
// reserving each count (or the bytes left) once per level would. A fixed
// object vector is fixed with its whole length once its last element is in,
// also when an element is the vector itself.
TEST_F(AmfFuzzTest, NestedCountsTakeOnlyTheRoomTheirElementsFill)
{
    constexpr uint32_t kLevels = 1000;
    constexpr uint32_t kClaimed = 100000;
    const struct {
        const char* name;
        Bytes first;  // the header of the outermost level
        Bytes each;   // the header of every level inside it
    } rows[] = {
        {"arrays", concat({{0x09}, {}, {0x01}}), concat({{0x09}, {}, {0x01}})},
        {"object vectors", concat({{0x10}, {}, {0x00, 0x03, '*'}}), concat({{0x10}, {}, {0x00, 0x00}})},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        Bytes data;
        for (uint32_t level = 0; level < kLevels; ++level) {
            const Bytes& header = level == 0 ? row.first : row.each;
            data.push_back(header[0]);
            appendU29(data, kClaimed << 1 | 1);
            data.insert(data.end(), header.begin() + 1, header.end());
        }
        data.resize(data.size() + kClaimed + 10, 0x01);  // nulls
        collect();
        const size_t before = gc->bytesInUse();
        const double start = testsupport::threadCpuSeconds();
        EXPECT_EQ(raisedId([&] { decode(data, kAmf3); }), 2030);
        const double spent = testsupport::threadCpuSeconds() - start;
        const size_t grown = gc->bytesInUse() > before ? gc->bytesInUse() - before : 0;
        EXPECT_LT(grown, size_t{32} << 20) << "input " << data.size() << " bytes";
        EXPECT_LT(spent, 1.0 * testsupport::kSanitizerSlowdown);
    }

    // Vector.<*> of three, fixed: 1, 2 and itself.
    const Bytes fixedVector = {0x10, 0x07, 0x01, 0x03, '*', 0x04, 0x01, 0x04, 0x02, 0x10, 0x00};
    const Atom read = decodeOrFail(fixedVector, kAmf3);
    auto* vector = dynamic_cast<tolvane::ObjectVectorObject*>(tolvane::atomToObject(read));
    ASSERT_NE(vector, nullptr);
    EXPECT_TRUE(vector->get_fixed());
    ASSERT_EQ(vector->get_length(), 3u);
    EXPECT_EQ(core->atomToNumber(vector->getUintProperty(0)), 1);
    EXPECT_EQ(core->atomToNumber(vector->getUintProperty(1)), 2);
    EXPECT_EQ(vector->getUintProperty(2), read);
    EXPECT_EQ(toplevel_fixture::hex(encodeOrFail(read, kAmf3)), toplevel_fixture::hex(fixedVector));
    // One not fixed stays open to appends.
    const Bytes openVector = {0x10, 0x03, 0x00, 0x03, '*', 0x04, 0x05};
    auto* open = dynamic_cast<tolvane::ObjectVectorObject*>(tolvane::atomToObject(decodeOrFail(openVector, kAmf3)));
    ASSERT_NE(open, nullptr);
    EXPECT_FALSE(open->get_fixed());
    EXPECT_EQ(open->get_length(), 1u);
}

// A million distinct strings fill the string table in time, and a reference
// to the last one finds it; containers that hold themselves (arrays,
// objects, dictionaries as key and value, AMF0 objects) read as the same
// object and are written again as the same bytes.
TEST_F(AmfFuzzTest, AMillionStringsAndValuesThatHoldThemselves)
{
    constexpr uint32_t kStrings = 1000000;
    Bytes strings = {0x09};
    appendU29(strings, (kStrings + 1) << 1 | 1);
    strings.push_back(0x01);
    for (uint32_t i = 0; i < kStrings; ++i) {
        const std::string text = "s" + std::to_string(i);
        strings.push_back(0x06);
        appendU29(strings, static_cast<uint32_t>(text.size()) << 1 | 1);
        strings.insert(strings.end(), text.begin(), text.end());
    }
    strings.push_back(0x06);
    appendU29(strings, (kStrings - 1) << 1);
    const double start = testsupport::threadCpuSeconds();
    const Atom value = decodeOrFail(strings, kAmf3);
    EXPECT_LT(testsupport::threadCpuSeconds() - start, 3.0 * testsupport::kSanitizerSlowdown);
    auto* array = dynamic_cast<tolvane::ArrayObject*>(tolvane::atomToObject(value));
    ASSERT_NE(array, nullptr);
    ASSERT_EQ(array->getLength(), kStrings + 1);
    const std::string last = "s" + std::to_string(kStrings - 1);
    EXPECT_EQ(text(array->getUintProperty(kStrings)), last);
    EXPECT_EQ(text(array->getUintProperty(kStrings - 1)), last);
    EXPECT_EQ(text(array->getUintProperty(12345)), "s12345");

    const struct {
        const char* name;
        uint32_t encoding;
        Bytes input;
    } loops[] = {
        {"AMF3 array holding itself", kAmf3, {0x09, 0x03, 0x01, 0x09, 0x00}},
        {"AMF3 object whose member is itself", kAmf3, {0x0A, 0x0B, 0x01, 0x03, 'a', 0x0A, 0x00, 0x01}},
        {"AMF3 dictionary keyed by itself holding itself", kAmf3, {0x11, 0x03, 0x00, 0x11, 0x00, 0x11, 0x00}},
        {"AMF0 object whose member is itself", kAmf0, {0x03, 0x00, 0x01, 'a', 0x07, 0x00, 0x00, 0x00, 0x00, 0x09}},
    };
    for (const auto& loop : loops) {
        SCOPED_TRACE(loop.name);
        const Atom self = decodeOrFail(loop.input, loop.encoding);
        ASSERT_TRUE(tolvane::isNonNullObject(self));
        ScriptObject* object = tolvane::atomToObject(self);
        const int32_t index = object->nextNameIndex(0);
        ASSERT_GT(index, 0);
        EXPECT_EQ(object->nextValue(index), self);
        if (dynamic_cast<tolvane::DictionaryObject*>(object)) {
            EXPECT_EQ(object->nextName(index), self);
        }
        EXPECT_EQ(toplevel_fixture::hex(encodeOrFail(self, loop.encoding)), toplevel_fixture::hex(loop.input));
    }
}

}  // namespace amf_fuzz_test
