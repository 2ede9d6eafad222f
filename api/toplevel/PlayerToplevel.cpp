/*
 * Gives native code its way into the script world of one movie: builtin classes and traits by
 * numeric id, checked conversion of script arguments to native values, calls and constructions
 * described by signature strings, and lookup of definitions by name. Classes and traits are
 * resolved on first use from the playerglobal pool and kept in two tables indexed by class id,
 * which works once create has set both the pool and its script environment. Calls and property
 * reads all build their names through publicNameOn, and the constructors of points, rectangles and
 * the like go through constructWithSignature. Failed checks leave by raising a script error, so
 * the code after them relies on the throw helpers not returning.
 */
#include "api/toplevel/PlayerToplevel.h"

#include "player/core/script/ApiBlock.h"
#include "player/core/script/PlayerAvmCore.h"
#include "player/foundation/geometry/ColorTransform.h"
#include "player/foundation/geometry/SRECT.h"
#include "render/software/SBitmapCore.h"
#include "player/swf/ScriptPlayer.h"
#include "player/security/SecurityContext.h"
#include "vm/core/AtomConversions.h"
#include "vm/core/BuiltinType.h"
#include "vm/core/Exception.h"
#include "vm/core/ExceptionFrame.h"
#include "vm/core/PlatformHelpers.h"
#include "vm/objects/AbcEnv.h"
#include "vm/objects/ClassClosure.h"
#include "vm/objects/DomainEnv.h"
#include "vm/objects/DomainMgr.h"
#include "vm/objects/MethodEnv.h"
#include "vm/objects/MethodInfo.h"
#include "vm/objects/Multiname.h"
#include "vm/objects/Namespace.h"
#include "vm/objects/PoolObject.h"
#include "vm/objects/ScriptObject.h"
#include "vm/objects/Traits.h"
#include "vm/objects/TraitsBindings.h"
#include "vm/objects/VTable.h"
#include "vm/objects/VerifyErrorRaise.h"
#include "vm/core/ErrorIds.h"
#include "vm/gc/GCWeakRef.h"
#include "vm/values/arrays/ArrayObject.h"
#include "vm/values/strings/String.h"
#include "vm/values/strings/StringBuffer.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace tolvane {

namespace {

// Makes the code contexts of a new toplevel: each one names the movie the
// toplevel is made for and the movie's security context.
class CodeContextCreator final : public AvmCore::ICodeContextCreator {
public:
    CodeContextCreator(Krgc::GC* gc, ScriptPlayer* movie) : m_gc(gc), m_movie(movie) {}
    CodeContext* createCodeContext(DomainEnv* env, const uint32_t* flags) override
    {
        // The context is zeroed, scanned for pointers and finalized by the collector. The
        // const_cast is there because the constructor takes the flags through a non-const pointer.
        return new (m_gc, Krgc::GC::kZero | Krgc::GC::kContainsPointers | Krgc::GC::kFinalize)
            PlayerCodeContext(env, const_cast<uint32_t*>(flags), m_movie, PlayerAvmCore::movieSecurityContext(m_movie));
    }

private:
    Krgc::GC* m_gc;
    // A plain pointer is enough here: create keeps the creator on its own stack, just around
    // initToplevel.
    ScriptPlayer* m_movie;
};

// Rounds to the nearest integer, ties to even (the current rounding mode
// of the host is round-to-nearest-even).
int32_t roundToEven(double value)
{
    // Ties go to the even neighbour: 2.5 gives 2 and 3.5 gives 4.
    const double rounded = std::nearbyint(value);
    // The test is written as a negated range so that NaN fails it too. NaN then gives INT32_MIN,
    // as NaN > 0 is false; other values out of range saturate by sign.
    if (!(rounded >= -2147483648.0 && rounded <= 2147483647.0))
        return rounded > 0 ? INT32_MAX : INT32_MIN;
    return static_cast<int32_t>(rounded);
}

// Truncation toward zero, saturating (NaN gives 0).
int32_t truncateToInt(double value)
{
    // NaN passes neither bound test below, and casting it to an integer is undefined, so it has to
    // be taken out first.
    if (std::isnan(value))
        return 0;
    // Both bounds are tested before the cast, which is defined just for values that fit. For
    // example 3e9 gives INT32_MAX, -3e9 gives INT32_MIN and -1.7 gives -1.
    if (value >= 2147483647.0)
        return INT32_MAX;
    if (value <= -2147483648.0)
        return INT32_MIN;
    return static_cast<int32_t>(value);
}

// Codes run from 0 to 15 and map to consecutive entries of the core's name table, 213 to 228. The
// two constants and the order of that table must change together.
constexpr int32_t kBlendModeCount = 16;
constexpr int32_t kFirstBlendModeName = 213;  // "opaque"

}  // namespace

