// The global context of the code of one ABC environment. Every VTable
// points to its toplevel, and every late-bound operation, global function
// and error of running code goes through it.
//
// It holds the environment it was created for, the table of the builtin
// block's class objects (filled on demand), the VTables of plain objects and
// of class objects, counted references to the class objects the runtime uses
// most, and the hooks the player's toplevel overrides. Its operations are:
//   - the builtin classes and their accessors, and the throw family through
//     which the whole machine raises ActionScript errors (Toplevel.cpp);
//   - the late-bound property operations on values of any kind, the type
//     operators, and the E4X name conversions (ToplevelProperties.cpp,
//     ToplevelTypes.cpp, ToplevelNames.cpp);
//   - the natives of the global functions (ToplevelGlobals.cpp).
//
// Binding words (TraitsBindings.h) steer the property operations: kind 0 is
// no binding (the dynamic properties of an object, or the prototype of a
// primitive's class), 1 a method, 2 and 3 a variable or constant slot, 4 a
// binding no Traits produces (read as undefined, written as nothing), 5, 6
// and 7 a getter, a setter or both. Primitive values have no properties of
// their own: strings belong to String, namespaces to Namespace, booleans to
// Boolean and numbers to Number, whose prototypes answer for them.
#pragma once

#include "vm/core/Atom.h"
#include "vm/gc/GCFinalizedObject.h"
#include "vm/gc/WriteBarrier.h"
#include "vm/gc/WriteBarrierRC.h"

#include <cstdint>

namespace tolvane {

class AbcEnv;
class AvmCore;
class ClassClosure;
class DataInput;
class DataOutput;
class MethodEnv;
class Multiname;
class Namespace;
class ScopeChain;
class ScriptEnv;
class ScriptObject;
class String;
class Traits;
class VTable;

class Toplevel : public Krgc::GCFinalizedObject {
public:
    // Indices of classes in the builtin block.
    enum BuiltinClassIndex : uint32_t {
        kErrorClassIndex = 17,
        kDefinitionErrorClassIndex = 18,
        kEvalErrorClassIndex = 19,
        kRangeErrorClassIndex = 20,
        kReferenceErrorClassIndex = 21,
        kSecurityErrorClassIndex = 22,
        kSyntaxErrorClassIndex = 23,
        kTypeErrorClassIndex = 24,
        kURIErrorClassIndex = 25,
        kVerifyErrorClassIndex = 26,
        kUninitializedErrorClassIndex = 27,
        kArgumentErrorClassIndex = 28,
        kIOErrorClassIndex = 29,
        kMemoryErrorClassIndex = 30,
        kEOFErrorClassIndex = 31,
        kRegExpClassIndex = 32,
        kDateClassIndex = 33,
        kXMLClassIndex = 34,
        kXMLListClassIndex = 35,
        kQNameClassIndex = 36,
        kByteArrayClassIndex = 40,
    };

    // The toplevel of a pool environment: an empty builtin class table of
    // one entry per class of the core's builtin pool, and the VTables of
    // plain objects (Object's instances) and of class objects (Class's
    // instances, over the first) with their scope chains.
    explicit Toplevel(AbcEnv* abcEnv);
    ~Toplevel() override;

    // ---- Hooks of the player's toplevel, in slot order

    // The API class of an index of the API's block; null here.
    virtual ClassClosure* apiClass(int32_t index);
    // Whether the sampler's natives answer this caller; true here.
    virtual bool samplerTrusted(ScriptObject* caller);
    // The code page of a character-set name; 0 here.
    virtual uint32_t codePageForCharSet(String* charSet);
    // Text of count bytes of input in a code page; the empty string here.
    virtual String* decodeMultiByte(uint32_t codePage, uint32_t count, DataInput* input);
    // Writes text in a code page; nothing here.
    virtual void encodeMultiByte(uint32_t codePage, String* text, DataOutput* output);
    // 8-bit text without byte-order mark in the system code page, or null
    // for the caller to decode it as UTF-8; null here.
    virtual String* decodeSystemCodePage(const char* text, int32_t length);
    // Encoded objects: ArgumentError 1508 naming "objectEncoding" here.
    virtual Atom readObjectWithEncoding(uint32_t encoding, DataInput* input);
    virtual void writeObjectWithEncoding(uint32_t encoding, DataOutput* output, Atom value);
    // Called last by the ByteArray constructor; nothing here.
    virtual void initByteArray(ScriptObject* byteArray);

