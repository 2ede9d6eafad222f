// The multipart body check: a table of content types and bodies with the
// answer each must get, the boundary and line-end services on their own,
// megabyte bodies under a time bound, and a bounded mutation run. Every body
// is handed over in a heap buffer of exactly its size, so a read past the
// length shows under ASan. ZINTH_MULTIPART_FUZZ_ITERATIONS runs the
// mutations longer.
#include "player/core/CorePlayer.h"
#include "player/core/loading/CorePlayerUrlQueue.h"
#include "player/foundation/platform/ASyncManager.h"
#include "tests/player/core/CoreTest.h"
#include "tests/support/timing/ThreadCpuTime.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

// The body copied into a buffer of exactly its length (no NUL after it).
int32_t checkExactBody(const char* contentType, const std::string& body)
{
    // An empty body still gets one byte of storage, so memcpy and the check receive a pointer to
    // real memory while the length passed on stays 0.
    std::unique_ptr<uint8_t[]> bytes(new uint8_t[body.size() ? body.size() : 1]);
    std::memcpy(bytes.get(), body.data(), body.size());
    return CorePlayer::checkMultipartBody(contentType, bytes.get(), static_cast<int32_t>(body.size()));
}

// A part with the given header lines, then an empty line and its content.
std::string multipartPart(const std::string& headers, const std::string& content)
{
    // The header text is passed without its last line end. The first CR LF here closes the last
    // header line and the second forms the empty line that divides headers from content.
    return headers + "\r\n\r\n" + content;
}

// Wraps each part in its delimiter line and closes the list. formBody("abc", {"P"}) gives
// "--abc\r\nP\r\n--abc--\r\n". The CR LF after a part belongs to the framing and not to its
// content, which is why the decoder rows below expect values without a trailing line end.
std::string formBody(const std::string& boundary, const std::vector<std::string>& parts)
{
    std::string body;
    for (const std::string& part : parts)
        body += "--" + boundary + "\r\n" + part + "\r\n";
    body += "--" + boundary + "--\r\n";
    return body;
}

// A whole part with a name and no filename, so the check accepts it. Rows that test something else
// use it, so that a refusal comes from the feature under test and not from the part.
const std::string kNamePart = multipartPart("Content-Disposition: form-data; name=\"field\"", "value");

// One row of the table. The content type is a bare pointer and is given string literals, while the
// body is owned because most rows build it at run time.
struct MultipartCase {
    const char* label;
    const char* contentType;
    std::string body;
    // 0 lets the request through, which includes types that are not checked at all; 1 refuses it.
    int32_t expected;
};

class MultipartBodyTable : public ::testing::TestWithParam<MultipartCase> {};

// The generated test names hold only an index, so the label is streamed into the failure message
// to tell which row broke.
TEST_P(MultipartBodyTable, AnswersTheRequest)
{
    const MultipartCase& c = GetParam();
    EXPECT_EQ(checkExactBody(c.contentType, c.body), c.expected) << c.label;
}

// These two lengths sit on either side of the limit: 70 characters are accepted and 71 are
// refused, both bare and in quotes.
const std::string kBoundary71(71, 'b');
const std::string kBoundary70(70, 'b');

