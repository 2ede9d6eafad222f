// The fixture of the classic XML tests: the classic test player with UTF-16
// text helpers, a root that keeps native documents alive, a checker of the
// tree's invariants, and the classes "XMLNode" and "XML" defined on the
// classic globals as a prelude script would (ASconstructor (253, 0) and
// (253, 9) with their ASnative methods), with helpers that read accessors,
// call methods and construct objects the way script does.
#pragma once

#include "player/classic/model/ScriptObjectInfo.h"
#include "player/classic/model/WatchEntry.h"
#include "player/classic/xml/XMLDoc.h"
#include "player/foundation/text/StringBuffer16.h"
#include "player/foundation/text/StringRep16.h"
#include "player/foundation/text/UtfConversion.h"
#include "tests/player/classic/ClassicTest.h"
#include "vm/gc/GCRoot.h"
#include "vm/gc/SystemAlloc.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <memory>
#include <string>
#include <utility>
#include <vector>

// Gives XML tests two ways to the same kind of tree: native helpers that build, print and walk
// nodes directly, and script helpers that go through constructors, methods and getters. Objects
// passed to hold stay rooted through one vector whose buffer the collector root covers, until
// TearDown. The script helpers need definePrelude to have run, since construct looks classes up on
// the global object it stores. expectInvariants compares the child array with the sibling links,
// and so serves trees made either way.
class XMLTest : public ClassicTest {
protected:
    void SetUp() override {
        ClassicTest::SetUp();
        // The root starts with no range; hold points it at the vector's buffer once there is
        // something in it.
        keptRoot = std::make_unique<Krgc::GCRoot>(gc, nullptr, 0);
    }
    void TearDown() override {
        // The root goes first because it still points into the vector's buffer, which must not
        // change under it. The base teardown comes last, after the root has been taken off the
        // collector.
        keptRoot.reset();
        kept.clear();
        ClassicTest::TearDown();
    }

    // ---- Versions and text

    void setVersion(int version) {
        player->rootVersion = version;
        // Kept in step with the version here, so tests should change the version through this
        // method and not by writing one field alone.
        player->mainMovie8 = version >= 8;
    }
    StringRep16* s16(const std::string& utf8) {
        return StringRep16::createFromCString(player.get(), utf8.c_str(), 10);
    }
    // Passes an explicit length, so embedded zeros and unpaired surrogates can be tested. The
    // UTF-8 overload goes through a C string and ends at the first zero byte.
    StringRep16* s16(const std::u16string& units) {
        return StringRep16::createFromUtf16N(player.get(), reinterpret_cast<const uint16_t*>(units.data()),
                                             static_cast<int>(units.size()), 10);
    }
    // Null and empty both give an empty string here, whereas utf8 marks null with a text of its
    // own.
    static std::u16string units(StringRep16* s) {
        if (!s || s->isEmpty()) {
            return {};
        }
        return std::u16string(reinterpret_cast<const char16_t*>(s->chars()), static_cast<size_t>(s->length()));
    }
    static std::string utf8(StringRep16* s) {
        if (!s) {
            return "<null>";
        }
        // The conversion returns a new buffer that the caller has to free, so the text is copied
        // into the std::string first. A null result gives an empty string.
        char* text = s->toNewUtf8();
        std::string out = text ? text : "";
        Krgc::systemFreeIfSet(text);
        return out;
    }
    // Widens character by character without decoding, so it is right for ASCII only; a two-byte
    // UTF-8 character would become two units.
    static std::u16string u16(const std::string& ascii) { return std::u16string(ascii.begin(), ascii.end()); }

    // ---- Native trees

