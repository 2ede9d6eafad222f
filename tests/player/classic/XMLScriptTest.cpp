// The classic XMLNode and XML objects as script sees them: the natives of
// table 253 on the prelude's classes, the node and document accessors, and
// the children mirror through appends, inserts and removals.
#include "tests/player/classic/XMLTest.h"
#include "tests/support/timing/ThreadCpuTime.h"

#include "vm/gc/RCPtr.h"

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

// Exercises the XML natives the way script reaches them and checks both the values script reads
// back and, in places, the native objects behind them. Tests make objects with construct, change
// them with call or setVariable, and read them with prop or objectProp, which run getters against
// the object itself. SetUp leaves the player at version 10 with the prelude classes in place; a
// test that needs another version switches later and the natives see it on the next call. The last
// two tests follow one childNodes array through a chain of changes and bound the CPU time that
// keeping it costs.
class XMLScriptTest : public XMLTest {
protected:
    // The base SetUp comes first because setVersion writes to the player. The version is set
    // before the prelude, so the globals and both classes are created under version 10.
    void SetUp() override {
        XMLTest::SetUp();
        setVersion(10);
        definePrelude();
    }
    // Goes through script's toString rather than the native print. Documents find the same method
    // on the node prototype, to which definePrelude links theirs, so this works for both kinds.
    std::string printed(ScriptObject* object) { return text(call(object, "toString", {})); }
};

TEST_F(XMLScriptTest, NodeConstructorsAndTheirNames) {
    ScriptObject* item = construct("XMLNode", {ScriptAtom::integer(1), str("item")});
    EXPECT_EQ(item->kind(), ScriptObject::kKindXMLNode);
    EXPECT_EQ(text(prop(item, "nodeName")), "item");
    EXPECT_EQ(prop(item, "nodeType"), ScriptAtom::integer(1));
    EXPECT_TRUE(prop(item, "nodeValue").isNull());
    EXPECT_EQ(printed(item), "<item />");

    // The markup character is stored raw: nodeValue gives it back unchanged, and escaping happens
    // when the node is printed.
    ScriptObject* textNode = construct("XMLNode", {ScriptAtom::integer(3), str("a<b")});
    EXPECT_EQ(text(prop(textNode, "nodeValue")), "a<b");
    EXPECT_TRUE(prop(textNode, "nodeName").isNull()) << "a text node has no name";
    EXPECT_EQ(printed(textNode), "a&lt;b");
    // From here name and value are shown to displace each other: storing one makes the other read
    // null, in both directions and for both node types.
    textNode->setVariable(name("nodeName"), str("now"), 0);
    EXPECT_TRUE(prop(textNode, "nodeValue").isNull()) << "the name replaced the value";
    EXPECT_EQ(text(prop(textNode, "nodeName")), "now");
    item->setVariable(name("nodeValue"), str("v"), 0);
    EXPECT_TRUE(prop(item, "nodeName").isNull()) << "an element loses its name to a value";
    // The value stored just before must survive this, which tells an ignored undefined from one
    // converted to text or to null.
    item->setVariable(name("nodeValue"), ScriptAtom::undefined(), 0);
    EXPECT_EQ(text(prop(item, "nodeValue")), "v") << "undefined sets nothing";

    ScriptObject* odd = construct("XMLNode", {num(300.7), str("x")});
    // The fraction is dropped first, then the low eight bits are kept: 300.7 becomes 300, and 300
    // - 256 = 44.
    EXPECT_EQ(prop(odd, "nodeType"), ScriptAtom::integer(44)) << "300 kept as a byte";

    // construct passes a new object as this even without new, so its kind shows whether the native
    // turned it into a node.
    ScriptObject* notConstructed = construct("XMLNode", {ScriptAtom::integer(1), str("a")}, false);
    EXPECT_EQ(notConstructed->kind(), ScriptObject::kKindPlain) << "without new nothing happens";
    ScriptObject* oneArgument = construct("XMLNode", {ScriptAtom::integer(1)});
    EXPECT_EQ(oneArgument->kind(), ScriptObject::kKindPlain);
    // The number of arguments alone is not enough: two are passed here, but an undefined second
    // one leaves the object plain just as a missing one does.
    ScriptObject* undefinedText = construct("XMLNode", {ScriptAtom::integer(1), ScriptAtom::undefined()});
    EXPECT_EQ(undefinedText->kind(), ScriptObject::kKindPlain);
}