// Several rows work as pairs. An empty body gives 0 but a lone closing delimiter gives 1;
// text/plain gives 0 but an empty content type gives 1; blanks after the closing delimiter pass
// but text does not. With the boundary "--" the delimiter is "----" and the closing line "------",
// where the delimiter also matches one and two characters in, so the match has to be taken from
// the start of the line. Names come from the index because GoogleTest allows no spaces in them; a
// row inserted in the middle renames those after it.
INSTANTIATE_TEST_SUITE_P(
    Bodies, MultipartBodyTable,
    ::testing::Values(
        MultipartCase{"plain text is not checked", "text/plain", "--abc\r\nanything\r\n", 0},
        MultipartCase{"form with name only", "multipart/form-data; boundary=abc", formBody("abc", {kNamePart}), 0},
        MultipartCase{"two named parts", "multipart/form-data; boundary=abc",
                      formBody("abc", {kNamePart, multipartPart("Content-Disposition: form-data; name=\"b\"", "2")}),
                      0},
        MultipartCase{"filename in lower case", "multipart/form-data; boundary=abc",
                      formBody("abc", {multipartPart("Content-Disposition: form-data; name=\"f\"; filename=\"a.txt\"",
                                                     "data")}),
                      1},
        MultipartCase{"filename in mixed case", "multipart/form-data; boundary=abc",
                      formBody("abc", {multipartPart("Content-Disposition: form-data; FileName=\"a\"", "x")}), 1},
        MultipartCase{"nested multipart part", "multipart/form-data; boundary=abc",
                      formBody("abc", {multipartPart("Content-Disposition: form-data; name=\"n\"\r\n"
                                                     "Content-Type: multipart/mixed; boundary=def",
                                                     "inner")}),
                      1},
        MultipartCase{"quoted boundary with a space inside", "multipart/form-data; boundary=\"a b\"",
                      formBody("a b", {kNamePart}), 0},
        MultipartCase{"quoted boundary ending in a space", "multipart/form-data; boundary=\"ab \"",
                      formBody("ab ", {kNamePart}), 1},
        MultipartCase{"no boundary parameter", "multipart/form-data", formBody("abc", {kNamePart}), 1},
        MultipartCase{"delimiter after text on its line", "multipart/form-data; boundary=abc",
                      "--abc\r\n" + kNamePart + "x--abc--\r\n", 1},
        MultipartCase{"all-dash boundary after CR LF and a dash", "multipart/form-data; boundary=--",
                      "----\r\n" + kNamePart + "\r\n------\r\n", 0},
        MultipartCase{"text after the closing delimiter", "multipart/form-data; boundary=abc",
                      "--abc\r\n" + kNamePart + "\r\n--abc-- x\r\n", 1},
        MultipartCase{"blanks after the closing delimiter", "multipart/form-data; boundary=abc",
                      "--abc\r\n" + kNamePart + "\r\n--abc-- \t\r\n", 0},
        MultipartCase{"text after an inner delimiter", "multipart/form-data; boundary=abc",
                      "--abc junk\r\n" + kNamePart + "\r\n--abc--\r\n", 1},
        MultipartCase{"bare LF in the headers", "multipart/form-data; boundary=abc",
                      formBody("abc", {"Content-Disposition: form-data; name=\"a\"\nX-Other: 1\r\n\r\nv"}), 1},
        MultipartCase{"bare CR in the headers", "multipart/form-data; boundary=abc",
                      formBody("abc", {"Content-Disposition: form-data; name=\"a\"\rX-Other: 1\r\n\r\nv"}), 1},
        MultipartCase{"header line without a colon", "multipart/form-data; boundary=abc",
                      formBody("abc", {"Content-Disposition: form-data; name=\"a\"\r\nNoColon\r\n\r\nv"}), 1},
        MultipartCase{"folded filename", "multipart/form-data; boundary=abc",
                      formBody("abc", {"Content-Disposition: form-data; name=\"a\";\r\n filename=\"x\"\r\n\r\nv"}),
                      1},
        MultipartCase{"part without headers", "multipart/form-data; boundary=abc", formBody("abc", {"\r\nplain"}),
                      0},
        MultipartCase{"only a closing delimiter", "multipart/form-data; boundary=abc", "--abc--\r\n", 1},
        MultipartCase{"empty body with a multipart type", "multipart/form-data; boundary=abc", std::string(), 0},
        MultipartCase{"missing content type", "", "x", 1}),
    [](const ::testing::TestParamInfo<MultipartCase>& info) { return "Case" + std::to_string(info.index); });

