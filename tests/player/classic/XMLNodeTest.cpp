// The classic XML tree: names and namespaces, children and the sibling
// chain, clones, the document settings, cycles refused, and trees far
// deeper than any machine stack.
#include "tests/player/classic/XMLTest.h"
#include "tests/support/timing/ThreadCpuTime.h"

#include <functional>


class XMLNodeTest : public XMLTest {
public:
    std::string uriOf(XMLNode* node) {
        StringRep16* out = nullptr;
        return node->getNamespaceURI(&out) ? utf8(out) : "<none>";
    }
    std::string prefixOf(XMLNode* node) {
        StringRep16* out = nullptr;
        return node->getPrefix(&out) ? utf8(out) : "<none>";
    }
    std::string localOf(XMLNode* node) {
        StringRep16* out = nullptr;
        return node->getLocalName(&out) ? utf8(out) : "<none>";
    }
    // root > a > b, and c beside a.
    std::vector<XMLNode*> smallTree() {
        XMLNode* root = element("root");
        XMLNode* a = element("a");
        XMLNode* b = element("b");
        XMLNode* c = element("c");
        root->appendChild(a);
        a->appendChild(b);
        root->appendChild(c);
        // The cases rely on this order: n[0] is root, n[1] is a, n[2] is b and n[3] is c.
        return {root, a, b, c};
    }
};

// The version is set before run is called, so a row must build its tree inside run and not
// earlier. A subtree that a row detaches gets its invariants checked only if run returns it as a
// root of its own.
struct NodeCase {
    const char* what;
    int version;
    // Builds a tree, checks it and returns the roots whose invariants the
    // table then checks.
    std::function<std::vector<XMLNode*>()> run;
};

