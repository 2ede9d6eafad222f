// The script core of a headless player (so that dispatches reach script) with
// the API block, for the compiled event classes: events and dispatchers built
// through their class objects by class id, members called and read by name as
// content calls them, listeners that run C++ behaviours, and the printed and
// raised results in plain text.
#pragma once

#include "tests/api/events/TestListener.h"
#include "tests/player/core/CoreTest.h"
#include "tests/support/vmcore/CatchRaise.h"

#include "api/toplevel/PlayerToplevel.h"
#include "library/api/ApiLibrary.h"
#include "library/core/CoreLibrary.h"
#include "player/core/script/PlayerAvmCore.h"
#include "vm/gc/GCRoot.h"
#include "vm/objects/ClassClosure.h"
#include "vm/objects/Traits.h"
#include "vm/values/errors/ErrorObject.h"
#include "vm/values/strings/String.h"
#include "vm/values/strings/StringBuffer.h"

#include "api/events/EventDispatcherObject.h"
#include "api/events/EventObject.h"
#include "vm/core/MethodFrame.h"
#include "vm/objects/AbcEnv.h"
#include "vm/objects/DomainEnv.h"
#include "vm/objects/MethodEnv.h"

#include <cmath>
#include <functional>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tolvane {

class EventClassesFixture : public CoreTest {
protected:
    struct Raised {
        bool raised = false;
        std::string className;
        int32_t id = 0;
    };

    static constexpr int32_t kEventId = 29;
    static constexpr int32_t kDispatcherId = 259;
    static constexpr size_t kHeldCount = 256;

    // A fixture that needs the core's debugger (method traces, invocation
    // counts) answers true.
    virtual bool vmCoreWithDebugger() const { return false; }

    void SetUp() override
    {
        CoreTest::SetUp();
        registerCoreLibrary();
        registerApiLibrary();
        m_toplevelRoot = std::make_unique<Krgc::GCRoot>(gc, &toplevel, sizeof toplevel);
        if (vmCoreWithDebugger())
            player->m_vmCoreDebugSupport = true;
        player->createVmCore();
        core = PlayerAvmCore::of(player->scriptCore());
        ASSERT_NE(core, nullptr);
        // Content of the newest version, which sees every member.
        core->setConfiguredApiVersion(PlayerAvmCore::kLastApiVersion);
        ASSERT_FALSE(raised([&] { toplevel = core->newToplevel(nullptr); }).raised);
        ASSERT_NE(toplevel, nullptr);
        ASSERT_TRUE(core->isEventDispatchAllowed());
        m_heldRoot = std::make_unique<Krgc::GCRoot>(gc, m_held, sizeof m_held);
    }
    void TearDown() override
    {
        for (ScriptObject*& object : m_held) {
            if (object)
                object->decrementRef();
            object = nullptr;
        }
        m_heldRoot.reset();
        TestListener::behaviours().clear();
        toplevel = nullptr;
        m_toplevelRoot.reset();
        CoreTest::TearDown();
    }

    Raised raised(const std::function<void()>& body)
    {
        Raised result;
        const std::optional<Atom> value = catchRaise(core, body);
        if (!value)
            return result;
        result.raised = true;
        if (isNonNullObject(*value)) {
            if (auto* error = dynamic_cast<ErrorObject*>(atomToObject(*value)))
                result.id = error->errorID();
            result.className = text(atomToObject(*value)->traits()->name());
        }
        return result;
    }
    std::string text(const String* string)
    {
        if (!string)
            return "null";
        StringBuffer buffer(core);
        buffer.writeString(string);
        return std::string(buffer.c_str(), static_cast<size_t>(buffer.length()));
    }

    // Keeps an object counted and rooted for the test.
    template <class T>
    T* keep(T* object)
    {
        if (!object)
            return nullptr;
        EXPECT_LT(m_heldUsed, kHeldCount);
        object->incrementRef();
        m_held[m_heldUsed++] = object;
        return object;
    }

    Atom str(const char* text) { return core->internConstantCString(text)->toAtom(); }
    Atom num(double value) { return core->doubleToAtom(value); }
    Atom integer(int32_t value) { return core->intToAtom(value); }
    static Atom boolean(bool value) { return value ? kTrueAtom : kFalseAtom; }