PlayerToplevel::PlayerToplevel(AbcEnv* abcEnv, uint32_t classCount)
    : Toplevel(abcEnv)
    , m_classCount(classCount)
    , m_startTime(getTimeMilliseconds())
{
    Krgc::GC* gc = core()->gc;
    // At least one entry is allocated even for a count of 0. m_classCount keeps the real count, so
    // the id checks still turn down every id in that case.
    const size_t entries = std::max<uint32_t>(classCount, 1);
    // The class entries are counted; both tables are reached through this
    // object only.
    m_classTable = static_cast<ClassClosure**>(
        gc->alloc(entries * sizeof(ClassClosure*), Krgc::GC::kZero | Krgc::GC::kContainsPointers));
    // Unlike the class table, this one holds uncounted pointers: it is written with the plain
    // write barrier and needs no release in the destructor.
    m_traitsTable = static_cast<Traits**>(
        gc->alloc(entries * sizeof(Traits*), Krgc::GC::kZero | Krgc::GC::kContainsPointers));
}

PlayerToplevel::~PlayerToplevel()
{
    // The members are cleared first, then each counted class reference is given back while the
    // table is still reachable. Clearing m_classTable before the loop would leave those counts
    // raised.
    m_codeContext = nullptr;
    m_scriptPlayer = nullptr;
    m_playerglobalEnv = nullptr;
    m_playerglobalPool = nullptr;
    if (ClassClosure** table = m_classTable) {
        for (uint32_t i = 0; i < m_classCount; ++i)
            Krgc::storeCountedNoBarrier(&table[i], 0);
    }
    m_classTable = nullptr;
    m_traitsTable = nullptr;
}

// Builds the toplevel through the core, then binds the playerglobal pool to it in a domain and
// code context of its own. Without a pool it returns early, and apiClass then finds just what
// setApiClass has stored.
PlayerToplevel* PlayerToplevel::create(PlayerAvmCore* core, PoolObject* pool, ScriptPlayer* movie)
{
    CodeContextCreator creator(core->gc, movie);
    // The cast is unchecked: initToplevel must produce a PlayerToplevel for this core.
    auto* toplevel = static_cast<PlayerToplevel*>(core->initToplevel(creator));
    toplevel->m_playerglobalPool = pool;
    toplevel->setScriptPlayer(movie);
    if (!pool)
        return toplevel;
    CodeContext* builtinContext = toplevel->abcEnv()->codeContext();
    // The new domain has the builtin code's domain as its parent, so playerglobal code can reach
    // the builtin definitions.
    DomainEnv* domainEnv = core->newDomainEnv(pool->domain(), builtinContext->domainEnv());
    PlayerCodeContext* context = core->newCodeContext(movie, domainEnv, builtinContext->compatibilityFlags());
    ScriptEnv* entry = core->createPoolEnvironment(pool, toplevel, context);
    toplevel->m_codeContext = context;
    // Until this is set, poolIndexOfId answers -1, so no class or traits can be resolved by id
    // while the pool environment is being made.
    toplevel->m_playerglobalEnv = entry;
    return toplevel;
}

PlayerAvmCore* PlayerToplevel::playerCore() const
{
    return PlayerAvmCore::of(core());
}

// ---- Classes and traits by id

ClassClosure* PlayerToplevel::apiClass(int32_t classId)
{
    // The sign is tested before the cast; the cast then compares in the unsigned type of the
    // count. The range rule is the same in every function that indexes the tables.
    if (classId < 0 || static_cast<uint32_t>(classId) >= m_classCount)
        return nullptr;
    // A filled entry is returned directly. An empty one is resolved and stored, so later calls
    // with that id take this short way.
    if (ClassClosure* cls = m_classTable.value()[classId])
        return cls;
    return resolveClassById(classId);
}

// Maps a class id to its position in the playerglobal pool, or -1. Ids and pool positions are
// different numberings: the id indexes the two tables, the result indexes the pool. The 64-bit
// type leaves room for -1 beside every 32-bit position.
int64_t PlayerToplevel::poolIndexOfId(int32_t classId) const
{
    PoolObject* pool = m_playerglobalPool;
    // Both members are needed: getPlayerglobalPool can fill in the pool on a toplevel that has no
    // script environment yet.
    if (!pool || !m_playerglobalEnv || classId < 0 || static_cast<uint32_t>(classId) >= m_classCount)
        return -1;
    const int64_t index = apiClassIndexOfId(classId);
    return index >= 0 && static_cast<uint64_t>(index) < pool->classCount() ? index : -1;
}

ClassClosure* PlayerToplevel::resolveClassById(int32_t classId)
{
    const int64_t index = poolIndexOfId(classId);
    if (index < 0)
        return nullptr;
    ClassClosure* cls = resolvePoolClass(static_cast<uint32_t>(index), m_playerglobalEnv);
    // The table is read after the class is resolved, and the entry is written through the counted
    // barrier because the table owns a reference to each class in it.
    ClassClosure** table = m_classTable;
    Krgc::GC::writeBarrierCountedInObject(Krgc::GC::GetGC(table), table, &table[classId],
                                          reinterpret_cast<uintptr_t>(cls));
    return cls;
}

// Puts a class in the table without going through the pool. It replaces any earlier entry, and the
// counted barrier takes care of both references. An id out of range is ignored.
void PlayerToplevel::setApiClass(int32_t classId, ClassClosure* cls)
{
    if (classId < 0 || static_cast<uint32_t>(classId) >= m_classCount)
        return;
    ClassClosure** table = m_classTable;
    Krgc::GC::writeBarrierCountedInObject(Krgc::GC::GetGC(table), table, &table[classId],
                                          reinterpret_cast<uintptr_t>(cls));
}

