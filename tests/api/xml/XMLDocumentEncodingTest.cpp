// XMLDocument in the object encodings: AMF3 marker 0x07 and AMF0 marker 0x0F
// carry its string form, written by ByteArray.writeObject and read back into
// a new document by readObject. Also the hostile documents: a megabyte of
// elements and a hundred thousand nested ones parse, print and clone within a
// time bound, without recursion.
#include "tests/api/xml/XMLDocumentFixture.h"

#include "api.ids.h"
#include "tests/support/timing/ThreadCpuTime.h"
#include "vm/values/bytes/ByteArray.h"
#include "vm/values/bytes/ByteArrayObject.h"

#include <gtest/gtest.h>


namespace tolvane {
namespace {

class XMLDocumentEncodingTest : public XMLDocumentFixture {
protected:
    ByteArrayObject* newBytes(uint32_t encoding)
    {
        ClassClosure* cls = toplevel->byteArrayClass();
        Atom argv[1] = {cls->toAtom()};
        auto* bytes = keep(static_cast<ByteArrayObject*>(atomToObject(cls->construct(0, argv))));
        bytes->set_objectEncoding(encoding);
        return bytes;
    }
    static std::vector<uint8_t> contents(ByteArrayObject* bytes)
    {
        const ByteArray& array = bytes->byteArray();
        return std::vector<uint8_t>(array.buffer(), array.buffer() + array.length());
    }
    // Writes doc under the encoding, checks the bytes written, and reads
    // them back: the value read, or undefined after a failed check.
    Atom writtenAndReadBack(ScriptObject* doc, uint32_t encoding, const std::vector<uint8_t>& expected)
    {
        ByteArrayObject* bytes = newBytes(encoding);
        const Raised wrote = raised([&] { bytes->writeObject(doc->toAtom()); });
        EXPECT_FALSE(wrote.raised) << wrote.className << " " << wrote.id;
        EXPECT_EQ(contents(bytes), expected);
        bytes->byteArray().setPosition(0);
        Atom back = kUndefinedAtom;
        const Raised read = raised([&] { back = bytes->readObject(); });
        EXPECT_FALSE(read.raised) << read.className << " " << read.id;
        return back;
    }
};

TEST_F(XMLDocumentEncodingTest, DocumentsWriteTheirStringFormUnderBothMarkers)
{
    struct Case {
        uint32_t encoding;
        std::vector<uint8_t> expected;
    };
    // The string form of the document below is "<a k=\"v\" />" (11 bytes).
    const std::vector<uint8_t> text{'<', 'a', ' ', 'k', '=', '"', 'v', '"', ' ', '/', '>'};
    std::vector<uint8_t> amf3{0x07, (11 << 1) | 1};
    amf3.insert(amf3.end(), text.begin(), text.end());
    std::vector<uint8_t> amf0{0x0F, 0, 0, 0, 11};
    amf0.insert(amf0.end(), text.begin(), text.end());
    for (const Case& c : {Case{3, amf3}, Case{0, amf0}}) {
        SCOPED_TRACE(c.encoding);
        ScriptObject* doc = parse("<a k='v'/>");
        ASSERT_NE(doc, nullptr);
        const Atom back = writtenAndReadBack(doc, c.encoding, c.expected);
        ScriptObject* copy = node(back);
        ASSERT_NE(copy, nullptr);
        EXPECT_NE(copy, doc);
        EXPECT_TRUE(toplevel->isInstanceOfClassId(back, 317));
        EXPECT_EQ(describe(copy), "a");
        EXPECT_EQ(printed(copy), "<a k=\"v\" />");
    }
}

// A document without children writes itself as "<>" under both markers,
// which its parser refuses as XML: it reads back as an empty document, where
// the reader used to raise the parser's error 1090 on what the writer wrote.
TEST_F(XMLDocumentEncodingTest, AnEmptyDocumentReadsBackAsAnEmptyDocument)
{
    const struct {
        uint32_t encoding;
        std::vector<uint8_t> expected;
    } cases[] = {{3, {0x07, (2 << 1) | 1, '<', '>'}}, {0, {0x0F, 0, 0, 0, 2, '<', '>'}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.encoding);
        for (const char* source : {static_cast<const char*>(nullptr), ""}) {
            SCOPED_TRACE(source ? "made from an empty source" : "made without a source");
            ScriptObject* doc = source ? parse(source) : constructNamed("zinth.xml.XMLDocument", {});
            ASSERT_NE(doc, nullptr);
            ASSERT_EQ(printed(doc->toAtom()), "<>");
            const Atom back = writtenAndReadBack(doc, c.encoding, c.expected);
            ScriptObject* copy = node(back);
            ASSERT_NE(copy, nullptr);
            EXPECT_TRUE(toplevel->isInstanceOfClassId(back, 317));
            EXPECT_EQ(link(copy, "firstChild"), nullptr);
            EXPECT_EQ(printed(back), "<>");
        }
    }
    // Only the whole text "<>" is the empty document: text around it is
    // still refused as the parser refuses it.
    ByteArrayObject* bytes = newBytes(3);
    for (uint8_t b : std::vector<uint8_t>{0x07, (3 << 1) | 1, '<', '>', ' '})
        bytes->byteArray().writeU8(b);
    bytes->byteArray().setPosition(0);
    const Raised r = raised([&] { bytes->readObject(); });
    EXPECT_TRUE(r.raised);
    EXPECT_EQ(r.id, 1090);
}

TEST_F(XMLDocumentEncodingTest, HandWrittenBytesReadAsDocuments)
{
    struct Case {
        uint32_t encoding;
        std::vector<uint8_t> bytes;
        const char* tree;
    };
    const Case cases[] = {
            {3, {0x07, 0x11, '<', 'b', '>', 'x', '<', '/', 'b', '>'}, "b(\"x\")"},
            {0, {0x0F, 0, 0, 0, 8, '<', 'b', '>', 'x', '<', '/', 'b', '>'}, "b(\"x\")"},
            // A second occurrence is a reference to the first document.
            {3, {0x09, 0x05, 0x01, 0x07, 0x09, '<', 'c', '/', '>', 0x07, 0x02}, "c"},
    };
    for (const Case& c : cases) {
        ByteArrayObject* bytes = newBytes(c.encoding);
        for (uint8_t b : c.bytes)
            bytes->byteArray().writeU8(b);
        bytes->byteArray().setPosition(0);
        Atom value = kUndefinedAtom;
        const Raised r = raised([&] { value = bytes->readObject(); });
        ASSERT_FALSE(r.raised) << c.tree << ": " << r.className << " " << r.id;
        ScriptObject* doc = node(value);
        ASSERT_NE(doc, nullptr);
        if (!toplevel->isInstanceOfClassId(value, 317)) {
            // The array case: both elements are the same document.
            ScriptObject* first = node(doc->getUintProperty(0));
            ASSERT_NE(first, nullptr);
            EXPECT_EQ(node(doc->getUintProperty(1)), first);
            doc = first;
        }
        EXPECT_TRUE(toplevel->isInstanceOfClassId(doc->toAtom(), 317));
        EXPECT_EQ(describe(doc), c.tree);
    }
}

TEST_F(XMLDocumentEncodingTest, HostileDocumentsParsePrintAndCloneWithoutRecursion)
{
    constexpr int kDepth = 100000;
    std::string deep;
    deep.reserve(kDepth * 7);
    for (int i = 0; i < kDepth; ++i)
        deep += "<a>";
    deep += "x";
    for (int i = 0; i < kDepth; ++i)
        deep += "</a>";
    std::string wide = "<r>";
    while (wide.size() < (1u << 20))
        wide += "<i id=\"n\" k=\"&lt;v&gt;\">text &amp; more</i>";
    wide += "</r>";

    const double began = testsupport::threadCpuSeconds();
    ScriptObject* doc = parse(deep);
    ASSERT_NE(doc, nullptr) << lastError.className << " " << lastError.id;
    const std::string printedDeep = printed(doc);
    EXPECT_EQ(printedDeep, deep);
    ScriptObject* copy = node(call(doc, "cloneNode", {kTrueAtom}));
    ASSERT_NE(copy, nullptr) << lastError.className << " " << lastError.id;
    EXPECT_EQ(printed(copy), deep);
    // The innermost element's ancestor walk reaches the document.
    // (Read through the slot: a late-bound read per level from the test
    // would be an outermost script entry each time.)
    ScriptObject* inner = doc;
    for (int i = 0; i < kDepth; ++i)
        inner = node(inner->getSlotAtom(aot::api::XMLNode::slot::firstChild - 1));
    call(inner, "appendChild", {doc->toAtom()});
    EXPECT_EQ(lastError.id, 2103);
    // Unclosed to the end: the parse fails at the end of the source.
    EXPECT_EQ(parse(deep.substr(0, deep.size() - 4)), nullptr);
    EXPECT_EQ(lastError.id, 1096);

    ScriptObject* big = parse(wide);
    ASSERT_NE(big, nullptr) << lastError.className << " " << lastError.id;
    const std::string printedWide = printed(big);
    EXPECT_EQ(printedWide.size(), wide.size());
    const double seconds = testsupport::threadCpuSeconds() - began;
    EXPECT_LT(seconds, 60.0 * testsupport::kSanitizerSlowdown);
}

}  // namespace
}  // namespace tolvane
