// A string-table resource as the player's resource manager reads it (an
// XMLDoc made from its UTF-16 text), then the same text through the classic
// XML class as content reaches it.
#include "tests/player/classic/XMLTest.h"

#include <map>

namespace {

// The count drives the generated text, the lookups by key and the final tally of the script's
// view, so a lost entry shows up on either path. With 300, each of the three spellings (plain,
// references, CDATA) occurs 100 times.
constexpr int kEntries = 300;

// This is the text a reader should get back, while resourceText writes the same content in its
// source spelling, so the two switches must change together. For i = 4, "Tom & Jerry <4>" is
// written as "Tom &amp; Jerry &lt;4&gt;".
std::string entryText(int i) {
    switch (i % 3) {
    case 0:
        return "Plain text " + std::to_string(i);
    case 1:
        // C3 A9 is the UTF-8 form of é. The escape ends there because t is not a hex digit; a
        // letter from a to f in its place would be read as part of it.
        return "Tom & Jerry <" + std::to_string(i) + "> \xC3\xA9t\xC3\xA9";
    default:
        return "<b>bold</b> " + std::to_string(i);
    }
}

// The resource as written: declaration, comments, entries with ids, text
// with references and CDATA sections.
std::string resourceText() {
    std::string text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!-- strings of the application -->\n";
    // The ui prefix is declared on the root alone, so an entry's namespace is found only by going
    // up to the parent.
    text += "<strings lang=\"en\" xmlns:ui=\"urn:zinth:ui\">\n";
    for (int i = 0; i < kEntries; ++i) {
        const std::string key = "key." + std::to_string(i);
        text += "  <ui:string id=\"s" + std::to_string(i) + "\" key=\"" + key + "\">";
        switch (i % 3) {
        case 0:
            text += entryText(i);
            break;
        case 1:
            // The same letter is written once in decimal and once in hex, and both must read back
            // alike.
            text += "Tom &amp; Jerry &lt;" + std::to_string(i) + "&gt; &#233;t&#xE9;";
            break;
        default:
            // Inside CDATA the b tags are plain characters, so the entry has a text child and no
            // elements.
            text += "<![CDATA[" + entryText(i) + "]]>";
            break;
        }
        text += "</ui:string>\n";
        // Section comments follow the entries 0, 50, 100, 150, 200 and 250.
        if (i % 50 == 0) {
            text += "  <!-- section " + std::to_string(i / 50) + " -->\n";
        }
    }
    text += "</strings>\n";
    return text;
}

}  // namespace

// Finds the root element and collects the entries of a parsed string table, so that the test can
// compare them with the generated text and with what script sees.
class XMLRealUseTest : public XMLTest {
protected:
    // key -> text of every entry element below the root, skipping the
    // white-space text between them as a resource reader does.
    static XMLNode* rootElement(XMLNode* doc) {
        // White space or a comment may come before the root element, so the first child cannot be
        // taken for it. Without an element the result is null.
        XMLNode* root = doc->firstChild;
        while (root && root->nodeType != XMLNode::kElement) {
            root = root->nextSibling;
        }
        return root;
    }
    std::map<std::string, std::string> readEntries(XMLDoc* doc) {
        std::map<std::string, std::string> entries;
        XMLNode* root = rootElement(doc);
        for (XMLNode* node = root ? root->firstChild.value() : nullptr; node; node = node->nextSibling) {
            if (node->nodeType != XMLNode::kElement) {
                continue;
            }
            StringRep16* key = nullptr;
            StringRep16* value = nullptr;
            // An entry without a key, a child or a readable value is left out. The child is tested
            // before it is used, and only the first child's value counts. A repeated key would
            // replace the earlier entry, so the size check in the test catches duplicates as well.
            if (node->getAttribute(name("key"), &key) && node->firstChild.value() &&
                node->firstChild->getValue(&value)) {
                entries[utf8(key)] = utf8(value);
            }
        }
        return entries;
    }
};

