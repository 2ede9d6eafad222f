// Parsing classic XML text into the tree and printing it back: statuses,
// declarations and their SWF 5 placeholders, references decoded on first
// read, attribute order, white space, the id index, and the entity and
// escaping paths on hostile sizes.
#include "tests/player/classic/XMLTest.h"

#include "player/foundation/text/TextEncoding.h"
#include "tests/support/timing/ThreadCpuTime.h"

#include <functional>

// Parses text under a given player version and compares the status, the tree and the printed form
// with what is expected. A table covers the edge cases row by row, and the invariants are checked
// after failed parses too, since those can leave a partial tree. The other tests print and parse
// again, decode a character reference through the system code page, and push the decoding and
// escaping of large inputs.
class XMLParsePrintTest : public XMLTest {};

// A status of 0 means success and a negative one names the kind of failure. The check runs in both
// cases, so a row can inspect a partial tree; nullptr makes an empty function, which the loop
// skips.
struct ParseCase {
    const char* text;
    int version;
    int ignoreWhite;  // -1: the document's default
    int status;
    // Further checks of the document (may be empty).
    std::function<void(XMLDoc*)> check;
};

// The rows on end tags show a one-sided comparison: "</ab>" closes "abc", because the end tag is
// the beginning of the open name, while "</abc>" does not close "ab" and gives -10.
TEST_F(XMLParsePrintTest, StatusesTreesAndPrintsOfTheEdgeCases) {
    const ParseCase cases[] = {
        {"", 10, -1, 0,
         [this](XMLDoc* doc) {
             EXPECT_EQ(doc->childCount, 0u);
             // Without a declaration the fields are null and not empty strings.
             EXPECT_EQ(doc->xmlDecl.value(), nullptr);
             EXPECT_EQ(doc->docTypeDecl.value(), nullptr);
         }},
        {"<a><b></a>", 10, -1, -9,
         [this](XMLDoc* doc) {
             // b is still open when the end tag of a arrives, which gives -9; an end tag that
             // matches no open element gives -10, as in "<a></b>". A failed ASSERT leaves only
             // this lambda, so the loop still goes on to the invariants.
             ASSERT_EQ(doc->childCount, 1u) << "the partial tree stays";
             EXPECT_EQ(nameOf(doc->childAt(0)->childAt(0)), "b");
         }},
        {"<a></b>", 10, -1, -10, nullptr},
        {"<a>", 10, -1, -9, [this](XMLDoc* doc) { EXPECT_EQ(nameOf(doc->firstChild), "a"); }},
        {"</a>", 10, -1, -10, nullptr},
        {"<abc>x</ab>", 10, -1, 0, [this](XMLDoc* doc) { EXPECT_EQ(print(doc), "<abc>x</abc>"); }},
        {"<ab>x</abc>", 10, -1, -10, nullptr},
        {"<a><![CDATA[x</a>", 10, -1, -2, [](XMLDoc* doc) { EXPECT_EQ(doc->childCount, 1u); }},
        {"<a/><?xml version='1.0'", 10, -1, -3, [](XMLDoc* doc) { EXPECT_EQ(doc->childCount, 1u); }},
        {"<!DOCTYPE r [<!ENTITY x 'y'>", 10, -1, -4, nullptr},
        {"<a><!-- open", 10, -1, -5, [](XMLDoc* doc) { EXPECT_EQ(doc->childCount, 1u); }},
        {"<a><b", 10, -1, -6, [](XMLDoc* doc) { EXPECT_EQ(doc->childCount, 1u); }},
        {"<a b='x<'/>", 10, -1, -8, nullptr},
        {"<a b='x\ny'/>", 6, -1, -8, nullptr},
        {"<?xml version='1.0'?><?xml v='2'?><!DOCTYPE r><r/>", 10, -1, 0,
         [this](XMLDoc* doc) {
             EXPECT_EQ(utf8(doc->xmlDecl), "<?xml version='1.0'?><?xml v='2'?>") << "joined";
             EXPECT_EQ(utf8(doc->docTypeDecl), "<!DOCTYPE r>");
             // At this version the declarations live only in their two strings, and r is the
             // single child.
             EXPECT_EQ(doc->childCount, 1u);
             EXPECT_EQ(print(doc), "<?xml version='1.0'?><?xml v='2'?><!DOCTYPE r><r />");
         }},
        {"<?xml version='1.0'?><?xml v='2'?><r/>", 5, -1, 0,
         [this](XMLDoc* doc) {
             // At SWF 5 the same two declarations also take child slots, so r sits at index 2
             // although it is the firstChild.
             ASSERT_EQ(doc->childCount, 3u);
             EXPECT_EQ(doc->childAt(0)->nodeType, 4);
             EXPECT_EQ(doc->childAt(1)->nodeType, 4);
             EXPECT_EQ(nameOf(doc->firstChild), "r") << "placeholders are never first";
             ScriptObject* mirror = doc->getChildNodes();
             ScriptAtom item;
             mirror->getElement(0, &item);
             // Script sees a placeholder as undefined, but its index is kept, so r has the same
             // position in the mirror as in the native array.
             EXPECT_TRUE(item.isUndefined());
             mirror->getElement(2, &item);
             EXPECT_TRUE(item.isObject());
             // Each declaration is printed once; the placeholders add nothing of their own.
             EXPECT_EQ(print(doc), "<?xml version='1.0'?><?xml v='2'?><r />");
         }},
        {"<r>a &amp; b</r>", 10, -1, 0,
         [this](XMLDoc* doc) {
             XMLNode* text = doc->childAt(0)->childAt(0);
             // This has to be checked before the first valueOf, because reading the value is what
             // decodes the text and changes its kind.
             EXPECT_EQ(text->textKind, XMLNode::kTextIsEncodedValue);
             EXPECT_EQ(valueOf(text), "a & b");
             EXPECT_EQ(text->textKind, XMLNode::kTextIsValue) << "decoded once and kept";
             EXPECT_EQ(text->textLength, 0);
             EXPECT_EQ(valueOf(text), "a & b");
         }},
        {"<r><![CDATA[a &amp; b]]></r>", 10, -1, 0,
         [this](XMLDoc* doc) { EXPECT_EQ(valueOf(doc->childAt(0)->childAt(0)), "a &amp; b"); }},
        {"<r>&#65;&#x41;|&#X41;|&copy;|& |&lt;&gt;&quot;&apos;&nbsp;|&#;|&#x;|&a</r>", 10, -1, 0,
         [this](XMLDoc* doc) {
             // Decimal references and those with a small x are decoded, while the form with a
             // capital X stays as written. An unknown name, a lone '&', a reference without digits
             // and one without a semicolon are all kept as text. The bytes C2 A0 are the UTF-8
             // form of the no-break space.
             EXPECT_EQ(valueOf(doc->childAt(0)->childAt(0)), "AA|&#X41;|&copy;|& |<>\"'\xC2\xA0|&#;|&#x;|&a");
         }},
        {"<r a='&x&amp;'>&x&amp;</r>", 10, -1, 0,
         [this](XMLDoc* doc) {
             XMLNode* r = doc->childAt(0);
             StringRep16* value = nullptr;
             ASSERT_TRUE(r->getAttribute(name("a"), &value));
             // In the attribute, the reference runs from the first '&' to the semicolon, so
             // "&x&amp;" is one unknown name. In the text, only the first '&' is passed over, and
             // the "&amp;" after it is decoded.
             EXPECT_EQ(utf8(value), "&x&amp;") << "the tokenizer keeps an unknown reference whole";
             EXPECT_EQ(valueOf(r->childAt(0)), "&x&") << "text goes on after the '&'";
         }},
        {"<r a='1' b='2'><c/>t&lt;</r>", 10, -1, 0,
         [this](XMLDoc* doc) { EXPECT_EQ(print(doc), "<r a=\"1\" b=\"2\"><c />t&lt;</r>"); }},
        {"<r x='1' x='2'/>", 10, -1, 0,
         [this](XMLDoc* doc) {
             StringRep16* value = nullptr;
             ASSERT_TRUE(doc->childAt(0)->getAttribute(name("x"), &value));
             // The first of two equal attribute names wins, and the second is not printed either.
             EXPECT_EQ(utf8(value), "1");
             EXPECT_EQ(print(doc), "<r x=\"1\" />");
         }},
        {"<r a='1'/>", 10, -1, 0,
         [this](XMLDoc* doc) {
             // The variable s is added after a was parsed but is printed before it.
             doc->childAt(0)->getAttributes()->setVariable(name("s"), str("\"<&>'"), 0);
             EXPECT_EQ(print(doc), "<r s=\"&quot;&lt;&amp;&gt;&apos;\" a=\"1\" />") << "script's first, escaped";
         }},
        {"<a> <b/> </a>", 10, 1, 0, [](XMLDoc* doc) { EXPECT_EQ(doc->childAt(0)->childCount, 1u); }},
        {"<a> <b/> </a>", 10, 0, 0, [](XMLDoc* doc) { EXPECT_EQ(doc->childAt(0)->childCount, 3u); }},
        {"<a/>  \n", 5, 1, 0,
         [this](XMLDoc* doc) {
             ASSERT_EQ(doc->childCount, 2u) << "SWF 5 gets one empty text at the end";
             // The text stands for the trailing white space but holds none of it; from the next
             // row on, at SWF 6, there is no such node.
             EXPECT_EQ(valueOf(doc->childAt(1)), "");
         }},
        {"<a/>  \n", 6, 1, 0, [](XMLDoc* doc) { EXPECT_EQ(doc->childCount, 1u); }},
        {"<r><i id='k'/><j id=''/></r>", 8, -1, 0,
         [this](XMLDoc* doc) {
             ScriptObject* object = doc->getScriptObject(false);
             ASSERT_NE(object, nullptr);
             ScriptObject* map = player->atomToObject(get(object, "idMap"));
             ASSERT_NE(map, nullptr);
             // The index holds the element's own script object. At SWF 8 it sits in a separate
             // idMap, and the document object itself gets no variable k.
             EXPECT_EQ(get(map, "k"), atomOf(doc->childAt(0)->childAt(0)->getScriptObject(false)));
             EXPECT_EQ(get(object, "k"), ScriptAtom::fromWord(0));
         }},
        {"<r><i id='k'/></r>", 7, -1, 0,
         [this](XMLDoc* doc) {
             ScriptObject* object = doc->getScriptObject(false);
             ASSERT_NE(object, nullptr);
             // At SWF 7 it is the other way round: there is no idMap, and the id becomes a
             // variable of the document object.
             EXPECT_EQ(get(object, "idMap"), ScriptAtom::fromWord(0));
             EXPECT_EQ(get(object, "k"), atomOf(doc->childAt(0)->childAt(0)->getScriptObject(false)));
         }},
    };
    for (const ParseCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.text << " at SWF " << c.version);
        // The version has to be set before parsing, since the same text gives different trees: two
        // declarations are child nodes at SWF 5 but not at SWF 10.
        setVersion(c.version);
        XMLDoc* doc = parse(c.text, c.ignoreWhite);
        EXPECT_EQ(doc->getStatus(), c.status);
        if (c.check) {
            c.check(doc);
        }
        expectInvariants(doc, c.version);
    }
}

