// A fixture over a core started on the generated builtin block, with the
// late-bound reads, writes and calls that script would make, and the errors
// they raise.
#pragma once

#include "library/core/CoreLibrary.h"

#include "builtin.ids.h"

#include "tests/support/vmcore/AvmCoreTest.h"
#include "tests/support/vmcore/ToplevelRuntime.h"

#include "vm/core/AvmCore.h"
#include "vm/core/BaseExecMgr.h"
#include "vm/core/Debugger.h"
#include "vm/core/Exception.h"
#include "vm/core/ExceptionFrame.h"
#include "vm/core/Toplevel.h"
#include "vm/objects/ClassClosure.h"
#include "vm/objects/CodeContext.h"
#include "vm/objects/Multiname.h"
#include "vm/objects/Namespace.h"
#include "vm/objects/VTable.h"

#include <gtest/gtest.h>

#include <functional>
#include <initializer_list>
#include <optional>
#include <string>
#include <vector>

namespace tolvane {

// Code contexts over the running code's compatibility flags.
class PlainCodeContexts : public AvmCore::ICodeContextCreator {
public:
    explicit PlainCodeContexts(Krgc::GC* gc) : m_gc(gc) {}
    CodeContext* createCodeContext(DomainEnv* env, const uint32_t* flags) override
    {
        return new (m_gc, Krgc::GC::kZero | Krgc::GC::kContainsPointers) CodeContext(env, flags);
    }

private:
    Krgc::GC* m_gc;
};

class StartedCore : public AvmCoreTest {
protected:
    void SetUp() override
    {
        AvmCoreTest::SetUp();
        core->configurePlayerApiVersions();
        registerCoreLibrary();
        BaseExecMgr::install(core);
        core->initBuiltinPool();
        PlainCodeContexts contexts(core->gc);
        auto raised = catchError([&] { toplevel = core->initToplevel(contexts); });
        ASSERT_FALSE(raised) << raised->message;
        ASSERT_NE(toplevel, nullptr);
    }

    // The error body raised (a debugger attached, so that messages carry
    // their English text), or nothing when it returned.
    std::optional<CaughtError> catchError(const std::function<void()>& body)
    {
        Quiet debugger;
        Debugger* previous = core->debugger;
        core->debugger = &debugger;
        std::optional<CaughtError> raised;
        ExceptionFrame frame;
        frame.catchAction = ExceptionFrame::kCatch;
        frame.run(core, body, [&](Exception* exception) { raised = ToplevelRuntime::describeError(exception->atom); });
        core->debugger = previous;
        return raised;
    }
    // The message of the error body raises, checked against class and id.
    std::string expectError(const std::function<void()>& body, const char* className, int32_t id)
    {
        auto error = catchError(body);
        if (!error) {
            ADD_FAILURE() << "nothing raised; expected " << className << " " << id;
            return {};
        }
        EXPECT_EQ(error->className, className);
        EXPECT_EQ(error->id, id);
        return error->message;
    }

    String* str(const char* text) { return core->internConstantCString(text); }
    Atom key(const char* text) { return str(text)->toAtom(); }
    // Public names as the builtin code sees them (its API version).
    Multiname publicName(const char* name) const
    {
        Namespace* ns = core->internNamespace(core->newNamespace(core->kEmptyString, Namespace::kPublic,
                                                                 core->activeApiVersion));
        return Multiname(ns, core->internConstantCString(name));
    }
    Multiname as3Name(const char* name) const
    {
        Namespace* as3 = core->internNamespace(core->newNamespace(core->internConstantCString(aot::builtin::kAS3NamespaceUri),
                                                                  Namespace::kPublic, core->activeApiVersion));
        return Multiname(as3, core->internConstantCString(name));
    }

    // object.name, object.name = value, with the public name (or the AS3 one).
    Atom get(Atom object, const char* name, bool as3 = false)
    {
        const Multiname m = as3 ? as3Name(name) : publicName(name);
        return toplevel->getProperty(object, &m, toplevel->vtableOfAtom(object));
    }
    void set(Atom object, const char* name, Atom value)
    {
        const Multiname m = publicName(name);
        toplevel->setProperty(object, &m, value, toplevel->vtableOfAtom(object));
    }
    // function.call(receiver, args...).
    Atom callWith(Atom function, Atom receiver, std::initializer_list<Atom> args = {})
    {
        std::vector<Atom> argv{receiver};
        argv.insert(argv.end(), args);
        EXPECT_TRUE(isNonNullObject(function));
        return atomToObject(function)->call(static_cast<int32_t>(args.size()), argv.data());
    }
    // object.name(args...) (object.AS3::name with as3), as a call
    // expression: methods first, so that XML values find theirs.
    Atom call(Atom object, const char* name, std::initializer_list<Atom> args = {}, bool as3 = false)
    {
        const Multiname m = as3 ? as3Name(name) : publicName(name);
        std::vector<Atom> argv{object};
        argv.insert(argv.end(), args);
        VTable* vtable = toplevel->vtableOfAtom(object);
        return toplevel->callPropertyWithBinding(object, &m, static_cast<int32_t>(args.size()), argv.data(), vtable,
                                                 toplevel->getBinding(vtable->traits, &m));
    }
    Atom construct(ClassClosure* cls, std::initializer_list<Atom> args = {})
    {
        std::vector<Atom> argv{cls->toAtom()};
        argv.insert(argv.end(), args);
        return cls->construct(static_cast<int32_t>(args.size()), argv.data());
    }
    Atom newObject() { return construct(toplevel->objectClass); }
    std::string textOf(Atom value) { return displayText(core->atomToString(value)); }
    // The enumerable names of the object's own properties, in for-in order.
    std::vector<std::string> ownNames(Atom object)
    {
        std::vector<std::string> names;
        ScriptObject* o = atomToObject(object);
        for (int32_t i = o->nextNameIndex(0); i > 0; i = o->nextNameIndex(i))
            names.push_back(textOf(o->nextName(i)));
        return names;
    }

    Toplevel* toplevel = nullptr;

private:
    class Quiet final : public Debugger {
    public:
        bool filterException(Exception*, bool) override { return false; }
    };
};

}  // namespace tolvane