// The answer of extractMultipartBoundary runs the other way from the body check: 1 means a usable
// boundary was found, 0 that there is none.
TEST(MultipartBoundary, LengthLimitAndQuotedForms)
{
    struct BoundaryCase {
        std::string contentType;
        int32_t expected;
        // Compared only when expected is 1. Rows that expect 0 leave it empty, and nothing is
        // asserted about the output string for them.
        std::string boundary;
    };
    // The quotes do not count towards the limit and are not part of the result: 70 characters in
    // quotes are accepted and come back bare. Quotes allow characters such as the colon and
    // question mark, yet a space at the end is refused even inside them, and a space inside an
    // unquoted value is refused too.
    const BoundaryCase cases[] = {
        {"multipart/form-data; boundary=abc", 1, "abc"},
        {"multipart/form-data; BOUNDARY = abc ; charset=x", 0, ""},
        {"multipart/form-data; boundary=abc;charset=x", 1, "abc"},
        {"multipart/form-data; boundary=" + kBoundary70, 1, kBoundary70},
        {"multipart/form-data; boundary=" + kBoundary71, 0, ""},
        {"multipart/form-data; boundary=\"" + kBoundary70 + "\"", 1, kBoundary70},
        {"multipart/form-data; boundary=\"" + kBoundary71 + "\"", 0, ""},
        {"multipart/form-data; boundary=\"a:b/c?\"", 1, "a:b/c?"},
        {"multipart/form-data; boundary=\"ab \"", 0, ""},
        {"multipart/form-data; boundary=a b", 0, ""},
    };
    for (const BoundaryCase& c : cases) {
        // A fresh string for each row, so a boundary left over from the row before cannot satisfy
        // the comparison.
        std::string boundary;
        EXPECT_EQ(CorePlayer::extractMultipartBoundary(c.contentType.c_str(), boundary), c.expected)
            << c.contentType;
        if (c.expected == 1) {
            EXPECT_EQ(boundary, c.boundary) << c.contentType;
        }
    }
    // A body under the longest boundary is accepted; one more character
    // refuses the request.
    EXPECT_EQ(checkExactBody(("multipart/form-data; boundary=" + kBoundary70).c_str(),
                             formBody(kBoundary70, {kNamePart})),
              0);
    EXPECT_EQ(checkExactBody(("multipart/form-data; boundary=" + kBoundary71).c_str(),
                             formBody(kBoundary71, {kNamePart})),
              1);
}

// The answer is 1 when each CR is followed by LF and each LF follows a CR. Text with no line ends
// at all passes, as the empty row shows, and a CR as the last character fails because no LF can
// follow it.
TEST(MultipartLineEnds, BareCarriageReturnsAndLineFeeds)
{
    const struct {
        std::string text;
        int32_t expected;
    } cases[] = {
        {"a\r\nb\r\n", 1}, {"a\rb", 0}, {"a\nb", 0}, {"\n", 0}, {"a\r", 0}, {"", 1}, {"\r\n\r\n", 1},
    };
    for (const auto& c : cases) {
        // No terminator is written after the copied text, so the length argument alone marks the
        // end. This matters for "a\r", where the check has to decide about a CR with nothing after
        // it.
        std::unique_ptr<char[]> exact(new char[c.text.size() + 1]);
        std::memcpy(exact.get(), c.text.data(), c.text.size());
        EXPECT_EQ(CorePlayer::checkLineEnds(exact.get(), static_cast<int32_t>(c.text.size())), c.expected);
    }
}

// True needs both conditions: a multipart type and a body that the check refuses. The last
// assertion passes the same upload bytes as text/plain and expects false, so the bytes alone do
// not decide.
TEST(MultipartBody, RestrictedUploadOnlyForRefusedMultipartBodies)
{
    const std::string upload =
        formBody("abc", {multipartPart("Content-Disposition: form-data; name=\"f\"; filename=\"a\"", "x")});
    const std::string form = formBody("abc", {kNamePart});
    // Both pointers borrow the storage of the strings above, which must stay alive and unchanged
    // until the last call.
    const auto* uploadBytes = reinterpret_cast<const uint8_t*>(upload.data());
    const auto* formBytes = reinterpret_cast<const uint8_t*>(form.data());
    EXPECT_TRUE(CorePlayer::isRestrictedMultipartUpload("multipart/form-data; boundary=abc", uploadBytes,
                                                        static_cast<int32_t>(upload.size())));
    EXPECT_FALSE(CorePlayer::isRestrictedMultipartUpload("multipart/form-data; boundary=abc", formBytes,
                                                         static_cast<int32_t>(form.size())));
    EXPECT_FALSE(CorePlayer::isRestrictedMultipartUpload("text/plain", uploadBytes,
                                                         static_cast<int32_t>(upload.size())));
}

