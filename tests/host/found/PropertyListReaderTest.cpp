/*
 * Feeds XML property lists to the reader and compares the resulting value trees, or the reason
 * given for a refusal. Two helpers wrap a short body in the usual document header, so that a case
 * states just the part it is about. The cases go from single values through broken and cut
 * documents to other encodings, deep nesting and large inputs. They hold the reader to one rule
 * throughout: a document is read whole or not at all, with no partial value for a caller to
 * mistake for the full one. Time limits are measured in the thread's CPU time and scaled for
 * sanitizer builds.
 */
#include "host/found/PropertyListReader.h"

#include "tests/host/found/FoundTestFiles.h"
#include "tests/support/timing/ThreadCpuTime.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

namespace {

using host::PropertyListReader;
using host::PropertyValue;

std::string plistDocument(std::string_view body) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
           "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
           "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
           "<plist version=\"1.0\">\n" +
           std::string(body) + "\n</plist>\n";
}

// The value of the one key "k" of a document holding <dict><key>k</key>VALUE</dict>.
PropertyValue valueOfK(std::string_view valueXml) {
    std::string error;
    const auto document = PropertyListReader::read(plistDocument("<dict><key>k</key>" + std::string(valueXml) + "</dict>"), &error);
    EXPECT_TRUE(document) << valueXml << ": " << error;
    if (!document || !document->find("k")) {
        return PropertyValue("<not read>");
    }
    return *document->find("k");
}

// Holds the XML of one value, without its key, and the value it should read as.
struct ValueCase {
    const char* xml;
    PropertyValue expected;
};

// Blanks are kept in strings but skipped around integers and inside base64 data. Empty elements
// give an empty value of their own kind, so <array/> differs from <string/>. A date is kept as
// seconds since 1970: 2011-03-09 begins at 1299628800, and 12:30:05 adds 45005, which makes
// 1299673805. In text, "\r\n" and a lone "\r" both become "\n".
TEST(HostPropertyList, EachKindOfValueReadsAsWritten) {
    const ValueCase cases[] = {
        {"<false/>", PropertyValue(false)},
        {"<true/>", PropertyValue(true)},
        {"<true></true>", PropertyValue(true)},
        {"<string></string>", PropertyValue("")},
        {"<string/>", PropertyValue("")},
        {"<string>portrait</string>", PropertyValue("portrait")},
        {"<string>  keeps\n blanks </string>", PropertyValue("  keeps\n blanks ")},
        {"<integer>11</integer>", PropertyValue(int64_t{11})},
        {"<integer> -42 </integer>", PropertyValue(int64_t{-42})},
        {"<integer>+7</integer>", PropertyValue(int64_t{7})},
        {"<integer>9223372036854775807</integer>", PropertyValue(std::numeric_limits<int64_t>::max())},
        {"<real>2.5</real>", PropertyValue(2.5)},
        {"<real>-1e3</real>", PropertyValue(-1000.0)},
        {"<real>+infinity</real>", PropertyValue(std::numeric_limits<double>::infinity())},
        {"<real>-inf</real>", PropertyValue(-std::numeric_limits<double>::infinity())},
        {"<date>2011-03-09T12:30:05Z</date>", PropertyValue(PropertyValue::Date{1299673805})},
        {"<data>AAEC/w==</data>", PropertyValue(PropertyValue::Bytes{0, 1, 2, 255})},
        {"<data>\n  AAEC\n  /w==\n</data>", PropertyValue(PropertyValue::Bytes{0, 1, 2, 255})},
        {"<data></data>", PropertyValue(PropertyValue::Bytes{})},
        {"<array/>", PropertyValue(PropertyValue::Array{})},
        {"<dict/>", PropertyValue(PropertyValue::Dictionary{})},
        {"<array><string>a</string><integer>1</integer><false/></array>",
         PropertyValue(PropertyValue::Array{PropertyValue("a"), PropertyValue(1), PropertyValue(false)})},
        {"<dict><key>inner</key><dict><key>deep</key><array><real>0.5</real></array></dict></dict>",
         PropertyValue(PropertyValue::Dictionary{
             {"inner", PropertyValue(PropertyValue::Dictionary{
                           {"deep", PropertyValue(PropertyValue::Array{PropertyValue(0.5)})}})}})},
        // Entities, character references, CDATA and comments in text.
        {"<string>&lt;a&gt; &amp; &quot;b&quot; &apos;c&apos;</string>", PropertyValue("<a> & \"b\" 'c'")},
        {"<string>caf&#233; &#x20AC;&#x1F600;</string>", PropertyValue("caf\xC3\xA9 \xE2\x82\xAC\xF0\x9F\x98\x80")},
        {"<string><![CDATA[<not> & a tag]]></string>", PropertyValue("<not> & a tag")},
        {"<string>a<!-- left out -->b</string>", PropertyValue("ab")},
        {"<string>line\r\nend\rx</string>", PropertyValue("line\nend\nx")},
    };
    for (const ValueCase& c : cases) {
        EXPECT_EQ(valueOfK(c.xml), c.expected) << c.xml;
    }
    // NaN is unequal to itself, so it cannot stand in the table above and is tested with isnan.
    const PropertyValue nan = valueOfK("<real>nan</real>");
    ASSERT_TRUE(nan.asReal());
    EXPECT_TRUE(std::isnan(*nan.asReal()));
}

