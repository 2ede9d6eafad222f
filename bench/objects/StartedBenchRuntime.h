// A core started as the product starts one, made once for the benchmark
// fixtures, which live for the whole run: the core library registered, the
// player's API versions, initBuiltinPool and initToplevel. Content blocks made
// with the test builder load into a domain over the builtin one; their
// classes get instance VTables linked in their script's scope, and instances
// are made from those (no class object is needed to time calls and property
// access).
#pragma once

#include "library/core/CoreLibrary.h"
#include "tests/support/vmcore/StartHelpers.h"
#include "tests/support/vmcore/TestAvmCore.h"

#include "vm/abc/AbcLoader.h"
#include "vm/abc/ScriptBuffer.h"
#include "vm/compiled/NativeInitializer.h"
#include "vm/core/Toplevel.h"
#include "vm/gc/GC.h"
#include "vm/gc/GCHeap.h"
#include "vm/gc/GCRoot.h"
#include "vm/gc/RCPtr.h"
#include "vm/objects/AbcEnv.h"
#include "vm/objects/ClassClosure.h"
#include "vm/objects/CodeContext.h"
#include "vm/objects/Domain.h"
#include "vm/objects/MethodEnv.h"
#include "vm/objects/PoolObject.h"
#include "vm/objects/ScopeChain.h"
#include "vm/objects/ScriptObject.h"
#include "vm/objects/Traits.h"
#include "vm/objects/VTable.h"

#include <cstdio>
#include <cstdlib>
#include <deque>
#include <vector>

// Every fixture of the program shares the one collector and core: the page
// heap exists once per process. (BenchRuntime.h is the tests' runtime, for
// the benchmarks of values that need no started core.)
struct StartedBenchRuntime {
    StartedBenchRuntime() { *this = shared(); }

    Krgc::GC* gc = nullptr;
    tolvane::TestAvmCore* core = nullptr;
    tolvane::Toplevel* toplevel = nullptr;

    // A content block loaded into the content domain; it stays alive.
    tolvane::PoolObject* loadContent(std::vector<uint8_t> bytes)
    {
        Started& s = started();
        const auto& kept = s.blocks.emplace_back(std::move(bytes));
        tolvane::NativeInitializer plain;
        plain.core = core;
        plain.abcData = kept.data();
        plain.abcLength = static_cast<uint32_t>(kept.size());
        tolvane::ScriptBuffer* code =
            tolvane::ScriptBuffer::create(gc, kept.data(), static_cast<uint32_t>(kept.size()));
        tolvane::PoolObject* pool =
            tolvane::AbcLoader::loadAbcBlock(core, code, toplevel, s.held.domain, &plain, core->activeApiVersion);
        s.held.pools[s.poolCount++ % kHeld] = pool;
        return pool;
    }
    // The pool's script environments (its entry script's answered), under
    // the builtin code context.
    tolvane::ScriptEnv* scriptEnvOf(tolvane::PoolObject* pool)
    {
        Started& s = started();
        tolvane::ScriptEnv* env = core->createPoolEnvironment(pool, toplevel, s.context);
        s.held.envs[s.envCount++ % kHeld] = env;
        return env;
    }
    // The instance VTable of a class of the pool, over Object's, linked in
    // the scope of the script environment.
    tolvane::VTable* instanceVTable(tolvane::PoolObject* pool, uint32_t classIndex, tolvane::ScriptEnv* script)
    {
        tolvane::Traits* instances = pool->classAt(classIndex)->itraits();
        instances->checkOverridesInHierarchy(toplevel);
        tolvane::VTable* ivtable = core->newVTable(instances, toplevel->objectVTable(), toplevel);
        ivtable->resolveSignatures(script->scope()->cloneWithNewVTable(ivtable, script->abcEnv()));
        return ivtable;
    }
    // An instance of the VTable's Traits whose delegate is Object.prototype.
    tolvane::ScriptObject* newInstance(tolvane::VTable* ivtable)
    {
        return tolvane::ScriptObject::create(ivtable, toplevel->objectClass->prototypePtr());
    }
    // Keeps a method environment alive for the run.
    tolvane::MethodEnv* keepEnv(tolvane::MethodEnv* env)
    {
        Started& s = started();
        s.held.methodEnvs[s.methodEnvCount++ % kHeld] = env;
        return env;
    }
    // Keeps a script object alive for the run (a counted reference).
    template <class T>
    T* keep(T* object)
    {
        Started& s = started();
        s.held.counted[s.countedCount++ % kHeld] = object;
        return object;
    }

private:
    static constexpr int kHeld = 16;
    struct Started {
        // What the collector must see.
        struct Held {
            tolvane::Domain* domain;
            tolvane::PoolObject* pools[kHeld];
            tolvane::ScriptEnv* envs[kHeld];
            tolvane::MethodEnv* methodEnvs[kHeld];
            RCPtr<tolvane::ScriptObject*> counted[kHeld];
        } held{};
        Krgc::GCRoot* root = nullptr;
        tolvane::CodeContext* context = nullptr;
        std::deque<std::vector<uint8_t>> blocks;
        int poolCount = 0;
        int envCount = 0;
        int countedCount = 0;
        int methodEnvCount = 0;
    };

    static Started& started()
    {
        static Started* s = new Started;
        return *s;
    }

    static const StartedBenchRuntime& shared()
    {
        static const StartedBenchRuntime* made = [] {
            auto* runtime = new StartedBenchRuntime(0);
            return runtime;
        }();
        return *made;
    }

    explicit StartedBenchRuntime(int)
    {
        Krgc::GCHeapConfig config;
        Krgc::GCHeap::initInstance(config);
        gc = new Krgc::GC(Krgc::GCHeap::instance(), Krgc::GC::kModeIncremental);
        tolvane::registerCoreLibrary();
        core = new tolvane::TestAvmCore(gc);
        core->configurePlayerApiVersions();
        core->apiVersionBits = core->activeApiVersion;
        core->initBuiltinPool(0);
        tolvane::PlainCodeContexts contexts(gc);
        toplevel = core->initToplevel(contexts);
        if (!toplevel) {
            std::fprintf(stderr, "the core did not start\n");
            std::abort();
        }
        Started& s = started();
        s.root = new Krgc::GCRoot(gc, &s.held, sizeof s.held);
        s.held.domain = tolvane::Domain::create(core, core->builtinDomain);
        s.context = toplevel->builtinScriptEnv()->abcEnv()->codeContext();
    }
};