TEST(MultipartBody, MegabyteBodiesWithinTimeBound)
{
    constexpr size_t kMegabyte = size_t{1} << 20;
    const char* type = "multipart/form-data; boundary=abc";
    // One part holding a megabyte of content.
    const std::string big = formBody("abc", {multipartPart("Content-Disposition: form-data; name=\"a\"",
                                                           std::string(kMegabyte, 'v'))});
    // Tens of thousands of small parts.
    std::vector<std::string> parts(kMegabyte / 64, kNamePart);
    // There are 1048576 / 64 = 16384 parts. Each takes 62 bytes with its delimiter and line ends,
    // so the body comes to 1015817 bytes, close to a megabyte made mostly of framing and headers.
    const std::string many = formBody("abc", parts);
    // One part whose header block is a megabyte of folded lines, ending in
    // a file upload.
    std::string folded = "Content-Disposition: form-data; name=\"a\"";
    // A line that starts with a blank continues the header before it, so these four-byte pieces
    // form one header of about 260000 folds. Unfolding that copies the whole header at each fold
    // would take far too long.
    while (folded.size() < kMegabyte)
        folded += "\r\n x";
    // The only reason to refuse this body stands on the last fold, so the expected 1 is reached
    // only if the scan goes through the whole header.
    folded += ";\r\n filename=\"z\"";
    const std::string deep = formBody("abc", {multipartPart(folded, "v")});
    // A megabyte of header lines without the empty line that ends them.
    std::string unended = "--abc\r\n";
    // Each line is a well-formed header, so the refusal has to come from the end of the block: the
    // closing delimiter arrives before any empty line.
    while (unended.size() < kMegabyte)
        unended += "X-A: b\r\n";
    unended += "--abc--\r\n";

    // Taken after the bodies are built, so the bound covers the four checks and their buffer
    // copies but not the string building.
    const double start = testsupport::threadCpuSeconds();
    EXPECT_EQ(checkExactBody(type, big), 0);
    EXPECT_EQ(checkExactBody(type, many), 0);
    EXPECT_EQ(checkExactBody(type, deep), 1);
    EXPECT_EQ(checkExactBody(type, unended), 1);
    // One bound for all four checks together, measured in the thread's CPU time so that a busy
    // machine does not use it up, and widened by the sanitizer factor.
    EXPECT_LT(testsupport::threadCpuSeconds() - start, 30.0 * testsupport::kSanitizerSlowdown);
}

// The mutation driver: iterations bodies made from valid and refused seeds
// by a few random edits (a fixed seed), each with its content type, handed
// to the check; the count from ZINTH_MULTIPART_FUZZ_ITERATIONS when set.
// The seeds' own answers: 0, 1 and 0.
struct MultipartSeeds {
    // The first two seeds use the boundary abc and the third a-b, so each keeps its stated answer
    // only with the matching entry of types.
    std::vector<std::string> bodies = {
        formBody("abc", {kNamePart, "\r\nraw"}),
        formBody("abc", {multipartPart("Content-Disposition: form-data; name=\"f\"; filename=\"a\"", "x")}),
        formBody("a-b", {multipartPart("Content-Disposition: form-data; name=\"q\"\r\nX: 1\r\n y", "z")}),
    };
    // Entry 0 fits the first two bodies and entry 1 the third. The quoted form also sends the
    // mutations through the parsing of quoted boundaries.
    const char* types[2] = {"multipart/form-data; boundary=abc", "multipart/form-data; boundary=\"a-b\""};
};

