// A headless core player with its script core started on the core and API
// blocks, for the event-raising helpers: dispatchers of API classes made
// directly, listeners that run C++ behaviours, the console captured, and
// the event classes the helpers build replaced in the toplevel's class
// table by recording classes that keep each construction's arguments and
// make a plain Event of the given type.
#pragma once

#include "tests/api/events/TestListener.h"

#include "api/events/EventDispatcherObject.h"
#include "api/events/EventObject.h"
#include "api/toplevel/PlayerToplevel.h"
#include "library/api/ApiLibrary.h"
#include "library/core/CoreLibrary.h"
#include "player/core/globals/CoreGlobals.h"
#include "player/core/script/PlayerAvmCore.h"
#include "player/display/node/SObject.h"
#include "tests/support/coreplayer/HeadlessCorePlayer.h"
#include "tests/support/vmcore/CapturedStream.h"
#include "tests/support/vmcore/CatchRaise.h"
#include "tests/support/vmcore/CollectorTest.h"
#include "tests/support/vmcore/StandIn.h"
#include "vm/core/MethodFrame.h"
#include "vm/gc/GCRoot.h"
#include "vm/objects/ClassClosure.h"
#include "vm/objects/Traits.h"
#include "vm/values/strings/StringBuffer.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace tolvane {

// One construction of a recording class: its id and its arguments as text
// ("null", "true", numbers as the core prints them, strings as they are,
// "object" for an object; objects also by pointer).
struct Construction {
    int32_t classId = 0;
    std::vector<std::string> args;
    std::vector<ScriptObject*> objects;
};

class RecordingClass final : public ClassClosure {
public:
    explicit RecordingClass(VTable* cvtable) : ClassClosure(cvtable) {}

    Atom construct(int32_t argc, Atom* argv) override
    {
        Construction made;
        made.classId = classId;
        for (int32_t i = 1; i <= argc; ++i) {
            const Atom a = argv[i];
            if (atomIsNull(a) || isUndefinedAtom(a)) {
                made.args.emplace_back("null");
                made.objects.push_back(nullptr);
            } else if (isNonNullObject(a)) {
                made.args.emplace_back("object");
                made.objects.push_back(atomToObject(a));
            } else {
                StringBuffer buffer(core());
                buffer.writeString(core()->atomToString(a));
                made.args.emplace_back(buffer.c_str(), static_cast<size_t>(buffer.length()));
                made.objects.push_back(nullptr);
            }
        }
        log->push_back(made);
        if (argc < 1 || !isStringAtom(argv[1]) || atomIsNull(argv[1]))
            return kNullObjectAtom;
        auto* event = ClassClosure::createSized<EventObject>(eventClass->ivtable(), eventClass->prototypePtr());
        event->ctor(static_cast<String*>(atomPointer(argv[1])), argc >= 2 && argv[2] == kTrueAtom,
                    argc >= 3 && argv[3] == kTrueAtom);
        return event->toAtom();
    }

    int32_t classId = 0;
    std::vector<Construction>* log = nullptr;
    ClassClosure* eventClass = nullptr;
};

// A dispatcher of a display class that answers its display-list node (the
// display natives' part), so that its dispatch path is collected from the
// node up. No member of its own: the node is kept in a side table.
class TestDisplayObject final : public EventDispatcherObject {
public:
    using EventDispatcherObject::EventDispatcherObject;

    SObject* displayNode() override
    {
        const auto found = nodes().find(this);
        return found == nodes().end() ? nullptr : found->second;
    }
    static std::unordered_map<const TestDisplayObject*, SObject*>& nodes()
    {
        static std::unordered_map<const TestDisplayObject*, SObject*> table;
        return table;
    }
};

class RaisingFixture : public CollectorTest {
protected:
    static constexpr int32_t kEventClassId = 29;
    static constexpr int32_t kEventDispatcherClassId = 259;
    static constexpr int32_t kDisplayObjectClassId = 345;
    static constexpr int32_t kStageClassId = 434;

    struct Kept {
        ScriptObject* objects[96];
        SObject* nodes[32];
    };

    // debugger: the core is made with a debugger attached.
    void start(bool debugger)
    {
        registerCoreLibrary();
        registerApiLibrary();
        player.reset(new coreplayer_test::HeadlessCorePlayer(&globals, gc));
        ASSERT_TRUE(player->enteredRuntime());
        player->m_vmCoreDebugSupport = debugger;
        player->createVmCore();
        core = PlayerAvmCore::of(player->scriptCore());
        ASSERT_NE(core, nullptr);
        m_keptRoot = std::make_unique<Krgc::GCRoot>(gc, &m_kept, sizeof m_kept);
        toplevel = core->toplevelForMovie(nullptr);
        ASSERT_NE(toplevel, nullptr);
        core->setTraceOutput(&consoleBox->stream);
        eventClass = toplevel->resolveClassById(kEventClassId);
        ASSERT_NE(eventClass, nullptr);
        keep(eventClass);
    }
    void TearDown() override
    {
        for (ScriptObject*& object : m_kept.objects) {
            if (object)
                object->decrementRef();
        }
        m_kept = {};
        m_keptRoot.reset();
        TestListener::behaviours().clear();
        TestDisplayObject::nodes().clear();
        if (core)
            core->setTraceOutput(nullptr);
        player.reset();
        CollectorTest::TearDown();
    }