TEST_F(XMLNodeTest, EdgeCasesKeepTheTreeInvariants) {
    const NodeCase cases[] = {
        {"namespace prefixes resolve upwards, nearest declaration first", 10,
         [this] {
             // The document has two top-level nodes, and p is declared twice. From the c inside b
             // the nearest declaration is the one on b, giving u2. The c after b has b only as a
             // sibling, so the lookup goes to a and gives u1. The last c has no declaring
             // ancestor.
             XMLDoc* doc = parse("<a xmlns:p='u1'><b xmlns:p='u2'><p:c/></b><p:c/></a><p:c/>");
             XMLNode* a = doc->childAt(0);
             XMLNode* underB = a->childAt(0)->childAt(0);
             XMLNode* underA = a->childAt(1);
             XMLNode* outside = doc->childAt(1);
             EXPECT_EQ(uriOf(underB), "u2");
             EXPECT_EQ(uriOf(underA), "u1");
             EXPECT_EQ(uriOf(outside), "");
             StringRep16* first = nullptr;
             StringRep16* second = nullptr;
             outside->getNamespaceURI(&first);
             outside->getNamespaceURI(&second);
             // This compares pointers, not text. The second call must hand out the very string
             // stored in the cache, so the empty answer for an unresolved prefix is remembered
             // too.
             EXPECT_EQ(first, second) << "cached";
             EXPECT_EQ(outside->namespaceURICache.value(), first);
             EXPECT_EQ(prefixOf(underB), "p");
             EXPECT_EQ(localOf(underB), "c");
             return std::vector<XMLNode*>{doc};
         }},
        {"a colon at the end does not count, one at the start does", 10,
         [this] {
             // In "p:" the colon is the last character, so the name stays whole. In ":x" it splits
             // the name into an empty prefix and "x". Both prefixes come out empty, so only the
             // local names tell the two cases apart.
             XMLNode* trailing = element("p:");
             XMLNode* leading = element(":x");
             XMLNode* text = textNode("v");
             EXPECT_EQ(localOf(trailing), "p:");
             EXPECT_EQ(prefixOf(trailing), "");
             EXPECT_EQ(localOf(leading), "x");
             EXPECT_EQ(prefixOf(leading), "");
             EXPECT_EQ(prefixOf(text), "<none>") << "a text node has no name";
             // The prefix of this node was already read as "" above, so a cache that survived the
             // renaming would still answer "" here instead of "q".
             trailing->setName(s16("q:r"), true);
             EXPECT_EQ(prefixOf(trailing), "q") << "setName clears the caches";
             return std::vector<XMLNode*>{trailing, leading};
         }},
        {"appending a child of the same parent keeps the order, to another moves it", 10,
         [this] {
             auto n = smallTree();
             // a is already the first of root's children. Removing it and adding it again at the
             // end would give c, a; the expected order is still a, c.
             n[0]->appendChild(n[1]);
             EXPECT_EQ(childrenOf(n[0]), (std::vector<XMLNode*>{n[1], n[3]}));
             // c has another parent this time, so it leaves root and lands behind b.
             n[1]->appendChild(n[3]);
             EXPECT_EQ(childrenOf(n[0]), (std::vector<XMLNode*>{n[1]}));
             EXPECT_EQ(childrenOf(n[1]), (std::vector<XMLNode*>{n[2], n[3]}));
             return std::vector<XMLNode*>{n[0]};
         }},
        {"from SWF 8 on appending a node to its own descendant does nothing", 8,
         [this] {
             auto n = smallTree();
             n[2]->appendChild(n[0]);
             // Appending a node to itself is the shortest possible cycle and is ignored in the
             // same way.
             n[2]->appendChild(n[2]);
             EXPECT_EQ(n[0]->parentNode.value(), nullptr);
             EXPECT_EQ(n[2]->childCount, 0u);
             return std::vector<XMLNode*>{n[0]};
         }},
        {"at SWF 7 appending an ancestor is refused too (no cycle)", 7,
         [this] {
             auto n = smallTree();
             // a is a child of root, so accepting this would make root its own grandchild.
             n[1]->appendChild(n[0]);
             EXPECT_EQ(n[0]->parentNode.value(), nullptr);
             EXPECT_EQ(childrenOf(n[1]), (std::vector<XMLNode*>{n[2]}));
             // The print shows that the refusal left the rest of the tree as it was, with c still
             // beside a.
             EXPECT_EQ(print(n[0]), "<root><a><b /></a><c /></root>");
             return std::vector<XMLNode*>{n[0]};
         }},
        {"at SWF 10 inserting an ancestor before a child is refused", 10,
         [this] {
             auto n = smallTree();
             // b really is a child of a, so the reference node is valid and the refusal can only
             // come from root being an ancestor of a.
             n[1]->insertBefore(n[0], n[2]);
             EXPECT_EQ(n[0]->parentNode.value(), nullptr);
             EXPECT_EQ(childrenOf(n[1]), (std::vector<XMLNode*>{n[2]}));
             // A deep clone has to visit the whole subtree, so it depends on there being no cycle.
             EXPECT_NE(n[0]->cloneNode(true), nullptr);
             return std::vector<XMLNode*>{n[0]};
         }},
        {"insertBefore with a reference node of another parent does nothing", 10,
         [this] {
             auto n = smallTree();
             XMLNode* d = element("d");
             // b belongs to a and not to root, so d must stay without a parent. The same call with
             // c, a real child of root, then succeeds.
             n[0]->insertBefore(d, n[2]);
             EXPECT_EQ(d->parentNode.value(), nullptr);
             n[0]->insertBefore(d, n[3]);
             EXPECT_EQ(childrenOf(n[0]), (std::vector<XMLNode*>{n[1], d, n[3]}));
             // Appending leaves spare room, as the growth test below shows with 8 slots for four
             // children. An insert leaves an array of exactly the new size.
             EXPECT_EQ(n[0]->childCapacity, 3u) << "exactly the count after an insert";
             // Inserting a node that has a parent moves it: b leaves a and becomes the first child
             // of root.
             n[0]->insertBefore(n[2], n[1]);
             EXPECT_EQ(childrenOf(n[0]), (std::vector<XMLNode*>{n[2], n[1], d, n[3]}));
             EXPECT_EQ(n[1]->childCount, 0u) << "moved from its old parent";
             return std::vector<XMLNode*>{n[0]};
         }},
        {"removing the only child and all children clears firstChild", 10,
         [this] {
             auto n = smallTree();
             n[1]->removeChild(n[2]);
             EXPECT_EQ(n[1]->firstChild.value(), nullptr);
             // The child array itself is gone as well, not merely empty.
             EXPECT_EQ(n[1]->children.value(), nullptr);
             // b was detached above, so it has no parent now, and root keeps a and c.
             n[0]->removeChild(n[2]);
             EXPECT_EQ(n[0]->childCount, 2u) << "not a child: nothing";
             // Taking out the first child has to promote c and clear its link back to a.
             n[0]->removeChild(n[1]);
             EXPECT_EQ(n[0]->firstChild.value(), n[3]);
             EXPECT_EQ(n[3]->previousSibling.value(), nullptr);
             // This makes the order c, a, so c has a next sibling again. Without it, the check
             // below that c's nextSibling is null would prove nothing.
             n[0]->appendChild(n[1]);
             n[0]->removeAllChildren();
             EXPECT_EQ(n[0]->firstChild.value(), nullptr);
             EXPECT_EQ(n[0]->lastChild(), nullptr);
             EXPECT_EQ(n[1]->parentNode.value(), nullptr);
             EXPECT_EQ(n[3]->nextSibling.value(), nullptr);
             // a and c have been cut loose, so each is returned as a root beside the old one.
             return std::vector<XMLNode*>{n[0], n[1], n[3]};
         }},
        {"a shallow clone keeps name, value and a separate attributes object", 10,
         [this] {
             XMLDoc* doc = parse("<r k='v'><c/>t&amp;</r>");
             XMLNode* r = doc->childAt(0);
             XMLNode* copy = hold(r->cloneNode(false));
             EXPECT_EQ(nameOf(copy), "r");
             EXPECT_EQ(copy->childCount, 0u);
             EXPECT_NE(copy->attributes.value(), nullptr);
             EXPECT_NE(copy->attributes.value(), r->attributes.value());
             StringRep16* value = nullptr;
             EXPECT_TRUE(copy->getAttribute(name("k"), &value));
             EXPECT_EQ(utf8(value), "v");
             // Writing through the copy's attributes must not show up in the original, which still
             // has to answer "v".
             copy->getAttributes()->setVariable(name("k"), str("changed"), 0);
             EXPECT_TRUE(r->getAttribute(name("k"), &value));
             EXPECT_EQ(utf8(value), "v");
             // The clone is taken before this case reads the original's value, so what gets cloned
             // is the text with its reference still in it.
             XMLNode* text = hold(r->childAt(1)->cloneNode(false));
             EXPECT_EQ(valueOf(text), "t&") << "the copy decodes like the original";
             XMLNode* deep = hold(doc->cloneNode(true));
             EXPECT_EQ(print(deep), print(doc));
             return std::vector<XMLNode*>{doc, copy, deep};
         }},
        {"ignoreWhite comes from the prototype until set natively", 10,
         [this] {
             ScriptObject* proto = newObject();
             ScriptObject* object = newObject();
             object->setProto(atomOf(proto), 0);
             // The document is built around a script object whose prototype the case controls, so
             // that the setting can be looked up through that prototype.
             auto* doc = hold(new (gc, Krgc::GC::kZero | Krgc::GC::kContainsPointers)
                                    XMLDoc(nullptr, player.get(), object));
             EXPECT_FALSE(doc->getIgnoreWhite()) << "no variable";
             set(proto, "ignoreWhite", ScriptAtom::boolean(true));
             EXPECT_TRUE(doc->getIgnoreWhite());
             // The spaces on both sides of b are dropped, which leaves b alone.
             doc->parseXML(s16("<a> <b/> </a>"));
             EXPECT_EQ(doc->childAt(0)->childCount, 1u);
             doc->setIgnoreWhite(false);
             EXPECT_FALSE(doc->getIgnoreWhite()) << "the native setting wins from then on";
             // The prototype still says true here, yet both spaces are kept: space, b, space.
             // Finding three children in the first node also shows that the second parse replaced
             // the first tree, whose a had one child.
             doc->parseXML(s16("<a> <b/> </a>"));
             EXPECT_EQ(doc->childAt(0)->childCount, 3u);
             return std::vector<XMLNode*>{doc};
         }},
        {"removing an SWF 5 placeholder leaves firstChild alone", 5,
         [this] {
             // At SWF 5 the declaration takes a slot in the child array, so there are three
             // children: the placeholder, r and s.
             XMLDoc* doc = parse("<?xml version='1.0'?><r/><s/>");
             EXPECT_EQ(doc->childCount, 3u);
             doc->removeChild(doc->childAt(0));
             EXPECT_EQ(nameOf(doc->firstChild), "r");
             // With the placeholder gone, the sibling chain and the child array list the same two
             // nodes.
             EXPECT_EQ(chainOf(doc), childrenOf(doc));
             return std::vector<XMLNode*>{doc};
         }},
        {"the content type of a fresh document, then a stored one", 10,
         [this] {
             XMLDoc* doc = parse("");
             EXPECT_EQ(utf8(doc->getContentType()), "application/x-www-form-urlencoded");
             doc->setContentType(s16("text/xml"));
             EXPECT_EQ(utf8(doc->getContentType()), "text/xml");
             return std::vector<XMLNode*>{doc};
         }},
    };
    for (const NodeCase& c : cases) {
        SCOPED_TRACE(c.what);
        setVersion(c.version);
        for (XMLNode* root : c.run()) {
            expectInvariants(root, c.version);
        }
    }
}