    // ---- Environment

    AbcEnv* abcEnv() const { return m_abcEnv; }
    AvmCore* core() const { return m_core; }
    // The script environment of the builtin block's entry script, set by the
    // code that prepares the builtin block.
    ScriptEnv* builtinScriptEnv() const { return m_builtinScriptEnv; }
    void setBuiltinScriptEnv(ScriptEnv* env) { m_builtinScriptEnv = env; }
    VTable* objectVTable() const { return m_objectVTable; }
    VTable* classVTable() const { return m_classVTable; }
    void setObjectVTable(VTable* vtable) { m_objectVTable = vtable; }
    void setClassVTable(VTable* vtable) { m_classVTable = vtable; }
    // Kept when Object's, and when Vector.<Object>'s, class is created.
    ScopeChain* objectClassScope() const { return m_objectClassScope; }
    ScopeChain* vectorClassScope() const { return m_vectorClassScope; }
    ScopeChain* vectorInstanceScope() const { return m_vectorInstanceScope; }
    void setObjectClassScope(ScopeChain* scope) { m_objectClassScope = scope; }
    void setVectorScopes(ScopeChain* classScope, ScopeChain* instanceScope);
    // The global object of the script that defines name, as seen from env's
    // domain, its initialiser run first when it has not run; null when no
    // script defines the name (an ambiguous one raises ReferenceError 1008).
    // Compiled code reads a defined class from a slot of that global.
    ScriptObject* findScriptGlobalForName(MethodEnv* env, const Multiname* name);

    // ---- Builtin classes

    uint32_t builtinClassCount() const { return m_builtinClassCount; }
    // The class object of builtin class index, resolved and stored in the
    // table.
    ClassClosure* resolveBuiltinClass(uint32_t index);
    // The table entry, or its resolution.
    ClassClosure* builtinClass(uint32_t index);
    // Stores a resolved class object into the table (counted).
    void setBuiltinClass(uint32_t index, ClassClosure* cls);
    // The class object of class index of the pool of env's block, resolved
    // as a builtin class is and stored nowhere.
    ClassClosure* resolvePoolClass(uint32_t index, MethodEnv* env);

    ClassClosure* errorClass() { return builtinClass(kErrorClassIndex); }
    ClassClosure* evalErrorClass() { return builtinClass(kEvalErrorClassIndex); }
    ClassClosure* rangeErrorClass() { return builtinClass(kRangeErrorClassIndex); }
    ClassClosure* referenceErrorClass() { return builtinClass(kReferenceErrorClassIndex); }
    ClassClosure* securityErrorClass() { return builtinClass(kSecurityErrorClassIndex); }
    ClassClosure* typeErrorClass() { return builtinClass(kTypeErrorClassIndex); }
    ClassClosure* verifyErrorClass() { return builtinClass(kVerifyErrorClassIndex); }
    ClassClosure* argumentErrorClass() { return builtinClass(kArgumentErrorClassIndex); }
    ClassClosure* ioErrorClass() { return builtinClass(kIOErrorClassIndex); }
    ClassClosure* memoryErrorClass() { return builtinClass(kMemoryErrorClassIndex); }
    ClassClosure* regExpClass() { return builtinClass(kRegExpClassIndex); }
    ClassClosure* dateClass() { return builtinClass(kDateClassIndex); }
    ClassClosure* xmlClass() { return builtinClass(kXMLClassIndex); }
    ClassClosure* xmlListClass() { return builtinClass(kXMLListClassIndex); }
    ClassClosure* qnameClass() { return builtinClass(kQNameClassIndex); }
    ClassClosure* byteArrayClass() { return builtinClass(kByteArrayClassIndex); }

