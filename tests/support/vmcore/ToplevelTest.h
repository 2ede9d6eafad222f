// The fixture of the tests that need a real toplevel: a core with the
// player's API versions, a builtin block made with the test builder whose
// classes stand at the indices the toplevel knows them by (Error 17 ...
// ByteArray 40), its domain, domain environment, code context, pool
// environment and toplevel, and class objects for the classes the property
// operations reach: Object, Class, Function, Boolean, Namespace, Number,
// int, uint and String with plain prototypes, and stand-in error classes in
// the builtin class table that record the class, id and message of every
// error raised through them.
//
// The classes are made here because nothing creates class objects yet from
// a script: each gets a class VTable over the toplevel's class-object VTable
// and an instance VTable over Object's.
#pragma once

#include "AvmCoreTest.h"

#include "tests/support/abc/AbcBuilder.h"

#include "vm/gc/GCRoot.h"
#include "vm/objects/ClassClosure.h"
#include "vm/objects/Multiname.h"
#include "vm/objects/ScriptObject.h"

#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tolvane {

class AbcEnv;
class CodeContext;
class Domain;
class DomainEnv;
class PoolObject;
class Toplevel;

struct CaughtError {
    // The name of the error class ("TypeError").
    std::string className;
    int32_t id = 0;
    // "Error #" and the id, ": " and the English text with its arguments.
    std::string message;
};

// The text of a string, with "\\uXXXX" for units from 0x80 up.
std::string displayText(const String* string);

// A function value whose call answers what the test chooses (undefined
// unless set) and whose construction answers constructed; an instance of
// Function.
class TestFunction final : public ScriptObject {
public:
    TestFunction(VTable* vtable, ScriptObject* delegate) : ScriptObject(vtable, delegate) {}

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

    Atom result = kUndefinedAtom;
    Atom constructed = kUndefinedAtom;
    std::function<Atom(int32_t, Atom*)> behaviour;
    int calls = 0;
    int constructions = 0;
    Atom lastReceiver = 0;
    int32_t lastArgc = -1;
};

// A block of content classes made with the test builder; its one script
// defines them all.
struct ContentBlock {
    // Adds a class in the public package; answers its class index.
    uint32_t addClass(std::string_view name, std::string_view base = "Object", bool dynamic = false,
                      std::vector<abctest::Trait> instanceTraits = {});
    // The multiname index of a public name.
    uint32_t qname(std::string_view name) { return builder.qname("", name); }
    std::vector<uint8_t> bytes();

    abctest::AbcBuilder builder;
    std::vector<abctest::Trait> scriptTraits;
};

class ToplevelTest : public AvmCoreTest {
protected:
    // The classes of the test builtin block, by class index.
    static const std::vector<std::string>& builtinClassNames();
    // The block's bytes; the tests add their classes in blocks of their own.
    static std::vector<uint8_t> builtinBlockBytes();

    ToplevelTest();
    ~ToplevelTest() override;

    void SetUp() override;
    void TearDown() override;

    // Loads a block of content into the builtin domain through the
    // toplevel; its VerifyErrors are raised through the stand-in class.
    PoolObject* loadContent(std::vector<uint8_t> bytes);

    // The error body raised, or nothing when it returned. A debugger is
    // attached meanwhile, so that messages carry their English text.
    std::optional<CaughtError> catchError(const std::function<void()>& body);
    // The message of a raise without a debugger ("Error #" and the id).
    std::optional<CaughtError> catchErrorWithoutDebugger(const std::function<void()>& body);

    // The class object of a class Traits (resolved here), its instances
    // over base's (Object's by default), with a plain prototype whose
    // delegate is Object's prototype. The class is kept by the fixture.
    ClassClosure* newClass(Traits* classTraits, ClassClosure* base = nullptr);
    // The same for class index of a pool.
    ClassClosure* newClass(PoolObject* pool, uint32_t classIndex, ClassClosure* base = nullptr);
    // An instance through the class's creation hook.
    ScriptObject* newInstance(ClassClosure* cls);
    // A plain object: Object's instance VTable, Object's prototype.
    ScriptObject* newObject();
    // A function value (see TestFunction), kept by the fixture.
    TestFunction* newFunction();

    // Interned names and their public multiname.
    String* name(std::string_view text) { return intern(text); }
    Atom key(std::string_view text) { return intern(text)->toAtom(); }
    Multiname publicName(std::string_view text);
    // The instance Traits of a class index of the builtin block.
    Traits* builtinInstance(uint32_t classIndex);
    Traits* builtinType(BuiltinType code) { return static_cast<Traits*>(core->builtinTraits[code - 1]); }
    // The text of a string.
    static std::string text(const String* string) { return displayText(string); }
    std::string textOf(Atom value);

    // Sets the first word of the running code's compatibility record (the
    // core's record while no method runs) for the rest of the test.
    void setCompatibilityFlags(uint32_t flags);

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
};

}  // namespace tolvane