// Starting from 8 slots, the ninth child makes the array grow to 12, the thirteenth to 18 and the
// nineteenth to 27, which is then enough for twenty.
TEST_F(XMLNodeTest, ChildArraysGrowByHalfAndTheMirrorFollows) {
    XMLNode* root = element("root");
    std::vector<XMLNode*> added;
    for (int i = 0; i < 20; ++i) {
        added.push_back(element("n" + std::to_string(i)));
        root->appendChild(added.back());
        if (i == 3) {
            EXPECT_EQ(root->childCapacity, 8u);
        }
    }
    EXPECT_EQ(root->childCapacity, 27u) << "8, then 12, 18, 27";
    EXPECT_EQ(chainOf(root), added);
    EXPECT_EQ(root->lastChild(), added.back());
    // The mirror is fetched once, before the removal. The later checks use the same pointer, so
    // they show that an array script already holds follows the tree.
    ScriptObject* mirror = root->getChildNodes();
    ASSERT_NE(mirror, nullptr);
    EXPECT_EQ(mirror->getLength(), 20);
    root->removeChild(added[5]);
    EXPECT_EQ(mirror->getLength(), 19) << "refreshed after the removal";
    ScriptAtom sixth;
    mirror->getElement(5, &sixth);
    // Index 5 held added[5]. After its removal the later entries move down by one, so added[6] is
    // found there.
    EXPECT_EQ(sixth, atomOf(added[6]->getScriptObject(false)));
    expectInvariants(root, 10);
}