TEST_F(XMLScriptTest, DocumentsAndTheirProperties) {
    ScriptObject* empty = construct("XML", {});
    EXPECT_EQ(empty->kind(), ScriptObject::kKindXMLDocument);
    EXPECT_EQ(prop(empty, "status"), ScriptAtom::integer(0));
    // A missing child reads null, whereas the declarations and the loaded flag below read
    // undefined until something is stored. The two answers are not interchangeable.
    EXPECT_TRUE(prop(empty, "firstChild").isNull());
    EXPECT_TRUE(prop(empty, "docTypeDecl").isUndefined());
    EXPECT_TRUE(prop(empty, "xmlDecl").isUndefined());
    EXPECT_TRUE(prop(empty, "loaded").isUndefined());
    EXPECT_EQ(text(prop(empty, "contentType")), "application/x-www-form-urlencoded");
    EXPECT_EQ(prop(empty, "ignoreWhite"), ScriptAtom::boolean(false));

    ScriptObject* single = construct("XML", {str("<a/>")});
    EXPECT_EQ(text(prop(objectProp(single, "firstChild"), "nodeName")), "a") << "parsed at once";
    set(docPrototype, "contentType", str("text/plain"));
    EXPECT_EQ(text(prop(single, "contentType")), "text/plain") << "from the prototype until stored";
    // Neither the document nor its prototype changes here, only the version, so the getter must
    // choose between prototype and default when it is read. Version 10 is restored before the next
    // document is made.
    setVersion(5);
    EXPECT_EQ(text(prop(single, "contentType")), "application/x-www-form-urlencoded") << "not for SWF 5";
    setVersion(10);

    ScriptObject* doc = construct("XML", {str("<a x='1'><b/></a>")});
    ScriptObject* a = objectProp(doc, "firstChild");
    ASSERT_NE(a, nullptr) << "a fresh document reads its node properties";
    EXPECT_EQ(text(prop(a, "nodeName")), "a");
    EXPECT_EQ(text(prop(objectProp(a, "attributes"), "x")), "1");
    ScriptObject* children = objectProp(a, "childNodes");
    ASSERT_NE(children, nullptr);
    EXPECT_EQ(children->getLength(), 1);
    // Compares object identity: walking down to the child and back up must give the same script
    // object for the element, not a second wrapper.
    EXPECT_EQ(objectProp(objectProp(a, "firstChild"), "parentNode"), a);
    // Printing does not repeat the source text: single quotes come out as double quotes, and an
    // empty element gets a space before its slash.
    EXPECT_EQ(printed(doc), "<a x=\"1\"><b /></a>");

    doc->setVariable(name("loaded"), ScriptAtom::integer(0), 0);
    EXPECT_EQ(prop(doc, "loaded"), ScriptAtom::boolean(false));
    doc->setVariable(name("loaded"), str("yes"), 0);
    EXPECT_EQ(prop(doc, "loaded"), ScriptAtom::boolean(true));
    doc->setVariable(name("xmlDecl"), str("<?xml?>"), 0);
    doc->setVariable(name("docTypeDecl"), str("<!DOCTYPE a>"), 0);
    // Both stored declarations are printed as given, the XML declaration ahead of the document
    // type, without another parse.
    EXPECT_EQ(printed(doc), "<?xml?><!DOCTYPE a><a x=\"1\"><b /></a>");
    doc->setVariable(name("contentType"), str("text/xml"), 0);
    EXPECT_EQ(text(prop(doc, "contentType")), "text/xml");
    // The flag has to be stored before parseXML, since it acts while parsing. The source has a
    // blank on either side of the inner element, so keeping them would give three children instead
    // of one.
    doc->setVariable(name("ignoreWhite"), ScriptAtom::boolean(true), 0);
    call(doc, "parseXML", {str("<a> <b/> </a>")});
    EXPECT_EQ(objectProp(objectProp(doc, "firstChild"), "childNodes")->getLength(), 1);

    struct StatusRow {
        ScriptAtom value;
        int32_t expected;
    };
    // Fractions are cut toward zero, so -2.9 gives -2 and not -3. Numbers beyond 32 bits stop at
    // the nearest limit instead of wrapping, text that is no number gives 0, and numeric text is
    // converted.
    const StatusRow rows[] = {
        {num(2.9), 2}, {num(-2.9), -2}, {str("abc"), 0}, {num(1e12), INT32_MAX}, {num(-1e12), INT32_MIN},
        {str("-7"), -7},
    };
    for (const StatusRow& row : rows) {
        doc->setVariable(name("status"), row.value, 0);
        EXPECT_EQ(player->atomToNumber(prop(doc, "status"), true), row.expected) << text(row.value);
        // Reads the native field as well, so a getter that merely echoed the stored atom would not
        // pass.
        EXPECT_EQ(XMLDoc::fromObject(atomOf(doc))->getStatus(), row.expected);
    }
    ScriptObject* node = construct("XMLNode", {ScriptAtom::integer(1), str("n")});
    // The word 0 is what prop returns when its walk finds neither a getter nor a variable, so this
    // shows that the property is absent, not just undefined.
    EXPECT_EQ(prop(node, "status"), ScriptAtom::fromWord(0)) << "nodes have no document properties";
}