    // ---- Throw family: each raises and never returns

    [[noreturn]] void throwError(int32_t id);
    [[noreturn]] void throwErrorArgs1(int32_t id, String* arg1);
    [[noreturn]] void throwEvalError(int32_t id);
    [[noreturn]] void throwRangeError(int32_t id);
    [[noreturn]] void throwRangeErrorArgs1(int32_t id, String* arg1);
    [[noreturn]] void throwRangeErrorArgs2(int32_t id, String* arg1, String* arg2);
    [[noreturn]] void throwRangeErrorArgs3(int32_t id, String* arg1, String* arg2, String* arg3);
    [[noreturn]] void throwTypeError(int32_t id);
    // Either argument may be null (its placeholder disappears).
    [[noreturn]] void throwTypeErrorArgs2(int32_t id, String* arg1, String* arg2);
    [[noreturn]] void throwTypeErrorArgs3(int32_t id, String* arg1, String* arg2, String* arg3);
    // name: 8-bit text, each byte one character, printed as a name in the
    // public namespace of the current API version.
    [[noreturn]] void throwTypeErrorWithName(int32_t id, const char* name);
    // TypeError 2007 for a null parameter, named as throwTypeErrorWithName
    // names it.
    [[noreturn]] void throwNullParameterError(const char* name);
    [[noreturn]] void throwReferenceErrorForName(int32_t id, const Multiname* name);
    [[noreturn]] void throwReferenceErrorForNameOn(int32_t id, const Multiname* name, const Traits* traits);
    [[noreturn]] void throwArgumentErrorArgs1(int32_t id, String* arg1);
    [[noreturn]] void throwArgumentErrorArgs2(int32_t id, String* arg1, String* arg2);
    // text: UTF-8; null gives the empty string.
    [[noreturn]] void throwArgumentErrorWithName(int32_t id, const char* text);
    [[noreturn]] void throwVerifyError(int32_t id);
    [[noreturn]] void throwVerifyErrorArgs1(int32_t id, String* arg1);
    [[noreturn]] void throwVerifyErrorArgs2(int32_t id, String* arg1, String* arg2);
    [[noreturn]] void throwVerifyErrorArgs3(int32_t id, String* arg1, String* arg2, String* arg3);
    [[noreturn]] void throwMemoryError(int32_t id);
    [[noreturn]] void throwEOFError(int32_t id);
    [[noreturn]] void throwIOError(int32_t id);

    // An ABC variable-length unsigned integer of up to five bytes, seven
    // bits each, least significant first; p advances past it. A value of
    // 2^30 or more raises VerifyError 1107.
    uint32_t readU30(const uint8_t*& p);

    // ---- Values and types (ToplevelTypes.cpp)

    // The Traits of a value: an object's own; String, Namespace, Boolean or
    // Number for the primitives. Null raises TypeError 1009, undefined 1010.
    Traits* traitsOfAtom(Atom value);
    // An object's VTable, or the instance VTable of a primitive's class.
    VTable* vtableOfAtom(Atom value);
    // The binding of a name in traits and its bases: 0 for no Traits and for
    // names that are attributes, runtime names or lack a local name or a
    // namespace. A namespace-set name matching two bindings raises TypeError
    // 1008.
    uint32_t getBinding(Traits* traits, const Multiname* name);
    // The same, also answering the Traits that declares the binding.
    uint32_t findBindingChecked(Traits* traits, const Multiname* name, Traits*& declarer);
    // The instance Traits of the right operand of is and as: TypeError 1009
    // (1010 for undefined) for a non-object, 1041 for an object that is no
    // class.
    Traits* classOperandTraits(Atom classValue);
    // The value converted to type (never the untyped any); TypeError 1034
    // when it is not of the type.
    Atom coerce(Atom value, Traits* type);
    // value instanceof ctor: the true or false Atom.
    Atom instanceOf(Atom value, Atom ctor);
    // name in obj: the true or false Atom.
    Atom inOperator(Atom name, Atom obj);