    template <class T>
    T* hold(T* object) {
        kept.push_back(object);
        // Must follow each push_back, which may move the buffer and leave the root on the old one.
        // The size is given in bytes, not entries.
        keptRoot->setRange(kept.data(), kept.size() * sizeof(void*));
        return object;
    }
    // ignoreWhite has three states: negative leaves the document's default, 0 turns the flag off
    // and a positive number turns it on.
    XMLDoc* parse(const std::string& text, int ignoreWhite = -1) {
        // The document is rooted before parsing, since parsing allocates and nothing else refers
        // to the document yet.
        auto* doc = hold(new (gc, Krgc::GC::kZero | Krgc::GC::kContainsPointers) XMLDoc(nullptr, player.get(), nullptr));
        if (ignoreWhite >= 0) {
            doc->setIgnoreWhite(ignoreWhite != 0);
        }
        doc->parseXML(s16(text));
        return doc;
    }
    XMLNode* element(const std::string& nodeName) {
        return hold(XMLNode::createElement(player->emptyStringRep16(), 0, 0, s16(nodeName), player.get()));
    }
    XMLNode* textNode(const std::string& value) {
        return hold(XMLNode::createTextNode(player->emptyStringRep16(), 0, 0, s16(value), player.get()));
    }
    std::string print(XMLNode* node) {
        StringBuffer16 buffer(16);
        // Chooses by run-time type, so a document passed as a plain node pointer is still printed
        // through XMLDoc's own print.
        if (auto* doc = dynamic_cast<XMLDoc*>(node)) {
            doc->print(buffer);
        } else {
            node->print(buffer);
        }
        return utf8(StringRep16::createFromUtf16N(player.get(), buffer.items(), buffer.count(), 10));
    }
    std::string nameOf(XMLNode* node) {
        StringRep16* out = nullptr;
        return node && node->getName(&out) ? utf8(out) : "<none>";
    }
    std::string valueOf(XMLNode* node) {
        StringRep16* out = nullptr;
        return node && node->getValue(&out) ? utf8(out) : "<none>";
    }
    // Reads the child array, while chainOf follows the links. In SWF 5 trees the two may differ,
    // because placeholders are in the array but not in the chain.
    std::vector<XMLNode*> childrenOf(XMLNode* node) {
        std::vector<XMLNode*> out;
        for (uint32_t i = 0; i < node->childCount; ++i) {
            out.push_back(node->childAt(i));
        }
        return out;
    }
    std::vector<XMLNode*> chainOf(XMLNode* node) {
        std::vector<XMLNode*> out;
        for (XMLNode* child = node->firstChild; child; child = child->nextSibling) {
            out.push_back(child);
        }
        return out;
    }

    // The tree's invariants below root, walked without recursion: each
    // child's parent is the node whose array holds it, the array's used
    // entries are set, and the sibling chain follows the array (SWF 5
    // placeholders unlinked and never first).
    void expectInvariants(XMLNode* root, int version) {
        // An explicit worklist keeps very deep trees from exhausting the call stack.
        std::vector<XMLNode*> pending{root};
        size_t visited = 0;
        while (!pending.empty()) {
            XMLNode* node = pending.back();
            pending.pop_back();
            // On a cycle the worklist would never run empty, so the count of visited nodes ends
            // the walk with a failure.
            ASSERT_LT(++visited, 10'000'000u) << "the tree has a cycle";
            std::vector<XMLNode*> expected;
            for (uint32_t i = 0; i < node->childCount; ++i) {
                XMLNode* child = node->childAt(i);
                ASSERT_NE(child, nullptr);
                EXPECT_EQ(child->parentNode.value(), node);
                const bool placeholder = child->nodeType == XMLNode::kXMLDeclarationPlaceholder ||
                                         child->nodeType == XMLNode::kDocTypePlaceholder;
                // Placeholders are exempt from the chain at version 5 only; at other versions they
                // must be linked like their siblings.
                if (version == 5 && placeholder) {
                    EXPECT_EQ(child->nextSibling.value(), nullptr);
                    EXPECT_EQ(child->previousSibling.value(), nullptr);
                } else {
                    expected.push_back(child);
                }
                // Placeholders are queued too, so whatever lies below them is checked as well.
                pending.push_back(child);
            }
            EXPECT_EQ(chainOf(node), expected);
            for (size_t i = 0; i < expected.size(); ++i) {
                // chainOf has checked the forward links, and this checks the backward ones: the
                // first entry must have no previous sibling, and entry 2 must point to entry 1.
                EXPECT_EQ(expected[i]->previousSibling.value(), i ? expected[i - 1] : nullptr);
            }
        }
    }

    // ---- Script side

