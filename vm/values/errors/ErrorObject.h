// An instance of Error or of one of its subclasses. After the script-object
// header it holds the stack trace captured when it was made (null while the
// core records none) and the three variables the Error class declares,
// `_errorID`, `message` and `name`, placed where the slot layout puts them
// (the machine word first, then the two Atoms): the native class record of
// Error gives sizeof(ErrorObject) as the native size and the offset of
// `_errorID` as the start of its slots.
//
// The Traits zero these slots without releasing them, since they lie in the
// native part: the destructor releases the two Atoms.
#pragma once

#include "vm/gc/GC.h"
#include "vm/gc/WriteBarrier.h"
#include "vm/objects/ScriptObject.h"

#include <cstdint>

namespace tolvane {

class StackTrace;

class ErrorObject : public ScriptObject {
public:
    // message and name start as null; a trace is captured while the core
    // records stack traces.
    ErrorObject(VTable* ivtable, ScriptObject* delegate);
    ~ErrorObject() override;

    // An instance of the instance VTable's size (zeroed, scanned, finalised,
    // counted) with prototype as delegate.
    static ErrorObject* create(VTable* ivtable, ScriptObject* prototype) { return createAs<ErrorObject>(ivtable, prototype); }
    template <class Instance>
    static Instance* createAs(VTable* ivtable, ScriptObject* prototype);

    // Whether the core captures a trace for each new error: while a
    // debugger is attached.
    static bool recordsStackTraces(const AvmCore* core);

    StackTrace* errorStackTrace() const override { return m_stackTrace; }

    // Null without a captured trace; otherwise the error's toString text, a
    // line feed and the trace's lines (the line feed alone leads when the
    // text is empty).
    String* getStackTrace();

    int32_t errorID() const { return _errorID; }
    Atom messageAtom() const { return message; }
    Atom nameAtom() const { return name; }
    // Counted stores, for the class's constructor.
    void setErrorID(int32_t id) { _errorID = id; }
    void setMessage(Atom value);
    void setName(Atom value);

    // The native size and the start of the slots in the record of Error
    // (NativeClassEntry.h): the header and the trace pointer come first.
    static constexpr uint32_t kSlotsOffset = ObjectLayout::kScriptObjectSize + sizeof(void*);
    static const uint32_t kNativeSize;

private:
    // The instance size beyond the native part (the dynamic table).
    static uint64_t instanceExtraSize(const VTable* ivtable);

    Krgc::WriteBarrier<StackTrace*> m_stackTrace;

public:
    // ---- The declared variables of Error, in slot-layout order
    int32_t _errorID = 0;
    Atom message = kNullObjectAtom;
    Atom name = kNullObjectAtom;
};

template <class Instance>
Instance* ErrorObject::createAs(VTable* ivtable, ScriptObject* prototype)
{
    const uint64_t extra = instanceExtraSize(ivtable);
    return new (Krgc::GC::GetGC(ivtable), static_cast<size_t>(extra), Krgc::GC::kZero) Instance(ivtable, prototype);
}

// The instances of the native error classes: error objects that add nothing.
#define TOLVANE_NATIVE_ERROR_OBJECT(Name)                                                         \
    class Name final : public ErrorObject {                                                       \
    public:                                                                                       \
        Name(VTable* ivtable, ScriptObject* delegate) : ErrorObject(ivtable, delegate) {}         \
    };

TOLVANE_NATIVE_ERROR_OBJECT(ArgumentErrorObject)
TOLVANE_NATIVE_ERROR_OBJECT(DefinitionErrorObject)
TOLVANE_NATIVE_ERROR_OBJECT(EvalErrorObject)
TOLVANE_NATIVE_ERROR_OBJECT(RangeErrorObject)
TOLVANE_NATIVE_ERROR_OBJECT(ReferenceErrorObject)
TOLVANE_NATIVE_ERROR_OBJECT(SecurityErrorObject)
TOLVANE_NATIVE_ERROR_OBJECT(SyntaxErrorObject)
TOLVANE_NATIVE_ERROR_OBJECT(TypeErrorObject)
TOLVANE_NATIVE_ERROR_OBJECT(URIErrorObject)
TOLVANE_NATIVE_ERROR_OBJECT(UninitializedErrorObject)
TOLVANE_NATIVE_ERROR_OBJECT(VerifyErrorObject)

#undef TOLVANE_NATIVE_ERROR_OBJECT

}  // namespace tolvane