TEST_F(XMLRealUseTest, AStringTableResourceReadsBackAndScriptSeesTheSame) {
    setVersion(10);
    const std::string resource = resourceText();
    uint16_t* units16 = utf8ToNewUtf16(resource.c_str());
    ASSERT_NE(units16, nullptr);
    StringRep16* source = StringRep16::createFromUtf16(player.get(), units16, 10);
    Krgc::systemFree(units16);
    auto* doc = hold(new (gc, Krgc::GC::kZero | Krgc::GC::kContainsPointers) XMLDoc(source, player.get(), nullptr));
    ASSERT_EQ(doc->getStatus(), 0);
    EXPECT_EQ(utf8(doc->xmlDecl), "<?xml version=\"1.0\" encoding=\"UTF-8\"?>");
    const auto entries = readEntries(doc);
    ASSERT_EQ(entries.size(), static_cast<size_t>(kEntries));
    for (int i = 0; i < kEntries; ++i) {
        const auto found = entries.find("key." + std::to_string(i));
        ASSERT_NE(found, entries.end()) << i;
        EXPECT_EQ(found->second, entryText(i)) << i;
    }
    // The root's first child is the white space before the first entry, hence the step to the next
    // sibling.
    XMLNode* first = rootElement(doc)->firstChild->nextSibling;
    StringRep16* uri = nullptr;
    ASSERT_TRUE(first->getNamespaceURI(&uri));
    EXPECT_EQ(utf8(uri), "urn:zinth:ui");

    // The same text through the classic XML class.
    definePrelude();
    ScriptObject* object = construct("XML", {ScriptAtom::string(source)});
    ASSERT_EQ(object->kind(), ScriptObject::kKindXMLDocument);
    EXPECT_EQ(prop(object, "status"), ScriptAtom::integer(0));
    ScriptObject* root = objectProp(object, "firstChild");
    // Node type 1 is an element, so this is the script's version of the search in rootElement.
    while (root && prop(root, "nodeType") != ScriptAtom::integer(1)) {
        root = objectProp(root, "nextSibling");
    }
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(text(prop(objectProp(root, "attributes"), "lang")), "en");
    ScriptObject* children = objectProp(root, "childNodes");
    ASSERT_NE(children, nullptr);
    // Both trees keep the white space between entries, so their child counts have to agree.
    EXPECT_EQ(children->getLength(), static_cast<int32_t>(rootElement(doc)->childCount));
    ScriptObject* idMap = objectProp(object, "idMap");
    ASSERT_NE(idMap, nullptr);
    int seen = 0;
    for (int32_t i = 0; i < children->getLength(); ++i) {
        ScriptAtom item;
        children->getElement(i, &item);
        ScriptObject* entry = item.toScriptObject();
        ASSERT_NE(entry, nullptr);
        if (prop(entry, "nodeType") != ScriptAtom::integer(1)) {
            continue;
        }
        ScriptObject* attributes = objectProp(entry, "attributes");
        const std::string id = text(prop(attributes, "id"));
        const std::string key = text(prop(attributes, "key"));
        // The native reading serves as the reference here; at() throws if script reports a key
        // that it does not have.
        EXPECT_EQ(text(prop(objectProp(entry, "firstChild"), "nodeValue")), entries.at(key));
        // The index must give the very object found among the children, not one that merely looks
        // the same.
        EXPECT_EQ(get(idMap, id.c_str()), atomOf(entry)) << id;
        EXPECT_EQ(text(prop(entry, "namespaceURI")), "urn:zinth:ui");
        ++seen;
    }
    // Without this count the loop would also pass if it met no entries.
    EXPECT_EQ(seen, kEntries);
    StringBuffer16 buffer(128);
    XMLDoc::fromObject(atomOf(object))->print(buffer);
    // The length comes from the buffer's count, so the text needs no terminator.
    const std::u16string native(reinterpret_cast<const char16_t*>(buffer.items()), static_cast<size_t>(buffer.count()));
    EXPECT_EQ(units(call(object, "toString", {}).stringValue()), native);
    StringBuffer16 resourcePrint(128);
    doc->print(resourcePrint);
    EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(resourcePrint.items()),
                             static_cast<size_t>(resourcePrint.count())),
              native)
        << "the resource's document and the script's print alike";
}
