/*
 * Builds a running script environment for tests without the real builtin library: it writes an ABC
 * block that declares the builtin classes, loads it with native-class records, and makes the
 * environments, the toplevel and the class objects from it. The order of the class name list ties
 * these steps together, since a position in it is the class index in the block, in the records and
 * in the toplevel. The constructor must finish its chain from pool to environments to toplevel to
 * Object's class object before other classes can be made, because newClass draws on the toplevel
 * and on Object's prototype. Content blocks are then loaded into the same domain, and their class
 * objects are made on request through newClass. What has to survive collections is held in a
 * rooted record, and the block bytes are kept beside it.
 */
#include "ToplevelRuntime.h"

#include "vm/abc/AbcLoader.h"
#include "vm/abc/ScriptBuffer.h"
#include "vm/compiled/NativeClassEntry.h"
#include "vm/compiled/NativeInitializer.h"
#include "vm/core/AvmCore.h"
#include "vm/core/BaseExecMgr.h"
#include "vm/core/Toplevel.h"
#include "vm/gc/GCRoot.h"
#include "vm/gc/RCPtr.h"
#include "vm/objects/AbcEnv.h"
#include "vm/objects/CodeContext.h"
#include "vm/objects/Domain.h"
#include "vm/objects/DomainEnv.h"
#include "vm/objects/MethodClosure.h"
#include "vm/objects/MethodEnv.h"
#include "vm/objects/ObjectClass.h"
#include "vm/objects/ObjectLayout.h"
#include "vm/objects/PoolObject.h"
#include "vm/objects/ScopeChain.h"
#include "vm/objects/ScopeTypeChain.h"
#include "vm/objects/Traits.h"
#include "vm/values/errors/ErrorClass.h"
#include "vm/values/errors/ErrorObject.h"
#include "vm/values/arrays/ArrayClass.h"
#include "vm/values/vectors/VectorClass.h"
#include "vm/values/arrays/ArrayObject.h"
#include "vm/values/bytes/ByteArrayClass.h"
#include "vm/values/bytes/ByteArrayObject.h"
#include "vm/values/dates/DateObject.h"
#include "vm/values/regexp/RegExpObject.h"
#include "vm/values/strings/String.h"
#include "vm/xml/QNameObject.h"
#include "vm/xml/XMLClass.h"
#include "vm/xml/XMLListObject.h"
#include "vm/xml/XMLObject.h"

#include <cassert>
#include <cstdio>
#include <stdexcept>