// Tells whether the class's instance constructor is exactly method iinitIndex of the playerglobal
// pool. Method ids are numbered per pool, so the pool has to match as well: content can have a
// method with the same id. A null at any step of the chain gives false.
bool PlayerToplevel::hasBlockConstructor(ClassClosure* cls, uint32_t iinitIndex)
{
    VTable* instances = cls ? cls->ivtable() : nullptr;
    MethodEnv* init = instances ? instances->initEnvironment.value() : nullptr;
    const MethodInfo* method = init ? init->method() : nullptr;
    PoolObject* block = method ? getPlayerglobalPool() : nullptr;
    return block && method->pool() == block && method->methodId() == static_cast<int32_t>(iinitIndex);
}

// Creates an instance of a subclass with the creation code of its builtin base, while keeping the
// subclass's own vtable and prototype. Returns null when the short way does not apply, and the
// caller must then create the object otherwise.
ScriptObject* PlayerToplevel::createInstanceThroughBase(ClassClosure* cls, int32_t baseClassId)
{
    VTable* instances = cls ? cls->ivtable() : nullptr;
    // A class with a different creation hook is turned down, since going straight to the base
    // would skip that hook.
    if (!instances || !instances->baseVTable || instances->createInstanceHook != classCreateInstanceHook)
        return nullptr;
    ClassClosure* base = apiClass(baseClassId);
    // Comparing vtables by identity accepts the direct base alone. With A extending B extending C,
    // asking for C on A gives null.
    if (!base || base->ivtable() != instances->baseVTable.value())
        return nullptr;
    return base->createInstance(instances, cls->prototypePtr());
}

Traits* PlayerToplevel::apiTraits(int32_t classId)
{
    if (classId < 0 || static_cast<uint32_t>(classId) >= m_classCount)
        return nullptr;
    if (Traits* traits = m_traitsTable.value()[classId])
        return traits;
    return resolveTraitsById(classId);
}

Traits* PlayerToplevel::resolveTraitsById(int32_t classId)
{
    // No class closure is made here: the traits come from the pool entry itself, so a type test by
    // id does not need the class to be resolved.
    const int64_t index = poolIndexOfId(classId);
    if (index < 0)
        return nullptr;
    Traits* traits = m_playerglobalPool->classAt(static_cast<uint32_t>(index))->itraits();
    Traits** table = m_traitsTable;
    Krgc::GC::writeBarrierInObject(Krgc::GC::GetGC(table), table, &table[classId], traits);
    return traits;
}

bool PlayerToplevel::isInstanceOfClassId(Atom value, int32_t classId)
{
    // An id that cannot be resolved gives false, not an error.
    Traits* traits = apiTraits(classId);
    return traits && atomIsOfType(value, traits);
}

bool PlayerToplevel::isByteArray(Atom value)
{
    ClassClosure* cls = byteArrayClass();
    return cls && atomIsOfType(value, cls->ivtable()->traits);
}

// ---- Extractors

void PlayerToplevel::throwIncorrectType(const char* type)
{
    // The type text ends up in the message of an ArgumentError. Callers cast the value right after
    // their check, so control must not come back from here.
    AvmCore* c = core();
    throwArgumentErrorArgs2(kIncorrectType, c->newStringFromConstantCString("0"), c->newStringFromConstantCString(type));
}

ScriptObject* PlayerToplevel::pointFromArgument(Atom value, int32_t* x, int32_t* y)
{
    if (!isPoint(value))
        throwIncorrectType("Point");
    // Coordinates are read through script properties and truncated toward zero, so a point at
    // (2.9, -2.9) gives 2 and -2. If reading y raises, x has already been written.
    ScriptObject* point = atomToObject(value);
    *x = truncateToInt(core()->atomToNumber(getPublicProperty(point, "x")));
    *y = truncateToInt(core()->atomToNumber(getPublicProperty(point, "y")));
    return point;
}

ScriptObject* PlayerToplevel::bitmapFilterFromArgument(Atom value)
{
    if (!isBitmapFilter(value))
        throwIncorrectType("Filter");
    return atomToObject(value);
}

ScriptObject* PlayerToplevel::displayObjectFromArgument(Atom value)
{
    if (!isDisplayObject(value))
        throwIncorrectType("DisplayObject");
    return atomToObject(value);
}

namespace {

// One reader shared by every toplevel in the process. While it is null, bitmapCoreFromArgument
// raises for each BitmapData, so it has to be installed before bitmaps are passed in.
PlayerToplevel::BitmapCoreReader g_bitmapCoreReader = nullptr;

}  // namespace

void PlayerToplevel::setBitmapCoreReader(BitmapCoreReader reader)
{
    g_bitmapCoreReader = reader;
}

