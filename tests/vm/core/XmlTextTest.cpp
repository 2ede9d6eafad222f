// Escaping of element text and attribute values, the XML text of values and
// the XML name test.
#include "tests/support/vmcore/AvmCoreTest.h"
#include "tests/support/vmcore/TestTypes.h"

#include "vm/core/XmlNameChars.h"

namespace tolvane {
namespace {

// Compares escaped text, the XML text of values and the name test with literal results, through
// two small helpers that turn UTF-16 input into core strings and back. Element text and attribute
// values follow different rules, so similar characters appear in both cases. Where a result is
// compared without textOf, the pointer itself must match, which means that an existing string is
// returned and no copy made.
class XmlTextTest : public AvmCoreTest {
protected:
    std::u16string element(std::u16string_view text, bool trim)
    {
        return textOf(core->escapeElementText(utf16(text), trim));
    }
    std::u16string attribute(std::u16string_view text)
    {
        // Unlike element text, an attribute value is passed as an atom, so numbers can be escaped
        // as well.
        return textOf(core->escapeAttributeValue(utf16(text)->toAtom()));
    }
};

TEST_F(XmlTextTest, ElementText)
{
    // Text that trims to nothing must give the core's shared empty string.
    EXPECT_EQ(core->escapeElementText(latin1("   "), true), core->kEmptyString);
    EXPECT_EQ(element(u" a<b ", true), u"a&lt;b");
    EXPECT_EQ(element(u" a ", false), u" a ");
    EXPECT_EQ(element(u"\t\r\n x&y>\n", true), u"x&amp;y&gt;");
    // The explicit length of 3 is needed because the literal would otherwise end at the embedded
    // zero.
    EXPECT_EQ(element(std::u16string(u"a\0b", 3), false), u"a&#x0;b");
    EXPECT_EQ(element(u"\"'", false), u"\"'");
    // A non-breaking space is no XML white space.
    EXPECT_EQ(element(u"\u00A0x\u00A0", true), u"\u00A0x\u00A0");
    const std::u16string accented = element(u"\u00E9", false);
    EXPECT_EQ(accented, u"\u00E9");
    EXPECT_EQ(element(u"\u20AC<", false), u"\u20AC&lt;");
}

TEST_F(XmlTextTest, AttributeValues)
{
    // A quote must be escaped here but not in element text, and ">" is the reverse: it stays as it
    // is.
    EXPECT_EQ(attribute(u"\">"), u"&quot;>");
    EXPECT_EQ(attribute(u"\t"), u"&#x9;");
    // Nothing is trimmed, so the outer spaces stay, while line feed and carriage return become
    // character references.
    EXPECT_EQ(attribute(u" a\nb\r&<c "), u" a&#xA;b&#xD;&amp;&lt;c ");
    EXPECT_EQ(attribute(std::u16string(u"\0", 1)), u"&#x0;");
    EXPECT_EQ(textOf(core->escapeAttributeValue(integerToAtom(12))), u"12");
}

TEST_F(XmlTextTest, XmlStringOfValues)
{
    TestTraits xmlType(kBuiltinXML), objectType(kBuiltinObject);
    EXPECT_EQ(core->atomToXMLString(kTrueAtom), core->ktrue);
    EXPECT_EQ(textOf(core->atomToXMLString(latin1("<x>")->toAtom())), u"&lt;x&gt;");
    EXPECT_EQ(core->atomToXMLString(kUndefinedAtom), core->kundefined);
    EXPECT_EQ(core->atomToXMLString(kNullObjectAtom), core->knull);
    EXPECT_EQ(textOf(core->atomToXMLString(integerToAtom(5))), u"5");
    String* markup = latin1("<a>x</a>");
    // The string of an XML object is already markup and comes back unescaped, unlike the plain
    // string "<x>" above.
    EXPECT_EQ(core->atomToXMLString(TestScriptObject::create(gc, &xmlType, kUndefinedAtom, markup)->toAtom()),
              markup);
    // Any other object: its string, trimmed and escaped.
    EXPECT_EQ(textOf(core->atomToXMLString(
                  TestScriptObject::create(gc, &objectType, kUndefinedAtom, latin1(" a&b "))->toAtom())),
              u"a&amp;b");
}

TEST_F(XmlTextTest, XmlNames)
{
    struct Case {
        std::u16string_view name;
        bool expected;
    };
    // Several rows test one character in two places: U+00B7 and U+0300 are accepted after a letter
    // but refused at the start. The colon is refused even between letters.
    const Case cases[] = {
        {u"_a", true},        {u"a:b", false},         {u"a-b.c", true},        {u"1a", false},
        {u"-a", false},       {u"\u00B7", false},      {u"a\u00B7", true},      {u"", false},
        {u"\u4E00x", true},   {u"a\u0300", true},      {u"\u0300a", false},     {u"a1\u0660", true},
        {u"a b", false},      {u"\u00D7", false},      {u"Z\u00D8", true},      {u"a\u3005", true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(core->isXMLName(utf16(c.name)->toAtom()), c.expected) << std::string(c.name.begin(), c.name.end());
    // Null and undefined are refused outright, although the words "null" and "undefined" would
    // pass as names.
    EXPECT_FALSE(core->isXMLName(kNullStringAtom));
    EXPECT_FALSE(core->isXMLName(kUndefinedAtom));
    // true converts to the text "true".
    EXPECT_TRUE(core->isXMLName(kTrueAtom));
}

TEST_F(XmlTextTest, NameCharacterClassBoundaries)
{
    EXPECT_TRUE(isXMLLetter('A') && isXMLLetter('z') && !isXMLLetter('[') && !isXMLLetter('@'));
    // These checks pair the last code point of a range with the one after it: U+9FA5 is a letter
    // and U+9FA6 is not.
    EXPECT_TRUE(isXMLLetter(0x3007) && isXMLLetter(0x9FA5) && !isXMLLetter(0x9FA6));
    EXPECT_TRUE(isXMLLetter(0xAC00) && isXMLLetter(0xD7A3) && !isXMLLetter(0xD7A4));
    EXPECT_TRUE(isXMLDigit('0') && isXMLDigit(0x0F29) && !isXMLDigit(0x0F2A));
    EXPECT_TRUE(isXMLCombiningChar(0x3099) && isXMLCombiningChar(0x302F) && !isXMLCombiningChar(0x3030));
    EXPECT_TRUE(isXMLExtender(0x00B7) && isXMLExtender(0x30FE) && !isXMLExtender(0x30FF));
}

}  // namespace
}  // namespace tolvane