void forEachMutatedBody(long iterations, const std::function<void(long, const char*, const std::string&)>& check)
{
    // The variable replaces the count of every caller, both the 2000 of the body check and the 500
    // of the stream test. atol gives 0 for text that is not a number, and max raises that or a
    // negative value to 1.
    if (const char* env = std::getenv("ZINTH_MULTIPART_FUZZ_ITERATIONS"))
        iterations = std::max(1L, std::atol(env));
    const MultipartSeeds seeds;
    // Mostly characters that carry meaning in a multipart body, such as dashes, line ends, blanks,
    // quotes and separators, with letters of its keywords. The NUL and the 0xff byte reach code
    // that treats the body as a C string or as signed characters.
    const char alphabet[] = "-\r\n \t:;abc\"=filenamultpr\x00\xff";
    // The draws are reduced with % and not with a library distribution, whose results may differ
    // between standard libraries. An iteration number in a failure message therefore leads back to
    // the same body, as long as the order of the draws below is kept.
    std::mt19937 random(0x5EED);
    for (long i = 0; i < iterations; ++i) {
        // A copy, so edits do not build up from one iteration to the next.
        std::string body = seeds.bodies[i % seeds.bodies.size()];
        const int edits = 1 + static_cast<int>(random() % 6);
        for (int e = 0; e < edits; ++e) {
            // Erasing can leave the body empty, and a remainder by zero would be undefined.
            // Position 0 is still valid for the insertion below.
            const size_t at = body.empty() ? 0 : random() % body.size();
            // sizeof counts the terminator of the literal, and the 1 taken off removes just that.
            // The NUL written inside the alphabet stays available, which strlen would have cut off
            // along with the byte after it.
            const char c = alphabet[random() % (sizeof(alphabet) - 1)];
            switch (random() % 3) {
            case 0:
                if (!body.empty())
                    body[at] = c;
                break;
            case 1: body.insert(body.begin() + static_cast<long>(at), c); break;
            default:
                // Removes one to four bytes. std::string::erase shortens the count to what is
                // left, so a count of 4 at the last byte removes only that byte.
                if (!body.empty())
                    body.erase(at, 1 + random() % 4);
                break;
            }
        }
        // The body goes by i % 3 and the type by i % 2, so six iterations cover every pairing. At
        // i = 5 the third seed meets its own boundary; at i = 2 it meets abc, which none of its
        // delimiters use.
        check(i, seeds.types[i % 2], body);
        // An ASSERT inside the callback returns only from the callback. Without this test the loop
        // would go on and report further iterations after the first fatal failure.
        if (::testing::Test::HasFatalFailure())
            return;
    }
}

// Mutations of valid and refused bodies: every answer is 0 or 1 and the
// same on a second run; no read leaves the buffer (ASan).
TEST(MultipartBody, MutatedBodiesAnswerWithinTheirBytes)
{
    forEachMutatedBody(2000, [](long i, const char* type, const std::string& body) {
        // The exact answer for a mutated body is not known, so the test holds to two things: it is
        // 0 or 1, and it repeats. The second run uses a new buffer, so an answer that depended on
        // memory outside the body or on state kept between calls could differ.
        const int32_t first = checkExactBody(type, body);
        ASSERT_TRUE(first == 0 || first == 1) << "iteration " << i;
        ASSERT_EQ(checkExactBody(type, body), first) << "iteration " << i;
    });
    // The seeds themselves keep their answers.
    const MultipartSeeds seeds;
    // Fixed answers to go with the loop above, which would also pass if the check returned the
    // same value for everything.
    EXPECT_EQ(checkExactBody(seeds.types[0], seeds.bodies[0]), 0);
    EXPECT_EQ(checkExactBody(seeds.types[0], seeds.bodies[1]), 1);
    EXPECT_EQ(checkExactBody(seeds.types[1], seeds.bodies[2]), 0);
}

}  // namespace