SBitmapCore* PlayerToplevel::bitmapCoreFromArgument(Atom value)
{
    // A Bitmap is replaced by the value of its bitmapData property, which then goes through the
    // same checks as a BitmapData passed directly.
    if (isBitmap(value))
        value = getPublicProperty(atomToObject(value), "bitmapData");
    if (!isBitmapData(value))
        throwIncorrectType("BitmapData");
    SBitmapCore* bitmap = g_bitmapCoreReader ? g_bitmapCoreReader(atomToObject(value)) : nullptr;
    // A BitmapData without a core, or whose core has no pixels, is reported as the wrong type, so
    // callers get a non-null core that passed hasPixelsOrExternal.
    if (!bitmap || !bitmap->hasPixelsOrExternal())
        throwIncorrectType("BitmapData");
    return bitmap;
}

void PlayerToplevel::rectangleToSRECT(Atom value, SRECT* out)
{
    // Other values are coerced to Rectangle rather than turned down with throwIncorrectType as the
    // extractors above do.
    if (!isRectangle(value))
        value = coerce(value, apiTraits(kRectangleClassId));
    ScriptObject* rect = atomToObject(value);
    AvmCore* c = core();
    // All four properties are read before out is written, so an error raised by a read or a number
    // conversion leaves the caller's SRECT as it was.
    const double x = c->atomToNumber(getPublicProperty(rect, "x"));
    const double y = c->atomToNumber(getPublicProperty(rect, "y"));
    const double width = c->atomToNumber(getPublicProperty(rect, "width"));
    const double height = c->atomToNumber(getPublicProperty(rect, "height"));
    out->xmin = roundToEven(x);
    // The far edge is rounded as a sum, not as xmin plus a rounded width. With x 0.5 and width 1
    // the edges are 0 and 2, because 1.5 rounds to 2. Changing this would move edges by one unit.
    out->xmax = roundToEven(x + width);
    out->ymin = roundToEven(y);
    out->ymax = roundToEven(y + height);
}

// Fills exactly count floats, so out must have room for them. Extra array elements are ignored and
// absent ones become 0: [1, 2] with count 4 gives 1, 2, 0, 0.
void PlayerToplevel::floatsFromArray(Atom value, float* out, int32_t count)
{
    ClassClosure* arrays = arrayClass;
    if (!arrays || !atomIsOfType(value, arrays->ivtable()->traits))
        throwIncorrectType("Array");
    auto* array = static_cast<ArrayObject*>(atomToObject(value));
    const uint32_t length = array->getLength();
    for (int32_t i = 0; i < count; ++i) {
        out[i] = static_cast<uint32_t>(i) < length
                     ? static_cast<float>(core()->atomToNumber(array->getUintProperty(static_cast<uint32_t>(i))))
                     : 0.0f;
    }
}

// ---- Argument checks

void PlayerToplevel::checkNullArgument(Atom value, const char* name)
{
    // Undefined counts as null here, and so do both the null object and the null string.
    if (value == kNullObjectAtom || value == kNullStringAtom || value == kUndefinedAtom)
        throwNullParameterError(name);
}

void PlayerToplevel::checkArgumentCount(int32_t given, int32_t expected)
{
    if (given >= expected)
        return;
    AvmCore* c = core();
    throwArgumentErrorArgs2(kTooFewArguments, c->intToStringDirect(given), c->intToStringDirect(expected));
}

void PlayerToplevel::checkNonNegative(double value, const char* name)
{
    // NaN fails this comparison and raises like a negative number; negative zero passes.
    if (value >= 0)
        return;
    AvmCore* c = core();
    throwRangeErrorArgs2(kNegativeArgument, c->newStringFromUtf8CString(name), c->doubleToString(value));
}

// Maps an enum text to its native value by exact, case-sensitive comparison of UTF-8 bytes. The
// table must end with an entry whose name is null.
int32_t PlayerToplevel::lookupEnumArgument(const EnumEntry* table, const char* name, String* text)
{
    // A null text is caught first, so it raises the null parameter error and not the invalid enum
    // error at the end.
    checkNullArgument(text ? text->toAtom() : kNullObjectAtom, name);
    StringBuffer utf8(core());
    utf8.writeString(text);
    for (const EnumEntry* entry = table; entry->name; ++entry) {
        // Equal lengths are required before the bytes are compared. Otherwise a text that merely
        // begins with an entry's name would match, or memcmp could read past the end of a shorter
        // name.
        if (std::strlen(entry->name) == static_cast<size_t>(utf8.length())
            && std::memcmp(entry->name, utf8.c_str(), static_cast<size_t>(utf8.length())) == 0)
            return entry->value;
    }
    throwArgumentErrorWithName(kInvalidEnum, name);
}

String* PlayerToplevel::enumArgumentName(const EnumEntry* table, const char* name, int32_t value)
{
    // The reverse of lookupEnumArgument. If two entries share a value, the first one gives the
    // name, so the preferred spelling belongs earlier in the table.
    for (const EnumEntry* entry = table; entry->name; ++entry) {
        if (entry->value == value)
            return core()->newStringFromUtf8CString(entry->name);
    }
    throwArgumentErrorWithName(kInvalidEnum, name);
}

