/*
 * Checks how a cookie jar stores cookies, picks those that go with a URL, expires them and keeps
 * its size bounded, and how cookie dates are parsed. Each jar test gets its own jar, which reads
 * the time through a function over a global the tests move by hand, so expiry is tested without
 * sleeping. Cookies go in as Set-Cookie text with the URL that set them, and come out as a cookie
 * list or as one Cookie header line. The date tests call the parser directly and need no jar.
 */
#include "host/net/CookieJar.h"
#include "tests/support/timing/ThreadCpuTime.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using host::CookieAcceptPolicy;
using host::CookieJar;

// A fixed wall clock: 2030-01-01 00:00:00 UTC, moved by the tests.
int64_t g_jarNow = 1'893'456'000;
// Handed to the jar as its source of time. Because the jar calls it instead of getting a number, a
// change to g_jarNow between two jar calls takes effect on the next one.
int64_t jarClock()
{
    return g_jarNow;
}

class CookieJarTest : public testing::Test {
protected:
    // The clock is a global that outlives a test, and the expiry test leaves it 100 seconds ahead
    // (9 + 1 + 50 + 40). Without this reset the dates written out in later tests would be off.
    void SetUp() override { g_jarNow = 1'893'456'000; }
    // Gives the value of the one Cookie field the jar makes for a URL, or "(none)" when it makes
    // no field, which keeps "nothing to send" apart from an empty value. The checks are EXPECT
    // because ASSERT can't be used in a function that returns a value.
    std::string cookieHeader(const std::string& url) const {
        const host::HttpHeaderList fields = jar.headerFieldsForURL(url);
        if (fields.empty())
            return "(none)";
        EXPECT_EQ(fields.size(), 1u);
        EXPECT_EQ(fields[0].name, "Cookie");
        return fields[0].value;
    }
    // GoogleTest builds a new fixture for each test and each parameter row, so no cookie carries
    // over.
    CookieJar jar{jarClock};
};

// Where a cookie set by one URL is sent.
struct ScopeCase {
    // Becomes the suffix of the test name, so it must be unique among the rows and hold just
    // letters, digits and underscores.
    const char* name;
    const char* setBy;
    const char* setCookie;
    // What setCookie must return. In a row with false, the sentTo list shows that the refused
    // cookie is not sent either.
    bool stored;
    std::vector<std::pair<const char*, bool>> sentTo;
};

// The fixture is a plain testing::Test, so the parameter comes in through WithParamInterface,
// which lets the rows share the jar and its clock.
class CookieJarScopes : public CookieJarTest, public testing::WithParamInterface<ScopeCase> {};

TEST_P(CookieJarScopes, SendsTheCookieWhereItsAttributesAllow) {
    const ScopeCase& row = GetParam();
    EXPECT_EQ(jar.setCookie(row.setBy, row.setCookie), row.stored);
    for (const auto& [url, sent] : row.sentTo) {
        // The jar holds at most the row's one cookie, so a count of 1 or 0 is enough to tell sent
        // from not sent.
        const std::vector<host::Cookie> cookies = jar.cookiesForURL(url);
        EXPECT_EQ(cookies.size(), sent ? 1u : 0u) << url;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Rules, CookieJarScopes,
    testing::Values(
        ScopeCase{"hostOnly", "http://a.example.com/", "k=v", true,
                  {{"http://a.example.com/x", true}, {"http://b.a.example.com/", false}, {"http://example.com/", false},
                   {"https://a.example.com/", true}}},
        ScopeCase{"domainWidens", "http://a.example.com/", "k=v; Domain=.example.com", true,
                  {{"http://example.com/", true}, {"http://b.example.com/", true}, {"http://x.a.example.com/", true},
                   {"http://badexample.com/", false}, {"http://example.org/", false}}},
        ScopeCase{"foreignDomainRefused", "http://a.example.com/", "k=v; Domain=other.com", false,
                  {{"http://other.com/", false}, {"http://a.example.com/", false}}},
        ScopeCase{"singleLabelDomainRefused", "http://a.example.com/", "k=v; Domain=com", false,
                  {{"http://b.com/", false}}},
        ScopeCase{"domainOfTheHostItselfIsHostOnly", "http://localhost/", "k=v; Domain=localhost", true,
                  {{"http://localhost/", true}}},
        ScopeCase{"addressHostsMatchExactly", "http://127.0.0.1:8080/", "k=v; Domain=0.0.1", false,
                  {{"http://127.0.0.1/", false}}},
        ScopeCase{"addressHostOnly", "http://127.0.0.1:8080/", "k=v", true,
                  {{"http://127.0.0.1:9/", true}, {"http://localhost:8080/", false}}},
        ScopeCase{"defaultPathIsTheFolder", "http://h.test/docs/page.html", "k=v", true,
                  {{"http://h.test/docs", true}, {"http://h.test/docs/more", true}, {"http://h.test/", false},
                   {"http://h.test/docsx", false}}},
        ScopeCase{"explicitPath", "http://h.test/", "k=v; Path=/a/b", true,
                  {{"http://h.test/a/b", true}, {"http://h.test/a/b/c", true}, {"http://h.test/a/bc", false},
                   {"http://h.test/a", false}}},
        ScopeCase{"pathWithoutSlashIsDefault", "http://h.test/x/y", "k=v; Path=rel", true,
                  {{"http://h.test/x/z", true}, {"http://h.test/", false}}},
        ScopeCase{"secureOnlyOverHttps", "https://h.test/", "k=v; Secure", true,
                  {{"https://h.test/", true}, {"http://h.test/", false}}},
        ScopeCase{"secureFromPlainHttpRefused", "http://h.test/", "k=v; Secure", false, {{"https://h.test/", false}}},
        ScopeCase{"noEqualsSignIgnored", "http://h.test/", "justaname", false, {{"http://h.test/", false}}},
        ScopeCase{"emptyNameIgnored", "http://h.test/", "=v", false, {{"http://h.test/", false}}},
        ScopeCase{"controlCharacterRefused", "http://h.test/", std::string("k=a\x01z").c_str(), false,
                  {{"http://h.test/", false}}}),
    [](const testing::TestParamInfo<ScopeCase>& info) { return std::string(info.param.name); });

TEST_F(CookieJarTest, OrdersLongerPathsFirstThenOlderAndReplacesByNameDomainAndPath) {
    ASSERT_TRUE(jar.setCookie("http://h.test/", "a=1; Path=/"));
    ASSERT_TRUE(jar.setCookie("http://h.test/", "b=2; Path=/deep/er"));
    ASSERT_TRUE(jar.setCookie("http://h.test/", "c=3; Path=/"));
    // b was set second but leads, because its path /deep/er is longer than /. a and c tie on
    // length, so the older one goes first.
    EXPECT_EQ(cookieHeader("http://h.test/deep/er/x"), "b=2; a=1; c=3");
    // The same name, domain and path replaces the value but keeps its age.
    ASSERT_TRUE(jar.setCookie("http://h.test/", "a=9; Path=/"));
    EXPECT_EQ(cookieHeader("http://h.test/deep/er/x"), "b=2; a=9; c=3");
    // Still three: the second a took the place of the first instead of joining it.
    EXPECT_EQ(jar.size(), 3u);
}

TEST_F(CookieJarTest, ExpiryByMaxAgeOrDateAndMaxAgeWins) {
    ASSERT_TRUE(jar.setCookie("http://h.test/", "short=1; Max-Age=10"));
    ASSERT_TRUE(jar.setCookie("http://h.test/", "dated=1; Expires=Tue, 01 Jan 2030 00:01:00 GMT"));
    // Its date lies 5 seconds ahead and its Max-Age 100. That it is still sent at +9 and +60
    // seconds shows that Max-Age decides, whatever the order of the attributes.
    ASSERT_TRUE(jar.setCookie("http://h.test/", "both=1; Expires=Tue, 01 Jan 2030 00:00:05 GMT; Max-Age=100"));
    ASSERT_TRUE(jar.setCookie("http://h.test/", "session=1"));
    EXPECT_EQ(cookieHeader("http://h.test/"), "short=1; dated=1; both=1; session=1");
    g_jarNow += 9;
    EXPECT_EQ(cookieHeader("http://h.test/"), "short=1; dated=1; both=1; session=1");
    // Now at +10, exactly the Max-Age of "short". The cookie is already gone, so the moment of
    // expiry itself counts as expired.
    g_jarNow += 1;
    EXPECT_EQ(cookieHeader("http://h.test/"), "dated=1; both=1; session=1");
    // At +60, which is the 00:01:00 of the dated cookie.
    g_jarNow += 50;
    EXPECT_EQ(cookieHeader("http://h.test/"), "both=1; session=1");
    g_jarNow += 40;
    EXPECT_EQ(cookieHeader("http://h.test/"), "session=1");
}

TEST_F(CookieJarTest, AnExpiryInThePastDeletesTheCookie) {
    ASSERT_TRUE(jar.setCookie("http://h.test/", "k=1"));
    // False here doesn't mean that the jar was left alone: the expired cookie isn't stored, but
    // the one with the same name, domain and path is removed.
    EXPECT_FALSE(jar.setCookie("http://h.test/", "k=gone; Max-Age=0"));
    EXPECT_EQ(jar.size(), 0u);
    ASSERT_TRUE(jar.setCookie("http://h.test/", "k=1"));
    EXPECT_FALSE(jar.setCookie("http://h.test/", "k=gone; Expires=Thu, 01 Jan 1970 00:00:00 GMT"));
    EXPECT_EQ(jar.size(), 0u);
}

TEST_F(CookieJarTest, APlainOriginCannotReplaceASecureCookie) {
    ASSERT_TRUE(jar.setCookie("https://h.test/", "k=secret; Secure"));
    // Same name, host and path as the stored cookie, so it would replace it if the first one were
    // not Secure.
    EXPECT_FALSE(jar.setCookie("http://h.test/", "k=forged"));
    EXPECT_EQ(cookieHeader("https://h.test/"), "k=secret");
}

TEST_F(CookieJarTest, AcceptPoliciesAlwaysNeverAndMainDocument) {
    // Pins the numeric values, so that reordering the enum fails here.
    EXPECT_EQ(static_cast<int>(CookieAcceptPolicy::kAlways), 0);
    EXPECT_EQ(static_cast<int>(CookieAcceptPolicy::kNever), 1);
    EXPECT_EQ(static_cast<int>(CookieAcceptPolicy::kOnlyFromMainDocumentDomain), 2);

    jar.setAcceptPolicy(CookieAcceptPolicy::kNever);
    EXPECT_FALSE(jar.setCookie("http://h.test/", "k=1"));
    EXPECT_EQ(jar.size(), 0u);

    jar.setAcceptPolicy(CookieAcceptPolicy::kOnlyFromMainDocumentDomain);
    // The third argument is the main document's URL. Its own host and a host below it (cdn.h.test
    // under h.test) may set cookies, an unrelated host may not.
    EXPECT_TRUE(jar.setCookie("http://h.test/", "same=1", "http://h.test/index.html"));
    EXPECT_TRUE(jar.setCookie("http://cdn.h.test/", "below=1", "http://h.test/index.html"));
    EXPECT_FALSE(jar.setCookie("http://tracker.example/", "third=1", "http://h.test/index.html"));
    EXPECT_TRUE(jar.setCookie("http://tracker.example/", "own=1"));  // no main document: its own
    EXPECT_EQ(jar.size(), 3u);
}

TEST_F(CookieJarTest, SetCookieFieldsOfAResponseAreAllStored) {
    const host::HttpHeaderList fields = {
        {"Content-Type", "text/html"}, {"Set-Cookie", "a=1"}, {"set-cookie", "b=2; HttpOnly"}, {"Set-Cookie", "bad"}};
    // Counts stored cookies, not fields seen. The field name matches in any case, and "bad" has no
    // equals sign, so three Set-Cookie fields give 2.
    EXPECT_EQ(jar.setCookiesFromResponse("http://h.test/", fields), 2u);
    EXPECT_EQ(cookieHeader("http://h.test/"), "a=1; b=2");
    EXPECT_EQ(cookieHeader("http://other.test/"), "(none)");
}

TEST_F(CookieJarTest, StaysBoundedUnderAFloodOfCookies) {
    const double start = testsupport::threadCpuSeconds();
    // Oversized cookies are refused.
    EXPECT_FALSE(jar.setCookie("http://h.test/", "big=" + std::string(CookieJar::kMaxCookieBytes, 'x')));
    // One domain keeps its newest kMaxCookiesPerDomain.
    for (size_t i = 0; i < 2 * CookieJar::kMaxCookiesPerDomain; ++i)
        jar.setCookie("http://h.test/", "n" + std::to_string(i) + "=v");
    EXPECT_EQ(jar.cookiesForURL("http://h.test/").size(), CookieJar::kMaxCookiesPerDomain);
    // The search can't hit a later cookie by chance: in "n10=v" the n is followed by 1, so "n0=v"
    // is not part of it.
    EXPECT_TRUE(jar.headerFieldsForURL("http://h.test/")[0].value.find("n0=v") == std::string::npos)
        << "the oldest went first";
    // Many domains: the jar keeps kMaxCookies in all.
    for (size_t i = 0; i < CookieJar::kMaxCookies + 500; ++i)
        jar.setCookie("http://d" + std::to_string(i) + ".test/", "k=v");
    // Each of these domains holds a single cookie, so the limit per domain plays no part and the
    // total alone forces cookies out.
    EXPECT_EQ(jar.size(), CookieJar::kMaxCookies);
    EXPECT_LT(testsupport::threadCpuSeconds() - start, 20.0 * testsupport::kSanitizerSlowdown);
}

struct DateCase {
    const char* text;
    // Zero can't mark a failure, since it is the valid result for 1 January 1970.
    int64_t expected;  // -1: not a date
};

TEST(CookieDateTest, ReadsTheFormatsServersSend) {
    // The first four rows name the same moment, 60 seconds after 1'893'456'000: a two-digit year
    // 30 is read as 2030, the month may be in lower case, and hour, minute and second may have one
    // digit.
    const std::vector<DateCase> rows = {
        {"Tue, 01 Jan 2030 00:01:00 GMT", 1'893'456'060},
        {"Tuesday, 01-Jan-30 00:01:00 GMT", 1'893'456'060},
        {"Tue Jan  1 00:01:00 2030", 1'893'456'060},
        {"1 jan 2030 0:1:0", 1'893'456'060},
        {"Thu, 01 Jan 1970 00:00:00 GMT", 0},
        {"Sat, 29 Feb 2020 12:00:00 GMT", 1'582'977'600},
        {"Wed, 09 Jun 2021 10:18:14 GMT", 1'623'233'894},
        {"Sun, 30 Feb 2020 12:00:00 GMT", -1},  // no such day
        {"Tue, 01 Jan 1600 00:00:00 GMT", -1},   // before 1601
        {"Tue, 01 Jan 2030 24:00:00 GMT", -1},
        {"Tue, 01 Foo 2030 00:00:00 GMT", -1},
        {"", -1},
        {"not a date at all", -1},
    };
    for (const DateCase& row : rows) {
        const std::optional<int64_t> parsed = host::parseCookieDate(row.text);
        if (row.expected < 0) {
            EXPECT_FALSE(parsed.has_value()) << row.text;
        } else {
            // Must be an ASSERT, since the next line dereferences the optional.
            ASSERT_TRUE(parsed.has_value()) << row.text;
            EXPECT_EQ(*parsed, row.expected) << row.text;
        }
    }
}

// The repeated 13 bytes look like a time and a number but are neither, so the parser has to go
// through the tokens without finding a date. The loop stops at the first length of at least
// 1,048,576, which is 1,048,580.
TEST(CookieDateTest, AMegabyteOfTokensIsReadQuickly) {
    std::string hostile;
    while (hostile.size() < (1u << 20))
        hostile += "xx:yy 99999 ;";
    const double start = testsupport::threadCpuSeconds();
    EXPECT_FALSE(host::parseCookieDate(hostile).has_value());
    EXPECT_LT(testsupport::threadCpuSeconds() - start, 2.0 * testsupport::kSanitizerSlowdown);
}

}  // namespace