namespace {

// The decoder's answer and the parts it read, from an exact-length buffer.
int32_t decodeExactBody(const char* contentType, const std::string& body, coreplayer::MultipartVariables* out)
{
    // As in checkExactBody, an empty body gets one byte of storage and a length of 0.
    std::unique_ptr<uint8_t[]> bytes(new uint8_t[body.size() ? body.size() : 1]);
    std::memcpy(bytes.get(), body.data(), body.size());
    // The buffer is freed on return while callers read the parts afterwards, so the parts must
    // hold their own text and not point into it. out may be null when only the answer is wanted.
    return CorePlayer::decodeMultipartParts(contentType, bytes.get(), static_cast<int32_t>(body.size()), out);
}

// Flattens the parts into one string so that a single comparison covers their number, order and
// fields. A part without a file name shows two bars in a row, as in "a||1;", and no parts give an
// empty string.
std::string partsText(const coreplayer::MultipartVariables& variables)
{
    std::string text;
    for (const coreplayer::MultipartVariables::Part& part : variables.parts)
        text += part.name + "|" + part.fileName + "|" + part.value + ";";
    return text;
}

}  // namespace

// The decoder behind a response's multipart variables: each part's name,
// file name and value in order; a part it cannot read makes the answer 1
// while the others are still read.
TEST(MultipartDecode, PartsInOrderAndTheAnswer)
{
    const char* type = "multipart/form-data; boundary=zz";
    struct Row {
        const char* label;
        // May be null, which one row uses to stand for a request without a content type.
        const char* contentType;
        std::string body;
        int32_t expected;
        // Compared for answer 1 as well, since readable parts are kept next to one that failed.
        std::string parts;
    };
    // The decoder's answer differs from that of the body check: a part with a filename gives 0
    // here, because it can be read, and text/plain gives 1, because there is nothing multipart to
    // read. In the row without a disposition the first part fails and the second is still
    // recorded, so the answer is 1 with "k||kept;". A lone filename must not be taken for the
    // name, although it ends in the same letters.
    const Row rows[] = {
        {"two fields", type,
         formBody("zz", {multipartPart("Content-Disposition: form-data; name=\"a\"", "1"),
                         multipartPart("content-disposition: form-data; NAME=b", "two words")}),
         0, "a||1;b||two words;"},
        {"a file", type,
         formBody("zz", {multipartPart("Content-Disposition: form-data; name=\"f\"; filename=\"x.txt\"\r\n"
                                       "Content-Type: text/plain",
                                       "hi\r\nthere")}),
         0, "f|x.txt|hi\r\nthere;"},
        {"filename is not the name", type,
         formBody("zz", {multipartPart("Content-Disposition: form-data; filename=\"x\"", "v")}), 1, ""},
        {"no disposition", type,
         formBody("zz", {multipartPart("Content-Type: text/plain", "v"),
                         multipartPart("Content-Disposition: form-data; name=\"k\"", "kept")}),
         1, "k||kept;"},
        {"no header block", type, "--zz\r\nno blank line\r\n--zz--\r\n", 1, ""},
        {"unterminated quote", type,
         formBody("zz", {multipartPart("Content-Disposition: form-data; name=\"open", "v")}), 1, ""},
        {"not multipart", "text/plain", formBody("zz", {kNamePart}), 1, ""},
        {"no boundary", "multipart/form-data", formBody("zz", {kNamePart}), 1, ""},
        {"no content type", nullptr, formBody("zz", {kNamePart}), 1, ""},
        {"empty body", type, "", 0, ""},
        {"no delimiter", type, "just text", 1, ""},
    };
    for (const Row& row : rows) {
        // A new record for each row, so parts from an earlier row cannot appear in the text
        // compared.
        coreplayer::MultipartVariables variables;
        EXPECT_EQ(decodeExactBody(row.contentType, row.body, &variables), row.expected) << row.label;
        EXPECT_EQ(partsText(variables), row.parts) << row.label;
        // A null record must change only what is stored, not the answer.
        EXPECT_EQ(decodeExactBody(row.contentType, row.body, nullptr), row.expected) << row.label << " (no record)";
    }
}

