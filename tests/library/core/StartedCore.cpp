#include "StartedCore.h"

#include "library/core/CoreLibrary.h"

#include "builtin.ids.h"

#include "vm/core/AvmCore.h"
#include "vm/core/BaseExecMgr.h"
#include "vm/core/Exception.h"
#include "vm/core/ExceptionFrame.h"
#include "vm/core/Toplevel.h"
#include "vm/objects/ClassClosure.h"
#include "vm/objects/CodeContext.h"
#include "vm/objects/Multiname.h"
#include "vm/objects/Namespace.h"
#include "vm/objects/ScriptObject.h"

#include <gtest/gtest.h>

#include <sstream>
#include <vector>

namespace tolvane {

namespace {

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

// Runs step inside a try block; answers whether it raised, leaving the
// raised value in the core.
bool raises(AvmCore* core, const std::function<void()>& step)
{
    ExceptionFrame frame;
    frame.catchAction = ExceptionFrame::kRethrow;
    frame.beginTry(core);
    bool caught = false;
    try {
        step();
    } catch (const ScriptErrorUnwind&) {
        frame.beginCatch();
        caught = true;
    }
    frame.endTry();
    return caught;
}

std::vector<Atom> argumentArea(Atom receiver, std::initializer_list<Atom> args)
{
    std::vector<Atom> argv{receiver};
    argv.insert(argv.end(), args.begin(), args.end());
    return argv;
}

}  // namespace

void StartedCoreTest::SetUp()
{
    AvmCoreTest::SetUp();
    core->configurePlayerApiVersions();
    // The running content is of the newest version, which sees every name.
    core->apiVersionBits = ToplevelRuntime::kApiMask;
    registerCoreLibrary();
    BaseExecMgr::install(core);
    core->initBuiltinPool();
    PlainCodeContexts contexts(core->gc);
    const bool failed = raises(core, [&] { toplevel = core->initToplevel(contexts); });
    ASSERT_FALSE(failed) << "the builtin scripts raised atom 0x" << std::hex << core->exception->atom;
    ASSERT_NE(toplevel, nullptr);
}

void StartedCoreTest::TearDown()
{
    core->debugger = nullptr;
    AvmCoreTest::TearDown();
}

void StartedCoreTest::attachDebugger()
{
    core->debugger = &m_debugger;
}

ClassClosure* StartedCoreTest::builtinClass(uint32_t classIndex)
{
    return toplevel->builtinClass(classIndex);
}

Atom StartedCoreTest::classAtom(uint32_t classIndex)
{
    return builtinClass(classIndex)->toAtom();
}

Atom StartedCoreTest::text(const char* value)
{
    return core->newStringFromUtf8CString(value)->toAtom();
}

Atom StartedCoreTest::number(double value)
{
    return core->doubleToAtom(value);
}

std::string StartedCoreTest::textOf(Atom value)
{
    return displayText(core->atomToString(value));
}

double StartedCoreTest::numberOf(Atom value)
{
    return core->atomToNumber(value);
}

Namespace* StartedCoreTest::publicNamespace()
{
    return core->publicNamespaceForCurrentApi();
}

Namespace* StartedCoreTest::as3Namespace()
{
    return core->internNamespace(core->newNamespace(core->internConstantCString(aot::builtin::kAS3NamespaceUri),
                                                    Namespace::kPublic, core->activeApiVersion));
}

Atom StartedCoreTest::get(Atom obj, const char* name, Namespace* ns)
{
    const Multiname multiname(ns ? ns : publicNamespace(), core->internConstantCString(name));
    return toplevel->getProperty(obj, &multiname, toplevel->vtableOfAtom(obj));
}

void StartedCoreTest::set(Atom obj, const char* name, Atom value, Namespace* ns)
{
    const Multiname multiname(ns ? ns : publicNamespace(), core->internConstantCString(name));
    toplevel->setProperty(obj, &multiname, value, toplevel->vtableOfAtom(obj));
}

Atom StartedCoreTest::call(Atom obj, const char* name, std::initializer_list<Atom> args, Namespace* ns)
{
    return callWith(get(obj, name, ns), obj, args);
}

Atom StartedCoreTest::callAs3(Atom obj, const char* name, std::initializer_list<Atom> args)
{
    return call(obj, name, args, as3Namespace());
}

Atom StartedCoreTest::callWith(Atom function, Atom receiver, std::initializer_list<Atom> args)
{
    EXPECT_TRUE(isNonNullObject(function)) << "no function to call";
    if (!isNonNullObject(function))
        return kUndefinedAtom;
    std::vector<Atom> argv = argumentArea(receiver, args);
    return atomToObject(function)->call(static_cast<int32_t>(args.size()), argv.data());
}

Atom StartedCoreTest::construct(Atom cls, std::initializer_list<Atom> args)
{
    std::vector<Atom> argv = argumentArea(kNullObjectAtom, args);
    return atomToObject(cls)->construct(static_cast<int32_t>(args.size()), argv.data());
}

std::string StartedCoreTest::enumerableNames(Atom obj)
{
    std::ostringstream names;
    for (ScriptObject* o = atomToObject(obj); o; o = o->getDelegate()) {
        for (int32_t i = o->nextNameIndex(0); i > 0; i = o->nextNameIndex(i))
            names << textOf(o->nextName(i)) << ' ';
    }
    return names.str();
}

CaughtError StartedCoreTest::raised(const std::function<void()>& step)
{
    if (!raises(core, step)) {
        ADD_FAILURE() << "nothing was raised";
        return {};
    }
    return ToplevelRuntime::describeError(core->exception->atom);
}

}  // namespace tolvane
