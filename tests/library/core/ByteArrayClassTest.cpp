// ByteArray's compiled methods, CompressionAlgorithm and ByteArray's
// interface binding on the started builtin block: the methods choose the
// compression format and forward to the natives, as content calls them.
#include "StartedCore.h"

#include "builtin.ids.h"

#include "vm/core/Toplevel.h"
#include "vm/objects/AbcEnv.h"
#include "vm/values/bytes/ByteArrayObject.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace tolvane {
namespace {

// Builds a fresh array for a case, calls its methods by name as content would, and compares the
// bytes left behind. The expected values are mostly outputs of sibling calls, so compress,
// deflate, uncompress and inflate are checked against one another rather than against stored
// streams. Because the helpers copy the bytes out, an expected vector stays fixed while later
// calls rewrite the array. Two tests go around the dispatch: one calls the compiled functions
// directly with a null receiver, the other asks the class hook for the dispatch ids of interface
// methods.
class ByteArrayClassTest : public StartedCore {
protected:
    // A new ByteArray holding text as UTF-8.
    Atom newBytes(std::string_view content)
    {
        const Atom bytes = construct(global("ByteArray", "zinth.utils"));
        // With empty content no write happens, so the result is the array just as its constructor
        // left it.
        if (!content.empty())
            callMethod(bytes, "writeUTFBytes", {str(content)});
        return bytes;
    }
    // The cast gives null for an object of another class, and the callers dereference the result
    // unchecked, so pass only atoms made from ByteArray.
    static ByteArrayObject* object(Atom bytes) { return dynamic_cast<ByteArrayObject*>(atomToObject(bytes)); }
    static std::vector<uint8_t> contents(Atom bytes)
    {
        const ByteArray& array = object(bytes)->byteArray();
        // Copies from the start of the buffer up to the length, whatever the position is. The copy
        // stays valid when a later call replaces the buffer.
        return {array.buffer(), array.buffer() + array.length()};
    }
    // bytes.method(args...), answering the bytes the array holds afterwards.
    std::vector<uint8_t> after(Atom bytes, std::string_view method, std::initializer_list<Atom> args = {})
    {
        // The method's own result is dropped; only its effect on the bytes is answered.
        callMethod(bytes, method, args);
        return contents(bytes);
    }
};

// The repeated words give the compressor matches to find.
constexpr std::string_view kText = "hello hello hello, a ByteArray compressed by its compiled methods";

TEST_F(ByteArrayClassTest, TheCompiledMethodsChooseTheFormatAndForward)
{
    const Atom zlib = str("zlib");
    const Atom deflate = str("deflate");
    const std::vector<uint8_t> byDefault = after(newBytes(kText), "compress");
    EXPECT_EQ(after(newBytes(kText), "compress", {zlib}), byDefault);
    // An assertion that stops the test, since the next two lines index the first two bytes.
    ASSERT_GE(byDefault.size(), 2u);
    // A zlib header is two bytes that, read as one big-endian number, divide by 31: 0x78DA is
    // 30938, or 31 * 998. The top two bits of 0xDA are 3, the highest compression level class.
    EXPECT_EQ(byDefault[0], 0x78) << "the zlib header";
    EXPECT_EQ(byDefault[1], 0xDA) << "level 9";

    const std::vector<uint8_t> raw = after(newBytes(kText), "deflate");
    EXPECT_EQ(after(newBytes(kText), "compress", {deflate}), raw);
    // The raw stream has neither the zlib header nor its trailing checksum, so equal bytes would
    // mean that the algorithm argument had been ignored.
    EXPECT_NE(raw, byDefault);

    const std::vector<uint8_t> original = contents(newBytes(kText));
    struct RoundTrip {
        const char* compress;
        std::initializer_list<Atom> compressArgs;
        const char* uncompress;
        std::initializer_list<Atom> uncompressArgs;
    };
    // The last two trips cross a named algorithm with the dedicated method, which works only if
    // compress("deflate") and deflate() write the same format, and likewise for the reading side.
    for (const RoundTrip& trip : {RoundTrip{"compress", {}, "uncompress", {}},
                                  RoundTrip{"compress", {zlib}, "uncompress", {zlib}},
                                  RoundTrip{"deflate", {}, "inflate", {}},
                                  RoundTrip{"compress", {deflate}, "inflate", {}},
                                  RoundTrip{"deflate", {}, "uncompress", {deflate}}}) {
        SCOPED_TRACE(std::string(trip.compress) + " then " + trip.uncompress);
        const Atom bytes = newBytes(kText);
        callMethod(bytes, trip.compress, trip.compressArgs);
        // Compressing leaves the position at the end. The uncompress below starts from there
        // without a seek, so it has to take the whole array and not just the bytes after the
        // position.
        EXPECT_EQ(object(bytes)->get_position(), object(bytes)->get_length());
        EXPECT_EQ(after(bytes, trip.uncompress, trip.uncompressArgs), original);
        EXPECT_EQ(object(bytes)->get_position(), 0u);
    }
    // A stream of one framing is not data of the other.
    const Atom bytes = newBytes(kText);
    callMethod(bytes, "deflate");
    const std::vector<uint8_t> deflated = contents(bytes);
    // uncompress without an argument expects zlib framing, and a raw deflate stream does not begin
    // with that header.
    EXPECT_EQ(raised([&] { callMethod(bytes, "uncompress"); }).id, 2058);
    EXPECT_EQ(contents(bytes), deflated) << "the failed uncompress restored the bytes";

    EXPECT_EQ(text(callMethod(newBytes(kText), "toString")), kText);
    EXPECT_EQ(text(callMethod(newBytes(""), "toString")), "");
}

TEST_F(ByteArrayClassTest, AlgorithmNamesOtherThanTheTwoAreRefused)
{
    struct Case {
        const char* method;
        const char* algorithm;  // null: the null string
        const char* className;
        int32_t id;
    };
    // Null is a TypeError about the argument, while a string that matches neither name is an
    // IOError. Matching is case-sensitive: "ZLIB" and "Deflate" are refused although "zlib" and
    // "deflate" are accepted.
    const Case cases[] = {
        {"compress", nullptr, "TypeError", 2007},   {"uncompress", nullptr, "TypeError", 2007},
        {"compress", "ZLIB", "IOError", 2058},      {"uncompress", "ZLIB", "IOError", 2058},
        {"compress", "Deflate", "IOError", 2058},   {"uncompress", "gzip", "IOError", 2058},
        {"compress", "", "IOError", 2058},
    };
    for (const Case& c : cases) {
        // A std::string cannot be built from a null pointer, so the null case is spelled out for
        // the trace.
        SCOPED_TRACE(std::string(c.method) + "(" + (c.algorithm ? c.algorithm : "null") + ")");
        const Atom bytes = newBytes(kText);
        const std::vector<uint8_t> before = contents(bytes);
        RaisedError error;
        withDebugger([&] {
            // Null is passed explicitly. Leaving the argument out would select the zlib default
            // and raise nothing.
            error = raised([&] { callMethod(bytes, c.method, {c.algorithm ? str(c.algorithm) : kNullObjectAtom}); });
        });
        EXPECT_EQ(error.className, c.className);
        EXPECT_EQ(error.id, c.id);
        // Only the null case is expected to name the parameter in its message.
        if (!c.algorithm) {
            EXPECT_NE(error.message.find("algorithm"), std::string::npos) << error.message;
        }
        // A refused call has to leave the content as it was, for compress as well as uncompress.
        EXPECT_EQ(contents(bytes), before);
    }
}

TEST_F(ByteArrayClassTest, ANullReceiverRaisesTypeError1009)
{
    using namespace aot::builtin;
    // Making the class fills the environments of its methods.
    global("ByteArray", "zinth.utils");
    // Looks up a method's environment by its id through the block's environment cell, which is
    // read at the time of the call.
    const auto env = [](uint32_t method) { return (*kAbcInfo.abcEnvCell)->methodForDirectCall(method); };
    const std::function<void()> calls[] = {
        [&] { ByteArray::compress(nullptr, nullptr, env(ByteArray::method::compress)); },
        [&] { ByteArray::uncompress(nullptr, nullptr, env(ByteArray::method::uncompress)); },
        [&] { ByteArray::deflate(nullptr, env(ByteArray::method::deflate)); },
        [&] { ByteArray::inflate(nullptr, env(ByteArray::method::inflate)); },
        [&] { ByteArray::toString(nullptr, env(ByteArray::method::toString)); },
        [&] { ByteArray::iinit(nullptr, env(ByteArray::kIinit)); },
    };
    // The calls carry no names, so a failure is identified by its index in the list above.
    for (size_t i = 0; i < std::size(calls); ++i) {
        const RaisedError error = raised(calls[i]);
        EXPECT_EQ(error.className, "TypeError") << "call " << i;
        EXPECT_EQ(error.id, 1009) << "call " << i;
    }
}

TEST_F(ByteArrayClassTest, CompressionAlgorithmNamesTheTwoAcceptedFormats)
{
    const Atom cls = global("CompressionAlgorithm", "zinth.utils");
    EXPECT_EQ(text(get(cls, name("ZLIB"))), "zlib");
    EXPECT_EQ(text(get(cls, name("DEFLATE"))), "deflate");
    // The constants are the names the natives accept.
    for (const char* constant : {"ZLIB", "DEFLATE"}) {
        const Atom bytes = newBytes(kText);
        const std::vector<uint8_t> original = contents(bytes);
        // The constant is read from the class and passed on unchanged, so a value that differed
        // from the accepted name would raise here.
        callMethod(bytes, "compress", {get(cls, name(constant))});
        callMethod(bytes, "uncompress", {get(cls, name(constant))});
        EXPECT_EQ(contents(bytes), original) << constant;
    }
    EXPECT_EQ(get(global("ByteArray", "zinth.utils"), "defaultObjectEncoding"), integerToAtom(3));
}

TEST_F(ByteArrayClassTest, TheInterfaceBindingMapsBothInterfacesOntoTheDispatchIds)
{
    using namespace aot::builtin;
    // The hook takes an interface-method number and answers a dispatch id, or -1 when the number
    // is not bound.
    const AotClassHook binding = kAbcInfo.classHooks[ByteArray::kClassIndex];
    ASSERT_NE(binding, nullptr);
    // Interface-method number ranges and the first dispatch id of each.
    struct Range {
        // Both ends are included; a range with first equal to last holds one method.
        uint32_t first, last;
        int32_t disp;
    };
    // Within a range the ids rise with the numbers. Number 6 lies in {1, 12, 16}, giving 16 + (6 -
    // 1) = 21; number 23 lies in {19, 29, 5}, giving 5 + (23 - 19) = 9. The ranges 15 to 18 and 31
    // to 34 both start at 42, because the two interfaces share those members.
    const Range ranges[] = {{0, 0, 4},     {1, 12, 16},   {13, 13, 38},  {14, 14, 31},
                            {15, 18, 42},  {19, 29, 5},   {30, 30, 30},  {31, 34, 42}};
    for (const Range& range : ranges) {
        for (uint32_t n = range.first; n <= range.last; ++n)
            EXPECT_EQ(binding(static_cast<int32_t>(n)), range.disp + static_cast<int32_t>(n - range.first)) << n;
    }
    EXPECT_EQ(binding(15), 42) << "IDataInput.objectEncoding";
    EXPECT_EQ(binding(31), 42) << "IDataOutput.objectEncoding";
    // 35 is the first number past the table. The last two values turn negative when cast to
    // int32_t, so a bounds check on the upper end alone would not be enough.
    for (uint32_t outside : {35u, 36u, 0x7FFFFFFFu, 0x80000000u, 0xFFFFFFFFu})
        EXPECT_EQ(binding(static_cast<int32_t>(outside)), -1) << outside;
    // The ids are those of ByteArray's traits.
    EXPECT_EQ(binding(6), static_cast<int32_t>(ByteArray::disp::readInt));
    EXPECT_EQ(binding(23), static_cast<int32_t>(ByteArray::disp::writeInt));
    // No other class of the block binds interfaces.
    for (uint32_t index = 0; index < 41; ++index) {
        if (index != ByteArray::kClassIndex) {
            EXPECT_EQ(kAbcInfo.classHooks[index], nullptr) << index;
        }
    }
}

}  // namespace
}  // namespace tolvane