// The second print is compared with the first and not with the source, because printing may spell
// a node in another way, as when "<c/>" becomes "<c />". What must hold is that a printed text
// prints as itself again.
TEST_F(XMLParsePrintTest, PrintedDocumentsParseBackToTheSameText) {
    setVersion(10);
    const char* texts[] = {
        "<?xml version=\"1.0\"?><!DOCTYPE r><r a=\"1\"><b c=\"&lt;&amp;\">x &gt; y</b><![CDATA[<raw>]]><e /></r>",
        "<p:a xmlns:p=\"urn:p\"><p:b>&#233;&#x263A;</p:b></p:a>",
    };
    for (const char* text : texts) {
        XMLDoc* first = parse(text);
        ASSERT_EQ(first->getStatus(), 0);
        const std::string printed = print(first);
        XMLDoc* second = parse(printed);
        ASSERT_EQ(second->getStatus(), 0) << printed;
        EXPECT_EQ(print(second), printed);
    }
}

TEST_F(XMLParsePrintTest, CharacterReferencesUnderTheSystemCodePage) {
    // The system code page's character for the byte 0xE9.
    char* utf8Byte = textToNewUtf8("\xE9", kEncodingSystemCodePage);
    uint16_t* converted = utf8ToNewUtf16(utf8Byte);
    ASSERT_NE(converted, nullptr);
    // The units are copied into the string before the converted buffer is freed below.
    const std::u16string codePageCharacter(reinterpret_cast<const char16_t*>(converted));
    Krgc::systemFree(converted);
    Krgc::systemFree(utf8Byte);
    ASSERT_EQ(codePageCharacter.size(), 1u);

    // The reference 233 is 0xE9. Only SWF 8 with the flag on takes it through the code page; with
    // the flag off, or at SWF 5 even with it on, the result is U+00E9.
    struct Row {
        int version;
        bool codePage;
        std::u16string expected;
    };
    const Row rows[] = {
        {8, true, codePageCharacter},
        {8, false, u"\u00E9"},
        {5, true, u"\u00E9"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::Message() << "SWF " << row.version << " useCodePage " << row.codePage);
        setVersion(row.version);
        // The flag must be in place before getValue, because a text's references are decoded when
        // its value is first read.
        player->codePage = row.codePage;
        XMLDoc* doc = parse("<r>&#233;</r>");
        StringRep16* value = nullptr;
        ASSERT_TRUE(doc->childAt(0)->childAt(0)->getValue(&value));
        EXPECT_EQ(units(value), row.expected);
    }
}

