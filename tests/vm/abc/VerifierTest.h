// The fixture of the verifier's tests: a real toplevel with the execution
// manager, and a small pool made with the test builder whose one script
// defines the methods and classes a test adds. Methods are script methods
// (their declaring scope is the script's), verified with a recording writer
// at the end of the chain.
#pragma once

#include "tests/support/abc/AbcBuilder.h"
#include "tests/support/abc/CodeAssembler.h"
#include "tests/support/abc/RecordingWriter.h"
#include "tests/support/vmcore/CapturedStream.h"
#include "tests/support/vmcore/ToplevelTest.h"

#include "vm/abc/AbcLoader.h"
#include "vm/abc/ScriptBuffer.h"
#include "vm/abc/Verifier.h"
#include "vm/compiled/NativeInitializer.h"
#include "vm/core/AvmCore.h"
#include "vm/core/BaseExecMgr.h"
#include "vm/core/VerboseFlags.h"
#include "vm/objects/AbcEnv.h"
#include "vm/objects/MethodEnv.h"
#include "vm/objects/MethodInfo.h"
#include "vm/objects/PoolObject.h"
#include "vm/objects/Traits.h"

#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace tolvane {

using abctest::CodeAssembler;
using abctest::Op;
using abctest::RecordingWriter;

// A method to define: parameter and return type names ("" for "*"), flags
// and the body's fields.
struct MethodCase {
    std::vector<std::string> params;
    std::string returnType;
    uint8_t flags = 0;
    uint32_t maxStack = 4;
    // Unless set: one register more than the receiver and parameters.
    std::optional<uint32_t> localCount;
    uint32_t initScopeDepth = 0;
    uint32_t maxScopeDepth = 2;
    std::vector<uint8_t> code;
    std::vector<abctest::ExceptionSpec> exceptions;
    // No body at all (VerifyError 1001).
    bool withoutBody = false;
};

inline MethodCase withCode(std::vector<uint8_t> code, std::vector<std::string> params = {})
{
    MethodCase c;
    c.code = std::move(code);
    c.params = std::move(params);
    return c;
}

class VerifierTest;

// A corpus body: the opcode family it exercises, how to build it (its
// classes and constants go into the test's builder) and the events of its
// emit pass.
struct FamilyCase {
    const char* family;
    std::function<MethodCase(VerifierTest&)> build;
    const char* events;
};

// One body per opcode family (VerifierInstructionsTest.cpp).
const std::vector<FamilyCase>& verifierCorpus();

class VerifierTest : public ToplevelTest {
public:
    void SetUp() override
    {
        ToplevelTest::SetUp();
        mgr = startExecMgr(core);
    }
    void TearDown() override
    {
        core->console.setStream(nullptr);
        core->settings.verifyAll = false;
        core->settings.checkOnly = false;
        ToplevelTest::TearDown();
    }

    uint32_t type(const std::string& name) { return name.empty() ? 0 : b.qname("", name); }

    // A script method named name; answers its method index.
    uint32_t define(const std::string& name, const MethodCase& c)
    {
        abctest::MethodSpec spec;
        for (const std::string& param : c.params)
            spec.paramTypes.push_back(type(param));
        spec.returnType = type(c.returnType);
        spec.flags = c.flags;
        const uint32_t index = b.method(spec);
        if (!c.withoutBody) {
            abctest::BodySpec body;
            body.method = index;
            body.maxStack = c.maxStack;
            body.localCount = c.localCount.value_or(static_cast<uint32_t>(c.params.size()) + 2);
            body.initScopeDepth = c.initScopeDepth;
            body.maxScopeDepth = c.maxScopeDepth;
            body.code = c.code;
            body.exceptions = c.exceptions;
            b.body(body);
        }
        scriptTraits.push_back(abctest::Trait::method(b.qname("", name), 0, index));
        return index;
    }
    // A class in the public package; answers its class index. Its
    // initialisers return at once.
    uint32_t defineClass(const std::string& name, const std::string& base = "Object",
                         std::vector<abctest::Trait> instanceTraits = {}, std::vector<abctest::Trait> classTraits = {},
                         uint8_t flags = abctest::ClassFlag::Sealed)
    {
        abctest::ClassSpec c;
        c.name = b.qname("", name);
        c.superName = base.empty() ? 0 : b.qname("", base);
        c.flags = flags;
        // An interface's initialiser has no body.
        c.iinit = (flags & abctest::ClassFlag::Interface) ? b.method({}) : emptyMethod();
        c.cinit = emptyMethod();
        c.instanceTraits = std::move(instanceTraits);
        c.classTraits = std::move(classTraits);
        const uint32_t index = b.addClass(c);
        scriptTraits.push_back(abctest::Trait::classTrait(c.name, 0, index));
        return index;
    }
    // A method whose body only returns.
    uint32_t emptyMethod(abctest::MethodSpec spec = {})
    {
        const uint32_t index = b.method(spec);
        b.body({index, 1, static_cast<uint32_t>(spec.paramTypes.size()) + 1, 0, 1, {0x47}, {}, {}});
        return index;
    }
    // A method without body (for classes whose methods are only called).
    uint32_t declaredMethod(std::vector<std::string> params, const std::string& returnType, uint8_t flags = 0)
    {
        abctest::MethodSpec spec;
        for (const std::string& param : params)
            spec.paramTypes.push_back(type(param));
        spec.returnType = type(returnType);
        spec.flags = flags;
        return b.method(spec);
    }

