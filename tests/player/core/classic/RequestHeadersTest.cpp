// The request header builder shared by the classic URL-variables object and
// ActionScript 3 requests: names and values accepted or dropped, repeated
// names, "Content-Type" headers, the refused names with "_" read as "-",
// a filter deciding instead, the classic array form, and hostile arrays.
#include "player/core/classic/ClassicRequestHeaders.h"

#include "tests/player/core/ClassicNativesMovie.h"
#include "tests/support/timing/ThreadCpuTime.h"

#include <random>
#include <strings.h>

namespace request_headers_test {

using Pairs = std::vector<std::pair<std::string, std::string>>;

// Puts CR LF in front of each header and none after the last, so the result can be appended
// straight to a content type: "text/plain" + lines({{"X", "1"}}) is "text/plain\r\nX: 1". An empty
// list adds nothing.
std::string lines(std::initializer_list<std::pair<const char*, const char*>> headers)
{
    std::string out;
    for (const auto& [name, value] : headers)
        out += std::string("\r\n") + name + ": " + value;
    return out;
}

// A null contentType means that the caller passed none, so the default type is expected unless a
// pair supplies one.
struct HeaderCase {
    const char* what;
    Pairs pairs;
    const char* contentType;
    std::string expected;
    bool fromHeader = false;
};

TEST(RequestHeaders, ClassicBuildsDropWhatMayNotBeSent)
{
    const std::string def = kDefaultRequestContentType;
    // In the reverse-order case "a" finds the entry of "A", which keeps its place and spelling but
    // takes the value 3. The entries are then A=3, B=2 and go out last first: B, then A. The
    // explicit length 8 keeps the bytes after the zero; built from the pointer alone, that name
    // would be just "X".
    const HeaderCase cases[] = {
        {"a repeated name keeps its first spelling and the last value", {{"X-A", "1"}, {"x-a", "2"}}, nullptr,
         def + lines({{"X-A", "2"}})},
        {"reverse order of first appearance", {{"A", "1"}, {"B", "2"}, {"a", "3"}}, nullptr,
         def + lines({{"B", "2"}, {"A", "3"}})},
        {"Referer is refused; Foo_Bar is tested as Foo-Bar and sent as given",
         {{"Referer", "x"}, {"Foo_Bar", "y"}, {"Content_Length", "9"}}, nullptr, def + lines({{"Foo_Bar", "y"}})},
        {"a value with a line feed is dropped", {{"X-B", "a\nb"}, {"X-C", "ok"}}, nullptr,
         def + lines({{"X-C", "ok"}})},
        {"a Content-Type header replaces the type and is no line", {{"content-type", "text/plain"}, {"X", "1"}},
         "application/json", "text/plain" + lines({{"X", "1"}}), true},
        {"empty names and values are skipped", {{"", "v"}, {"N", ""}}, nullptr, def},
        {"names with a colon, a space or a control character are refused",
         {{"A:B", "1"}, {"A B", "1"}, {"A\tB", "1"}, {"\x7F", "1"}, {std::string("X\0\r\nEvil", 8), "1"}},
         nullptr, def},
        {"a content type outside printable ASCII is ignored", {}, "text/\x01", def},
        {"a printable content type is used", {}, "text/xml", "text/xml"},
    };
    for (const HeaderCase& c : cases) {
        SCOPED_TRACE(c.what);
        // The null filter leaves the decision to the built-in list. The final false means drop and
        // carry on, which is why errorId must stay 0 even for cases that lose every pair.
        const RequestHeaderText built = composeRequestHeaders(c.pairs, c.contentType, nullptr, false);
        EXPECT_EQ(built.text, c.expected);
        EXPECT_EQ(built.errorId, 0);
        // An accepted contentType argument does not set this flag; only a Content-Type pair does.
        EXPECT_EQ(built.contentTypeFromHeader, c.fromHeader);
    }
}

// With the final argument true, the first refusal ends the build. The refused field then holds the
// offending text as it was given, be it a name, a value or the content type.
TEST(RequestHeaders, StoppingBuildsNameTheFirstRefusal)
{
    const struct {
        Pairs pairs;
        const char* contentType;
        std::string refused;
    } cases[] = {
        {{{"X-B", "a\nb"}}, nullptr, "a\nb"},
        {{{"Ok", "1"}, {"referer", "x"}, {"Host", "y"}}, nullptr, "referer"},
        {{{"A:B", "1"}}, nullptr, "A:B"},
        {{}, "text/\x01", "text/\x01"},
        // A zero byte inside a name cannot hide what follows it.
        {{{std::string("X\0\r\nEvil", 8), "1"}}, nullptr, std::string("X\0\r\nEvil", 8)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.refused);
        const RequestHeaderText built = composeRequestHeaders(c.pairs, c.contentType, nullptr, true);
        EXPECT_EQ(built.errorId, kRequestHeaderRefused);
        EXPECT_EQ(built.refused, c.refused);
        // No partial text may come back: in the second case "Ok" is accepted before "referer" is
        // refused, and the text is still empty.
        EXPECT_TRUE(built.text.empty());
    }
}

TEST(RequestHeaders, EveryRefusedNameInAnyCaseAndWithUnderscores)
{
    for (const char* name : refusedRequestHeaders) {
        SCOPED_TRACE(name);
        std::string lower = name, underscored = name;
        // The cast matters because std::tolower is undefined for negative values other than EOF,
        // and char may be signed.
        for (char& c : lower)
            c = char(std::tolower(static_cast<unsigned char>(c)));
        for (char& c : underscored)
            c = c == '-' ? '_' : c;
        EXPECT_FALSE(isAllowedRequestHeaderName(name, nullptr));
        EXPECT_FALSE(isAllowedRequestHeaderName(lower.c_str(), nullptr));
        EXPECT_FALSE(isAllowedRequestHeaderName(underscored.c_str(), nullptr));
        // The whole name must match an entry, so a refused name behind a prefix, such as
        // "X-Referer", is allowed.
        EXPECT_TRUE(isAllowedRequestHeaderName((std::string("X-") + name).c_str(), nullptr));
    }
    EXPECT_FALSE(isAllowedRequestHeaderName("", nullptr));
    EXPECT_FALSE(isAllowedRequestHeaderName(nullptr, nullptr));
}

// Refuses names that begin with "X-" and records what it was asked.
class PrefixFilter final : public CHTTPHeaderFilter {
public:
    // True means refuse, the opposite sense of isAllowedRequestHeaderName.
    bool shouldFilterHTTPHeader(const char* name) override
    {
        asked.emplace_back(name);
        return strncasecmp(name, "X-", 2) == 0;
    }
    // Holds copies, in the order of the calls, so the entries stay valid whatever happens to the
    // caller's pointer.
    std::vector<std::string> asked;
};

// Referer, which the built-in list refuses, gets through here, while X_Secret is lost because the
// filter is asked about "X-Secret".
TEST(RequestHeaders, AFilterDecidesInsteadOfTheList)
{
    PrefixFilter filter;
    const RequestHeaderText built =
        composeRequestHeaders({{"Referer", "r"}, {"X_Secret", "s"}, {"Ok", "1"}}, nullptr, &filter, false);
    EXPECT_EQ(built.text, std::string(kDefaultRequestContentType) + lines({{"Ok", "1"}, {"Referer", "r"}}));
    // The filter sees the name with "_" read as "-".
    EXPECT_EQ(filter.asked, (std::vector<std::string>{"Referer", "X-Secret", "Ok"}));
    // Kept after the comparison of filter.asked, since asking about "Host" adds another entry to
    // it.
    EXPECT_TRUE(isAllowedRequestHeaderName("Host", &filter));
}

class RequestHeadersArrayTest : public ClassicNativesMovieTest {};

TEST_F(RequestHeadersArrayTest, ClassicArraysSkipPairsThatAreNotStrings)
{
    // The array is flat, name then value. The pairs read as (X-A, 1), (5, "number name"), (X-B,
    // null), (x-a, 2) and (Content-Type, text/plain), with "odd" left over. The second and third
    // are skipped for their non-string half, the fourth updates X-A, and "odd" has no value and is
    // ignored.
    ScriptObject* headers =
        arrayOf({str("X-A"), str("1"), i(5), str("number name"), str("X-B"), ScriptAtom::null(), str("x-a"),
                 str("2"), str("Content-Type"), str("text/plain"), str("odd")});
    bool contentTypeSet = false;
    char* text = buildRequestHeaders(player.get(), nullptr, headers, nullptr, nullptr, &contentTypeSet);
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(std::string(text), "text/plain" + lines({{"X-A", "2"}}));
    EXPECT_TRUE(contentTypeSet);
    // The returned text belongs to the caller, so each result is freed before the pointer is used
    // again.
    Krgc::systemFree(text);
    // Only the argument's content type, no array.
    text = buildRequestHeaders(player.get(), "text/xml", nullptr, nullptr, nullptr, &contentTypeSet);
    EXPECT_STREQ(text, "text/xml");
    // Unlike contentTypeFromHeader above, this flag is also true when the type came from the
    // argument.
    EXPECT_TRUE(contentTypeSet);
    Krgc::systemFree(text);
    text = buildRequestHeaders(player.get(), nullptr, nullptr, nullptr, nullptr, &contentTypeSet);
    EXPECT_STREQ(text, kDefaultRequestContentType);
    // The flag is still true from the call before, so this also checks that the function writes
    // false rather than leaving it alone.
    EXPECT_FALSE(contentTypeSet);
    Krgc::systemFree(text);
}

TEST_F(RequestHeadersArrayTest, HostileArraysWithinATimeBound)
{
    // 200,000 pairs of random bytes, and 100,000 distinct names (the
    // search for a repeated name must not be linear in the names kept).
    std::mt19937 random(301);
    Pairs noise;
    // Names have 1 to 12 bytes and values 0 to 11, so empty values occur but empty names do not.
    // The fixed seed repeats the same bytes on every run.
    for (int k = 0; k < 200000; ++k) {
        std::string name(1 + random() % 12, ' '), value(random() % 12, ' ');
        for (char& c : name)
            c = char(random() % 256);
        for (char& c : value)
            c = char(random() % 256);
        noise.emplace_back(std::move(name), std::move(value));
    }
    Pairs distinct;
    for (int k = 0; k < 100000; ++k)
        distinct.emplace_back("X-" + std::to_string(k), "v");
    // Repeats the newest name in another case, so the lookup has to ignore case across all 100,000
    // entries.
    distinct.emplace_back("x-99999", "last");
    // CPU time of this thread, so other load on the machine does not count; making the pairs is
    // left out of the measurement.
    const double start = testsupport::threadCpuSeconds();
    const RequestHeaderText a = composeRequestHeaders(noise, nullptr, nullptr, false);
    const RequestHeaderText b = composeRequestHeaders(distinct, nullptr, nullptr, false);
    const double spent = testsupport::threadCpuSeconds() - start;
    // Reading the text as unsigned char makes bytes from 0x80 up compare above 0x7E instead of as
    // negative numbers. CR and LF are let through because they separate the headers.
    for (unsigned char c : a.text)
        ASSERT_TRUE(c == '\r' || c == '\n' || (c >= 0x20 && c <= 0x7E));
    // The last distinct name comes first, with the repeat's value.
    EXPECT_EQ(b.text.substr(0, b.text.find("\r\n", 40)),
              std::string(kDefaultRequestContentType) + lines({{"X-99999", "last"}}));
    // A linear search would need about 5 billion name comparisons for the distinct names alone.
    EXPECT_LT(spent, 20.0 * testsupport::kSanitizerSlowdown);
}

}  // namespace request_headers_test