int32_t PlayerToplevel::blendModeFromString(String* text)
{
    PlayerAvmCore* c = playerCore();
    if (text) {
        // Interning makes equal texts the same object, so the loop can compare pointers. This
        // needs the core's table names to be interned as well.
        String* interned = c->internString(text);
        for (int32_t code = 0; code < kBlendModeCount; ++code) {
            if (c->nameAt(kFirstBlendModeName + code) == interned)
                return code;
        }
    }
    // Reached for a null text as well as for an unknown one, so both raise the same error.
    throwArgumentErrorWithName(kInvalidEnum, "blendMode");
}

String* PlayerToplevel::blendModeName(int32_t code)
{
    // A code outside 0 to 15 gives null here, while the string direction raises.
    if (code < 0 || code >= kBlendModeCount)
        return nullptr;
    return playerCore()->nameAt(kFirstBlendModeName + code);
}

// ---- Signatures

bool PlayerToplevel::argumentsFromSignature(const char* signature, va_list args, int32_t count, Atom* out)
{
    AvmCore* c = core();
    for (int32_t i = 0; i < count; ++i) {
        switch (signature[i]) {
        case 'S': {
            String* s = va_arg(args, String*);
            // A null String becomes the null string atom, while a null object under 'o' becomes
            // the null object atom, so the kind of null is kept.
            out[i] = s ? s->toAtom() : kNullStringAtom;
            break;
        }
        case 's': {
            const char* text = va_arg(args, const char*);
            out[i] = text ? c->newStringFromUtf8(reinterpret_cast<const uint8_t*>(text), -1, false)->toAtom()
                          : kNullStringAtom;
            break;
        }
        case 'a':
            out[i] = va_arg(args, Atom);
            break;
        case 'o': {
            ScriptObject* object = va_arg(args, ScriptObject*);
            out[i] = object ? object->toAtom() : kNullObjectAtom;
            break;
        }
        case 'b':
            // Read as int32_t because a bool passed through an ellipsis is promoted to int.
            out[i] = va_arg(args, int32_t) ? kTrueAtom : kFalseAtom;
            break;
        case 'i':
            out[i] = c->intToAtom(va_arg(args, int32_t));
            break;
        case 'u':
            out[i] = c->uintToAtom(va_arg(args, uint32_t));
            break;
        case 'n':
            // Callers must pass a real double: an integer given for 'n' is not converted by the
            // ellipsis.
            out[i] = c->doubleToAtom(va_arg(args, double));
            break;
        default:
            // An unknown letter stops the conversion, since the size of its argument is not known
            // and the ones after it could not be found. Entries of out before it are already
            // filled.
            return false;
        }
    }
    return true;
}

ScriptObject* PlayerToplevel::constructWithSignature(ClassClosure* cls, const char* signature, ...)
{
    va_list args;
    va_start(args, signature);
    // The destructor ends the list on every way out, including when a script error unwinds through
    // this call as a C++ exception.
    struct End {
        va_list& args;
        ~End() { va_end(args); }
    } end{args};
    return constructWithSignatureV(cls, signature, args);
}

// Constructs an instance from a signature and its arguments. Null comes back for an unknown
// signature letter or when the result is not an object; a null class raises a TypeError.
ScriptObject* PlayerToplevel::constructWithSignatureV(ClassClosure* cls, const char* signature, va_list args)
{
    if (!cls)
        throwTypeError(kConstructOfNonFunctionError);
    const auto count = static_cast<int32_t>(std::strlen(signature));
    // The receiver slot and one atom per letter, on the native stack.
    Atom* argv = static_cast<Atom*>(alloca(sizeof(Atom) * (static_cast<size_t>(count) + 1)));
    // Slot 0 is the receiver and is not part of count. For "nn" count is 2 and argv has three
    // slots, with the numbers in 1 and 2.
    argv[0] = kNullObjectAtom;
    va_list copy;
    // The conversion works on a copy, because passing a va_list to a function that reads from it
    // leaves the original unusable for further reads.
    va_copy(copy, args);
    const bool converted = argumentsFromSignature(signature, copy, count, argv + 1);
    va_end(copy);
    if (!converted)
        return nullptr;
    const Atom made = cls->construct(count, argv);
    return made > kUndefinedAtom && isNonNullObject(made) ? atomToObject(made) : nullptr;
}

Atom PlayerToplevel::callMethodWithSignature(ScriptObject* object, const char* name, const char* signature, ...)
{
    va_list args;
    va_start(args, signature);
    struct End {
        va_list& args;
        ~End() { va_end(args); }
    } end{args};
    return callMethodWithSignatureV(object, name, signature, args);
}