namespace tolvane {

namespace {

// The constructor of the error classes, as Error's compiled constructor
// does it: message (the empty string by default), the id (0 by default) and
// the class's name.
uintptr_t errorConstructor(MethodEnv* env, int32_t argc, uintptr_t* argv)
{
    // argv[0] is the new object and is not counted in argc: for two arguments argc is 2, the
    // message is argv[1] and the id argv[2]. The cast is unchecked, so this invoker may be given
    // only to classes whose instances are ErrorObjects.
    auto* error = static_cast<ErrorObject*>(atomToObject(argv[0]));
    AvmCore* c = env->method()->pool()->core();
    error->setMessage(argc >= 1 ? c->atomToString(argv[1])->toAtom() : c->kEmptyString->toAtom());
    error->setErrorID(argc >= 2 ? c->atomToInt32(argv[2]) : 0);
    // The name comes from the traits of the instance, which lets one function serve every error
    // class: a TypeError instance gets "TypeError".
    error->setName(error->traits()->name()->toAtom());
    return kUndefinedAtom;
}

ClassClosure* createNativeErrorClass(VTable* cvtable)
{
    return ClassClosure::createSized<NativeErrorClass>(cvtable);
}

// The creators of the error classes by name; the others are plain native
// error classes.
NativeClassCreator errorClassCreator(const std::string& name)
{
    struct Named {
        const char* name;
        NativeClassCreator creator;
    };
    static const Named kCreators[] = {
        {"Error", [](VTable* v) -> ClassClosure* { return ErrorClass::create(v); }},
        {"ArgumentError", [](VTable* v) -> ClassClosure* { return ArgumentErrorClass::create(v); }},
        {"DefinitionError", [](VTable* v) -> ClassClosure* { return DefinitionErrorClass::create(v); }},
        {"EvalError", [](VTable* v) -> ClassClosure* { return EvalErrorClass::create(v); }},
        {"RangeError", [](VTable* v) -> ClassClosure* { return RangeErrorClass::create(v); }},
        {"ReferenceError", [](VTable* v) -> ClassClosure* { return ReferenceErrorClass::create(v); }},
        {"SecurityError", [](VTable* v) -> ClassClosure* { return SecurityErrorClass::create(v); }},
        {"SyntaxError", [](VTable* v) -> ClassClosure* { return SyntaxErrorClass::create(v); }},
        {"TypeError", [](VTable* v) -> ClassClosure* { return TypeErrorClass::create(v); }},
        {"URIError", [](VTable* v) -> ClassClosure* { return URIErrorClass::create(v); }},
        {"UninitializedError", [](VTable* v) -> ClassClosure* { return UninitializedErrorClass::create(v); }},
        {"VerifyError", [](VTable* v) -> ClassClosure* { return VerifyErrorClass::create(v); }},
    };
    for (const Named& named : kCreators) {
        if (name == named.name)
            return named.creator;
    }
    // Among the listed error classes, IOError, MemoryError and EOFError end here.
    return createNativeErrorClass;
}

// The position is the class index, so the order matters: Object must be 0, and Error (17) through
// EOFError (31) must match the error indexes of Toplevel, which are used directly as positions in
// this list. A new name put before EOFError shifts the ones after it; the end of the list is the
// place that disturbs nothing.
const std::vector<std::string> kBuiltinClassNames = {
    "Object",        "Class",     "Function",     "Array",          "Boolean",       "Namespace",
    "Number",        "int",       "uint",         "String",         "MethodClosure", "Math",
    "Vector",        "Vector$object", "Vector$int", "Vector$uint",  "Vector$double", "Error",
    "DefinitionError", "EvalError", "RangeError", "ReferenceError", "SecurityError", "SyntaxError",
    "TypeError",     "URIError",  "VerifyError",  "UninitializedError", "ArgumentError", "IOError",
    "MemoryError",   "EOFError",  "RegExp",       "Date",           "XML",           "XMLList",
    "QName",         "JSON",      "Dictionary",   "Proxy",          "ByteArray",
    // The tests' own function values (TestFunction), a subclass of Function
    // whose native part is the C++ object.
    "TestFunction",
};

bool isErrorClass(uint32_t index)
{
    // Both ends belong to the range, which holds as long as the error classes stand together in
    // the list with Error first and EOFError last.
    return index >= Toplevel::kErrorClassIndex && index <= Toplevel::kEOFErrorClassIndex;
}

}  // namespace

// Call this once per core, while execMgr is still null. The returned pointer is the same object
// the core now holds.
BaseExecMgr* startExecMgr(AvmCore* core)
{
    assert(!core->execMgr && "a core has one manager");
    auto* mgr = new BaseExecMgr(core, &core->settings);
    core->execMgr = mgr;
    return mgr;
}

// The record lives on the ordinary heap, which the collector does not scan by itself; the root
// makes its fields visible. The arrays have a fixed size because the root is given one address and
// one length at construction, so storage that grew or moved would fall outside it.
struct ToplevelRuntime::Kept {
    static constexpr int kPools = 16;
    static constexpr int kCounted = 256;

    explicit Kept(Krgc::GC* gc) : root(gc, &fields, sizeof fields) {}

