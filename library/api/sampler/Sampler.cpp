// The compiled side of zinth.sampler: the constructors of the sample classes
// and of StackFrame (their Number constants start as NaN), StackFrame's
// printed form, the three invocation-count functions over the package's
// native, and setSamplerCallback, which hands the sampler a wrapper that
// calls the content's function and answers whether it returned normally.
#include "library/api/events/EventPattern.h"

#include "api/utils/sampler/SamplerScript.h"
#include "vm/core/ExceptionFrame.h"
#include "vm/objects/FunctionObject.h"
#include "vm/values/tables/AtomWriteBarrier.h"

#include <cmath>

namespace tolvane::aot::api {

namespace {

// The wrapper setSamplerCallback makes: a Function instance (sharing
// Function.prototype's VTable and call environment) with the content's
// function captured after the instance. A call runs the function with no
// arguments and answers true, or false when it raised.
class SamplerCallbackWrapper final : public FunctionObject {
public:
    SamplerCallbackWrapper(VTable* vtable, MethodEnv* env) : FunctionObject(vtable, env) {}
    ~SamplerCallbackWrapper() override { releaseAtom(*captured()); }

    static SamplerCallbackWrapper* make(Toplevel* top, FunctionObject* function)
    {
        auto* model = static_cast<FunctionObject*>(top->functionClass->prototypePtr());
        const Traits* traits = model->vtable->traits;
        const uint64_t extra = uint64_t{traits->instanceSize()} - traits->nativeSize() + sizeof(Atom);
        Krgc::GC* gc = top->core()->gc;
        auto* made = new (gc, static_cast<size_t>(extra), Krgc::GC::kZero)
            SamplerCallbackWrapper(model->vtable, model->callMethodEnv());
        made->setDelegate(model);
        writeBarrierAtomInit(gc, made, made->captured(), function->toAtom());
        return made;
    }

    Atom call(int32_t, Atom*) override
    {
        const Atom function = *captured();
        if (!isNonNullObject(function))
            return kFalseAtom;
        Atom receiver[] = {kNullObjectAtom};
        ExceptionFrame frame;
        const bool returned = frame.run(
            core(),
            [&] {
                frame.catchAction = ExceptionFrame::kCatchAndDrop;
                atomToObject(function)->call(0, receiver);
            },
            [](Exception*) {});
        return returned ? kTrueAtom : kFalseAtom;
    }

private:
    // Function instances keep their slot area right after the native part,
    // so the capture lives after the whole instance.
    Atom* captured() const
    {
        auto* base = reinterpret_cast<uint8_t*>(const_cast<SamplerCallbackWrapper*>(this));
        return reinterpret_cast<Atom*>(base + vtable->traits->instanceSize());
    }
};

Atom nan(MethodEnv* env)
{
    return coreOf(env)->doubleToAtom(std::nan(""));
}

}  // namespace

// ---- The sample classes and StackFrame

Atom StackFrame::iinit(::tolvane::StackFrameObject* self, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    storeSlot(self, StackFrame::slot::scriptID, nan(env));
    ::tolvane::aot::builtin::runObjectConstructor(self->toAtom());
    return kUndefinedAtom;
}

::tolvane::String* StackFrame::toString(::tolvane::StackFrameObject* self, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    AvmCore* core = coreOf(env);
    // The + operator's joins: a null name prints "null".
    Atom text = core->add(slotValue(self, StackFrame::slot::name), nameOf(env, "()")->toAtom());
    ::tolvane::String* file = stringSlot(self, StackFrame::slot::file);
    if (file && file->length() > 0) {
        text = core->add(text, nameOf(env, "[")->toAtom());
        text = core->add(text, file->toAtom());
        text = core->add(text, nameOf(env, ":")->toAtom());
        text = core->add(text, slotValue(self, StackFrame::slot::line));
        text = core->add(text, nameOf(env, "]")->toAtom());
    }
    return stringOf(env, text);
}

Atom Sample::iinit(::tolvane::SampleObject* self, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    storeSlot(self, Sample::slot::time, nan(env));
    ::tolvane::aot::builtin::runObjectConstructor(self->toAtom());
    return kUndefinedAtom;
}

Atom NewObjectSample::iinit(::tolvane::NewObjectSampleObject* self, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    storeSlot(self, NewObjectSample::slot::id, nan(env));
    Sample::iinit(self, apiDirectEnv(Sample::kIinit));
    return kUndefinedAtom;
}

Atom DeleteObjectSample::iinit(::tolvane::DeleteObjectSampleObject* self, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    storeSlot(self, DeleteObjectSample::slot::id, nan(env));
    storeSlot(self, DeleteObjectSample::slot::size, nan(env));
    Sample::iinit(self, apiDirectEnv(Sample::kIinit));
    return kUndefinedAtom;
}

// ---- The package's compiled functions

void script289::setSamplerCallback(::tolvane::ScriptObject* self, ::tolvane::FunctionObject* f, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    ::tolvane::SamplerScript::_setSamplerCallback(self, f ? SamplerCallbackWrapper::make(env->toplevel(), f) : nullptr);
}

double script289::getInvocationCount(::tolvane::ScriptObject* self, Atom obj, ::tolvane::QNameObject* qname,
                                     MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    return ::tolvane::SamplerScript::_getInvocationCount(self, obj, qname, 0);
}

double script289::getGetterInvocationCount(::tolvane::ScriptObject* self, Atom obj, ::tolvane::QNameObject* qname,
                                           MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    return ::tolvane::SamplerScript::_getInvocationCount(self, obj, qname, 1);
}

double script289::getSetterInvocationCount(::tolvane::ScriptObject* self, Atom obj, ::tolvane::QNameObject* qname,
                                           MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    return ::tolvane::SamplerScript::_getInvocationCount(self, obj, qname, 2);
}

}  // namespace tolvane::aot::api
