#include "api/net/ResponderObject.h"

#include "player/core/script/PlayerAvmCore.h"
#include "player/swf/ScriptPlayer.h"
#include "vm/core/ExceptionFrame.h"
#include "vm/objects/FunctionObject.h"

namespace tolvane {

ResponderObject::ResponderObject(VTable* vtable, ScriptObject* delegate) : ScriptObject(vtable, delegate)
{
    CodeContext* running = core()->currentCodeContext();
    m_securityContext = running ? static_cast<PlayerCodeContext*>(running)->securityContext() : nullptr;
}

ResponderObject::~ResponderObject()
{
    m_result = nullptr;
    m_status = nullptr;
    m_securityContext = nullptr;
}

void ResponderObject::ctor(FunctionObject* result, FunctionObject* status)
{
    m_result = result;
    m_status = status;
}

ScriptObject* ResponderClass::createInstance(VTable* ivtable, ScriptObject* prototype)
{
    return ClassClosure::createSized<ResponderObject>(ivtable, prototype);
}

bool invokeClosureCatching(ResponderObject* responder, FunctionObject* function, Atom argument)
{
    if (!function)
        return false;
    PlayerAvmCore* core = PlayerAvmCore::of(responder->core());
    bool called = false;
    ExceptionFrame frame;
    frame.run(
            core,
            [&] {
                frame.catchAction = ExceptionFrame::kCatch;
                Atom argv[2] = {kNullObjectAtom, argument};
                function->call(1, argv);
                called = true;
            },
            [&](Exception* thrown) {
                core->reportUncaughtErrorInContext(thrown, responder->securityContext(), responder->toplevel());
            });
    return called;
}

}  // namespace tolvane