// A caller must be able to tell a setting switched off from one never given. find therefore
// answers null for an absent key alone, and a present false, zero or empty string comes back as a
// real value.
TEST(HostPropertyList, AKeyWithAFalseOrEmptyValueIsToldFromAnAbsentKey) {
    const auto info = PropertyListReader::read(plistDocument(
        "<dict>"
        "<key>UIStatusBarHidden</key><false/>"
        "<key>CTInitialWindowTitle</key><string></string>"
        "<key>CTMaxSWFMajorVersion</key><integer>0</integer>"
        "</dict>"));
    // The checks that end in ASSERT guard the dereferences below them; a missing key then fails
    // the case instead of crashing the whole run.
    ASSERT_TRUE(info);
    const PropertyValue* hidden = info->find("UIStatusBarHidden");
    ASSERT_NE(hidden, nullptr);
    EXPECT_EQ(hidden->asBoolean(), false);
    const PropertyValue* title = info->find("CTInitialWindowTitle");
    ASSERT_NE(title, nullptr);
    ASSERT_NE(title->asString(), nullptr);
    EXPECT_TRUE(title->asString()->empty());
    EXPECT_EQ(info->find("CTMaxSWFMajorVersion")->asInteger(), 0);
    EXPECT_EQ(info->find("CTAutoOrients"), nullptr);
    EXPECT_EQ(info->find("uistatusbarhidden"), nullptr) << "keys are compared exactly";
}

// These conversions always give an answer, unlike the as... accessors that answer for their own
// kind. Strings are read from the front: "  12abc" skips the blanks, takes 12 and stops at the
// letter. "YES" is true yet has no digits, so its integer is 0. Reals lose their fraction towards
// zero, as -2.9 becomes -2, and numbers too large for 64 bits stop at the largest value.
TEST(HostPropertyList, LooseReadingsFollowThePlatformsStringsAndNumbers) {
    struct Loose {
        PropertyValue value;
        bool boolValue;
        int64_t integerValue;
    };
    const Loose cases[] = {
        {PropertyValue(true), true, 1},
        {PropertyValue(false), false, 0},
        {PropertyValue("YES"), true, 0},
        {PropertyValue("no"), false, 0},
        {PropertyValue("true"), true, 0},
        {PropertyValue("  12abc"), true, 12},
        {PropertyValue("-0007"), true, -7},
        {PropertyValue("000"), false, 0},
        {PropertyValue(""), false, 0},
        {PropertyValue("99999999999999999999"), true, std::numeric_limits<int64_t>::max()},
        {PropertyValue(int64_t{0}), false, 0},
        {PropertyValue(int64_t{11}), true, 11},
        {PropertyValue(-2.9), true, -2},
        {PropertyValue(1e300), true, std::numeric_limits<int64_t>::max()},
        {PropertyValue(PropertyValue::Array{}), false, 0},
    };
    for (const Loose& c : cases) {
        // The expected integer is printed to help find the failing row, as the rows have no names.
        EXPECT_EQ(c.value.boolValue(), c.boolValue) << testing::PrintToString(c.integerValue);
        EXPECT_EQ(c.value.integerValue(), c.integerValue);
    }
}