TEST_F(XMLScriptTest, MethodsOfNodesAndDocuments) {
    ScriptObject* doc = construct("XML", {});
    const ScriptAtom made = call(doc, "createElement", {str("r")});
    ASSERT_TRUE(made.isObject());
    ScriptObject* r = made.objectValue();
    EXPECT_TRUE(call(doc, "createElement", {}).isUndefined()) << "no argument, no element";
    ScriptObject* x = call(doc, "createElement", {str("x")}).objectValue();
    ScriptObject* y = call(doc, "createTextNode", {str("y&")}).objectValue();
    call(doc, "appendChild", {atomOf(r)});
    call(r, "appendChild", {atomOf(y)});
    EXPECT_EQ(call(r, "hasChildNodes", {}), ScriptAtom::boolean(true));
    EXPECT_EQ(call(x, "hasChildNodes", {}), ScriptAtom::boolean(false));

    // The next three calls depend on their order: x has to be still detached for the first two
    // checks to mean anything, and the third call is the one that attaches it.
    call(r, "insertBefore", {atomOf(x), ScriptAtom::null()});
    EXPECT_TRUE(prop(x, "parentNode").isNull()) << "insertBefore (x, null) does nothing";
    call(r, "insertBefore", {atomOf(x)});
    EXPECT_TRUE(prop(x, "parentNode").isNull()) << "one argument does nothing";
    call(r, "insertBefore", {atomOf(x), ScriptAtom::undefined()});
    EXPECT_EQ(objectProp(x, "parentNode"), r) << "insertBefore (x, undefined) appends";
    EXPECT_EQ(printed(doc), "<r>y&amp;<x /></r>");
    // Detaches x, which the undefined case appended after the text, so that the next call inserts
    // a free node before y and the printed order changes.
    call(x, "removeNode", {});
    call(r, "insertBefore", {atomOf(x), atomOf(y)});
    EXPECT_EQ(printed(doc), "<r><x />y&amp;</r>");
    EXPECT_EQ(objectProp(r, "lastChild"), y);
    EXPECT_EQ(objectProp(y, "previousSibling"), x);
    EXPECT_EQ(objectProp(x, "nextSibling"), y);

    // A missing argument counts as false, so the copy has the name but none of the two children.
    ScriptObject* shallow = call(r, "cloneNode", {}).objectValue();
    EXPECT_EQ(printed(shallow), "<r />");
    ScriptObject* deep = call(r, "cloneNode", {ScriptAtom::boolean(true)}).objectValue();
    EXPECT_EQ(printed(deep), "<r><x />y&amp;</r>");
    // A deep copy starts outside the tree, although the node it was copied from has a parent.
    EXPECT_TRUE(prop(deep, "parentNode").isNull());

    // Namespace lookups answer null, not "", when nothing is declared.
    call(doc, "parseXML", {str("<a xmlns='urn:d' xmlns:p='urn:p'><p:b/></a>")});
    // parseXML replaced the earlier content, r included, so the first child is the newly parsed
    // element. The lookups then start at its child, which declares nothing itself and must find
    // the declarations on its parent.
    ScriptObject* a = objectProp(doc, "firstChild");
    ScriptObject* b = objectProp(a, "firstChild");
    EXPECT_EQ(text(call(b, "getNamespaceForPrefix", {str("p")})), "urn:p");
    // An empty prefix is a real question, for the default namespace, and differs from passing no
    // argument, which gives null below.
    EXPECT_EQ(text(call(b, "getNamespaceForPrefix", {str("")})), "urn:d");
    EXPECT_TRUE(call(b, "getNamespaceForPrefix", {str("q")}).isNull());
    EXPECT_TRUE(call(b, "getNamespaceForPrefix", {}).isNull());
    EXPECT_EQ(text(call(b, "getPrefixForNamespace", {str("urn:p")})), "p");
    const ScriptAtom defaultPrefix = call(b, "getPrefixForNamespace", {str("urn:d")});
    // The type is checked separately because the empty string and null mean different things here:
    // declared without a prefix, and not declared.
    EXPECT_TRUE(defaultPrefix.isStringType());
    EXPECT_EQ(text(defaultPrefix), "") << "a default declaration gives the empty string";
    EXPECT_TRUE(call(b, "getPrefixForNamespace", {str("urn:none")}).isNull());
    EXPECT_EQ(text(prop(b, "prefix")), "p");
    EXPECT_EQ(text(prop(b, "localName")), "b");
    EXPECT_EQ(text(prop(b, "namespaceURI")), "urn:p");

    // Attributes replaced from an object are a copy of its variables.
    ScriptObject* source = newObject();
    set(source, "k", str("v"));
    a->setVariable(name("attributes"), atomOf(source), 0);
    ScriptObject* attributes = objectProp(a, "attributes");
    // The getter must return an object of its own, so later changes to the source object do not
    // reach the element's attributes.
    EXPECT_NE(attributes, source);
    EXPECT_EQ(text(get(attributes, "k")), "v");
    a->setVariable(name("attributes"), str("not an object"), 0);
    EXPECT_EQ(objectProp(a, "attributes"), attributes) << "a non-object sets nothing";

    // Methods on objects that are no nodes do nothing.
    ScriptObject* plain = newObject();
    set(plain, "hasChildNodes", get(nodePrototype, "hasChildNodes"));
    set(plain, "createElement", get(docPrototype, "createElement"));
    // The methods were copied onto an ordinary object, so these calls do reach the natives, with a
    // this that has no node or document behind it.
    EXPECT_TRUE(call(plain, "hasChildNodes", {}).isUndefined());
    EXPECT_TRUE(call(plain, "createElement", {str("e")}).isUndefined());
    EXPECT_TRUE(call(b, "createElement", {str("e")}).isUndefined()) << "a node is no document";
}

