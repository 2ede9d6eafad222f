// The toplevel's construction and destruction, its builtin classes, the
// throw family, readU30 and the base behaviour of the player's hooks.
#include "vm/core/Toplevel.h"

#include "vm/abc/BuiltinTraits.h"
#include "vm/core/AvmCore.h"
#include "vm/core/ErrorIds.h"
#include "vm/gc/GC.h"
#include "vm/objects/AbcEnv.h"
#include "vm/objects/ClassClosure.h"
#include "vm/objects/MethodEnv.h"
#include "vm/objects/Multiname.h"
#include "vm/objects/PoolObject.h"
#include "vm/objects/ScopeChain.h"
#include "vm/objects/Traits.h"
#include "vm/objects/VTable.h"
#include "vm/objects/VerifyErrorRaise.h"
#include "vm/values/errors/ErrorClass.h"
#include "vm/values/strings/String.h"

#include <algorithm>
#include <cassert>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace tolvane {

using Krgc::GC;

// Sets up the class table and the two VTables but resolves no class. Until setBuiltinScriptEnv has
// supplied the script environment, resolveBuiltinClass has nothing to look names up through, so
// builtinClass and the throw family, which depends on it, must wait for that call.
Toplevel::Toplevel(AbcEnv* env) : m_core(env->pool()->core())
{
    m_abcEnv = env;
    AvmCore* core = m_core;
    GC* gc = core->gc;
    assert(core->builtinPool && core->builtinTypes && "a toplevel is made after the builtin block is read");

    m_builtinClassCount = core->builtinPool->classCount();
    // At least one entry, so that an empty pool does not lead to an allocation of zero bytes.
    const size_t entries = std::max<uint32_t>(m_builtinClassCount, 1);
    // Zeroed because builtinClass takes a null entry to mean "not resolved yet", and marked as
    // containing pointers so that the collector scans the class objects held in it.
    m_builtinClasses = static_cast<ClassClosure**>(
        gc->alloc(entries * sizeof(ClassClosure*), GC::kZero | GC::kContainsPointers));

    // The core's traits table starts at zero while the builtin numbers are used less one, so
    // kBuiltinObject's traits are at kBuiltinObject - 1.
    auto* objectTraits = static_cast<Traits*>(core->builtinTraits[kBuiltinObject - 1]);
    auto* classTraits = static_cast<Traits*>(core->builtinTraits[kBuiltinClass - 1]);
    Namespace* dxns = core->publicNamespaceForApiBits(core->getApiVersionBits());

    // Each VTable is linked with its own scope chain.
    m_objectVTable = core->newVTable(objectTraits, nullptr, this);
    // The scope chain is created from the VTable it belongs to, so each VTable is made first and
    // linked in a second step.
    m_objectVTable->resolveSignatures(
        ScopeChain::create(gc, m_objectVTable, env, core->builtinTypes->objectScope(), nullptr, dxns));
    // The VTable of plain objects is the base of this one and therefore has to exist already.
    m_classVTable = core->newVTable(classTraits, m_objectVTable, this);
    m_classVTable->resolveSignatures(
        ScopeChain::create(gc, m_classVTable, env, core->builtinTypes->classScope(), nullptr, dxns));
}

// Nulls the barrier fields one by one. Assigning null to a class field also gives up the count it
// holds on its class object; m_core is a plain pointer and needs no such step.
Toplevel::~Toplevel()
{
    stringClass = nullptr;
    vectorClass = nullptr;
    vectorObjectClass = nullptr;
    vectorUIntClass = nullptr;
    vectorDoubleClass = nullptr;
    vectorIntClass = nullptr;
    objectClass = nullptr;
    uintClass = nullptr;
    intClass = nullptr;
    numberClass = nullptr;
    namespaceClass = nullptr;
    methodClosureClass = nullptr;
    functionClass = nullptr;
    classClass = nullptr;
    booleanClass = nullptr;
    arrayClass = nullptr;
    m_abcEnv = nullptr;
    m_builtinClasses = nullptr;
    m_builtinScriptEnv = nullptr;
    m_objectVTable = nullptr;
    m_classVTable = nullptr;
    m_objectClassScope = nullptr;
    m_vectorClassScope = nullptr;
    m_vectorInstanceScope = nullptr;
}

void Toplevel::setVectorScopes(ScopeChain* classScope, ScopeChain* instanceScope)
{
    m_vectorClassScope = classScope;
    m_vectorInstanceScope = instanceScope;
}

// ---- Hooks

ClassClosure* Toplevel::apiClass(int32_t)
{
    return nullptr;
}

bool Toplevel::samplerTrusted(ScriptObject*)
{
    return true;
}

uint32_t Toplevel::codePageForCharSet(String*)
{
    return 0;
}

String* Toplevel::decodeMultiByte(uint32_t, uint32_t, DataInput*)
{
    return m_core->kEmptyString;
}

void Toplevel::encodeMultiByte(uint32_t, String*, DataOutput*) {}

String* Toplevel::decodeSystemCodePage(const char*, int32_t)
{
    return nullptr;
}