    // ---- Property operations (ToplevelProperties.cpp). obj is any value,
    // vtable its VTable (vtableOfAtom); argv[0] is the receiver slot and
    // argv[1..argc] the arguments.

    Atom getProperty(Atom obj, const Multiname* name, VTable* vtable);
    void setProperty(Atom obj, const Multiname* name, Atom value, VTable* vtable);
    void setPropertyWithBinding(Atom obj, const Multiname* name, Atom value, VTable* vtable, uint32_t binding);
    Atom callPropertyWithBinding(Atom obj, const Multiname* name, int32_t argc, Atom* argv, VTable* vtable,
                                 uint32_t binding);
    // new applied to a property of argv[0].
    Atom constructProperty(const Multiname* name, int32_t argc, Atom* argv, VTable* vtable);
    // Vector.<T>: TypeError 1127 for anything but an object.
    Atom applyType(Atom factory, int32_t argc, Atom* argv);
    bool hasProperty(Atom obj, const Multiname* name, VTable* vtable);

    // ---- E4X names (ToplevelNames.cpp)

    // E4X ToAttributeName: a QName object marked as an attribute name, as
    // an object Atom.
    Atom toAttributeName(Atom value);
    // E4X ToXMLName of a runtime name.
    void runtimeNameToMultiname(Atom name, Multiname& out);
    // The default XML namespace in force; TypeError 1082 when none is set.
    Namespace* currentDefaultNamespace();
    // A compile-time multiname with the default XML namespace added.
    void applyDefaultXmlNamespace(const Multiname& in, Multiname& out);

    // ---- Global functions (ToplevelGlobals.cpp): the natives of the
    // package-level functions, given the script's global object. A null
    // string stands for "null".

    static String* escape(ScriptObject* self, String* in);
    static String* unescape(ScriptObject* self, String* in);
    static String* encodeURI(ScriptObject* self, String* uri);
    static String* encodeURIComponent(ScriptObject* self, String* uri);
    static String* decodeURI(ScriptObject* self, String* uri);
    static String* decodeURIComponent(ScriptObject* self, String* uri);
    static double parseInt(ScriptObject* self, String* in, int32_t radix);
    static double parseFloat(ScriptObject* self, String* in);
    static bool isNaN(ScriptObject* self, double value);
    static bool isFinite(ScriptObject* self, double value);
    static bool isXMLName(ScriptObject* self, Atom value);
    static bool bugzilla(ScriptObject* self, int32_t n);

    // ---- The class objects the runtime uses most; each class object's
    // constructor stores itself here (counted).

    Krgc::WriteBarrierRC<ClassClosure*> arrayClass;
    Krgc::WriteBarrierRC<ClassClosure*> booleanClass;
    Krgc::WriteBarrierRC<ClassClosure*> classClass;
    Krgc::WriteBarrierRC<ClassClosure*> functionClass;
    Krgc::WriteBarrierRC<ClassClosure*> methodClosureClass;
    Krgc::WriteBarrierRC<ClassClosure*> namespaceClass;
    Krgc::WriteBarrierRC<ClassClosure*> numberClass;
    Krgc::WriteBarrierRC<ClassClosure*> intClass;
    Krgc::WriteBarrierRC<ClassClosure*> uintClass;
    Krgc::WriteBarrierRC<ClassClosure*> objectClass;
    Krgc::WriteBarrierRC<ClassClosure*> vectorIntClass;
    Krgc::WriteBarrierRC<ClassClosure*> vectorDoubleClass;
    Krgc::WriteBarrierRC<ClassClosure*> vectorUIntClass;
    Krgc::WriteBarrierRC<ClassClosure*> vectorObjectClass;
    Krgc::WriteBarrierRC<ClassClosure*> vectorClass;
    Krgc::WriteBarrierRC<ClassClosure*> stringClass;

private:
    // The method environments run the scope and index operations on the
    // same primitive-value steps.
    friend class MethodEnv;