TEST_F(XMLScriptTest, CyclesThroughScriptAreRefused) {
    // The two ways of attaching are tried under different versions: appendChild at 7 and
    // insertBefore at 10.
    setVersion(7);
    ScriptObject* doc = construct("XML", {str("<root><a><b/></a></root>")});
    ScriptObject* root = objectProp(doc, "firstChild");
    ScriptObject* a = objectProp(root, "firstChild");
    ScriptObject* b = objectProp(a, "firstChild");
    // root is the parent of a, so accepting it as a child would close a loop and cut both off from
    // the document. The parent read next must still be the document.
    call(a, "appendChild", {atomOf(root)});
    EXPECT_EQ(objectProp(root, "parentNode"), doc);
    setVersion(10);
    call(a, "insertBefore", {atomOf(root), atomOf(b)});
    EXPECT_EQ(objectProp(root, "parentNode"), doc);
    EXPECT_EQ(printed(doc), "<root><a><b /></a></root>");
    // Repeats the check on the native tree, where a half-done move could leave the child array and
    // the sibling links disagreeing even though the text prints correctly.
    expectInvariants(XMLDoc::fromObject(atomOf(doc)), 10);
}

TEST_F(XMLScriptTest, ADocumentBelowANodeLeavesItWhenItParses) {
    ScriptObject* doc = construct("XML", {str("<a/>")});
    ScriptObject* holder = construct("XMLNode", {ScriptAtom::integer(1), str("holder")});
    call(holder, "appendChild", {atomOf(doc)});
    EXPECT_EQ(objectProp(doc, "parentNode"), holder);
    // Parsing must unlink both directions: the document's parent becomes null and the holder's
    // child list becomes empty, which the next two checks look at separately.
    call(doc, "parseXML", {str("<b/>")});
    EXPECT_TRUE(prop(doc, "parentNode").isNull());
    EXPECT_EQ(call(holder, "hasChildNodes", {}), ScriptAtom::boolean(false)) << "no stale child";
    // Attaches the two the other way round. This works only if the old link is gone, since
    // otherwise the holder would be going below its own child.
    call(doc, "appendChild", {atomOf(holder)});
    EXPECT_EQ(printed(doc), "<b /><holder />");
    expectInvariants(XMLDoc::fromObject(atomOf(doc)), 10);
}