Atom Toplevel::readObjectWithEncoding(uint32_t, DataInput*)
{
    // The throw never returns, which is why no Atom is answered on this path.
    throwArgumentErrorArgs1(kInvalidArgumentError, m_core->internConstantCString("objectEncoding"));
}

void Toplevel::writeObjectWithEncoding(uint32_t, DataOutput*, Atom)
{
    throwArgumentErrorArgs1(kInvalidArgumentError, m_core->internConstantCString("objectEncoding"));
}

void Toplevel::initByteArray(ScriptObject*) {}

// ---- Builtin classes

ClassClosure* Toplevel::builtinClass(uint32_t index)
{
    assert(index < m_builtinClassCount);
    // The first request for a class takes the slow path and fills its entry; later ones end here.
    // The error accessors depend on this too: typeErrorClass() asks for entry 24.
    if (ClassClosure* cls = m_builtinClasses.value()[index])
        return cls;
    return resolveBuiltinClass(index);
}

void Toplevel::setBuiltinClass(uint32_t index, ClassClosure* cls)
{
    assert(index < m_builtinClassCount);
    ClassClosure** table = m_builtinClasses;
    // The table is a collector block of its own, so the barrier names the table, not the toplevel,
    // as the container. A plain store would leave the class object uncounted and the marking
    // uninformed.
    GC::writeBarrierCountedInObject(GC::GetGC(table), table, &table[index], reinterpret_cast<uintptr_t>(cls));
}

ClassClosure* Toplevel::resolveBuiltinClass(uint32_t index)
{
    // The entry is stored only after the lookup has succeeded; when the lookup raises, it keeps
    // its earlier value and a later request tries again.
    ClassClosure* cls = resolveClassOf(m_core->builtinPool->classAt(index), m_builtinScriptEnv);
    setBuiltinClass(index, cls);
    return cls;
}

ClassClosure* Toplevel::resolvePoolClass(uint32_t index, MethodEnv* env)
{
    // The environment serves twice: its pool supplies the class traits, and its domain is where
    // the name is then looked up.
    return resolveClassOf(env->abcEnv()->pool()->classAt(index), env);
}

ClassClosure* Toplevel::resolveClassOf(Traits* classTraits, MethodEnv* env)
{
    // The class is looked up by the name of its instances' type, so the instance traits supply
    // both the namespace and the local name.
    Traits* instance = classTraits->itraits();
    const Multiname name(instance->ns(), instance->name());
    const Atom global = findBuiltinDefinition(name, env);
    // The script's global object holds the class as an ordinary property, read with the same
    // late-bound operation that running code uses. The result is taken to be a class object
    // without a further test.
    const Atom cls = getProperty(global, &name, vtableOfAtom(global));
    return static_cast<ClassClosure*>(atomToObject(cls));
}

ScriptObject* Toplevel::findScriptGlobalForName(MethodEnv* env, const Multiname* name)
{
    return env->findDefinitionOrNull(name);
}

Atom Toplevel::findBuiltinDefinition(const Multiname& name, MethodEnv* env)
{
    // The definition is found through the environment's domain, running the
    // defining script's initialiser first.
    return env->findDefinition(&name)->toAtom();
}

// ---- Throw family

void Toplevel::raise(ClassClosure* errorClass, int32_t id, String* arg1, String* arg2, String* arg3)
{
    // The arguments default to null, so the one-, two- and three-argument throws all share this
    // call.
    ErrorClass::throwError(errorClass, id, arg1, arg2, arg3);
}

String* Toplevel::nameText(const char* name)
{
    // A null name becomes the empty string. The length is passed explicitly, and every byte
    // becomes one character.
    String* local = m_core->internLatin1(name ? name : "", name ? static_cast<int32_t>(std::strlen(name)) : 0);
    const Multiname multiname(m_core->publicNamespaceForCurrentApi(), local);
    return m_core->multinameToString(&multiname);
}

void Toplevel::throwError(int32_t id)
{
    // Asking for the error class may resolve it first, so raising an error can itself run a script
    // initialiser.
    raise(errorClass(), id);
}

void Toplevel::throwErrorArgs1(int32_t id, String* arg1)
{
    raise(errorClass(), id, arg1);
}

void Toplevel::throwEvalError(int32_t id)
{
    raise(evalErrorClass(), id);
}

void Toplevel::throwRangeError(int32_t id)
{
    raise(rangeErrorClass(), id);
}

void Toplevel::throwRangeErrorArgs1(int32_t id, String* arg1)
{
    raise(rangeErrorClass(), id, arg1);
}

void Toplevel::throwRangeErrorArgs2(int32_t id, String* arg1, String* arg2)
{
    raise(rangeErrorClass(), id, arg1, arg2);
}

void Toplevel::throwRangeErrorArgs3(int32_t id, String* arg1, String* arg2, String* arg3)
{
    raise(rangeErrorClass(), id, arg1, arg2, arg3);
}

void Toplevel::throwTypeError(int32_t id)
{
    raise(typeErrorClass(), id);
}

void Toplevel::throwTypeErrorArgs2(int32_t id, String* arg1, String* arg2)
{
    raise(typeErrorClass(), id, arg1, arg2);
}

