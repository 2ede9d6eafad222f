// The fixture of the tests that need a real toplevel: the core fixture with
// the player's API versions and a ToplevelRuntime over it (the test builtin
// block, its environments, the toplevel, class objects and recording error
// classes), torn down after each test, with helpers that catch the errors
// raised and make names, classes and objects.
#pragma once

#include "AvmCoreTest.h"
#include "ToplevelRuntime.h"

#include "vm/objects/Multiname.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tolvane {

class ToplevelTest : public AvmCoreTest {
protected:
    explicit ToplevelTest(int mode = Krgc::GC::kModeNonIncremental) : AvmCoreTest(mode) {}

    static constexpr uint32_t kApiMask = ToplevelRuntime::kApiMask;

    static const std::vector<std::string>& builtinClassNames() { return ToplevelRuntime::builtinClassNames(); }

    void SetUp() override;
    void TearDown() override;

    // Loads a block of content into the builtin domain through the
    // toplevel; its VerifyErrors are raised through the stand-in class.
    PoolObject* loadContent(std::vector<uint8_t> bytes) { return runtime->loadContent(std::move(bytes)); }

    // The error body raised, or nothing when it returned. A debugger is
    // attached meanwhile, so that messages carry their English text.
    std::optional<CaughtError> catchError(const std::function<void()>& body);
    // Checks that body raises the error class and id (a debugger attached);
    // answers the message.
    std::string expectError(const std::function<void()>& body, const char* className, int32_t id);
    // The message of a raise without a debugger ("Error #" and the id).
    std::optional<CaughtError> catchErrorWithoutDebugger(const std::function<void()>& body);

    ClassClosure* newClass(Traits* classTraits, ClassClosure* base = nullptr)
    {
        return runtime->newClass(classTraits, base);
    }
    ClassClosure* newClass(PoolObject* pool, uint32_t classIndex, ClassClosure* base = nullptr)
    {
        return runtime->newClass(pool, classIndex, base);
    }
    ScriptObject* newInstance(ClassClosure* cls) { return ToplevelRuntime::newInstance(cls); }
    ScriptObject* newObject() { return runtime->newObject(); }
    TestFunction* newFunction() { return runtime->newFunction(); }

    // Interned names and their public multiname.
    String* name(std::string_view text) { return intern(text); }
    Atom key(std::string_view text) { return intern(text)->toAtom(); }
    Multiname publicName(std::string_view text);
    // The instance Traits of a class index of the builtin block.
    Traits* builtinInstance(uint32_t classIndex);
    Traits* builtinType(BuiltinType code) { return static_cast<Traits*>(core->builtinTraits[code - 1]); }
    static std::string text(const String* string) { return displayText(string); }
    std::string textOf(Atom value);

    // Sets the first word of the running code's compatibility record (the
    // core's record while no method runs) for the rest of the test.
    void setCompatibilityFlags(uint32_t flags);

    std::unique_ptr<ToplevelRuntime> runtime;
    PoolObject* builtinPool = nullptr;
    DomainEnv* domainEnv = nullptr;
    AbcEnv* abcEnv = nullptr;
    Toplevel* toplevel = nullptr;
    ClassClosure* objectClass = nullptr;
};

}  // namespace tolvane