TEST_F(XMLParsePrintTest, MegabytesOfAmpersandsDecodeInLinearTime) {

    setVersion(10);
    // This is 4'194'304 bytes, so the first text has as many ampersands and the second half as
    // many. Neither contains a semicolon. Scanning from each '&' to the end would take nearly nine
    // million million steps for the first text.
    constexpr size_t kBytes = 4u << 20;
    for (const char* unit : {"&", "&a"}) {
        SCOPED_TRACE(unit);
        std::string body;
        while (body.size() < kBytes) {
            body += unit;
        }
        const double start = testsupport::threadCpuSeconds();
        XMLDoc* doc = parse("<r>" + body + "</r>");
        ASSERT_EQ(doc->getStatus(), 0);
        StringRep16* value = nullptr;
        // The value is read inside the timed span because the decoding happens here and not in the
        // parse.
        ASSERT_TRUE(doc->childAt(0)->childAt(0)->getValue(&value));
        EXPECT_EQ(value->length(), static_cast<int>(body.size())) << "nothing is a reference";
        // About 0.5 s each here (1 s under the sanitizers); a look-ahead from
        // every '&' would take hours.
        EXPECT_LT(testsupport::threadCpuSeconds() - start, 30.0 * testsupport::kSanitizerSlowdown);
    }
}

TEST_F(XMLParsePrintTest, EscapingGrowsPastItsStartingCapacity) {
    setVersion(10);
    const std::string quotes(10'000, '"');
    StringRep16* escaped = XMLNode::escapeXML(player.get(), s16(quotes));
    ASSERT_NE(escaped, nullptr);
    // Each quote becomes the six units of "&quot;", so 10'000 grow to 60'000.
    EXPECT_EQ(escaped->length(), 60'000);
    EXPECT_EQ(utf8(escaped).substr(0, 12), "&quot;&quot;");
    StringRep16* plain = s16("nothing special");
    // The pointers are compared: with nothing to escape, the same string object comes back and no
    // copy is made.
    EXPECT_EQ(XMLNode::escapeXML(player.get(), plain), plain) << "returned unchanged";
    EXPECT_EQ(utf8(XMLNode::escapeXML(player.get(), s16("a<b>&'\""))), "a&lt;b&gt;&amp;&apos;&quot;");
}