void Toplevel::throwTypeErrorArgs3(int32_t id, String* arg1, String* arg2, String* arg3)
{
    raise(typeErrorClass(), id, arg1, arg2, arg3);
}

void Toplevel::throwTypeErrorWithName(int32_t id, const char* name)
{
    raise(typeErrorClass(), id, nameText(name));
}

void Toplevel::throwNullParameterError(const char* name)
{
    raise(typeErrorClass(), kNullArgumentError, nameText(name));
}

void Toplevel::throwReferenceErrorForName(int32_t id, const Multiname* name)
{
    raise(referenceErrorClass(), id, m_core->multinameToString(name));
}

void Toplevel::throwReferenceErrorForNameOn(int32_t id, const Multiname* name, const Traits* traits)
{
    raise(referenceErrorClass(), id, m_core->multinameToString(name), m_core->typeNameForError(traits));
}

void Toplevel::throwArgumentErrorArgs1(int32_t id, String* arg1)
{
    raise(argumentErrorClass(), id, arg1);
}

void Toplevel::throwArgumentErrorArgs2(int32_t id, String* arg1, String* arg2)
{
    raise(argumentErrorClass(), id, arg1, arg2);
}

void Toplevel::throwArgumentErrorWithName(int32_t id, const char* text)
{
    // Read as UTF-8 and used as it stands, unlike nameText, which goes through a Multiname: the
    // bytes C3 A9 are one character here and two there.
    String* arg = text ? m_core->newStringFromUtf8CString(text) : m_core->kEmptyString;
    raise(argumentErrorClass(), id, arg);
}

void Toplevel::raiseVerifyError(int32_t id, String* arg1, String* arg2, String* arg3)
{
    // In this mode a verification failure is reported as text and no error object is made, so
    // ActionScript code gets no chance to catch it.
    if (m_core->settings.verifyAll) {
        PrintWriter& out = m_core->console;
        out.writeCString("VERIFY FAILED: ").writeString(m_core->formatErrorMessage(id, arg1, arg2, arg3));
        out.writeCString("\n");
        // Ends at once, mid-verification: no exit handlers or static
        // destructors run over a core that is half-way through loading.
        std::fflush(nullptr);
        // _Exit need not flush the C streams, hence the flush just before it; without that, the
        // message could be lost.
        std::_Exit(1);
    }
    raise(verifyErrorClass(), id, arg1, arg2, arg3);
}

void Toplevel::throwVerifyError(int32_t id)
{
    raiseVerifyError(id);
}

void Toplevel::throwVerifyErrorArgs1(int32_t id, String* arg1)
{
    raiseVerifyError(id, arg1);
}

void Toplevel::throwVerifyErrorArgs2(int32_t id, String* arg1, String* arg2)
{
    raiseVerifyError(id, arg1, arg2);
}

void Toplevel::throwVerifyErrorArgs3(int32_t id, String* arg1, String* arg2, String* arg3)
{
    raiseVerifyError(id, arg1, arg2, arg3);
}

void Toplevel::throwMemoryError(int32_t id)
{
    raise(memoryErrorClass(), id);
}

void Toplevel::throwEOFError(int32_t id)
{
    // This class has no named accessor, so its index is given directly.
    raise(builtinClass(kEOFErrorClassIndex), id);
}

void Toplevel::throwIOError(int32_t id)
{
    raise(ioErrorClass(), id);
}

// ---- ABC integers

uint32_t Toplevel::readU30(const uint8_t*& p)
{
    // Four bytes of seven bits each, then a fifth contributing all its bits
    // from bit 28 up. The sum is formed in 64 bits, so that no high bit of
    // the fifth byte is lost on the way to the range check.
    constexpr uint32_t kGroupBits = 7;
    // Only the first four bytes use their top bit as a "more follows" flag; a fifth byte always
    // ends the number.
    constexpr uint32_t kGroups = 4;
    // The largest value accepted is 0x3FFFFFFF.
    constexpr uint64_t kLimit = uint64_t{1} << 30;
    auto checkU30 = [this](uint64_t value) {
        // The throw does not return, so the narrowing below sees only values that fit in 30 bits.
        if (value >= kLimit)
            throwVerifyError(kCorruptABCError);
        return static_cast<uint32_t>(value);
    };
    uint64_t value = 0;
    for (uint32_t group = 0; group < kGroups; ++group) {
        // p is the caller's own pointer: it has already moved past the bytes read when an error is
        // raised.
        const uint8_t byte = *p++;
        // The bytes E5 8E 26 give 0x65, 0x0E shifted by 7 and 0x26 shifted by 14, together 624485.
        value |= uint64_t{byte & 0x7Fu} << (kGroupBits * group);
        if (!(byte & 0x80))
            return checkU30(value);
    }
    // A fifth byte of 03 adds 0x30000000 and passes, while 04 alone reaches 2^30 and is refused.
    // With 10 the sum reaches 2^32, which 32 bits would have cut to a valid-looking small number.
    value |= uint64_t{*p++} << (kGroupBits * kGroups);
    return checkU30(value);
}

}  // namespace tolvane