// Calls a method found by its public name in the object's traits. The object must not be null. An
// unknown signature letter gives the null object atom, which a caller cannot tell from a method
// that returned null.
Atom PlayerToplevel::callMethodWithSignatureV(ScriptObject* object, const char* name, const char* signature,
                                              va_list args)
{
    const Multiname multiname = publicNameOn(object, name);
    VTable* vtable = object->vtable;
    const uint32_t binding = getBinding(vtable->traits, &multiname);
    // Just a method binding is called. A getter, or a function held in a variable or dynamic
    // property, gives the null object atom and is not run.
    if (bindingKind(binding) != kBindMethod)
        return kNullObjectAtom;
    const auto count = static_cast<int32_t>(std::strlen(signature));
    Atom* argv = static_cast<Atom*>(alloca(sizeof(Atom) * (static_cast<size_t>(count) + 1)));
    // The object itself is the receiver, in the slot before the arguments.
    argv[0] = object->toAtom();
    va_list copy;
    va_copy(copy, args);
    const bool converted = argumentsFromSignature(signature, copy, count, argv + 1);
    va_end(copy);
    if (!converted)
        return kNullObjectAtom;
    return vtable->methodEnv(bindingIndex(binding))->invoke(count, argv);
}

Atom PlayerToplevel::getPublicProperty(ScriptObject* object, const char* name)
{
    // The object must not be null: publicNameOn accepts null, but the lookup below uses the
    // object's vtable.
    const Multiname multiname = publicNameOn(object, name);
    return getProperty(object->toAtom(), &multiname, object->vtable);
}

void PlayerToplevel::setPublicProperty(ScriptObject* object, const char* name, Atom value)
{
    const Multiname multiname = publicNameOn(object, name);
    setProperty(object->toAtom(), &multiname, value, object->vtable);
}

ScriptObject* PlayerToplevel::newRectangle(int32_t x, int32_t y, int32_t width, int32_t height)
{
    // If the class id cannot be resolved, apiClass gives null and the construction raises a
    // TypeError. The same holds for the three makers below.
    return constructWithSignature(apiClass(kRectangleClassId), "iiii", x, y, width, height);
}

ScriptObject* PlayerToplevel::newPoint(const PointPair& pair)
{
    return constructWithSignature(apiClass(kPointClassId), "nn", pair.x, pair.y);
}

ScriptObject* PlayerToplevel::newMatrix(double a, double b, double c, double d, int32_t txTwips, int32_t tyTwips)
{
    // A pixel is 20 twips, so a translation of 30 twips becomes 1.5. Dividing by 20.0 and not 20
    // keeps the fraction and gives the double that 'n' requires.
    return constructWithSignature(apiClass(kMatrixClassId), "nnnnnn", a, b, c, d, txTwips / 20.0, tyTwips / 20.0);
}

ScriptObject* PlayerToplevel::newColorTransform(const ColorTransform& transform)
{
    constexpr double kFixedOne = 0.00390625;  // 1/256: 8.8 fixed point
    // Multipliers are scaled, so 256 becomes 1.0 and 128 becomes 0.5, while offsets keep their
    // value. The casts on the offsets are required, as each 'n' reads a double.
    return constructWithSignature(apiClass(kColorTransformClassId), "nnnnnnnn", transform.rMul * kFixedOne,
                                  transform.gMul * kFixedOne, transform.bMul * kFixedOne, transform.aMul * kFixedOne,
                                  static_cast<double>(transform.rAdd), static_cast<double>(transform.gAdd),
                                  static_cast<double>(transform.bAdd), static_cast<double>(transform.aAdd));
}

// ---- Names

Namespace* PlayerToplevel::publicNamespaceOf(String* uri)
{
    AvmCore* c = core();
    return c->publicNamespaceOfUri(uri, c->apiVersionOf(nullptr));
}

Multiname PlayerToplevel::publicName(const char* name)
{
    AvmCore* c = core();
    return Multiname(publicNamespaceOf(c->kEmptyString),
                     c->internLatin1(name, static_cast<int32_t>(std::strlen(name))));
}

// Chooses the public namespace for a name looked up on an object. When no content pool is running,
// the API mask comes from the pool of the object's own class. With content running, a null object
// or a builtin class, publicName is used instead.
Multiname PlayerToplevel::publicNameOn(ScriptObject* object, const char* name)
{
    AvmCore* c = core();
    const PoolObject* pool = object && !c->runningContentPool() ? object->vtable->traits->pool() : nullptr;
    if (!pool || pool->isBuiltin())
        return publicName(name);
    Namespace* ns = c->publicNamespaceOfUri(c->kEmptyString, pool->apiMask());
    return Multiname(ns, c->internLatin1(name, static_cast<int32_t>(std::strlen(name))));
}

// Splits a name into namespace URI and local name at the last "::", or failing that at the last
// dot. Both "flash.display::Sprite" and "flash.display.Sprite" give "flash.display" and "Sprite";
// plain "Sprite" gets the empty URI.
Multiname PlayerToplevel::parseQualifiedName(String* name)
{
    AvmCore* c = core();
    StringBuffer utf8(c);
    utf8.writeString(name);
    const std::string_view text(utf8.c_str(), static_cast<size_t>(utf8.length()));
    size_t localStart = 0;
    size_t uriEnd = 0;
    // The double colon is tried first, so dots after it stay in the local name: "a::b.c" gives "a"
    // and "b.c".
    if (const size_t colons = text.rfind("::"); colons != std::string_view::npos) {
        uriEnd = colons;
        localStart = colons + 2;
    } else if (const size_t dot = text.rfind('.'); dot != std::string_view::npos) {
        uriEnd = dot;
        localStart = dot + 1;
    }
    String* uri = uriEnd ? c->internUtf8(reinterpret_cast<const uint8_t*>(text.data()), static_cast<int32_t>(uriEnd),
                                         false, false)
                         : c->kEmptyString;
    String* local = c->internUtf8(reinterpret_cast<const uint8_t*>(text.data() + localStart),
                                  static_cast<int32_t>(text.size() - localStart), false, false);
    return Multiname(publicNamespaceOf(uri ? uri : c->kEmptyString), local ? local : c->kEmptyString);
}

