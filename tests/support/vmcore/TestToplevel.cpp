/*
 * Stands in for the script error classes: the resolvers hand out one object whose constructor
 * records the message and id of the raised error. catchError runs a body in an exception frame and
 * returns that record. The resolvers are plain functions without a context, so they find the
 * fixture object through s_current.
 */
#include "TestToplevel.h"

#include "vm/objects/VerifyErrorRaise.h"
#include "vm/values/strings/String.h"

#include <cassert>

namespace tolvane {

namespace {

TestToplevel* s_current = nullptr;

ScriptObjectBase* resolveVerifyErrorClass(AvmCore*, Toplevel* toplevel);

}  // namespace

TestToplevel::TestToplevel(AvmCore* core) : m_core(core), m_root(core->gc, m_errorClass, sizeof m_errorClass)
{
    // Only one instance may exist at a time, as s_current and the resolvers are shared.
    assert(!s_current);
    s_current = this;
    m_errorClass[0] = TestScriptObject::create(core->gc, &m_classType);
    // The count leaves out the receiver in argv[0], so two arguments sit at argv[1] and argv[2].
    m_errorClass[0]->constructor = [this](int32_t argc, Atom* argv) {
        assert(argc == 2);
        String* message = m_core->atomToString(argv[1]);
        m_last.message.clear();
        for (int32_t i = 0; i < message->length(); ++i)
            m_last.message.push_back(static_cast<char>(message->charCodeAt(i)));
        m_last.id = m_core->atomToInt32(argv[2]);
        return integerToAtom(m_last.id);
    };
    setVerifyErrorClassResolver(resolveVerifyErrorClass);
    // The stand-in records ReferenceErrors and Errors alike: tests tell them
    // by id.
    setReferenceErrorClassResolver(resolveVerifyErrorClass);
    setErrorClassResolver(resolveVerifyErrorClass);
}

TestToplevel::~TestToplevel()
{
    // The resolvers are cleared so that later raises do not reach a destroyed object.
    setVerifyErrorClassResolver(nullptr);
    setReferenceErrorClassResolver(nullptr);
    setErrorClassResolver(nullptr);
    s_current = nullptr;
}

std::optional<StandInRaisedError> TestToplevel::catchError(const std::function<void()>& body)
{
    // A debugger the test attached stays; otherwise the quiet one is.
    Debugger* previous = m_core->debugger;
    if (!previous)
        m_core->debugger = &m_debugger;
    std::optional<StandInRaisedError> raised;
    ExceptionFrame frame;
    frame.catchAction = ExceptionFrame::kCatch;
    // The handler copies the record only when the body raised; after a normal return the result
    // stays empty.
    frame.run(m_core, body, [&](Exception*) { raised = m_last; });
    m_core->debugger = previous;
    return raised;
}

namespace {

ScriptObjectBase* resolveVerifyErrorClass(AvmCore*, Toplevel* toplevel)
{
    // Any other toplevel gets null rather than this recorder.
    return s_current && s_current->toplevel() == toplevel ? s_current->errorClass() : nullptr;
}

}  // namespace

}  // namespace tolvane
