// A player core started with the core class library and the API block, with
// one toplevel, and the few script values the event tests work with.
#pragma once

#include "api/toplevel/PlayerToplevel.h"
#include "library/api/ApiLibrary.h"
#include "library/core/CoreLibrary.h"
#include "player/core/script/PlayerAvmCore.h"
#include "tests/support/vmcore/CatchRaise.h"
#include "tests/support/vmcore/CollectorTest.h"

#include "builtin.ids.h"
#include "vm/gc/GCRoot.h"
#include "vm/objects/ClassClosure.h"
#include "vm/objects/Multiname.h"
#include "vm/objects/Namespace.h"
#include "vm/objects/ScriptObject.h"
#include "vm/objects/Traits.h"
#include "vm/objects/VTable.h"
#include "vm/values/errors/ErrorObject.h"
#include "vm/values/strings/String.h"
#include "vm/values/strings/StringBuffer.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace tolvane {

// Builds a script core on the test collector and tears both down again in reverse order, so that
// each test starts with a fresh core and toplevel. SetUp registers the class libraries, creates
// the core and then runs the start-up under raised(), which turns a script exception into a plain
// result a test can assert on. The other helpers build on one another: get() reads a property of
// any script value, as3() names it, and boundMethod() joins the two. The toplevel lives on the
// collected heap and stays alive through m_root.
class EventsFixture : public CollectorTest {
protected:
    struct Raised {
        bool raised = false;
        std::string className;
        // Stays 0 when the thrown value is not an ErrorObject.
        int32_t id = 0;
    };

    void SetUp() override
    {
        CollectorTest::SetUp();
        registerCoreLibrary();
        registerApiLibrary();
        core = new PlayerAvmCore(nullptr, gc, /*debugSupport=*/true);
        core->setConfiguredApiVersion(PlayerAvmCore::kLastApiVersion);
        // Covers the address of the member, not its present value, which is still null. The
        // toplevel is therefore seen by the collector from the moment it is assigned below.
        m_root = std::make_unique<Krgc::GCRoot>(gc, &toplevel, sizeof toplevel);
        // Both steps can throw script errors; caught here, they fail the assertion with the class
        // name of the error.
        const Raised started = raised([&] {
            core->startUp();
            toplevel = core->newToplevel(nullptr);
        });
        ASSERT_FALSE(started.raised) << started.className;
        ASSERT_NE(toplevel, nullptr);
    }
    void TearDown() override
    {
        // The root goes first, while the collector it is registered with still exists; the base
        // class ends that one last.
        m_root.reset();
        toplevel = nullptr;
        delete core;
        core = nullptr;
        CollectorTest::TearDown();
    }

    Raised raised(const std::function<void()>& body)
    {
        Raised result;
        const std::optional<Atom> value = catchRaise(core, body);
        if (!value)
            return result;
        result.raised = true;
        // A thrown string or number has no traits to read, so raised is true while className stays
        // empty and id stays 0.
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
            return "(none)";
        StringBuffer buffer(core);
        buffer.writeString(string);
        // Passing the length keeps a string with a zero character in it whole.
        return std::string(buffer.c_str(), static_cast<size_t>(buffer.length()));
    }

    Multiname as3(std::string_view local)
    {
        Namespace* ns = core->internNamespace(core->newNamespace(
            core->internConstantCString(aot::builtin::kAS3NamespaceUri), Namespace::kPublic, core->activeApiVersion));
        // The length is handed over because a string_view need not end in a zero. Its bytes are
        // taken as Latin-1.
        return Multiname(ns, core->internLatin1(local.data(), static_cast<int32_t>(local.size())));
    }
    Atom get(Atom object, const Multiname& property)
    {
        return toplevel->getProperty(object, &property, toplevel->vtableOfAtom(object));
    }

    // A new Date of the time in milliseconds.
    ScriptObject* newDate(double time)
    {
        // The first slot is the receiver and is not counted, so two entries go with an argument
        // count of 1.
        Atom argv[] = {toplevel->dateClass()->toAtom(), core->doubleToAtom(time)};
        return atomToObject(toplevel->dateClass()->construct(1, argv));
    }
    // The bound method of an AS3 method of the value.
    ScriptObject* boundMethod(Atom receiver, std::string_view name)
    {
        const Atom bound = get(receiver, as3(name));
        // Null when the property is missing or not an object, so a caller must not use the result
        // unchecked with an uncertain name.
        return isNonNullObject(bound) ? atomToObject(bound) : nullptr;
    }
    // Object.prototype.hasOwnProperty: a plain function object.
    ScriptObject* hasOwnPropertyFunction()
    {
        // The function belongs to the shared prototype, so repeated calls give the same object and
        // tests may compare it by pointer.
        ScriptObject* prototype = toplevel->objectClass->prototypePtr();
        const Atom f = toplevel->getPublicProperty(prototype, "hasOwnProperty");
        return isNonNullObject(f) ? atomToObject(f) : nullptr;
    }

    // Owned by the fixture and deleted in TearDown.
    PlayerAvmCore* core = nullptr;
    PlayerToplevel* toplevel = nullptr;

private:
    std::unique_ptr<Krgc::GCRoot> m_root;
};

}  // namespace tolvane