TEST_F(XMLScriptTest, DataObjectConstructorSetsTheLoadsAsXMLKind) {
    RCScriptAtom dataClass;
    // The third argument is true for the natives used as classes and false for those installed as
    // methods. construct looks the class up by name on the global object, so it must be stored
    // there first.
    player->newNativeFunction(253, 13, true, &dataClass);
    set(global, "DataObject", dataClass.atom());
    ScriptObject* made = construct("DataObject", {});
    EXPECT_EQ(made->kind(), ScriptObject::kKindLoadsAsXML);
    ScriptObject* called = construct("DataObject", {}, false);
    EXPECT_EQ(called->kind(), ScriptObject::kKindPlain);
}

// The children mirror a "childNodes" read made, after appends, inserts and
// removals by script at every place: it holds each child's script object in
// order as read-only elements, as the first read made it. Script that changes
// the mirror's length gets it made again at the next change.
TEST_F(XMLScriptTest, TheChildNodesMirrorFollowsEveryChange) {
    ScriptObject* doc = construct("XML", {});
    // The player keeps these nodes because they spend part of the test outside the tree, while the
    // steps go on using the bare pointers.
    ScriptObject* r = player->keep(call(doc, "createElement", {str("r")}).objectValue());
    std::vector<ScriptObject*> made;
    for (int k = 0; k < 6; ++k) {
        made.push_back(player->keep(call(doc, "createElement", {str(("n" + std::to_string(k)).c_str())}).objectValue()));
    }
    ScriptObject* other = player->keep(call(doc, "createElement", {str("other")}).objectValue());
    // Gives the sixth node another parent, so that the step inserting it later is a real move and
    // not the insertion of a free node.
    call(other, "appendChild", {atomOf(made[5])});
    // The mirror against the children the sibling chain gives.
    auto expectMirror = [&](ScriptObject* mirror, const std::string& step) {
        std::vector<ScriptObject*> chain;
        // The expected order comes from the sibling links, which are read without touching the
        // array under test.
        for (ScriptObject* c = objectProp(r, "firstChild"); c; c = objectProp(c, "nextSibling")) {
            chain.push_back(c);
        }
        // A failed ASSERT leaves only this lambda, so the steps after it still run. It also keeps
        // the loop below from looking up elements of an array with the wrong length.
        ASSERT_EQ(mirror->getLength(), static_cast<int32_t>(chain.size())) << step;
        for (size_t k = 0; k < chain.size(); ++k) {
            ScriptVariable* record = mirror->findVariable(player->internIndexName(static_cast<int32_t>(k)));
            ASSERT_NE(record, nullptr) << step << " at " << k;
            EXPECT_EQ(record->m_value.atom(), atomOf(chain[k])) << step << " at " << k;
            EXPECT_TRUE(record->hasFlag(ScriptVariable::kReadOnly)) << step << " at " << k;
        }
        // A removal has to delete the last element as well as lower the length; a leftover would
        // show up at this index.
        EXPECT_EQ(mirror->findVariable(player->internIndexName(static_cast<int32_t>(chain.size()))), nullptr)
            << step << ": nothing past the end";
    };
    call(r, "appendChild", {atomOf(made[0])});
    // This first read creates the array, and the steps hold on to this pointer, so it must come
    // before them.
    ScriptObject* mirror = objectProp(r, "childNodes");
    ASSERT_NE(mirror, nullptr);
    expectMirror(mirror, "first read");
    struct Step {
        const char* what;
        std::function<void()> change;
    };
    // The steps build on one another and cannot be reordered. After the first five the children
    // are n3 n0 n4 n1 n5 n2; the three removals leave n0 n4 n5; the last two steps then add n2 and
    // drop n0.
    const std::vector<Step> steps = {
        {"append", [&] { call(r, "appendChild", {atomOf(made[1])}); }},
        {"append again", [&] { call(r, "appendChild", {atomOf(made[2])}); }},
        {"insert at the front", [&] { call(r, "insertBefore", {atomOf(made[3]), atomOf(made[0])}); }},
        {"insert in the middle", [&] { call(r, "insertBefore", {atomOf(made[4]), atomOf(made[1])}); }},
        {"move from another parent", [&] { call(r, "insertBefore", {atomOf(made[5]), atomOf(made[2])}); }},
        {"append a child already there", [&] { call(r, "appendChild", {atomOf(made[3])}); }},
        {"remove the last", [&] { call(made[2], "removeNode", {}); }},
        {"remove the first", [&] { call(made[3], "removeNode", {}); }},
        {"remove from the middle", [&] { call(made[1], "removeNode", {}); }},
        {"script shortens the mirror, then an append",
         [&] {
             // Three children are present at this point, so a length of 1 contradicts the tree. An
             // append that trusted it would store n2 at index 1 instead of 3.
             mirror->setVariable(name("length"), ScriptAtom::integer(1), 0);
             call(r, "appendChild", {atomOf(made[2])});
         }},
        {"script lengthens the mirror, then a removal",
         [&] {
             // Storing element 9 stretches the array to length 10 while the node has four
             // children, so the removal cannot rely on the array's own length.
             mirror->setVariable(player->internIndexName(9), str("x"), 0);
             call(made[0], "removeNode", {});
         }},
    };
    for (const Step& step : steps) {
        step.change();
        // Remaking must refill the existing array, because script may hold a reference to it from
        // an earlier read.
        EXPECT_EQ(objectProp(r, "childNodes"), mirror) << step.what << ": the same array";
        expectMirror(mirror, step.what);
    }
    EXPECT_EQ(printed(r), "<r><n4 /><n5 /><n2 /></r>");
}