    // Loads the pool with its script (init returns at once unless given)
    // and prepares the script's environment.
    PoolObject* loadPool(std::vector<uint8_t> initCode = {0x47})
    {
        const uint32_t init = b.method({});
        b.body({init, 2, 1, 0, 2, initCode, {}, {}});
        initIndex = init;
        b.script({init, scriptTraits});
        pool = keepPools ? loadContent(b.bytes()) : loadUnkept(b.bytes());
        scriptEnv = core->createPoolEnvironment(pool, toplevel, abcEnv->codeContext());
        return pool;
    }

    // Loads a block into the builtin domain without keeping the pool in the
    // runtime (which keeps only a few): for runs that load many blocks, each
    // used only while the machine stack holds it.
    PoolObject* loadUnkept(std::vector<uint8_t> bytes)
    {
        const auto& kept = m_unkeptBlocks.emplace_back(std::move(bytes));
        NativeInitializer plain;
        plain.core = core;
        plain.abcData = kept.data();
        plain.abcLength = static_cast<uint32_t>(kept.size());
        ScriptBuffer* code = ScriptBuffer::create(core->gc, kept.data(), static_cast<uint32_t>(kept.size()));
        return AbcLoader::loadAbcBlock(core, code, toplevel, runtime->domain, &plain, kApiMask);
    }

    // Verifies method index (loading the pool first when needed) with the
    // recording writer; answers the error raised.
    std::optional<CaughtError> verify(uint32_t index, RecordingWriter& writer)
    {
        if (!pool)
            loadPool();
        MethodInfo* method = pool->methodAt(index);
        return catchError([&] {
            method->resolveSignature(toplevel);
            Verifier verifier(method, method->getSignature(), toplevel, scriptEnv->abcEnv());
            verifier.verify(&writer);
        });
    }
    std::optional<CaughtError> verify(uint32_t index)
    {
        RecordingWriter writer;
        return verify(index, writer);
    }
    // One method named "f" with the case's body, verified.
    std::optional<CaughtError> verifyCase(const MethodCase& c, RecordingWriter& writer)
    {
        return verify(define("f", c), writer);
    }
    std::optional<CaughtError> verifyCase(const MethodCase& c)
    {
        RecordingWriter writer;
        return verifyCase(c, writer);
    }

    // The console's text while body runs.
    template <class Body>
    std::string console(Body&& body)
    {
        CapturedStream captured;
        core->console.setStream(&captured);
        body();
        core->console.setStream(nullptr);
        return captured.text;
    }

    // The interned multiname index of a public name.
    uint32_t name(const std::string& text) { return b.qname("", text); }

    static std::string message(int32_t id, const std::string& text)
    {
        return "Error #" + std::to_string(id) + ": " + text;
    }

    abctest::AbcBuilder b;
    std::vector<abctest::Trait> scriptTraits;
    BaseExecMgr* mgr = nullptr;
    PoolObject* pool = nullptr;
    ScriptEnv* scriptEnv = nullptr;
    uint32_t initIndex = 0;
    // Starts a new pool: the builder, the script's traits and the pool are
    // cleared (the domain keeps what earlier pools defined).
    void startPool()
    {
        b = abctest::AbcBuilder();
        scriptTraits.clear();
        pool = nullptr;
        scriptEnv = nullptr;
        initCode = {0x47};
    }

    bool keepPools = true;
    std::deque<std::vector<uint8_t>> m_unkeptBlocks;

    // The script initialiser's code for cases that build classes in it.
    std::vector<uint8_t> initCode = {0x47};
};

}  // namespace tolvane