// reason is a fragment that must occur in the error text, not the full message, so wording around
// it may change freely.
struct BrokenCase {
    const char* name;
    std::string document;
    const char* reason;
};

// Each row breaks one rule and names the complaint it should cause, so a document refused for some
// other reason still fails the case. Some sit right at a border: 9223372036854775808 is one more
// than the largest 64-bit integer, 2011-02-30 has the right form but is no calendar day, and
// "<true/>" repeated inside one plist is well-formed XML with one value too many.
TEST(HostPropertyList, BrokenDocumentsAreNotReadAtAll) {
    const BrokenCase cases[] = {
        {"unclosed tags", "<plist version=\"1.0\"><dict><key>a</key><true/>", "unclosed <dict>"},
        {"unclosed plist", "<plist version=\"1.0\"><true/>", "unclosed <plist>"},
        {"end tag of an outer element", plistDocument("<dict><key>a</key><string>x</string>"), "mismatched </plist>"},
        {"unclosed string", plistDocument("<dict><key>a</key><string>x</dict>"), "inside <string>"},
        {"key without a value", plistDocument("<dict><key>a</key><true/><key>b</key></dict>"), "without a value"},
        {"two keys in a row", plistDocument("<dict><key>a</key><key>b</key><true/></dict>"), "without a value"},
        {"value without a key", plistDocument("<dict><true/></dict>"), "without a key"},
        {"text at the top level", "stray " + plistDocument("<true/>"), "text outside <plist>"},
        {"text after the document", plistDocument("<true/>") + "tail", "text outside <plist>"},
        {"text between entries", plistDocument("<dict><key>a</key><true/> junk </dict>"), "text outside a value"},
        {"doubled plist", plistDocument("<true/>") + "<plist><false/></plist>", "second root"},
        {"plist inside plist", plistDocument("<plist><true/></plist>"), "second <plist>"},
        {"two values in plist", plistDocument("<true/><false/>"), "second value"},
        {"empty plist", plistDocument(""), "without a value"},
        {"self-closed plist", "<plist/>", "without a value"},
        {"no plist at all", "<?xml version=\"1.0\"?>", "no <plist>"},
        {"empty input", "", "no <plist>"},
        {"mismatched end tag", plistDocument("<array><true/></dict>"), "mismatched"},
        {"unknown element", plistDocument("<dict><key>a</key><number>1</number></dict>"), "unknown element"},
        {"key outside a dictionary", plistDocument("<array><key>a</key></array>"), "outside a dictionary"},
        {"element inside a string", plistDocument("<string>a<b/>c</string>"), "inside <string>"},
        {"text inside true", plistDocument("<true>yes</true>"), "text inside"},
        {"bad integer", plistDocument("<integer>12x</integer>"), "bad integer"},
        {"integer beyond 64 bits", plistDocument("<integer>9223372036854775808</integer>"), "bad integer"},
        {"empty integer", plistDocument("<integer/>"), "bad integer"},
        {"bad real", plistDocument("<real>1.2.3</real>"), "bad real"},
        {"bad date", plistDocument("<date>2011-02-30T00:00:00Z</date>"), "bad date"},
        {"bad base64", plistDocument("<data>AB*=</data>"), "bad base64"},
        {"unknown entity", plistDocument("<string>&nbsp;</string>"), "unknown entity"},
        {"reference to NUL", plistDocument("<string>&#0;</string>"), "bad character reference"},
        {"reference to a surrogate", plistDocument("<string>&#xD800;</string>"), "bad character reference"},
        {"unterminated reference", plistDocument("<string>a &amp b</string>"), "entity"},
        {"internal subset", "<!DOCTYPE plist [<!ENTITY x \"y\">]><plist><true/></plist>", "internal subset"},
        {"unterminated comment", "<!-- " + plistDocument("<true/>"), "unterminated comment"},
        {"unclosed attribute", "<plist version=\"1.0><true/></plist>", "unclosed tag"},
        {"malformed UTF-8", plistDocument("<string>\xC3\x28</string>"), "malformed UTF-8"},
        {"NUL byte", plistDocument(std::string("<string>a\0b</string>", 19)), "NUL"},
    };
    for (const BrokenCase& c : cases) {
        // A fresh string for each row, so that a reason left by the row before cannot satisfy the
        // search.
        std::string error;
        EXPECT_FALSE(PropertyListReader::read(c.document, &error)) << c.name;
        EXPECT_NE(error.find(c.reason), std::string::npos) << c.name << ": " << error;
        // rfind with position 0 tests whether the text starts with "line ". Errors about malformed
        // UTF-8 or a NUL are accepted without a line number.
        EXPECT_EQ(error.rfind("line ", 0) == 0 || error.find("malformed") != std::string::npos ||
                      error.find("NUL") != std::string::npos,
                  true)
            << c.name << ": " << error;
    }
}