    // Builds the globals and defines the classes "XMLNode" and "XML" as a
    // prelude would.
    void definePrelude() {
        // The security context is made current first, so it is in place when the globals and the
        // natives are created.
        player->current = context.opaque();
        player->createGlobalObjects();
        global = player->getGlobalObject(false);
        // A failed ASSERT ends only this method. When it was called from SetUp, googletest then
        // skips the test body, so no test runs with null prototypes.
        ASSERT_NE(global, nullptr);
        RCScriptAtom nodeClass;
        RCScriptAtom docClass;
        player->newNativeFunction(253, 0, true, &nodeClass);
        player->newNativeFunction(253, 9, true, &docClass);
        set(global, "XMLNode", nodeClass.atom());
        set(global, "XML", docClass.atom());
        nodePrototype = player->atomToObject(get(nodeClass.atom().objectValue(), "prototype"));
        docPrototype = player->atomToObject(get(docClass.atom().objectValue(), "prototype"));
        ASSERT_NE(nodePrototype, nullptr);
        ASSERT_NE(docPrototype, nullptr);
        // Lets documents inherit the node methods, so the second list below holds only what
        // documents add.
        docPrototype->setProto(atomOf(nodePrototype), 0);
        // The order of the names is the binding: the eight of them take indexes 1 to 8 in turn,
        // between the two constructors at 0 and 9. Moving a name would attach it to another
        // native.
        int index = 1;
        for (const char* method : {"cloneNode", "removeNode", "insertBefore", "appendChild", "hasChildNodes",
                                   "toString", "getNamespaceForPrefix", "getPrefixForNamespace"}) {
            RCScriptAtom function;
            player->newNativeFunction(253, index++, false, &function);
            set(nodePrototype, method, function.atom());
        }
        // Skips 9, the document constructor, so the three document methods take 10 to 12.
        index = 10;
        for (const char* method : {"createElement", "createTextNode", "parseXML"}) {
            RCScriptAtom function;
            player->newNativeFunction(253, index++, false, &function);
            set(docPrototype, method, function.atom());
        }
    }
    // new className (arguments), or the call without "new" when construct
    // is false (this is then a plain object).
    ScriptObject* construct(const char* className, std::initializer_list<ScriptAtom> arguments,
                            bool constructing = true) {
        ScriptObject* object = newObject();
        ScriptObject* classObject = player->atomToObject(get(global, className));
        if (constructing) {
            // Done before the constructor runs, as new does, so the object already belongs to its
            // class when the native sees it.
            player->setObjectClassByCString(object, className, false);
        }
        std::vector<ScriptAtom> args(arguments);
        // Arguments are pushed last to first, which leaves the first one on top of the stack.
        for (auto it = args.rbegin(); it != args.rend(); ++it) {
            player->pushArgument(*it);
        }
        // Calls the class object itself, with no method name; call below does the reverse and
        // passes a name to be looked up on the object.
        player->callFunction(object, ScriptAtom::undefined(), classObject, static_cast<int>(args.size()),
                             constructing);
        // The result is popped even though it is not used, so that the stack is balanced for the
        // next call. Callers get the object passed as this, not what the constructor returned.
        player->popResult();
        return object;
    }
    ScriptAtom call(ScriptObject* object, const char* method, std::initializer_list<ScriptAtom> arguments) {
        std::vector<ScriptAtom> args(arguments);
        for (auto it = args.rbegin(); it != args.rend(); ++it) {
            player->pushArgument(*it);
        }
        player->callFunction(object, name(method), nullptr, static_cast<int>(args.size()), false);
        return player->popResult();
    }
    // A property read as script reads it: an accessor on the prototype
    // chain runs its getter; otherwise the variable's value. The word 0 when
    // there is neither.
    ScriptAtom prop(ScriptObject* object, const char* n) {
        for (ScriptObject* o = object; o; o = o->getProto()) {
            WatchEntry* entry = o->findWatchEntry(name(n));
            // An entry without a getter object does not end the search; the variable on the same
            // object is tried next, then the prototype.
            if (entry && entry->getter.atom().isObject()) {
                ScriptObject* getter = entry->getter.atom().objectValue();
                NativeCallInfo record{};
                record.player = player.get();
                record.result = ScriptAtom::undefined();
                // The getter runs for the object that was asked, not for the prototype it was
                // found on; otherwise a read would be answered from the prototype's own state.
                record.thisAtom = atomOf(object);
                // One native function can serve several properties, so the index stored with the
                // getter tells it which one is wanted. The call bypasses callFunction and its
                // argument stack.
                record.methodIndex = getter->info()->nativeData;
                getter->info()->nativeFunction(&record);
                return record.result;
            }
            if (ScriptVariable* variable = o->findVariable(name(n))) {
                return variable->m_value.atom();
            }
        }
        return ScriptAtom::fromWord(0);
    }
    // Null stands for a missing property, a null value and any value that is no object alike, so
    // sibling walks can use it as their end.
    ScriptObject* objectProp(ScriptObject* object, const char* n) {
        const ScriptAtom value = prop(object, n);
        return value.isObject() ? value.objectValue() : nullptr;
    }

    FakeSecurityContext context;
    ScriptObject* global = nullptr;
    // Both prototypes stay null until definePrelude has run; tests use them to change the classes
    // or to borrow methods from them.
    ScriptObject* nodePrototype = nullptr;
    ScriptObject* docPrototype = nullptr;
    std::vector<void*> kept;
    // Declared after the vector it points into, so that it is also destroyed before the vector if
    // TearDown did not run.
    std::unique_ptr<Krgc::GCRoot> keptRoot;
};
