// A real toplevel over a core, for tests and benchmarks: a builtin block
// made with the test builder whose classes stand at the indices the toplevel
// knows them by (Error 17 ... ByteArray 40), its domain, domain environment,
// code context, pool environment and toplevel, and class objects for the
// classes the property operations reach: Object, Class, Function, Boolean,
// Namespace, Number, int, uint and String with plain prototypes, and the
// error classes (Error's class object and the native error classes, whose
// constructors store the message and the id) in the builtin class table.
//
// The classes are made here because nothing creates class objects from a
// script yet: each gets a class VTable over the toplevel's class-object
// VTable and an instance VTable over Object's (or a given base's).
#pragma once

#include "tests/support/abc/AbcBuilder.h"

#include "vm/objects/ClassClosure.h"
#include "vm/objects/MethodInfo.h"
#include "vm/objects/ScriptObject.h"

#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace tolvane {

class AbcEnv;
class AvmCore;
class BaseExecMgr;
class Domain;
class DomainEnv;
class PoolObject;
class String;
class Toplevel;
class Traits;

struct CaughtError {
    // The name of the error class ("TypeError").
    std::string className;
    int32_t id = 0;
    // "Error #" and the id, with ": " and the English text with its
    // arguments when a debugger is attached.
    std::string message;
};

// The text of a string, with "\\uXXXX" for units from 0x80 up.
std::string displayText(const String* string);

// The execution manager the core makes in initBuiltinPool, made for a core
// that starts on the tests' runtime instead of its builtin block; the core
// keeps and deletes it.
BaseExecMgr* startExecMgr(AvmCore* core);

// A block of content classes made with the test builder; its one script
// defines them all.
struct ContentBlock {
    // Adds a class in the public package; answers its class index.
    uint32_t addClass(std::string_view name, std::string_view base = "Object", bool dynamic = false,
                      std::vector<abctest::Trait> instanceTraits = {}, std::vector<abctest::Trait> classTraits = {});
    // The multiname index of a public name.
    uint32_t qname(std::string_view name) { return builder.qname("", name); }
    std::vector<uint8_t> bytes();

    abctest::AbcBuilder builder;
    std::vector<abctest::Trait> scriptTraits;
};

// A function value whose call answers what the test chooses (undefined
// unless set) and whose construction answers constructed; an instance of
// the block's sealed TestFunction class, delegating to Function's
// prototype. Function values are class objects, without a prototype here.
class TestFunction final : public ClassClosure {
public:
    TestFunction(VTable* vtable, ScriptObject* delegate) : ClassClosure(vtable) { setDelegate(delegate); }

    Atom call(int32_t argc, Atom* argv) override
    {
        ++calls;
        lastReceiver = argv[0];
        lastArgc = argc;
        return behaviour ? behaviour(argc, argv) : result;
    }

    Atom construct(int32_t argc, Atom* argv) override
    {
        ++constructions;
        lastReceiver = argv[0];
        lastArgc = argc;
        return constructed;
    }

    // Answers isMethodClosure as a method of a class would.
    bool isMethodClosure() const override { return methodClosure; }

    Atom result = kUndefinedAtom;
    Atom constructed = kUndefinedAtom;
    bool methodClosure = false;
    std::function<Atom(int32_t, Atom*)> behaviour;
    int calls = 0;
    int constructions = 0;
    Atom lastReceiver = 0;
    int32_t lastArgc = -1;
};

class ToplevelRuntime {
public:
    // The mask the player gives content of its newest version; the blocks
    // are loaded with it and the running content is of that version.
    static constexpr uint32_t kApiMask = uint32_t{1} << 13;

    // The classes of the test builtin block, by class index.
    static const std::vector<std::string>& builtinClassNames();
    static std::vector<uint8_t> builtinBlockBytes();

    // Builds everything on a core whose API versions are configured; the
    // core's builtin pool and domain become the test block's.
    explicit ToplevelRuntime(AvmCore* core);
    ~ToplevelRuntime();
    ToplevelRuntime(const ToplevelRuntime&) = delete;
    ToplevelRuntime& operator=(const ToplevelRuntime&) = delete;

    // Loads a block of content into the builtin domain through the
    // toplevel.
    PoolObject* loadContent(std::vector<uint8_t> bytes);
    // The class object of a class Traits (resolved here), its instances over
    // base's (Object's by default), with a plain prototype whose delegate is
    // Object's prototype. The class is kept.
    using ClassCreator = ClassClosure* (*)(VTable* cvtable);
    ClassClosure* newClass(Traits* classTraits, ClassClosure* base = nullptr,
                           ClassCreator creator = &ClassClosure::create);
    ClassClosure* newClass(PoolObject* pool, uint32_t classIndex, ClassClosure* base = nullptr);
    // An instance through the class's creation hook.
    static ScriptObject* newInstance(ClassClosure* cls);
    // A plain object: Object's instance VTable, Object's prototype.
    ScriptObject* newObject();
    // A function value (see TestFunction), kept.
    TestFunction* newFunction();

    // Gives the class's instances a constructor running invoker.
    void giveConstructor(ClassClosure* cls, MethodInfo::Invoker invoker);
    // The class, id and message of an error object; empty for other values.
    static CaughtError describeError(Atom value);

    AvmCore* core;
    PoolObject* builtinPool = nullptr;
    Domain* domain = nullptr;
    DomainEnv* domainEnv = nullptr;
    AbcEnv* abcEnv = nullptr;
    Toplevel* toplevel = nullptr;
    ClassClosure* objectClass = nullptr;

private:
    struct Kept;
    std::unique_ptr<Kept> m_kept;
    std::deque<std::vector<uint8_t>> m_blocks;
    ClassClosure* m_testFunctionClass = nullptr;
};

}  // namespace tolvane
