// A toplevel that has loaded the fixture block abcglue with its generated
// tables (native methods, native classes, descriptor) into a domain of its
// over the builtin domain (whose classes its names find first): method
// environments for its native methods, class objects made by
// the creators the loader bound to the class Traits, and native instances.
#pragma once

#include "abcglue.ids.h"
#include "tests/support/vmcore/ToplevelTest.h"
#include "tests/tools/abcgen/glue/LayoutCompare.h"

#include "vm/abc/AbcLoader.h"
#include "vm/compiled/NativeInitializer.h"
#include "vm/core/AvmCore.h"
#include "vm/core/BaseExecMgr.h"
#include "vm/core/Toplevel.h"
#include "vm/gc/GCRoot.h"
#include "vm/objects/AbcEnv.h"
#include "vm/objects/Domain.h"
#include "vm/objects/MethodEnv.h"
#include "vm/objects/MethodInfo.h"
#include "vm/objects/PoolObject.h"
#include "vm/objects/ScopeChain.h"
#include "vm/objects/ScopeTypeChain.h"
#include "vm/objects/Traits.h"
#include "vm/objects/VTable.h"

#include <memory>

namespace tolvane::aot::abcglue {

// The native initializer of the block: its bytes, descriptor and tables.
inline NativeInitializer glueNatives(AvmCore* core, const NativeTableIndex& index)
{
    return layoutcheck::blockNatives(core, kAbcInfo, index);
}

using layoutcheck::resolveClasses;

class GlueRuntime : public ToplevelTest {
protected:
    void SetUp() override
    {
        ToplevelTest::SetUp();
        mgr = startExecMgr(core);
        m_root = std::make_unique<Krgc::GCRoot>(gc, &held, sizeof held);
        m_index = std::make_unique<NativeTableIndex>(kNativeMethods, kMethodCount, kNativeClasses, kClassCount);
        const NativeInitializer natives = glueNatives(core, *m_index);
        auto error = catchError([&] {
            held.domain = Domain::create(core, runtime->domain);
            held.pool = AbcLoader::loadNativeAbc(core, natives, held.domain);
            resolveClasses(held.pool, toplevel);
            // The block's first environment: it takes the descriptor's
            // environment cell, parses its multiname records and binds its
            // lazy values.
            held.scriptEnv = core->createPoolEnvironment(held.pool, toplevel, abcEnv->codeContext());
        });
        ASSERT_FALSE(error) << error->className << " " << error->message;
    }
    void TearDown() override
    {
        m_root.reset();
        ToplevelTest::TearDown();
    }

    Traits* classTraits(uint32_t classIndex) { return held.pool->classAt(classIndex); }

    // The environment of the block's pool.
    AbcEnv* glueEnv() const { return held.scriptEnv->abcEnv(); }

    // An environment of a method of the block, in a scope of the block's
    // environment over a VTable of its declaring Traits (the calls here reach
    // no script global), registered as the method's environment there.
    MethodEnv* envOf(uint32_t method)
    {
        MethodInfo* info = held.pool->methodAt(method);
        VTable* vtable = core->newVTable(info->declaringTraits(), toplevel->objectVTable(), toplevel);
        ScopeTypeChain* types = ScopeTypeChain::create(gc, vtable->traits, nullptr, nullptr, 0, nullptr, nullptr);
        ScopeChain* scope = ScopeChain::create(gc, vtable, glueEnv(), types, nullptr, core->publicNamespace);
        MethodEnv* env = MethodEnv::create(gc, info, scope);
        glueEnv()->setMethod(method, env);
        return env;
    }

    // The class object of a class as the machine makes it: a class VTable
    // and an instance VTable, then the creator the loader bound to the class
    // Traits, or a plain class object without one.
    ClassClosure* createClass(uint32_t classIndex)
    {
        Traits* ctraits = classTraits(classIndex);
        VTable* ivtable = core->newVTable(ctraits->itraits(), toplevel->objectVTable(), toplevel);
        VTable* cvtable = core->newVTable(ctraits, toplevel->classVTable(), toplevel);
        cvtable->instanceVTable = ivtable;
        auto creator = reinterpret_cast<NativeClassCreator>(ctraits->nativeCreator());
        ClassClosure* cls = creator ? creator(cvtable) : ClassClosure::create(cvtable);
        held.classes[classIndex % kHeldClasses] = cls;
        return cls;
    }

    // A native instance of class T for the instance VTable of a class object,
    // with room for the slots its Traits declare beyond the native part.
    template <class T>
    T* createInstance(ClassClosure* cls)
    {
        VTable* ivtable = cls->ivtable();
        const Traits* t = ivtable->traits;
        const size_t extra = t->instanceSize() - t->nativeSize();
        T* object = new (core->gc, extra, Krgc::GC::kZero) T(ivtable, cls->prototypePtr());
        held.objects[m_nextObject++ % kHeldClasses] = object;
        return object;
    }

    BaseExecMgr* mgr = nullptr;
    static constexpr uint32_t kHeldClasses = 16;
    // What the collector must see while a test runs.
    struct Held {
        Domain* domain;
        PoolObject* pool;
        ScriptEnv* scriptEnv;
        ClassClosure* classes[kHeldClasses];
        ScriptObject* objects[kHeldClasses];
    } held{};

private:
    std::unique_ptr<Krgc::GCRoot> m_root;
    std::unique_ptr<NativeTableIndex> m_index;
    uint32_t m_nextObject = 0;
};

}  // namespace tolvane::aot::abcglue