    // VerifyError, or in verify-all mode "VERIFY FAILED: " and the message on
    // the console and the end of the process with status 1.
    [[noreturn]] void raiseVerifyError(int32_t id, String* arg1 = nullptr, String* arg2 = nullptr,
                                       String* arg3 = nullptr);
    // The raise of every error of the family, through ErrorClass::throwError:
    // the error class constructed with the formatted message and the id,
    // unwinding to the innermost exception frame.
    [[noreturn]] void raise(ClassClosure* errorClass, int32_t id, String* arg1 = nullptr, String* arg2 = nullptr,
                            String* arg3 = nullptr);
    // URIError 1052 naming the function.
    [[noreturn]] void throwURIError(const char* function);
    // The message text of an 8-bit name in the current API's public
    // namespace.
    String* nameText(const char* name);
    // The global object of the script that defines a builtin class's name.
    Atom findBuiltinDefinition(const Multiname& name, MethodEnv* env);
    ClassClosure* resolveClassOf(Traits* classTraits, MethodEnv* env);

    // ---- Helpers of the property operations

    // The class object of a primitive's class (String, Namespace, Boolean or
    // Number); null and undefined raise TypeError 1009 and 1010.
    ClassClosure* classOfPrimitive(Atom value);
    // The prototype at which lookups on a primitive start.
    ScriptObject* prototypeOfPrimitive(Atom value);
    // The object a lookup starts at: the object itself, or a primitive's
    // class prototype.
    ScriptObject* lookupStart(Atom value);
    // TypeError 1009 for null, 1010 for undefined.
    [[noreturn]] void throwNullOrUndefined(Atom value);
    // TypeError 1006 naming "value".
    [[noreturn]] void throwNotAFunction();
    // The value of a slot as it is stored, when it is an object: non-null
    // objects of Atom and object slots; null for everything else.
    ScriptObject* slotObject(Atom obj, uint32_t slotIndex, VTable* vtable);
    // The object a call or construction through a binding other than a
    // method reaches: the object in a slot, the getter's result, or a
    // primitive's prototype property; null when that is no object.
    // ReferenceError 1077 for a setter alone.
    ScriptObject* calleeOf(Atom obj, const Multiname* name, VTable* vtable, uint32_t binding);
    // The method environment of a dispatch index of a linked VTable;
    // VerifyError 1107 for a VTable that was never linked.
    MethodEnv* linkedMethodEnv(VTable* vtable, uint32_t index);
    // The method of a method binding bound to obj (MethodClosure.h).
    Atom boundMethod(Atom obj, VTable* vtable, uint32_t binding);
    // Invokes the getter, or the setter, of an accessor binding.
    Atom invokeGetter(Atom obj, VTable* vtable, uint32_t binding);
    void invokeSetter(Atom obj, Atom value, VTable* vtable, uint32_t binding);
    // The printed name and the type name of a ReferenceError.
    [[noreturn]] void throwReferenceErrorOn(int32_t id, const Multiname* name, const Traits* traits);

    Krgc::WriteBarrier<AbcEnv*> m_abcEnv;
    // Collector memory, scanned: one counted class object per builtin class.
    Krgc::WriteBarrier<ClassClosure**> m_builtinClasses;
    Krgc::WriteBarrier<ScriptEnv*> m_builtinScriptEnv;
    Krgc::WriteBarrier<VTable*> m_objectVTable;
    Krgc::WriteBarrier<VTable*> m_classVTable;
    Krgc::WriteBarrier<ScopeChain*> m_objectClassScope;
    Krgc::WriteBarrier<ScopeChain*> m_vectorClassScope;
    Krgc::WriteBarrier<ScopeChain*> m_vectorInstanceScope;
    // The core, reached through the environment's pool, kept at hand.
    AvmCore* m_core;
    uint32_t m_builtinClassCount = 0;
};

}  // namespace tolvane
