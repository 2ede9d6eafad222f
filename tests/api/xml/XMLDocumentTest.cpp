// XMLDocument and XMLNode as content uses them: documents parsed into trees
// and printed back, the parse failures and their errors, and the edits of a
// tree (append, insert, remove, clone) with their refusals.
#include "tests/api/xml/XMLDocumentFixture.h"

#include <gtest/gtest.h>

namespace tolvane {
namespace {

// Documents are built by class name and fed source text through parseXML or the constructor; each
// result is then checked as a tree, by describe walking lastChild and previousSibling, and as
// text, by printing the document. Script errors land in lastError instead of leaving as C++
// exceptions, so a check on it belongs straight after the call it concerns: a later successful
// call clears it. The editing, cloning and namespace tests take node pointers out of a parsed tree
// and compare them for identity, which shows that links lead to the same objects and not to equal
// copies.
class XMLDocumentTest : public XMLDocumentFixture {};

TEST_F(XMLDocumentTest, DocumentsParseIntoTreesAndPrintBack)
{
    struct Case {
        const char* source;
        bool ignoreWhite;
        const char* tree;
        const char* printed;
    };
    // With ignoreWhite, text made only of white space is dropped, but "x " keeps its trailing
    // space. Character references &#65; and &#x42; become A and B, while an unknown name or
    // &#x10000; stays as written, so printing escapes its ampersand. CDATA turns into a text node
    // and prints escaped, not as CDATA. Comments and processing instructions leave no node,
    // whereas repeated XML declarations are joined and printed in front of the tree.
    const Case cases[] = {
            {"<a><b/></a>", false, "a(b)", "<a><b /></a>"},
            {"<a> <b/> </a>", false, "a(\" \",b,\" \")", "<a> <b /> </a>"},
            {"<a> <b/> </a>", true, "a(b)", "<a><b /></a>"},
            {"<a>x <b>y</b></a>", true, "a(\"x \",b(\"y\"))", "<a>x <b>y</b></a>"},
            {"<a id=\"k\">t</a>", false, "a[id=k](\"t\")", "<a id=\"k\">t</a>"},
            {"<a id='q&amp;&quot;'/>", false, "a[id=q&\"]", "<a id=\"q&amp;&quot;\" />"},
            {"<a>&lt;&#65;&#x42;&unknown;&#x10000;</a>", false, "a(\"<AB&unknown;&#x10000;\")",
             "<a>&lt;AB&amp;unknown;&amp;#x10000;</a>"},
            {"<a><![CDATA[<x>&amp;]]></a>", false, "a(\"<x>&amp;\")", "<a>&lt;x&gt;&amp;amp;</a>"},
            {"<a><!-- note --><?pi data?></a>", false, "a", "<a />"},
            {"<?xml version=\"1.0\"?><!DOCTYPE a [<!ENTITY e \"v\">]><a/>", false, "a",
             "<?xml version=\"1.0\"?><!DOCTYPE a [<!ENTITY e \"v\">]><a />"},
            {"<?xml version=\"1.0\"?><?xml second?><a/>", false, "a", "<?xml version=\"1.0\"?><?xml second?><a />"},
            {"<p:a xmlns:p=\"u\"><p:b/></p:a>", false, "p:a(p:b)", "<p:a xmlns:p=\"u\"><p:b /></p:a>"},
            {"", false, "", "<>"},
            {"plain", false, "\"plain\"", "plain"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.source);
        // The document is made without a source because ignoreWhite has to be set before the
        // parse; a source given to the constructor would already be parsed by then.
        ScriptObject* doc = constructNamed("zinth.xml.XMLDocument", {});
        ASSERT_NE(doc, nullptr);
        toplevel->setPublicProperty(doc, "ignoreWhite", boolean(c.ignoreWhite));
        call(doc, "parseXML", {core->newStringFromUtf8CString(c.source)->toAtom()});
        ASSERT_FALSE(lastError.raised) << lastError.className << " " << lastError.id;
        // describe starts at the children of doc, so the document node and its declarations show
        // only in the printed text below.
        EXPECT_EQ(describe(doc), c.tree);
        EXPECT_EQ(printed(doc), c.printed);
    }
}

TEST_F(XMLDocumentTest, DeclarationsAndIdsAreKept)
{
    ScriptObject* doc = parse("<?xml version=\"1.0\"?><!DOCTYPE r><r><i id=\"one\"/><i id=\"two\">x</i></r>");
    ASSERT_NE(doc, nullptr) << lastError.className << " " << lastError.id;
    EXPECT_EQ(printed(read(doc, "xmlDecl")), "<?xml version=\"1.0\"?>");
    EXPECT_EQ(printed(read(doc, "docTypeDecl")), "<!DOCTYPE r>");
    // The map goes from the value of an id attribute to the element that carries it.
    ScriptObject* idMap = node(read(doc, "idMap"));
    ASSERT_NE(idMap, nullptr);
    ScriptObject* root = link(doc, "firstChild");
    // Pointer equality: the map holds the nodes of the tree themselves, so an edit made through
    // either is seen by both.
    EXPECT_EQ(node(toplevel->getPublicProperty(idMap, "one")), link(root, "firstChild"));
    EXPECT_EQ(node(toplevel->getPublicProperty(idMap, "two")), link(root, "lastChild"));
    // A second parse adds to the same map and drops the declarations.
    call(doc, "parseXML", {str("<s id=\"three\"/>")});
    EXPECT_EQ(node(read(doc, "idMap")), idMap);
    // The id "one" still leads to its node after this, although the first tree is no longer the
    // document's content.
    EXPECT_EQ(node(toplevel->getPublicProperty(idMap, "three")), link(doc, "firstChild"));
    EXPECT_NE(node(toplevel->getPublicProperty(idMap, "one")), nullptr);
    EXPECT_TRUE(atomIsNull(read(doc, "xmlDecl")));
    EXPECT_EQ(printed(doc), "<s id=\"three\" />");
}

TEST_F(XMLDocumentTest, MalformedDocumentsRaiseTheirErrorAndLeaveTheDocumentEmpty)
{
    struct Case {
        const char* source;
        int32_t error;
    };
    // The ids follow the tokenizer's statuses checked in XMLTokensTest: -2 gives 1091, -3 gives
    // 1092, -4 gives 1093, -5 gives 1094, -8 gives 1095, and both -6 and -11 give 1090. Error 1096
    // has no such status: the tokens of <a> end normally with -1, and only building the tree finds
    // the element still open.
    const Case cases[] = {
            {"<a></b>", 1096},                  // the mismatch leaves a open
            {"<a>", 1096},                      // never closed
            {"<a><b></a>", 1096},               // b never closed
            {"<a/></b>", 1090},                 // an end tag that closes nothing
            {"<a><![CDATA[x", 1091},            // CDATA without ]]>
            {"<?xml version=\"1.0\"", 1092},    // declaration without ?>
            {"<!DOCTYPE a [<!ENTITY e>", 1093}, // doctype without its >
            {"<!-- x", 1094},                   // comment without -->
            {"<a", 1090},                       // the source ends in a tag
            {"< a/>", 1090},                    // a tag without a name
            {"<a x=1/>", 1090},                 // an unquoted value
            {"<a x=\"<\"/>", 1095},             // < inside a value
            {"<a x=\"v/>", 1095},               // a value without its quote
            {"<?pi data", 1090},                // processing instruction without ?>
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.source);
        ScriptObject* doc = constructNamed("zinth.xml.XMLDocument", {});
        ASSERT_NE(doc, nullptr);
        // A successful parse comes first so that the null links below prove that the failed parse
        // cleared an existing tree; on a new document they would be null anyway.
        call(doc, "parseXML", {str("<old/>")});
        ASSERT_FALSE(lastError.raised);
        call(doc, "parseXML", {core->newStringFromUtf8CString(c.source)->toAtom()});
        EXPECT_TRUE(lastError.raised);
        EXPECT_EQ(lastError.className, "Error");
        EXPECT_EQ(lastError.id, c.error);
        EXPECT_TRUE(atomIsNull(read(doc, "firstChild")));
        EXPECT_TRUE(atomIsNull(read(doc, "lastChild")));
        EXPECT_EQ(printed(read(doc, "nodeName")), "");
        EXPECT_EQ(core->atomToNumber(read(doc, "nodeType")), 1);
    }
    // The constructor raises the same way; a null source is refused by name.
    EXPECT_EQ(parse("<a>"), nullptr);
    // parse returned null because the constructor raised, and the error stays readable here until
    // the next call.
    EXPECT_EQ(lastError.id, 1096);
    ScriptObject* doc = constructNamed("zinth.xml.XMLDocument", {});
    call(doc, "parseXML", {kNullStringAtom});
    EXPECT_EQ(lastError.className, "TypeError");
    EXPECT_EQ(lastError.id, 2007);
}

TEST_F(XMLDocumentTest, EditsKeepLinksAndChildArrayInStep)
{
    ScriptObject* doc = parse("<r><a/><b/><c/></r>");
    ASSERT_NE(doc, nullptr);
    ScriptObject* r = link(doc, "firstChild");
    ScriptObject* a = link(r, "firstChild");
    ScriptObject* b = link(a, "nextSibling");
    ScriptObject* c = link(r, "lastChild");
    // The array is fetched once and reused below, so the later checks pass only if edits change
    // this same array in place.
    ScriptObject* children = node(read(r, "childNodes"));
    ASSERT_NE(children, nullptr);
    EXPECT_EQ(node(read(r, "childNodes")), children);

    // Joins the names of the array's elements, reading the length afresh at each call. describe
    // follows the links instead, so using both catches an edit that updates one and forgets the
    // other.
    auto arrayText = [&] {
        std::string out;
        const auto length = static_cast<uint32_t>(core->atomToNumber(toplevel->getPublicProperty(children, "length")));
        for (uint32_t i = 0; i < length; ++i)
            out += printed(read(node(children->getUintProperty(i)), "nodeName"));
        return out;
    };
    EXPECT_EQ(arrayText(), "abc");

    // Appending a child already there keeps its place.
    call(r, "appendChild", {a->toAtom()});
    EXPECT_EQ(describe(doc), "r(a,b,c)");
    // Moving the last before the first.
    call(r, "insertBefore", {c->toAtom(), a->toAtom()});
    EXPECT_EQ(lastError.id, 2102);  // c is already a child of r
    // c has to be detached first: the same insertBefore that was refused above goes through once r
    // is no longer its parent.
    call(c, "removeNode");
    call(r, "insertBefore", {c->toAtom(), a->toAtom()});
    EXPECT_FALSE(lastError.raised);
    EXPECT_EQ(describe(doc), "r(c,a,b)");
    EXPECT_EQ(arrayText(), "cab");
    // c used to be the last child, so its removal must also move lastChild back to b.
    EXPECT_EQ(link(r, "lastChild"), b);
    EXPECT_EQ(link(c, "previousSibling"), nullptr);
    // Moving b under a takes it out of r.
    call(a, "appendChild", {b->toAtom()});
    // Unlike insertBefore with a child of the same parent, appendChild needs no removeNode first:
    // it takes b from r itself.
    EXPECT_EQ(describe(doc), "r(c,a(b))");
    EXPECT_EQ(arrayText(), "ca");
    EXPECT_EQ(link(r, "lastChild"), a);
    EXPECT_EQ(link(b, "parentNode"), a);
    EXPECT_EQ(printed(doc), "<r><c /><a><b /></a></r>");
    // A reference node of another parent is refused.
    ScriptObject* d = node(call(doc, "createElement", {str("d")}));
    call(r, "insertBefore", {d->toAtom(), b->toAtom()});
    // b now sits under a, so it can't serve as a position in r. The id is the one used for
    // inserting an existing child.
    EXPECT_EQ(lastError.id, 2102);
    // The refusal comes before any link of d is set.
    EXPECT_EQ(link(d, "parentNode"), nullptr);
    // removeNode of a detached node does nothing.
    call(d, "removeNode");
    EXPECT_FALSE(lastError.raised);
}

TEST_F(XMLDocumentTest, CyclesAndNullNodesAreRefused)
{
    ScriptObject* doc = parse("<r><a><b/></a></r>");
    ASSERT_NE(doc, nullptr);
    ScriptObject* r = link(doc, "firstChild");
    ScriptObject* a = link(r, "firstChild");
    ScriptObject* b = link(a, "firstChild");
    // A node counts as its own ancestor, so the walk upwards starts with b itself and ends at the
    // document.
    for (ScriptObject* ancestor : {b, a, r, doc}) {
        call(b, "appendChild", {ancestor->toAtom()});
        EXPECT_EQ(lastError.id, 2103);
    }
    // Inserting an ancestor under its descendant is refused the same way.
    call(a, "insertBefore", {r->toAtom(), b->toAtom()});
    EXPECT_EQ(lastError.id, 2103);
    // One check after all five refused calls: had any of them changed a link before raising, the
    // tree would differ here.
    EXPECT_EQ(describe(doc), "r(a(b))");
    call(r, "appendChild", {kNullObjectAtom});
    EXPECT_EQ(lastError.className, "TypeError");
    // A null node gives 1009, unlike the 2007 that parseXML raises for a null source.
    EXPECT_EQ(lastError.id, 1009);
    call(r, "insertBefore", {kNullObjectAtom, a->toAtom()});
    EXPECT_EQ(lastError.id, 1009);
    // Links that content writes into a cycle make printing raise instead of
    // looping.
    toplevel->setPublicProperty(b, "firstChild", r->toAtom());
    // The links now run r, a, b and back to r. The write went straight to the property, past the
    // check that appendChild makes, so toString has to detect the loop itself.
    call(doc, "toString");
    EXPECT_EQ(lastError.id, 2103);
}

TEST_F(XMLDocumentTest, ClonesCopyNamesValuesAndAttributes)
{
    ScriptObject* doc = parse("<r k=\"v\"><a>t</a><b/></r>");
    ASSERT_NE(doc, nullptr);
    ScriptObject* r = link(doc, "firstChild");
    // A shallow clone keeps the attributes but no children, hence the empty-element form.
    ScriptObject* shallow = node(call(r, "cloneNode", {kFalseAtom}));
    ASSERT_NE(shallow, nullptr);
    EXPECT_EQ(printed(shallow), "<r k=\"v\" />");
    ScriptObject* deep = node(call(r, "cloneNode", {kTrueAtom}));
    EXPECT_EQ(printed(deep), "<r k=\"v\"><a>t</a><b /></r>");
    EXPECT_EQ(link(deep, "parentNode"), nullptr);
    EXPECT_NE(link(deep, "firstChild"), link(r, "firstChild"));
    // The attribute objects are separate.
    ScriptObject* attributes = node(read(deep, "attributes"));
    EXPECT_NE(attributes, node(read(r, "attributes")));
    toplevel->setPublicProperty(attributes, "k", str("changed"));
    // Still "v": a clone sharing the attribute object would print "changed" here.
    EXPECT_EQ(printed(r), "<r k=\"v\"><a>t</a><b /></r>");
    // A document clones as a plain node.
    ScriptObject* copy = node(call(doc, "cloneNode", {kTrueAtom}));
    // The copied root has no name, so with children present only their text is printed; an empty
    // nameless node prints as <>.
    EXPECT_EQ(printed(copy), "<r k=\"v\"><a>t</a><b /></r>");
}

TEST_F(XMLDocumentTest, NamesAndNamespaces)
{
    // Both namespaces are declared on the outer element only, so the lookups from b and c have to
    // climb through their parents.
    ScriptObject* doc = parse("<p:a xmlns:p=\"urn:p\" xmlns=\"urn:d\"><p:b><c/></p:b></p:a>");
    ASSERT_NE(doc, nullptr);
    ScriptObject* a = link(doc, "firstChild");
    ScriptObject* b = link(a, "firstChild");
    ScriptObject* c = link(b, "firstChild");
    struct Case {
        ScriptObject* node;
        const char* localName;
        const char* prefix;
        const char* uri;
    };
    // c has no prefix and takes the default namespace declared two levels up: its prefix is the
    // empty string and its URI urn:d.
    const Case cases[] = {{a, "a", "p", "urn:p"}, {b, "b", "p", "urn:p"}, {c, "c", "", "urn:d"}};
    for (const Case& k : cases) {
        EXPECT_EQ(printed(read(k.node, "localName")), k.localName);
        EXPECT_EQ(printed(read(k.node, "prefix")), k.prefix);
        EXPECT_EQ(printed(read(k.node, "namespaceURI")), k.uri);
    }
    EXPECT_EQ(printed(call(c, "getPrefixForNamespace", {str("urn:p")})), "p");
    // The empty string means the default namespace, and null, as in the next check, means that no
    // declaration matches. Callers must keep the two apart.
    EXPECT_EQ(printed(call(c, "getPrefixForNamespace", {str("urn:d")})), "");
    EXPECT_TRUE(atomIsNull(call(c, "getPrefixForNamespace", {str("urn:none")})));
    EXPECT_TRUE(atomIsNull(call(c, "getNamespaceForPrefix", {str("q")})));
    ScriptObject* text = node(call(doc, "createTextNode", {str("x")}));
    EXPECT_TRUE(atomIsNull(read(text, "localName")));
    EXPECT_EQ(core->atomToNumber(read(text, "nodeType")), 3);
}

TEST_F(XMLDocumentTest, NodeTypeConstants)
{
    ScriptObject* types = apiClass("zinth.xml.XMLNodeType");
    ASSERT_NE(types, nullptr);
    // The same numbers appear as token types in XMLTokensTest, for example 13 for an XML
    // declaration. They are doubles because atomToNumber's result is compared with them.
    const std::pair<const char*, double> constants[] = {
            {"ELEMENT_NODE", 1}, {"TEXT_NODE", 3},          {"CDATA_NODE", 4},      {"PROCESSING_INSTRUCTION_NODE", 7},
            {"COMMENT_NODE", 8}, {"DOCUMENT_TYPE_NODE", 10}, {"XML_DECLARATION", 13},
    };
    for (const auto& [name, value] : constants)
        EXPECT_EQ(core->atomToNumber(read(types, name)), value) << name;
    // A new document is an element without a name.
    ScriptObject* doc = constructNamed("zinth.xml.XMLDocument", {});
    EXPECT_EQ(core->atomToNumber(read(doc, "nodeType")), 1);
    EXPECT_TRUE(atomIsNull(read(doc, "nodeName")));
    EXPECT_EQ(printed(doc), "<>");
}

}  // namespace
}  // namespace tolvane