// A megabyte of parts, and one part of a megabyte with a megabyte header
// line, decode within a bound that a quadratic scan would not meet.
TEST(MultipartDecode, MegabyteBodiesWithinTimeBound)
{
    std::vector<std::string> many;
    // Each part has its own name and at least 85 bytes with its framing, so 20000 of them pass the
    // million bytes asserted below.
    for (int i = 0; i < 20000; ++i)
        many.push_back(multipartPart("Content-Disposition: form-data; name=\"f" + std::to_string(i) + "\"",
                                     std::string(32, 'v')));
    const std::string manyParts = formBody("zz", many);
    // Guards the test itself: if the parts were made smaller, the time bound would soon prove
    // nothing.
    ASSERT_GT(manyParts.size(), 1000000u);
    // The megabyte of blanks stands between the disposition and the name, so the decoder has to
    // cross all of it before it finds "big". The content is another megabyte.
    const std::string onePart = formBody(
        "zz", {multipartPart("Content-Disposition: form-data; " + std::string(1 << 20, ' ') + "name=\"big\"",
                             std::string(1 << 20, 'x'))});
    const double start = testsupport::threadCpuSeconds();
    coreplayer::MultipartVariables variables;
    EXPECT_EQ(decodeExactBody("multipart/form-data; boundary=zz", manyParts, &variables), 0);
    EXPECT_EQ(variables.parts.size(), many.size());
    coreplayer::MultipartVariables big;
    EXPECT_EQ(decodeExactBody("multipart/form-data; boundary=zz", onePart, &big), 0);
    // Fatal on purpose, because front() on an empty list is undefined.
    ASSERT_EQ(big.parts.size(), 1u);
    EXPECT_EQ(big.parts.front().name, "big");
    EXPECT_EQ(big.parts.front().value.size(), size_t{1} << 20);
    EXPECT_LT(testsupport::threadCpuSeconds() - start, 3.0 * testsupport::kSanitizerSlowdown);
}

namespace {

class MultipartStreamTest : public CoreTest {};

// A URL stream's decodeMultipartBody, through the mutation driver of the
// body check: the stream's request (its body and the content type on the
// first line of its header block) reaches the player's decoder, whose
// answer it returns, the decoder's own on the same bytes; a stream without
// a body or a content type decodes nothing.
TEST_F(MultipartStreamTest, DecodeMultipartBodyAnswersAsTheDecoderOnMutatedBodies)
{
    // Each call makes its own stream, so no request or answer carries over between iterations.
    // openPlain has to come first, since it hands the stream the request that decodeMultipartBody
    // reads.
    const auto streamAnswer = [&](const char* type, const std::string& body) {
        coreplayer::PlayerURLStream::Handle stream = coreplayer::PlayerURLStream::create(player.get(), nullptr);
        coreplayer::PlayerURLStream::PlainRequest request;
        request.url = "http://127.0.0.1/form";
        request.method = "POST";
        request.body = body;
        // A null type becomes an empty string, because building a std::string from a null pointer
        // is undefined.
        request.contentType = type ? type : "";
        stream->openPlain(request);
        return stream->decodeMultipartBody();
    };
    forEachMutatedBody(500, [&](long i, const char* type, const std::string& body) {
        // Mutations can erase the whole body. The stream then has nothing to decode and must
        // answer 0, so the decoder is not asked for the expected value.
        const int32_t expected = body.empty() ? 0 : decodeExactBody(type, body, nullptr);
        ASSERT_EQ(streamAnswer(type, body), expected) << "iteration " << i;
    });
    const MultipartSeeds seeds;
    const std::string readable = formBody("abc", {kNamePart});
    EXPECT_EQ(streamAnswer(seeds.types[0], readable), 0);
    EXPECT_EQ(streamAnswer(seeds.types[0], "--abc\r\nno blank line\r\n--abc--\r\n"), 1) << "a part it cannot read";
    EXPECT_EQ(streamAnswer("text/plain", readable), 1) << "not multipart";
    // Here the stream and the decoder part ways: the decoder given a null content type answers 1
    // in the table above, while the stream answers 0 because it does not decode.
    EXPECT_EQ(streamAnswer(nullptr, readable), 0) << "no content type: nothing to decode";
    player->asyncManager()->deleteFinishedClients(player.get());
}

}  // namespace
