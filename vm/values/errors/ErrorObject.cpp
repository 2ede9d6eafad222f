/*
 * Manages an error's captured stack trace and its message and name Atoms, from construction to
 * release. The debugger check in recordsStackTraces governs both the capture in the constructor
 * and the text from getStackTrace.
 */
#include "vm/values/errors/ErrorObject.h"

#include "vm/core/AvmCore.h"
#include "vm/core/StackTrace.h"
#include "vm/gc/GC.h"
#include "vm/objects/Traits.h"
#include "vm/values/strings/String.h"
#include "vm/values/tables/AtomWriteBarrier.h"

#include <cassert>

namespace tolvane {

// Defined outside the class because sizeof needs the complete type.
const uint32_t ErrorObject::kNativeSize = sizeof(ErrorObject);

ErrorObject::ErrorObject(VTable* ivtable, ScriptObject* delegate) : ScriptObject(ivtable, delegate)
{
    AvmCore* c = core();
    if (recordsStackTraces(c))
        m_stackTrace = c->newStackTrace();
}

ErrorObject::~ErrorObject()
{
    m_stackTrace = nullptr;
    // The last field first.
    releaseAtom(name);
    // Cleared so that the field does not keep an Atom already released.
    name = 0;
    releaseAtom(message);
    message = 0;
}

uint64_t ErrorObject::instanceExtraSize(const VTable* ivtable)
{
    const Traits* t = ivtable->traits;
    // A smaller native size would make the extra size count some of ErrorObject's own fields
    // twice.
    assert(t->nativeSize() >= sizeof(ErrorObject) && "Error's native record gives the instance's fields");
    return uint64_t{t->instanceSize()} - t->nativeSize();
}

bool ErrorObject::recordsStackTraces(const AvmCore* core)
{
    return core->debugger != nullptr;
}

void ErrorObject::setMessage(Atom value)
{
    writeBarrierAtom(Krgc::GC::GetGC(this), this, &message, value);
}

void ErrorObject::setName(Atom value)
{
    writeBarrierAtom(Krgc::GC::GetGC(this), this, &name, value);
}

String* ErrorObject::getStackTrace()
{
    AvmCore* c = core();
    // Tested again at the time of the call: an error made before the debugger was attached has no
    // trace and yields only its text and the line feed.
    if (!recordsStackTraces(c))
        return nullptr;
    // A null operand stands for "null"; an empty left side gives the right
    // side alone.
    auto join = [c](String* left, String* right) {
        return String::concat(left ? left : c->nullString, right ? right : c->nullString);
    };
    String* text = join(c->atomToString(toAtom()), c->charStrings['\n']);
    if (!m_stackTrace)
        return text;
    return join(text, m_stackTrace->format(c));
}

}  // namespace tolvane