    void keepPool(PoolObject* pool)
    {
        // The builtin pool takes the first place, which leaves 15 for loadContent.
        assert(poolCount < kPools);
        fields.pools[poolCount++] = pool;
    }
    void keep(ScriptObject* object)
    {
        // Each newClass and newFunction call takes a place for good. The constructor of the
        // runtime uses 25 (15 error classes and 10 others), so a test has 231 left.
        assert(countedCount < kCounted);
        fields.counted[countedCount++] = object;
    }

    // Scanned by the root; the objects are counted.
    struct Fields {
        Domain* domain = nullptr;
        DomainEnv* domainEnv = nullptr;
        AbcEnv* abcEnv = nullptr;
        Toplevel* toplevel = nullptr;
        CodeContext* codeContext = nullptr;
        PoolObject* pools[kPools] = {};
        RCPtr<ScriptObject*> counted[kCounted];
    } fields;
    // Declared after what it covers: it leaves the collector first.
    Krgc::GCRoot root;
    int poolCount = 0;
    int countedCount = 0;
};

// Adds a class with empty constructors and lists it as a trait of the block's one script. The
// returned index is the one to pass to newClass with the loaded pool.
uint32_t ContentBlock::addClass(std::string_view name, std::string_view base, bool dynamic,
                                std::vector<abctest::Trait> instanceTraits, std::vector<abctest::Trait> classTraits)
{
    abctest::ClassSpec c;
    c.name = builder.qname("", name);
    // Name index 0 means no superclass; among the builtin classes only Object passes an empty
    // base.
    c.superName = base.empty() ? 0 : builder.qname("", base);
    c.flags = dynamic ? 0 : abctest::ClassFlag::Sealed;
    c.iinit = builder.method(abctest::MethodSpec{});
    c.cinit = builder.method(abctest::MethodSpec{});
    c.instanceTraits = std::move(instanceTraits);
    c.classTraits = std::move(classTraits);
    const uint32_t index = builder.addClass(c);
    scriptTraits.push_back(abctest::Trait::classTrait(c.name, 0, index));
    return index;
}

// Closes the block. Each call adds an init method and a script to the builder, so call it once,
// after the last addClass.
std::vector<uint8_t> ContentBlock::bytes()
{
    abctest::ScriptSpec script;
    script.init = builder.method(abctest::MethodSpec{});
    script.traits = scriptTraits;
    builder.script(script);
    return builder.bytes();
}

const std::vector<std::string>& ToplevelRuntime::builtinClassNames()
{
    return kBuiltinClassNames;
}

namespace {

// A method without body: its parameter and return types by name.
uint32_t declaredMethod(abctest::AbcBuilder& b, const std::vector<std::string_view>& params,
                        std::string_view result)
{
    abctest::MethodSpec spec;
    for (std::string_view param : params)
        spec.paramTypes.push_back(b.qname("", param));
    // Types are named in the empty namespace, the same one addClass puts its classes in, so that
    // "Number" here names the class declared in the block.
    spec.returnType = b.qname("", result);
    return b.method(spec);
}

// The typed twins the verifier binds calls to, beside their general
// methods: Math.min and Math._min (class traits), String's indexOf and
// _indexOf (instance traits).
std::vector<abctest::Trait> typedTwins(abctest::AbcBuilder& b, std::string_view className, bool classTraits)
{
    // The caller asks twice for each class, once for instance traits and once for class traits.
    // Math answers only the second question and String only the first; every other combination
    // gets an empty list.
    if (className == "Math" && classTraits)
        return {abctest::Trait::method(b.qname("", "min"), 0, declaredMethod(b, {"Number", "Number"}, "Number")),
                abctest::Trait::method(b.qname("", "_min"), 0, declaredMethod(b, {"int", "int"}, "int"))};
    if (className == "String" && !classTraits)
        return {abctest::Trait::method(b.qname("", "indexOf"), 0, declaredMethod(b, {"String", "Number"}, "int")),
                abctest::Trait::method(b.qname("", "_indexOf"), 0, declaredMethod(b, {"String", "int"}, "int"))};
    return {};
}

}  // namespace

// Declares one class per name in list order, so that the index the builder hands out equals the
// position in the list. Nothing of the runtime is read, so the constructor can call this before
// any pool exists.
std::vector<uint8_t> ToplevelRuntime::builtinBlockBytes()
{
    ContentBlock block;
    for (uint32_t index = 0; index < kBuiltinClassNames.size(); ++index) {
        const std::string& className = kBuiltinClassNames[index];
        // Error itself is left out, otherwise it would be declared as its own base.
        const bool errorSubclass = isErrorClass(index) && index != Toplevel::kErrorClassIndex;
        const bool dynamic = className == "Object" || className == "Array" || className == "XML"
                             || className == "XMLList" || className == "Dictionary" || className == "Function"
                             || isErrorClass(index);
        // Error declares its three variables; the slot layout places the id
        // first, where the native record of Error puts it.
        std::vector<abctest::Trait> traits;
        if (index == Toplevel::kErrorClassIndex) {
            traits.push_back(abctest::Trait::slot(block.qname("message"), 0, 0));
            traits.push_back(abctest::Trait::slot(block.qname("name"), 0, 0));
            traits.push_back(abctest::Trait::slot(block.qname("_errorID"), 0, block.qname("int")));
        }
        // Function's class method makes the empty function.
        std::vector<abctest::Trait> classTraits;
        if (className == "Function")
            classTraits.push_back(abctest::Trait::method(block.qname("emptyCtor"), 0, block.builder.method({})));
        for (abctest::Trait& twin : typedTwins(block.builder, className, false))
            traits.push_back(std::move(twin));
        for (abctest::Trait& twin : typedTwins(block.builder, className, true))
            classTraits.push_back(std::move(twin));
        // Object has no base, TypeError and the other error subclasses extend Error, TestFunction
        // extends Function, and the rest extend Object. Each base stands earlier in the list than
        // the classes that extend it.
        const char* base = index == 0 ? "" : errorSubclass ? "Error" : className == "TestFunction" ? "Function" : "Object";
        block.addClass(className, base, dynamic, std::move(traits), std::move(classTraits));
    }
    return block.bytes();
}

ToplevelRuntime::ToplevelRuntime(AvmCore* owner) : core(owner)
{
    Krgc::GC* gc = core->gc;
    // Made before the first collector object, so that each one can be stored under the root as
    // soon as it is created.
    m_kept = std::make_unique<Kept>(gc);

    // The native-class records of the builtin block: instances of Class are
    // class objects.
    std::vector<NativeClassEntry> entries;
    std::vector<const NativeClassEntry*> records;
    for (uint32_t index = 0; index < kBuiltinClassNames.size(); ++index) {
        // Zeroed first: a class that no branch below mentions, such as Math, keeps instance size 0
        // and no creator.
        NativeClassEntry entry{};
        entry.classIndex = static_cast<int32_t>(index);
        // Size and slot offset are equal, so the slots of the class object begin right behind its
        // native part. Most entries below follow the same pattern for instances; Error is the
        // exception.
        entry.classSize = ObjectLayout::kClassClosureSize;
        entry.classSlotsOffset = ObjectLayout::kClassClosureSize;
        if (kBuiltinClassNames[index] == "TestFunction") {
            entry.instanceSize = sizeof(TestFunction);
            entry.instanceSlotsOffset = sizeof(TestFunction);
        }
        if (kBuiltinClassNames[index] == "Class") {
            entry.instanceSize = ObjectLayout::kClassClosureSize;
            entry.instanceSlotsOffset = ObjectLayout::kClassClosureSize;
        }
        if (kBuiltinClassNames[index] == "Function") {
            entry.instanceSize = ObjectLayout::kFunctionObjectSize;
            entry.instanceSlotsOffset = ObjectLayout::kFunctionObjectSize;
        }
        if (kBuiltinClassNames[index] == "MethodClosure") {
            entry.instanceSize = sizeof(MethodClosure);
            entry.instanceSlotsOffset = sizeof(MethodClosure);
        }
        // Error's own variables start inside its native part; its subclasses
        // add none.
        if (isErrorClass(index)) {
            entry.instanceSize = ErrorObject::kNativeSize;
            entry.instanceSlotsOffset =
                index == Toplevel::kErrorClassIndex ? ErrorObject::kSlotsOffset : ErrorObject::kNativeSize;
            // Read back from the class traits when the error class objects are made further down.
            entry.creator = errorClassCreator(kBuiltinClassNames[index]);
        }
        // The XML values' native parts (their classes are made by the XML
        // tests with their own creators).
        if (kBuiltinClassNames[index] == "XML") {
            entry.classSize = entry.classSlotsOffset = sizeof(XMLClass);
            entry.instanceSize = entry.instanceSlotsOffset = sizeof(XMLObject);
        }
        if (kBuiltinClassNames[index] == "XMLList")
            entry.instanceSize = entry.instanceSlotsOffset = sizeof(XMLListObject);
        if (kBuiltinClassNames[index] == "QName")
            entry.instanceSize = entry.instanceSlotsOffset = sizeof(QNameObject);
        if (kBuiltinClassNames[index] == "Array") {
            entry.instanceSize = sizeof(ArrayObject);
            entry.instanceSlotsOffset = sizeof(ArrayObject);
        }
        // The vectors' native parts; Vector.<*>'s class object holds its
        // element type.
        const std::string& vectorName = kBuiltinClassNames[index];
        if (vectorName == "Vector$int")
            entry.instanceSize = entry.instanceSlotsOffset = sizeof(IntVectorObject);
        if (vectorName == "Vector$uint")
            entry.instanceSize = entry.instanceSlotsOffset = sizeof(UIntVectorObject);
        if (vectorName == "Vector$double")
            entry.instanceSize = entry.instanceSlotsOffset = sizeof(DoubleVectorObject);
        if (vectorName == "Vector$object" || vectorName == "Vector")
            entry.instanceSize = entry.instanceSlotsOffset = sizeof(ObjectVectorObject);
        if (vectorName == "Vector$object")
            entry.classSize = entry.classSlotsOffset = sizeof(ObjectVectorClass);
        if (kBuiltinClassNames[index] == "ByteArray") {
            entry.classSize = sizeof(ByteArrayClass);
            entry.classSlotsOffset = sizeof(ByteArrayClass);
            entry.instanceSize = sizeof(ByteArrayObject);
            entry.instanceSlotsOffset = sizeof(ByteArrayObject);
            entry.creator = [](VTable* v) -> ClassClosure* { return ByteArrayClass::create(v); };
        }
        if (kBuiltinClassNames[index] == "RegExp") {
            entry.instanceSize = sizeof(RegExpObject);
            entry.instanceSlotsOffset = sizeof(RegExpObject);
        }
        if (kBuiltinClassNames[index] == "Date") {
            entry.instanceSize = sizeof(DateObject);
            entry.instanceSlotsOffset = sizeof(DateObject);
        }
        entries.push_back(entry);
    }
    // A separate pass, because push_back may move the entries while the vector grows and would
    // leave earlier addresses dangling. From here on entries must not change size.
    for (const NativeClassEntry& entry : entries)
        records.push_back(&entry);
    // Moved into m_blocks so that the bytes belong to the runtime; the raw pointers given to the
    // initializer and the script buffer below would otherwise refer to a local.
    const auto& bytes = m_blocks.emplace_back(builtinBlockBytes());
    NativeInitializer natives;
    natives.core = core;
    natives.abcData = bytes.data();
    natives.abcLength = static_cast<uint32_t>(bytes.size());
    natives.classes = records.data();
    natives.classCount = static_cast<uint32_t>(records.size());

    domain = m_kept->fields.domain = Domain::create(core, nullptr);
    ScriptBuffer* code = ScriptBuffer::create(gc, bytes.data(), static_cast<uint32_t>(bytes.size()));
    // The toplevel argument is null because the toplevel is made from abcEnv, which in turn needs
    // this pool.
    builtinPool = AbcLoader::loadAbcBlock(core, code, nullptr, domain, &natives, kApiMask);
    m_kept->keepPool(builtinPool);
    core->builtinPool = builtinPool;
    core->builtinDomain = domain;

    // Each object here is an argument of a later one: the domain environment goes into the code
    // context, that into the ABC environment, and that into the toplevel. Each is stored in the
    // rooted fields before the next allocation, which could start a collection.
    domainEnv = m_kept->fields.domainEnv = DomainEnv::create(core, domain, nullptr);
    const uint32_t* flags = core->currentCompatibilityFlags();
    m_kept->fields.codeContext = new (gc, Krgc::GC::kZero | Krgc::GC::kContainsPointers) CodeContext(domainEnv, flags);
    abcEnv = m_kept->fields.abcEnv = AbcEnv::create(gc, builtinPool, m_kept->fields.codeContext);
    toplevel = m_kept->fields.toplevel = core->createToplevel(abcEnv);
    // The domain environment existed before the toplevel, so the link back is set afterwards.
    domainEnv->setToplevel(toplevel);

    // Object first: every other prototype delegates to Object's.
    Traits* objectClassTraits = builtinPool->classAt(0);
    objectClassTraits->checkOverridesInHierarchy(toplevel);
    objectClassTraits->itraits()->checkOverridesInHierarchy(toplevel);
    // Object cannot go through newClass, which reads objectClass for the prototype's delegate, the
    // very object being made here. Its instances use the toplevel's own object vtable instead of a
    // new one.
    VTable* cvtable = core->newVTable(objectClassTraits, toplevel->classVTable(), toplevel);
    cvtable->instanceVTable = toplevel->objectVTable();
    // Object's class object stores itself in the toplevel and makes
    // Object.prototype without delegate.
    objectClass = ObjectClass::create(cvtable);

    // The error classes make error objects; their constructors store the
    // message and the id. Each subclass extends Error's instances.
    ClassClosure* errorBase = nullptr;
    // Error comes first with a null base, so it builds on Object's instances. The end of that pass
    // sets errorBase, and indexes 18 to 31 then build on Error.
    for (uint32_t index = Toplevel::kErrorClassIndex; index <= Toplevel::kEOFErrorClassIndex; ++index) {
        Traits* classTraits = builtinPool->classAt(index);
        auto creator = reinterpret_cast<NativeClassCreator>(classTraits->nativeCreator());
        ClassClosure* cls = newClass(classTraits, errorBase, creator);
        // Needs the finished class object, because the environment is stored in its instance
        // vtable.
        giveConstructor(cls, errorConstructor);
        toplevel->setBuiltinClass(index, cls);
        if (index == Toplevel::kErrorClassIndex)
            errorBase = cls;
    }

    auto classNamed = [&](const char* className) {
        // Each call makes a new class object rather than looking up an existing one, so a class
        // should be requested once. An unknown name throws, so a typing slip ends the setup at
        // once.
        for (uint32_t index = 0; index < kBuiltinClassNames.size(); ++index) {
            if (kBuiltinClassNames[index] == className)
                return newClass(builtinPool, index);
        }
        throw std::logic_error("no such builtin class");
    };
    toplevel->classClass = classNamed("Class");
    // Must come before the TestFunction step below, which passes functionClass as the base.
    toplevel->functionClass = classNamed("Function");
    toplevel->booleanClass = classNamed("Boolean");
    for (uint32_t index = 0; index < kBuiltinClassNames.size(); ++index) {
        // The result is not stored here; newClass has already put it among the kept objects.
        if (kBuiltinClassNames[index] == "Namespace")
            newClass(builtinPool->classAt(index), nullptr,
                     [](VTable* v) -> ClassClosure* { return NamespaceClass::create(v); });
    }
    // Array's class object registers itself and makes an Array prototype.
    for (uint32_t index = 0; index < kBuiltinClassNames.size(); ++index) {
        if (kBuiltinClassNames[index] == "Array")
            newClass(builtinPool->classAt(index), nullptr, [](VTable* v) -> ClassClosure* { return ArrayClass::create(v); });
    }
    for (uint32_t index = 0; index < kBuiltinClassNames.size(); ++index) {
        if (kBuiltinClassNames[index] == "TestFunction")
            m_testFunctionClass = newClass(builtinPool->classAt(index), toplevel->functionClass);
    }
    toplevel->numberClass = classNamed("Number");
    toplevel->intClass = classNamed("int");
    toplevel->uintClass = classNamed("uint");
    toplevel->stringClass = classNamed("String");
}

ToplevelRuntime::~ToplevelRuntime()
{
    // The body runs before the members are destroyed, so the core lets go of the pool and domain
    // while the kept record still holds them. The core has to outlive the runtime.
    core->builtinPool = nullptr;
    core->builtinDomain = nullptr;
}

// Loads a test's block into the domain of the builtin classes, so its classes can name those as
// bases. No class object is made yet: call newClass with the returned pool and a class index for
// each one needed. The pool stays rooted until the runtime goes.
PoolObject* ToplevelRuntime::loadContent(std::vector<uint8_t> bytes)
{
    const auto& kept = m_blocks.emplace_back(std::move(bytes));
    NativeInitializer plain;
    plain.core = core;
    plain.abcData = kept.data();
    plain.abcLength = static_cast<uint32_t>(kept.size());
    ScriptBuffer* code = ScriptBuffer::create(core->gc, kept.data(), static_cast<uint32_t>(kept.size()));
    // Unlike the builtin block, content is loaded with the finished toplevel and an initializer
    // without class records.
    PoolObject* pool = AbcLoader::loadAbcBlock(core, code, toplevel, domain, &plain, kApiMask);
    m_kept->keepPool(pool);
    return pool;
}

// Makes the class object and its instance vtable from the class traits. A null base means Object's
// instances. If the creator left no prototype, a plain object delegating to Object's prototype is
// given; a prototype the creator made is kept and, when there is a base, delegates to that of the
// base, as TypeError's would to Error's.
ClassClosure* ToplevelRuntime::newClass(Traits* classTraits, ClassClosure* base, ClassCreator creator)
{
    classTraits->checkOverridesInHierarchy(toplevel);
    Traits* instanceTraits = classTraits->itraits();
    instanceTraits->checkOverridesInHierarchy(toplevel);
    VTable* baseVTable = base ? base->ivtable() : toplevel->objectVTable();
    VTable* ivtable = core->newVTable(instanceTraits, baseVTable, toplevel);
    VTable* cvtable = core->newVTable(classTraits, toplevel->classVTable(), toplevel);
    // Set before the creator runs: cvtable is all the creator receives, so this is its way to the
    // instance side.
    cvtable->instanceVTable = ivtable;
    ClassClosure* cls = creator(cvtable);
    // Kept before the prototype is made, since that allocation may start a collection while the
    // class object is held only by a local.
    m_kept->keep(cls);
    // A class object that made its own prototype keeps it (under its base
    // class's prototype).
    if (!cls->prototypePtr())
        cls->setPrototype(ScriptObject::create(toplevel->objectVTable(), objectClass->prototypePtr()));
    else if (base)
        cls->prototypePtr()->setDelegate(base->prototypePtr());
    return cls;
}

// Gives instances of cls a native constructor in two parts: the invoker goes on the init method of
// the instance traits, and an environment for that method goes into the instance vtable. Both are
// needed for construction to reach the invoker.
void ToplevelRuntime::giveConstructor(ClassClosure* cls, MethodInfo::Invoker invoker)
{
    Traits* instanceTraits = cls->traits()->itraits();
    MethodInfo* init = instanceTraits->init();
    init->setEntries(nullptr, invoker);
    Krgc::GC* gc = core->gc;
    ScopeTypeChain* types = ScopeTypeChain::create(gc, instanceTraits, nullptr, nullptr, 0, nullptr, nullptr);
    ScopeChain* scope = ScopeChain::create(gc, cls->ivtable(), abcEnv, types, nullptr, core->publicNamespace);
    // Built on this very init method, because errorConstructor finds the core through
    // env->method()->pool().
    cls->ivtable()->initEnvironment = MethodEnv::create(gc, init, scope);
}

ClassClosure* ToplevelRuntime::newClass(PoolObject* pool, uint32_t classIndex, ClassClosure* base)
{
    return newClass(pool->classAt(classIndex), base);
}

// Only creates the instance; no constructor is called here, so an error made this way has not had
// its message, id or name set by errorConstructor. The result is not kept, so the caller must hold
// it where the collector can see it.
ScriptObject* ToplevelRuntime::newInstance(ClassClosure* cls)
{
    VTable* ivtable = cls->ivtable();
    return ivtable->createInstanceHook(cls, ivtable);
}

CaughtError ToplevelRuntime::describeError(Atom value)
{
    // Returned with its defaults when the value is a primitive, null or an object other than an
    // error, so callers can pass whatever was thrown.
    CaughtError out;
    if (!isNonNullObject(value))
        return out;
    auto* error = dynamic_cast<ErrorObject*>(atomToObject(value));
    if (!error)
        return out;
    AvmCore* c = error->core();
    // Taken from the traits, not from the name property, so a script that assigns to name does not
    // change it.
    out.className = displayText(error->traits()->name());
    out.id = error->errorID();
    out.message = displayText(c->atomToString(error->messageAtom()));
    return out;
}

// A plain object with Object's vtable and prototype. Unlike the result of newFunction, it is not
// kept, so holding it is up to the caller.
ScriptObject* ToplevelRuntime::newObject()
{
    return ScriptObject::create(toplevel->objectVTable(), objectClass->prototypePtr());
}

// Makes a function value that the runtime holds until it is destroyed, so a test may store the
// bare pointer.
TestFunction* ToplevelRuntime::newFunction()
{
    ClassClosure* functionClass = toplevel->functionClass;
    VTable* ivtable = m_testFunctionClass->ivtable();
    const Traits* t = ivtable->traits;
    // The constructor's record gives sizeof(TestFunction) as the instance size; if the two
    // differed, the slots would not begin where the C++ object ends.
    assert(t->nativeSize() == sizeof(TestFunction) && "the native part is the C++ object");
    // operator new already counts the C++ object, so only the slot bytes behind it are added: an
    // instance size of 80 with a native part of 64 would give 16.
    const size_t extra = t->instanceSize() - t->nativeSize();
    auto* function = new (core->gc, extra, Krgc::GC::kZero) TestFunction(ivtable, functionClass->prototypePtr());
    m_kept->keep(function);
    return function;
}

// Turns a string into plain ASCII for comparing and printing in tests; null gives the empty
// string, as an empty one does.
std::string displayText(const String* string)
{
    std::string out;
    for (int32_t i = 0; string && i < string->length(); ++i) {
        const uint16_t unit = string->charCodeAt(i);
        if (unit < 0x80) {
            out.push_back(static_cast<char>(unit));
        } else {
            // A unit needs at most four hex digits, so the escape takes 6 characters and the
            // terminator, 7 of the 12.
            char escaped[12];
            std::snprintf(escaped, sizeof escaped, "\\u%04X", unit);
            out += escaped;
        }
    }
    return out;
}

}  // namespace tolvane