// 20,000 appends to a node whose "childNodes" was read store one mirror
// element each: they take about what the same appends take without the
// mirror (remaking it after every append made them quadratic). Each round's
// tree is dropped before the next, so that the collections the rounds cause
// cost the same in both.
TEST_F(XMLScriptTest, AppendsAfterAChildNodesReadStayLinear) {

    constexpr int kChildren = 20000;
    ScriptObject* doc = construct("XML", {});
    auto appendAll = [&](bool readFirst) {
        // The parent, then the children: counted and rooted for the round.
        std::vector<Krgc::RCPtr<ScriptObject*>> held(kChildren + 1);
        // The root covers the vector's buffer by address, so the vector gets its full size
        // beforehand and must not grow. Declared after the vector, the root is destroyed first,
        // while the buffer still exists.
        const Krgc::GCRoot root(gc, held.data(), held.size() * sizeof(held[0]));
        held[0] = call(doc, "createElement", {str("p")}).objectValue();
        ScriptObject* parent = held[0];
        for (int k = 1; k <= kChildren; ++k) {
            held[static_cast<size_t>(k)] = call(doc, "createElement", {str("c")}).objectValue();
        }
        // This read is the only difference between the two kinds of round. Rebuilding the array on
        // each append would store 1 + 2 + ... + 20000 elements, about 200 million, instead of
        // 20000.
        ScriptObject* mirror = readFirst ? objectProp(parent, "childNodes") : nullptr;
        // Collects before the clock starts, so the garbage of creating the nodes is not charged to
        // the appends.
        collect();
        const double start = testsupport::threadCpuSeconds();
        for (int k = 1; k <= kChildren; ++k) {
            call(parent, "appendChild", {atomOf(held[static_cast<size_t>(k)])});
        }
        const double seconds = testsupport::threadCpuSeconds() - start;
        if (mirror) {
            EXPECT_EQ(mirror->getLength(), kChildren);
            for (const int k : {0, 1, kChildren / 2, kChildren - 1}) {
                // Samples both ends and the middle. Slot 0 of held is the parent, so child k is in
                // slot k + 1.
                ScriptAtom element;
                mirror->getElement(k, &element);
                EXPECT_EQ(element, atomOf(held[static_cast<size_t>(k) + 1])) << k;
            }
        }
        return seconds;
    };
    // The best of seven of each, alternating, against the noise of a shared
    // machine.
    double without = 1e9;
    double with = 1e9;
    for (int round = 0; round < 7; ++round) {
        // Taking the minimum discards rounds slowed by other work, and alternating exposes both
        // kinds to the same conditions.
        without = std::min(without, appendAll(false));
        with = std::min(with, appendAll(true));
    }
    // A mirror rebuilt on every append costs tens of times the plain
    // appends here; ten times leaves room for a loaded machine's noise on
    // rounds of a few milliseconds.
    EXPECT_LT(with, 10 * without) << "with the mirror " << with << " s, without " << without << " s";
}