// A document nested depth levels deep: "<a>" depth times, then the end tags.
static std::u16string deepDocument(int depth) {
    std::u16string text;
    // Each level takes seven units, three for the start tag and four for the end tag; 200'000
    // levels need 1'400'000.
    text.reserve(static_cast<size_t>(depth) * 7);
    for (int i = 0; i < depth; ++i) {
        text += u"<a>";
    }
    for (int i = 0; i < depth; ++i) {
        text += u"</a>";
    }
    return text;
}

// Code that called itself once per level would run out of stack at this depth. Parsing, printing
// and cloning are timed as one span, so a step whose cost grows with the square of the depth would
// break the bound.
TEST_F(XMLNodeTest, DeepTreesParsePrintAndCloneWithoutRecursion) {

    constexpr int kDepth = 200'000;
    // Measured about 0.8 s for all three steps in the optimised build and
    // 2 s under the sanitizers, on a loaded machine; the bound is generous.
    const double kBoundSeconds = 30.0 * testsupport::kSanitizerSlowdown;
    const std::u16string text = deepDocument(kDepth);
    const double start = testsupport::threadCpuSeconds();
    auto* doc = hold(new (gc, Krgc::GC::kZero | Krgc::GC::kContainsPointers) XMLDoc(s16(text), player.get(), nullptr));
    ASSERT_EQ(doc->getStatus(), 0);
    StringBuffer16 buffer(16);
    doc->print(buffer);
    // The innermost element has no children and prints in its short form of 5 units. The other
    // 199'999 levels take 7 units each, which makes 1'399'998 in total.
    EXPECT_EQ(buffer.count(), (kDepth - 1) * 7 + 5) << "<a> and </a> per level, the innermost as <a />";
    XMLNode* copy = hold(doc->cloneNode(true));
    const double seconds = testsupport::threadCpuSeconds() - start;
    EXPECT_LT(seconds, kBoundSeconds);
    // The walk starts at the cloned document node, which is not an element itself, so the number
    // of steps down equals the number of elements.
    int depth = 0;
    for (XMLNode* node = copy; node->hasChildNodes(); node = node->childAt(0)) {
        ++depth;
    }
    EXPECT_EQ(depth, kDepth);
    // An appended ancestor deep down is still refused without a long walk
    // for the common case.
    XMLNode* leaf = copy;
    while (leaf->hasChildNodes()) {
        leaf = leaf->childAt(0);
    }
    // The node offered is the outermost element, an ancestor of the leaf across the full depth. If
    // it were accepted the tree would close into a ring.
    leaf->appendChild(copy->childAt(0));
    EXPECT_EQ(leaf->childCount, 0u);
}