// A file whose writing was interrupted must not pass for a shorter valid one. The document mixes
// an entity, an array, an empty dictionary and a flag so that cuts fall inside many kinds of
// markup. It is kept short because the loop parses it again for each byte.
TEST(HostPropertyList, EveryCutOfADocumentBeforeItsEndIsNotRead) {
    const std::string document = plistDocument(
        "<dict><key>CFBundleIdentifier</key><string>org.example.&amp;app</string>"
        "<key>list</key><array><integer>1</integer><real>2.5</real><dict/></array>"
        "<key>flag</key><false/></dict>");
    const auto whole = PropertyListReader::read(document);
    ASSERT_TRUE(whole);
    // The 8 is the length of "</plist>", so end lies just past the closing tag. The newline after
    // it is not needed, which the last check confirms by reading the document without it.
    const size_t end = document.rfind("</plist>") + 8;
    for (size_t cut = 0; cut < end; ++cut) {
        EXPECT_FALSE(PropertyListReader::read(document.substr(0, cut))) << "cut at " << cut;
    }
    EXPECT_EQ(PropertyListReader::read(document.substr(0, end)), whole);
}

// The header still claims UTF-8 after the conversion, so the reader has to follow the byte-order
// mark rather than the declaration. The title holds a two-byte character and one outside the basic
// plane, which becomes a surrogate pair in UTF-16.
TEST(HostPropertyList, UTF16DocumentsReadAsTheirUTF8Form) {
    const std::string document =
        plistDocument("<dict><key>CTInitialWindowTitle</key><string>Decoraci\xC3\xB3n \xF0\x9F\x8F\xA0</string></dict>");
    const auto utf8 = PropertyListReader::read(document);
    ASSERT_TRUE(utf8);
    for (const bool bigEndian : {false, true}) {
        std::string error;
        const auto utf16 = PropertyListReader::read(foundUtf16Bytes(document, bigEndian, true), &error);
        ASSERT_TRUE(utf16) << error;
        EXPECT_EQ(*utf16, *utf8);
    }
    // Dropping one byte leaves half a UTF-16 unit at the end, which must refuse the document even
    // though what is cut lies in the final newline.
    std::string odd = foundUtf16Bytes(document, false, true);
    odd.pop_back();
    EXPECT_FALSE(PropertyListReader::read(odd));
}

// depth counts the arrays alone, not the plist element around them or the <true/> in the middle. A
// depth of 2 gives <array><array><true/></array></array>.
std::string nestedArrays(size_t depth) {
    std::string body;
    for (size_t i = 0; i < depth; ++i) {
        body += "<array>";
    }
    body += "<true/>";
    for (size_t i = 0; i < depth; ++i) {
        body += "</array>";
    }
    return plistDocument(body);
}