    template <class T>
    T* keep(T* object)
    {
        EXPECT_LT(m_count, std::size(m_kept.objects));
        object->incrementRef();
        m_kept.objects[m_count++] = object;
        return object;
    }

    // Replaces the class of the id with a recording class.
    void record(int32_t classId)
    {
        // As large as Event's class traits lay out: its fields lie in the
        // native part of that layout, before the first slot.
        const Traits* traits = eventClass->vtable->traits;
        EXPECT_LE(sizeof(RecordingClass), traits->nativeSize());
        auto* cls = new (core->gc, traits->instanceSize() - sizeof(RecordingClass), Krgc::GC::kZero)
            RecordingClass(eventClass->vtable);
        cls->classId = classId;
        cls->log = &constructions;
        cls->eventClass = eventClass;
        toplevel->setApiClass(classId, keep(cls));
    }

    EventDispatcherObject* dispatcher(int32_t classId)
    {
        ClassClosure* cls = toplevel->resolveClassById(classId);
        EXPECT_NE(cls, nullptr);
        EXPECT_EQ(cls->ivtable()->traits->nativeSize(), sizeof(EventDispatcherObject));
        return keep(ClassClosure::createSized<EventDispatcherObject>(cls->ivtable(), cls->prototypePtr()));
    }
    // A display object of the class on a node of its own, appended as the
    // last child of parent when one is given.
    EventDispatcherObject* displayObject(int32_t classId, SObject* parent = nullptr)
    {
        ClassClosure* cls = toplevel->resolveClassById(classId);
        EXPECT_NE(cls, nullptr);
        static_assert(sizeof(TestDisplayObject) == sizeof(EventDispatcherObject));
        auto* object = keep(makeStandIn<TestDisplayObject>(cls->ivtable(), cls->prototypePtr()));
        SObject* node = newNode(parent);
        node->setScriptObject(object);
        TestDisplayObject::nodes()[object] = node;
        return object;
    }
    static SObject* nodeOf(EventDispatcherObject* object)
    {
        return object ? object->displayNode() : nullptr;
    }
    // A node without a script object, the last child of parent when given.
    SObject* newNode(SObject* parent)
    {
        EXPECT_LT(m_nodeCount, std::size(m_kept.nodes));
        auto* node = new (gc) SObject();
        m_kept.nodes[m_nodeCount++] = node;
        if (parent) {
            node->parent = parent;
            if (!parent->firstChild) {
                parent->firstChild = node;
            } else {
                SObject* last = parent->firstChild;
                while (last->nextSibling)
                    last = last->nextSibling;
                last->nextSibling = node;
            }
        }
        return node;
    }

    TestListener* listener(TestListener::Behaviour behaviour)
    {
        m_behaviours.push_back(std::make_unique<TestListener::Behaviour>(std::move(behaviour)));
        return keep(TestListener::make(toplevel, m_behaviours.back().get()));
    }
    void listen(EventDispatcherObject* d, const char* type, TestListener* f)
    {
        MethodFrameGuard running(core, toplevel->codeContext());
        const std::optional<Atom> thrown =
            catchRaise(core, [&] { d->addEventListener(name(type), f, false, 0, false); });
        EXPECT_FALSE(thrown.has_value());
    }

    String* name(const char* text) { return core->internConstantCString(text); }
    // A string of the text that is not the core's interned one.
    String* fresh(const char* text) { return core->newStringFromUtf8CString(text); }
    std::string text(String* s)
    {
        if (!s)
            return "null";
        StringBuffer buffer(core);
        buffer.writeString(s);
        return std::string(buffer.c_str(), static_cast<size_t>(buffer.length()));
    }

    CoreGlobals globals;
    std::unique_ptr<coreplayer_test::HeadlessCorePlayer> player;
    PlayerAvmCore* core = nullptr;
    PlayerToplevel* toplevel = nullptr;
    ClassClosure* eventClass = nullptr;
    // The console's lines (a collector-side stream, held outside the
    // fixture's own members).
    struct ConsoleBox {
        CapturedStream stream;
    };
    std::unique_ptr<ConsoleBox> consoleBox = std::make_unique<ConsoleBox>();
    std::string& consoleText() { return consoleBox->stream.text; }
    std::vector<Construction> constructions;

private:
    Kept m_kept = {};
    size_t m_count = 0;
    size_t m_nodeCount = 0;
    std::unique_ptr<Krgc::GCRoot> m_keptRoot;
    std::vector<std::unique_ptr<TestListener::Behaviour>> m_behaviours;
};

}  // namespace tolvane