// The prelude, which the real-use test defines before it constructs an XML object, is left out
// here. A node object therefore finds no class to take its prototype from, but it must still be
// created and still lead back to its node.
TEST_F(XMLNodeTest, WithoutTheClassesNodeObjectsGetNoProperties) {
    setVersion(10);
    player->current = context.opaque();
    player->createGlobalObjects();
    global = player->getGlobalObject(false);
    ASSERT_NE(global, nullptr);
    XMLDoc* doc = parse("<a><b/></a>");
    ScriptObject* object = doc->childAt(0)->getScriptObject(true);
    ASSERT_NE(object, nullptr);
    EXPECT_EQ(object->kind(), ScriptObject::kKindXMLNode);
    EXPECT_EQ(XMLNode::fromObject(atomOf(object)), doc->childAt(0));
    EXPECT_EQ(object->getProto(), nullptr) << "no class \"XMLNode\": no prototype";
    ScriptObject* objectClass = player->atomToObject(get(global, "Object"));
    ScriptObject* objectPrototype = player->atomToObject(get(objectClass, "prototype"));
    ASSERT_NE(objectPrototype, nullptr);
    // Ordinary objects inherit from this prototype, so an entry here would give firstChild to
    // objects that are not nodes.
    EXPECT_EQ(objectPrototype->findWatchEntry(name("firstChild")), nullptr) << "never on Object's prototype";
    // The node does have a child b, so the zero atom shows that the property is absent and not
    // that the tree is empty.
    EXPECT_EQ(prop(object, "firstChild"), ScriptAtom::fromWord(0));
}