ScriptObject* PlayerToplevel::findDefinitionInDomain(DomainEnv* domainEnv, const Multiname& name)
{
    if (!domainEnv)
        return nullptr;
    const uintptr_t found = core()->domainMgr->lookupScriptEnv(domainEnv, name);
    // The lookup returns either a marker or a script environment as an integer, so the ambiguous
    // marker has to be ruled out before the cast below.
    if (found == DomainMgr::kAmbiguous)
        throwReferenceErrorForName(kAmbiguousBindingError, &name);
    if (!found)
        throwReferenceErrorForName(kUndefinedVarError, &name);
    return reinterpret_cast<ScriptEnv*>(found)->initializedGlobal();
}

// Resolves a name to its value and raises when that fails. Vector names are taken apart and
// resolved recursively, and anything else is looked up in the domain. found is set once a global
// holding the name is known, before the property is read.
Atom PlayerToplevel::checkedDefinition(DomainEnv* domainEnv, String* name, bool* found)
{
    AvmCore* c = core();
    if (!name)
        throwArgumentErrorWithName(kNullNamedArgument, "name");
    StringBuffer utf8(c);
    utf8.writeString(name);
    const std::string_view text(utf8.c_str(), static_cast<size_t>(utf8.length()));
    const int32_t length = name->length();
    const size_t vectorAt = text.find("Vector.<");
    // "Vector.<T>" is 10 characters, the shortest form with a parameter. Searching from the front
    // finds the outermost Vector, which nested names depend on.
    if (length > 9 && !text.empty() && text.back() == '>' && vectorAt != std::string_view::npos) {
        // "Vector.<T>" or "prefix.Vector.<T>": the base, then the parameter,
        // which may itself be a Vector name.
        const std::string_view baseText = text.substr(0, vectorAt + 6);
        // Skips the 8 characters of "Vector.<" and drops the final ">". For
        // "Vector.<Vector.<int>>", 21 characters, this takes 12 from position 8: "Vector.<int>",
        // which the recursion then resolves.
        const std::string_view paramText = text.substr(vectorAt + 8, text.size() - vectorAt - 9);
        Atom base;
        if (vectorAt == 0) {
            // A bare Vector uses the toplevel's own class and skips the domain lookup. Only the
            // parameter's recursion sets found in that case.
            base = vectorClass ? vectorClass->toAtom() : kNullObjectAtom;
        } else {
            String* baseName = c->newStringFromUtf8(reinterpret_cast<const uint8_t*>(baseText.data()),
                                                    static_cast<int32_t>(baseText.size()), false);
            base = checkedDefinition(domainEnv, baseName, found);
        }
        String* paramName = c->newStringFromUtf8(reinterpret_cast<const uint8_t*>(paramText.data()),
                                                 static_cast<int32_t>(paramText.size()), false);
        Atom param = checkedDefinition(domainEnv, paramName, found);
        // Tested after the parameter is resolved, so an unknown parameter type is reported before
        // an unusable base.
        if (!isNonNullObject(base))
            throwTypeError(kTypeAppOfNonParamTypeError);
        return atomToObject(base)->applyTypeArgs(1, &param);
    }
    const Multiname multiname = parseQualifiedName(name);
    ScriptObject* global = findDefinitionInDomain(domainEnv, multiname);
    // findDefinitionInDomain returns null for a null domain, which is turned into an error here; a
    // missing or ambiguous name has already raised there.
    if (!global)
        throwReferenceErrorForName(kDefinitionNotFound, &multiname);
    *found = true;
    return getProperty(global->toAtom(), &multiname, global->vtable);
}

Atom PlayerToplevel::resolveDefinitionByName(DomainEnv* domainEnv, String* name)
{
    bool found = false;
    return checkedDefinition(domainEnv, name, &found);
}

// Asks the same question as resolveDefinitionByName but answers false instead of raising. Any
// script error during the lookup counts as not found, including the one for a null name.
bool PlayerToplevel::hasDefinitionByName(DomainEnv* domainEnv, String* name)
{
    bool found = false;
    ExceptionFrame frame;
    frame.catchAction = ExceptionFrame::kCatchAndDrop;
    // The frame is opened before the try block. It is then closed once on either path: beginCatch
    // when an error arrives, endTry when none does.
    frame.beginTry(core());
    try {
        checkedDefinition(domainEnv, name, &found);
    } catch (const ScriptErrorUnwind&) {
        frame.beginCatch();
        return false;
    }
    frame.endTry();
    return found;
}

