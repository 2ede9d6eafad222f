#include "player/foundation/platform/HttpHeaders.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::string textOf(const HttpHeaders& headers) {
    return headers.hasText() ? headers.text() : "<none>";
}

std::vector<std::string> names(const HttpHeaders& headers) {
    std::vector<std::string> out;
    HttpHeaderName* list = headers.parseToList();
    for (HttpHeaderName* node = list; node; node = node->m_next) {
        out.emplace_back(node->m_name.buffer() ? node->m_name.buffer() : "");
    }
    delete list;
    return out;
}

TEST(HttpHeadersTest, ConstructionModes) {
    struct Case {
        const char* source;
        int mode;
        const char* text;
    };
    const Case cases[] = {
        {"X-A: 1\r\n", HttpHeaders::kPlain, "X-A: 1\r\n"},
        {"X-A: 1", HttpHeaders::kPlain, "X-A: 1\r\n"},
        {"X-A: 1\n", HttpHeaders::kPlain, "X-A: 1\n"},
        {"text/xml", HttpHeaders::kContentType, "Content-Type: text/xml\r\n"},
        {"text/plain\r\nX-A: 1", HttpHeaders::kRequestBlock, "X-A: 1\r\n"},
        {"text/plain\n\r\nX-A: 1\rX-B: 2\r", HttpHeaders::kRequestBlock, "X-A: 1\rX-B: 2\r"},
        {"application/x-www-form-urlencoded", HttpHeaders::kRequestBlock, nullptr},
        {"text/plain\r\n", HttpHeaders::kRequestBlock, nullptr},
        {"", HttpHeaders::kPlain, nullptr},
        {"", HttpHeaders::kContentType, nullptr},
        {nullptr, HttpHeaders::kPlain, nullptr},
        {"X-A: 1\r\n", 3, nullptr},
        {"X-A: 1\r\n", -1, nullptr},
    };
    for (const Case& c : cases) {
        HttpHeaders headers(c.source, c.mode);
        EXPECT_EQ(textOf(headers), c.text ? c.text : "<none>")
            << "mode " << c.mode << " on '" << (c.source ? c.source : "null") << "'";
    }
    HttpHeaders original("A: 1", HttpHeaders::kPlain);
    HttpHeaders copy(original);
    ASSERT_TRUE(copy.hasText());
    EXPECT_NE(copy.text(), original.text()) << "the copy owns its text";
    EXPECT_STREQ(copy.text(), "A: 1\r\n");
    HttpHeaders none(nullptr, HttpHeaders::kPlain);
    EXPECT_FALSE(HttpHeaders(none).hasText());
}

TEST(HttpHeadersTest, FindHeaderValue) {
    struct Case {
        const char* text;
        const char* name;
        const char* values;
    };
    const Case cases[] = {
        {"A: 1\r\na:2\r\n", "A", "1, 2"},
        // A name that ends another header's name matches inside it.
        {"XA: 1\r\n", "A", "1"},
        {"Content-Type:\t \ttext/html\n", "content-type", "text/html"},
        // Blanks and line ends after the ":" are skipped; the value then
        // runs to the next line end, which may be on the next line.
        {"A:\r\nB: 2\r\n", "A", "B: 2"},
        {"A: \r\n", "A", ""},
        {"B: 1\r\n", "A", ""},
        {"A 1\r\n", "A", ""},
    };
    for (const Case& c : cases) {
        HttpHeaders headers(c.text, HttpHeaders::kPlain);
        ZinthString values;
        const bool found = headers.findHeaderValue(c.name, values);
        const std::string got = values.length() ? values.buffer() : "";
        EXPECT_EQ(got, c.values) << c.name << " in " << c.text;
        EXPECT_EQ(found, !got.empty());
    }

    // Appends to what the caller already holds.
    HttpHeaders headers("A: 1\r\n", HttpHeaders::kPlain);
    ZinthString values("0");
    EXPECT_TRUE(headers.findHeaderValue("A", values));
    EXPECT_STREQ(values.buffer(), "0, 1");

    // No text: false, values untouched.
    HttpHeaders empty(nullptr, HttpHeaders::kPlain);
    ZinthString kept("x");
    EXPECT_TRUE(empty.findHeaderValue("A", kept) == false);
    EXPECT_STREQ(kept.buffer(), "x");
}

// Texts built here always end their lines; in an outside text a value that
// runs to the end (no line end) is not taken.
TEST(HttpHeadersTest, ValueWithoutLineEndIsNotTaken) {
    ZinthString values;
    EXPECT_FALSE(HttpHeaders::findValueIn("A: 1", "A", values));
    EXPECT_TRUE(HttpHeaders::findValueIn("A: 1\r\nA: 2", "A", values));
    EXPECT_STREQ(values.buffer(), "1");
    ZinthString built;
    EXPECT_TRUE(HttpHeaders("A: 1", HttpHeaders::kPlain).findHeaderValue("A", built)) << "a built text ends its line";
    EXPECT_STREQ(built.buffer(), "1");
}

TEST(HttpHeadersTest, ParseToList) {
    EXPECT_EQ(names(HttpHeaders("A: 1\r\nB: 2\r\n", HttpHeaders::kPlain)), (std::vector<std::string>{"A", "B"}));
    EXPECT_EQ(names(HttpHeaders("A: 1\r\n\r\n\nB:2", HttpHeaders::kPlain)), (std::vector<std::string>{"A", "B"}));
    // A line without ":" takes its name up to the ":" of a later line.
    EXPECT_EQ(names(HttpHeaders("A\r\nB: 2\r\n", HttpHeaders::kPlain)), (std::vector<std::string>{"A\r\nB"}));
    // A last line without any ":" gives no list at all.
    EXPECT_TRUE(names(HttpHeaders("A: 1\r\nB 2\r\n", HttpHeaders::kPlain)).empty());
    EXPECT_EQ(HttpHeaders(nullptr, HttpHeaders::kPlain).parseToList(), nullptr);
    // A long list is destroyed without deep recursion.
    std::string many;
    for (int i = 0; i < 20000; ++i) {
        many += "N: v\n";
    }
    HttpHeaders big(many.c_str(), HttpHeaders::kPlain);
    HttpHeaderName* list = big.parseToList();
    int count = 0;
    for (HttpHeaderName* node = list; node; node = node->m_next) {
        ++count;
    }
    delete list;
    EXPECT_EQ(count, 20000);
}

}  // namespace