    // new <class of id>(args...): the object, or null with the error in
    // lastError.
    ScriptObject* construct(int32_t classId, std::initializer_list<Atom> args)
    {
        ClassClosure* cls = toplevel->resolveClassById(classId);
        EXPECT_NE(cls, nullptr) << "class id " << classId;
        if (!cls)
            return nullptr;
        std::vector<Atom> argv{cls->toAtom()};
        argv.insert(argv.end(), args.begin(), args.end());
        Atom made = kNullObjectAtom;
        lastError = raised([&] { made = cls->construct(static_cast<int32_t>(args.size()), argv.data()); });
        return isNonNullObject(made) ? keep(atomToObject(made)) : nullptr;
    }
    // The API class of the qualified name ("zinth.automation.StageCapture"),
    // as content finds it; null with the error in lastError.
    ClassClosure* apiClassNamed(const char* qualifiedName)
    {
        Atom found = kUndefinedAtom;
        lastError = raised([&] {
            found = toplevel->resolveDefinitionByName(toplevel->playerglobalEnv()->abcEnv()->domainEnv(),
                                                      core->internConstantCString(qualifiedName));
        });
        return isNonNullObject(found) ? dynamic_cast<ClassClosure*>(atomToObject(found)) : nullptr;
    }
    // new <class of the name>(args...): the object, or null with the error in
    // lastError.
    ScriptObject* constructNamed(const char* qualifiedName, std::initializer_list<Atom> args)
    {
        ClassClosure* cls = apiClassNamed(qualifiedName);
        EXPECT_NE(cls, nullptr) << qualifiedName << ": " << lastError.className << " " << lastError.id;
        if (!cls)
            return nullptr;
        std::vector<Atom> argv{cls->toAtom()};
        argv.insert(argv.end(), args.begin(), args.end());
        Atom made = kNullObjectAtom;
        lastError = raised([&] { made = cls->construct(static_cast<int32_t>(args.size()), argv.data()); });
        return isNonNullObject(made) ? keep(atomToObject(made)) : nullptr;
    }
    // The class of the id made as the runtime makes its runtime-only objects
    // (the native construction permit set): the object, or null with the
    // error in lastError.
    ScriptObject* constructAsRuntime(int32_t classId)
    {
        ClassClosure* cls = toplevel->resolveClassById(classId);
        EXPECT_NE(cls, nullptr) << "class id " << classId;
        if (!cls)
            return nullptr;
        Atom argv[] = {cls->toAtom()};
        Atom made = kNullObjectAtom;
        lastError = raised([&] { made = PlayerAvmCore::of(core)->constructFromNative(cls, 0, argv); });
        return isNonNullObject(made) ? keep(atomToObject(made)) : nullptr;
    }
    EventObject* newEvent(int32_t classId, std::initializer_list<Atom> args)
    {
        ScriptObject* made = construct(classId, args);
        EXPECT_FALSE(lastError.raised) << lastError.className << " " << lastError.id;
        return dynamic_cast<EventObject*>(made);
    }
    EventDispatcherObject* newDispatcher()
    {
        return dynamic_cast<EventDispatcherObject*>(construct(kDispatcherId, {}));
    }

    // An instance of an API class made without running its constructor (a
    // display object without a node, for instance).
    ScriptObject* instanceWithoutConstructor(int32_t classId)
    {
        ClassClosure* cls = toplevel->resolveClassById(classId);
        EXPECT_NE(cls, nullptr) << "class id " << classId;
        if (!cls)
            return nullptr;
        // The class's own native instance (an InteractiveObject for that
        // class), without running the script constructor.
        return keep(cls->createInstance(cls->ivtable(), cls->prototypePtr()));
    }

    // A computed stage position against the expected one (a NaN expected x
    // means both NaN).
    static void expectStagePosition(double x, double y, double expectedX, double expectedY, const char* what)
    {
        if (std::isnan(expectedX)) {
            EXPECT_TRUE(std::isnan(x)) << what;
            EXPECT_TRUE(std::isnan(y)) << what;
            return;
        }
        EXPECT_DOUBLE_EQ(x, expectedX) << what;
        EXPECT_DOUBLE_EQ(y, expectedY) << what;
    }

    // The class object of an API class by its qualified name ("zinth.ui.Mouse").
    ScriptObject* apiClass(const char* qualifiedName)
    {
        Atom found = kUndefinedAtom;
        lastError = raised([&] {
            found = toplevel->resolveDefinitionByName(toplevel->playerglobalEnv()->abcEnv()->domainEnv(),
                                                      core->internConstantCString(qualifiedName));
        });
        EXPECT_FALSE(lastError.raised) << qualifiedName << ": " << lastError.className << " " << lastError.id;
        return isNonNullObject(found) ? atomToObject(found) : nullptr;
    }

    // object.name(args...) by a late-bound call, as content calls it.
    Atom call(ScriptObject* object, const char* name, std::initializer_list<Atom> args = {})
    {
        Atom result = kUndefinedAtom;
        lastError = raised([&] {
            const Atom function = toplevel->getPublicProperty(object, name);
            std::vector<Atom> argv{object->toAtom()};
            argv.insert(argv.end(), args.begin(), args.end());
            if (!isNonNullObject(function))
                toplevel->throwTypeError(1006);
            result = atomToObject(function)->call(static_cast<int32_t>(args.size()), argv.data());
        });
        return result;
    }
    // object.name read late-bound.
    Atom read(ScriptObject* object, const char* name)
    {
        Atom result = kUndefinedAtom;
        lastError = raised([&] { result = toplevel->getPublicProperty(object, name); });
        EXPECT_FALSE(lastError.raised) << name << ": " << lastError.className << " " << lastError.id;
        return result;
    }
    // A value as content's string conversion prints it.
    std::string printed(Atom value) { return text(core->atomToString(value)); }
    std::string printed(ScriptObject* object)
    {
        return object ? printed(call(object, "toString")) : std::string("(no object)");
    }

    // A listener running the behaviour, added to the dispatcher for the type
    // under the toplevel's code context.
    TestListener* listen(EventDispatcherObject* d, const char* type, TestListener::Behaviour behaviour)
    {
        m_behaviours.push_back(std::make_unique<TestListener::Behaviour>(std::move(behaviour)));
        TestListener* f = keep(TestListener::make(toplevel, m_behaviours.back().get()));
        MethodFrameGuard running(core, toplevel->codeContext());
        const Raised r = raised([&] { d->addEventListener(core->internConstantCString(type), f, false, 0, false); });
        EXPECT_FALSE(r.raised) << r.className << " " << r.id;
        return f;
    }

    PlayerAvmCore* core = nullptr;
    PlayerToplevel* toplevel = nullptr;
    Raised lastError;

private:
    std::unique_ptr<Krgc::GCRoot> m_toplevelRoot;
    ScriptObject* m_held[kHeldCount] = {};
    size_t m_heldUsed = 0;
    std::unique_ptr<Krgc::GCRoot> m_heldRoot;
    std::vector<std::unique_ptr<TestListener::Behaviour>> m_behaviours;
};

}  // namespace tolvane