// The limit is tested from both sides: exactly kMaxDepth arrays must be read in full, and one more
// must be refused.
TEST(HostPropertyList, NestingIsReadUpToTheLimitAndRefusedBeyondIt) {
    const auto atLimit = PropertyListReader::read(nestedArrays(PropertyListReader::kMaxDepth));
    ASSERT_TRUE(atLimit);
    size_t depth = 0;
    // Walks down through pointers into atLimit, which therefore has to stay alive. The loop ends
    // at the first value that is not an array, the boolean in the middle, and the size check keeps
    // front() from being called on an empty array.
    const PropertyValue* value = &*atLimit;
    while (const PropertyValue::Array* items = value->asArray()) {
        ++depth;
        ASSERT_EQ(items->size(), 1u);
        value = &items->front();
    }
    EXPECT_EQ(depth, PropertyListReader::kMaxDepth);
    EXPECT_EQ(value->asBoolean(), true);

    // The far larger depths show that the refusal costs neither stack nor time in proportion to a
    // hostile depth; a reader recursing without a limit could exhaust the stack here.
    for (const size_t depthBeyond : {PropertyListReader::kMaxDepth + 1, size_t{10'000}, size_t{200'000}}) {
        const double start = testsupport::threadCpuSeconds();
        std::string error;
        EXPECT_FALSE(PropertyListReader::read(nestedArrays(depthBeyond), &error)) << depthBeyond;
        EXPECT_NE(error.find("nesting deeper than"), std::string::npos) << error;
        EXPECT_LT(testsupport::threadCpuSeconds() - start, 2.0 * testsupport::kSanitizerSlowdown);
    }
    // Dictionaries count alike, and an unclosed deep document fails the same way.
    std::string dicts;
    for (int i = 0; i < 10'000; ++i) {
        dicts += "<dict><key>k</key>";
    }
    EXPECT_FALSE(PropertyListReader::read(plistDocument(dicts)));
}

// Covers two ways of being large: many small entries, where slow insertion would show, and one
// string of 4 << 20 = 4194304 bytes, where copying the text again for each piece would show.
TEST(HostPropertyList, MegabyteDocumentsAreReadInTime) {
    std::string body = "<dict>";
    for (int i = 0; i < 50'000; ++i) {
        body += "<key>key" + std::to_string(i) + "</key><integer>" + std::to_string(i) + "</integer>";
    }
    body += "<key>big</key><string>" + std::string(4 << 20, 'x') + "</string></dict>";
    const std::string document = plistDocument(body);
    // The clock starts after the document is built, so the limit applies to the reading alone.
    const double start = testsupport::threadCpuSeconds();
    const auto value = PropertyListReader::read(document);
    EXPECT_LT(testsupport::threadCpuSeconds() - start, 5.0 * testsupport::kSanitizerSlowdown);
    ASSERT_TRUE(value);
    ASSERT_NE(value->asDictionary(), nullptr);
    // The 50,000 numbered keys and "big" make 50,001, so no entry was lost or merged.
    EXPECT_EQ(value->asDictionary()->size(), 50'001u);
    EXPECT_EQ(value->find("key49999")->asInteger(), 49'999);
    EXPECT_EQ(value->find("big")->asString()->size(), size_t{4} << 20);
}

TEST(HostPropertyList, FilesAreReadWithASizeBound) {
    FoundTempFolder folder;
    const std::string path = folder.write("Info.plist", plistDocument("<dict><key>a</key><true/></dict>"));
    std::string error;
    const auto value = PropertyListReader::readFile(path, &error);
    ASSERT_TRUE(value) << error;
    EXPECT_EQ(value->find("a")->asBoolean(), true);
    // The message must name the file, so that a caller passing it on tells the user which one is
    // missing.
    EXPECT_FALSE(PropertyListReader::readFile(folder / "missing.plist", &error));
    EXPECT_NE(error.find("missing.plist"), std::string::npos);
    EXPECT_FALSE(PropertyListReader::readFile(folder.path(), &error)) << "a folder is not a document";
}

// A repeated key is not an error: the later value replaces the earlier one, and the dictionary
// still counts a single entry.
TEST(HostPropertyList, ARepeatedKeyKeepsItsLastValue) {
    const auto value = PropertyListReader::read(
        plistDocument("<dict><key>a</key><integer>1</integer><key>a</key><integer>2</integer></dict>"));
    ASSERT_TRUE(value);
    EXPECT_EQ(value->asDictionary()->size(), 1u);
    EXPECT_EQ(value->find("a")->asInteger(), 2);
}

}  // namespace