// Looks in the domain of the code now running. With no code context the answer is the null object
// atom, not an error.
Atom PlayerToplevel::getDefinitionInCurrentDomain(String* name)
{
    CodeContext* context = core()->currentCodeContext();
    if (!context)
        return kNullObjectAtom;
    return resolveDefinitionByName(context->domainEnv(), name);
}

ClassClosure* PlayerToplevel::getClassByName(DomainEnv* domainEnv, String* name)
{
    const Atom found = resolveDefinitionByName(domainEnv, name);
    ClassClosure* classes = classClass;
    // A definition may also be a function or a plain value, so its type is checked before the
    // cast. The name is parsed again just for the error message.
    if (!classes || !atomIsOfType(found, classes->ivtable()->traits)) {
        const Multiname multiname = parseQualifiedName(name);
        throwReferenceErrorForName(kClassNotFoundError, &multiname);
    }
    return static_cast<ClassClosure*>(atomToObject(found));
}

ClassClosure* PlayerToplevel::getClassByNameInToplevel(String* name)
{
    // The search follows the running code's domain, not a domain belonging to this toplevel, so
    // the result can differ between callers.
    const Atom found = getDefinitionInCurrentDomain(name);
    ClassClosure* classes = classClass;
    if (!classes || !atomIsOfType(found, classes->ivtable()->traits)) {
        const Multiname multiname = parseQualifiedName(name);
        throwReferenceErrorForName(kClassNotFoundError, &multiname);
    }
    return static_cast<ClassClosure*>(atomToObject(found));
}

// ---- Running code

ScriptPlayer* PlayerToplevel::getActiveScriptPlayer()
{
    CodeContext* context = core()->currentCodeContext();
    if (!context)
        core()->throwFormattedError(securityErrorClass(), kNoActiveSecurityContext);
    // The cast relies on every code context being a PlayerCodeContext, which holds for those made
    // by CodeContextCreator. The throw above must not return, as context would be null here.
    return static_cast<PlayerCodeContext*>(context)->movie();
}

SecurityContext* PlayerToplevel::getActiveSecurityContext()
{
    CodeContext* context = core()->currentCodeContext();
    if (!context)
        core()->throwFormattedError(securityErrorClass(), kNoActiveSecurityContext);
    return static_cast<PlayerCodeContext*>(context)->securityContext();
}

DomainEnv* PlayerToplevel::getActiveDomainEnv()
{
    CodeContext* context = core()->currentCodeContext();
    if (!context)
        core()->throwFormattedError(securityErrorClass(), kNoActiveSecurityContext);
    return context->domainEnv();
}

PoolObject* PlayerToplevel::getPlayerglobalPool()
{
    // Filled in from the core on first need, for a toplevel that was created without a pool.
    if (!m_playerglobalPool)
        m_playerglobalPool = playerCore()->playerglobalPool();
    return m_playerglobalPool;
}

void PlayerToplevel::setScriptPlayer(ScriptPlayer* movie)
{
    // Held weakly so that this reference does not keep the movie alive.
    m_scriptPlayer = movie ? core()->gc->weakRefFor(movie) : nullptr;
}

ScriptPlayer* PlayerToplevel::getScriptPlayer() const
{
    // Null both when no movie was set and once the weak reference has been cleared, so callers
    // must test the result each time.
    Krgc::GCWeakRef* ref = m_scriptPlayer;
    return ref ? static_cast<ScriptPlayer*>(ref->get()) : nullptr;
}

bool PlayerToplevel::isArray(Atom value)
{
    return asArray(value) != nullptr;
}

// Returns null for anything that is not an Array, where floatsFromArray raises. The object tag is
// checked before the type, and the cast depends on both.
ArrayObject* PlayerToplevel::asArray(Atom value)
{
    ClassClosure* arrays = arrayClass;
    if (!arrays || !isObjectAtom(value) || !atomIsOfType(value, arrays->ivtable()->traits))
        return nullptr;
    return static_cast<ArrayObject*>(atomToObject(value));
}

bool PlayerToplevel::isRunningCodeTrusted()
{
    SecurityContext* context = getActiveSecurityContext();
    // No security context counts as type 0 and gives false. Having no code context at all raises a
    // SecurityError in getActiveSecurityContext, so this query can throw.
    const int32_t type = context ? context->sandboxType() : 0;
    return type >= 3 && type <= 5;
}

bool PlayerToplevel::samplerTrusted(ScriptObject*)
{
    // The object argument plays no part: the answer depends on the running code alone.
    return isRunningCodeTrusted();
}

String* PlayerToplevel::atomToStringOrXML(Atom value)
{
    AvmCore* c = core();
    // Builtin type ids start at 1 and the table at 0, hence the minus one. An entry may be null,
    // so each is tested before use.
    auto* xml = static_cast<Traits*>(c->builtinTraits[kBuiltinXML - 1]);
    auto* xmlList = static_cast<Traits*>(c->builtinTraits[kBuiltinXMLList - 1]);
    // XML and XMLList values take the XML conversion; every other value, null included, takes the
    // ordinary string conversion.
    if ((xml && atomIsOfType(value, xml)) || (xmlList && atomIsOfType(value, xmlList)))
        return c->atomToXMLString(value);
    return c->atomToString(value);
}

}  // namespace tolvane
