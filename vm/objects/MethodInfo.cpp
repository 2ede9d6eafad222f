/*
 * Keeps what is known of one method and derives its signature, binding and printable name from it.
 * A method is created from ABC data or synthesised, given native entries where it has them, and
 * tied to Traits or a scope chain; that must precede resolveSignature, as the binding flags steer
 * the parse. The signature is only weakly held, so getSignature may parse the same bytes again,
 * guided by flags that the first parse left behind. The declarer and activation words hold either
 * Traits or a tagged scope chain, which the accessors tell apart.
 */
#include "vm/objects/MethodInfo.h"

#include "vm/core/AvmCore.h"
#include "vm/core/VerboseFlags.h"
#include "vm/gc/GCHeap.h"
#include "vm/gc/GCWeakRef.h"
#include "vm/objects/DebuggerMethodInfo.h"
#include "vm/objects/AbcVarint.h"
#include "vm/core/ExecMgr.h"
#include "vm/objects/MethodSignature.h"
#include "vm/objects/PoolObject.h"
#include "vm/objects/QCache.h"
#include "vm/objects/ScopeTypeChain.h"
#include "vm/objects/Traits.h"
#include "vm/objects/VerifyErrorRaise.h"
#include "vm/values/tables/AtomWriteBarrier.h"
#include "vm/values/strings/PrintWriter.h"
#include "vm/values/strings/String.h"
#include "vm/values/strings/StringBuffer.h"

#include <cstring>
#include <string>

namespace tolvane {

namespace {

// What a synthesised method's signature says.
constexpr int32_t kSyntheticMaxStack = 2;
// With a scope depth of 0 the frame is 1 + 2 = 3 slots, which buildSignature rounds up to 4.
constexpr int32_t kSyntheticLocalCount = 1;

}  // namespace

MethodInfo::MethodInfo(PoolObject* pool, const uint8_t* infoPos, int32_t methodId, uint32_t flags)
    : m_infoPos(infoPos), m_methodId(methodId), m_flags(flags)
{
    m_pool = pool;
    // Starting with the shared empty reference lets getSignature call get() without a null test;
    // it yields nothing, so the first request builds the signature.
    m_signatureRef = Krgc::GC::GetGC(this)->emptyWeakRef();
}

// The 8 flag bits from the ABC data are widened so that internal flags fit beside them.
// kAwaitingBody stays set until native information arrives or the receiver turns out to be an
// interface.
MethodInfo* MethodInfo::create(Krgc::GC* gc, PoolObject* pool, const uint8_t* infoPos, int32_t methodId,
                               uint8_t abcFlags)
{
    auto* method = new (gc, Krgc::GC::kZero | Krgc::GC::kContainsPointers)
        MethodInfo(pool, infoPos, methodId, uint32_t{abcFlags} | kAwaitingBody);
    return method;
}

// The null info position is what later sends buildSignature down its synthetic branch.
// kAwaitingBody is not added, so the caller's flags are taken as they are.
MethodInfo* MethodInfo::createSynthetic(Krgc::GC* gc, PoolObject* pool, Traits* declarer, int32_t methodId,
                                        uint32_t flags)
{
    auto* method = new (gc, Krgc::GC::kZero | Krgc::GC::kContainsPointers)
        MethodInfo(pool, nullptr, methodId, flags);
    // The declarer goes in untagged and without kBound. That is enough, because the synthetic
    // branch of buildSignature takes the receiver from declaringTraits without looking at the
    // flag.
    Krgc::GC::writeBarrierInObject(gc, method, &method->m_declarer, declarer);
    method->m_activation = 0;
    return method;
}

void MethodInfo::setNativeInfo(void (*handler)(), int32_t adjust, void* thunk)
{
    m_nativeHandler = handler;
    m_nativeAdjust = adjust;
    // The body position and the thunk share this field, so native information replaces any body
    // position stored before.
    m_bodyPosOrThunk = thunk;
    m_extraFlags |= kHasNativeInfo;
    m_flags &= ~uint32_t{kAwaitingBody};
}

// Uses the native path with no adjustment and no thunk, then sets kNative so that the method is
// handled as one without bytecode.
void MethodInfo::setCompiled(void (*function)(), CompiledInvoker invoker)
{
    setNativeInfo(function, 0, nullptr);
    m_compiledInvoker = invoker;
    m_extraFlags |= kCompiledAhead;
    m_flags |= kNative;
}

// ---- Declarers and activations

Traits* MethodInfo::declaringTraits() const
{
    // The tag alone does not prove that there is a chain: tagged values up to kNoDeclarer mean no
    // declarer and must not be followed as pointers.
    if (m_declarer & kScopeTag)
        return m_declarer > kNoDeclarer ? reinterpret_cast<ScopeTypeChain*>(m_declarer & ~kScopeTag)->owner()
                                        : nullptr;
    return reinterpret_cast<Traits*>(m_declarer);
}

// Gives null for a method bound directly to Traits as well as for one without a declarer; only
// closures placed by setDeclaringScope have a chain here.
ScopeTypeChain* MethodInfo::declaringScopeChain() const
{
    if ((m_declarer & kScopeTag) && m_declarer > kNoDeclarer)
        return reinterpret_cast<ScopeTypeChain*>(m_declarer & ~kScopeTag);
    return nullptr;
}

// An empty word comes back as null Traits, meaning no activation. Both stored forms lead to the
// same Traits, through the chain's owner or directly.
Traits* MethodInfo::activationTraits() const
{
    if (m_activation & kScopeTag)
        return reinterpret_cast<ScopeTypeChain*>(m_activation & ~kScopeTag)->owner();
    return reinterpret_cast<Traits*>(m_activation);
}

void MethodInfo::setExceptionHandlers(const ExceptionHandlerTable* table)
{
    Krgc::GC::writeBarrierInObject(Krgc::GC::GetGC(this), this, &m_exceptionHandlers, table);
}

// Stores the untagged form. Environments accept only the tagged one when they build an activation,
// so setActivationScope has to follow before the method makes activation objects.
void MethodInfo::setActivationTraits(Traits* traits)
{
    Krgc::GC::writeBarrierInObject(Krgc::GC::GetGC(this), this, &m_activation, traits);
}

// The stored value is the pointer with its tag bit set, and it goes through the barrier in that
// form so that the collector learns of the reference.
void MethodInfo::setActivationScope(ScopeTypeChain* chain)
{
    Krgc::GC::writeBarrierInObject(Krgc::GC::GetGC(this), this, &m_activation,
                                   reinterpret_cast<void*>(reinterpret_cast<uintptr_t>(chain) | kScopeTag));
}

bool MethodInfo::bindToTraits(Traits* traits)
{
    // Set even when the binding is refused below, so from here on setDeclaringScope rejects this
    // method.
    m_extraFlags |= kBoundToTraits;
    if (Traits* declarer = declaringTraits()) {
        AvmCore* core = m_pool->core();
        if (m_pool->verboseFlags() & kVerboseParse) {
            print(core->console.writeCString("WARNING: method "));
            Traits::print(core->console.writeCString(" was already bound to "), declarer).writeCString("\n");
        }
        // The first declarer wins. The caller learns of the conflict only from this result, as the
        // warning depends on the verbose flag.
        return false;
    }
    Krgc::GC::writeBarrierInObject(Krgc::GC::GetGC(this), this, &m_declarer, traits);
    // Makes buildSignature type the receiver as the declarer; without it the receiver is typed as
    // Object.
    m_flags |= kBound;
    return true;
}

// Places a closure in its scope chain and resolves it at once. A method that bindToTraits has seen
// is refused, since the one declarer word cannot serve both uses.
void MethodInfo::setDeclaringScope(Toplevel* toplevel, ScopeTypeChain* chain)
{
    if (m_extraFlags & kBoundToTraits)
        raiseVerifyError(m_pool->core(), toplevel, kCorruptABCError);
    Krgc::GC::writeBarrierInObject(Krgc::GC::GetGC(this), this, &m_declarer,
                                   reinterpret_cast<void*>(reinterpret_cast<uintptr_t>(chain) | kScopeTag));
    // Must be set before resolving, because the parse relaxes untyped closures only when it sees
    // this flag.
    m_flags |= kClosure;
    resolveSignature(toplevel);
}

// ---- Signatures

MethodSignature* MethodInfo::buildSignature(Toplevel* toplevel)
{
    PoolObject* pool = m_pool;
    AvmCore* core = pool->core();
    Krgc::GC* gc = core->gc;
    // The header, the parameter Traits and the default values share one block. Slot 0 of the
    // Traits is the receiver, so two parameters with two defaults need three Traits slots and two
    // atoms.
    auto allocate = [gc](uint32_t params, uint32_t defaults) {
        const uint64_t size = sizeof(MethodSignature) + uint64_t{params + 1} * sizeof(Traits*)
                              + uint64_t{defaults} * sizeof(Atom);
        if (size > UINT32_MAX)
            Krgc::GCHeap::instance()->abortObjectTooLarge();
        void* memory = gc->alloc(static_cast<size_t>(size), Krgc::GC::kZero | Krgc::GC::kContainsPointers);
        return ::new (memory) MethodSignature();
    };
    auto setParam = [gc](MethodSignature* s, int32_t i, Traits* t) {
        Krgc::GC::writeBarrierInObject(gc, s, &s->params()[i], t);
    };

    MethodSignature* sig;
    if (!m_infoPos) {
        sig = allocate(0, 0);
        sig->m_returnTraits = static_cast<Traits*>(core->builtinTraits[kBuiltinVoid - 1]);
        setParam(sig, 0, declaringTraits());
        sig->m_maxStack = kSyntheticMaxStack;
        sig->m_localCount = kSyntheticLocalCount;
        sig->m_argumentAreaSize = MethodSignature::kWordArgumentBytes;
    } else {
        // The fields are read strictly in sequence, and each read moves pos. Values that are not
        // needed must still be read, or everything after them would be misread.
        const uint8_t* pos = m_infoPos;
        const uint32_t paramCount = readVarintTrusted(pos);
        const bool hasOptional = m_flags & kHasOptional;
        sig = allocate(paramCount, hasOptional ? paramCount : 0);
        sig->m_paramCount = static_cast<int32_t>(paramCount);
        sig->m_returnTraits = pool->resolveTypeByIndex(readVarintTrusted(pos), toplevel, true);
        Traits* receiver = (m_flags & kBound) ? declaringTraits()
                                              : static_cast<Traits*>(core->builtinTraits[kBuiltinObject - 1]);
        setParam(sig, 0, receiver);
        // The area starts with one word for the receiver, then grows by the number size for each
        // Number parameter and by a word for the others.
        int32_t area = MethodSignature::kWordArgumentBytes;
        uint32_t untyped = 0;
        for (uint32_t i = 1; i <= paramCount; ++i) {
            Traits* type = pool->resolveTypeByIndex(readVarintTrusted(pos), toplevel, false);
            setParam(sig, static_cast<int32_t>(i), type);
            // Null Traits stand for an untyped parameter. With no parameters at all the count
            // matches trivially, so kUntypedParams is set then too.
            untyped += type == nullptr;
            area += type && type->builtinCode() == kBuiltinNumber ? MethodSignature::kNumberArgumentBytes
                                                                  : MethodSignature::kWordArgumentBytes;
        }
        sig->m_argumentAreaSize = area;
        readVarintTrusted(pos);  // name
        pos++;                   // flags
        if (untyped == paramCount)
            m_flags |= kUntypedParams;
        // Only a build with a toplevel decides this. The outcome stays in m_flags, so a rebuild
        // from getSignature, which passes null, gives the same signature.
        if (toplevel && (m_flags & kClosure)) {
            if (paramCount == 0)
                m_flags |= kIgnoreRest;
            // A closure with no types and no defaults may be called with any number of arguments:
            // function (a, b) ends up with two optional parameters, both undefined by default.
            if (!hasOptional && !sig->m_returnTraits && paramCount >= 1 && untyped == paramCount) {
                m_flags |= kHasOptional | kIgnoreRest | kAllOptional;
                // The first block was allocated without room for defaults, so a larger one
                // replaces it. Only the header is copied as bytes; the Traits go through the
                // barrier one by one.
                MethodSignature* wider = allocate(paramCount, paramCount);
                std::memcpy(static_cast<void*>(wider), sig, sizeof(MethodSignature));
                for (uint32_t i = 0; i <= paramCount; ++i)
                    setParam(wider, static_cast<int32_t>(i), sig->params()[i]);
                sig = wider;
            }
        }
        // Must be tested before kHasOptional, which the relaxed closures carry too: their ABC data
        // has no option list, and reading one would take unrelated bytes as defaults.
        if (m_flags & kAllOptional) {
            sig->m_optionalCount = sig->m_paramCount;
            for (int32_t i = 0; i < sig->m_paramCount; ++i)
                sig->defaults()[i] = kUndefinedAtom;
        } else if (m_flags & kHasOptional) {
            const uint32_t optionCount = readVarintTrusted(pos);
            sig->m_optionalCount = static_cast<int32_t>(optionCount);
            for (uint32_t k = 0; k < optionCount; ++k) {
                const uint32_t index = readVarintTrusted(pos);
                const uint8_t kind = *pos++;
                // Options belong to the last parameters. With 5 parameters and 2 options, k = 0
                // gives parameter 4 and k = 1 gives parameter 5.
                Traits* type = sig->paramTraits(static_cast<int32_t>(paramCount - optionCount + k + 1));
                const Atom value = pool->defaultValueAtom(toplevel, index, kind, type);
                writeBarrierAtom(gc, sig, &sig->defaults()[k], value);
            }
        }
        if (!isNative() && bodyPos()) {
            const uint8_t* body = bodyPos();
            sig->m_maxStack = static_cast<int32_t>(readVarintTrusted(body));
            sig->m_localCount = static_cast<int32_t>(readVarintTrusted(body));
            const auto initScope = static_cast<int32_t>(readVarintTrusted(body));
            const auto maxScope = static_cast<int32_t>(readVarintTrusted(body));
            // The scope limit counts from the initial depth, so an initial 1 and a maximum of 4
            // leave the method 3 scopes of its own.
            sig->m_scopeDepth = maxScope - initScope;
            readVarintTrusted(body);  // code length
            sig->m_codeStart = body;
        }
    }
    // A synthesised method's body position points directly at its code, with no header of counts
    // to skip.
    if (!m_infoPos && bodyPos())
        sig->m_codeStart = bodyPos();
    // The three u30 fields can pass the signed 32-bit range together: such a
    // frame reads as negative, which resolution refuses as corrupt.
    const int64_t frame = int64_t{sig->m_localCount} + sig->m_scopeDepth + sig->m_maxStack;
    // An odd frame gets one more slot: 3 locals, no scopes and a stack of 2 make 5, stored as 6.
    const int64_t even = frame + (frame & 1);
    sig->m_frameSize = even > INT32_MAX ? -1 : static_cast<int32_t>(even);
    sig->m_isNative = isNative();
    sig->m_allowExtraArgs = m_flags & (kNeedArguments | kNeedRest | kIgnoreRest);
    // Nothing in the method keeps the signature alive; once it is collected, getSignature builds a
    // new one.
    m_signatureRef = gc->weakRefFor(sig);
    core->signatureCache->add(sig);
    return sig;
}

// Returns the live signature or parses it again. It checks neither the frame size nor kResolved,
// so resolveSignature must have run for the refusal of corrupt frames to apply.
MethodSignature* MethodInfo::getSignature()
{
    if (auto* live = static_cast<MethodSignature*>(m_signatureRef->get()))
        return live;
    return buildSignature(nullptr);
}

// Does its work once per method. When the frame check raises an error, kResolved is still clear,
// so a later call tries again.
void MethodInfo::resolveSignature(Toplevel* toplevel)
{
    if (m_flags & kResolved)
        return;
    MethodSignature* sig = buildSignature(toplevel);
    if (!isNative() && (sig->frameSize() < 0 || sig->localCount() < 0 || sig->scopeDepth() < 0))
        raiseVerifyError(m_pool->core(), toplevel, kCorruptABCError);
    // Interface methods have no body to wait for, so the flag is cleared here.
    if (Traits* receiver = sig->receiverTraits(); receiver && receiver->kind() == Traits::kInterface)
        m_flags &= ~uint32_t{kAwaitingBody};
    // Set before the listener is told, so a listener that asks for resolution again returns at
    // once.
    m_flags |= kResolved;
    if (ExecMgr* execMgr = m_pool->core()->execMgr)
        execMgr->notifyMethodResolved(this, sig);
}

// ---- Names

String* MethodInfo::formatName(Traits* declarer, bool showNonPublic) const
{
    AvmCore* core = m_pool->core();
    // The fallback name is built from the id alone, for example "MethodInfo-12". It serves when
    // names are switched off and when the method has no name of its own.
    auto numbered = [&]() {
        StringBuffer buffer(core);
        buffer.writeCString("MethodInfo-").writeInt(m_methodId);
        return buffer.toString();
    };
    if (!core->settings.methodNames)
        return numbered();
    String* own = m_methodId >= 0 ? m_pool->methodNameString(static_cast<uint32_t>(m_methodId)) : nullptr;
    // A name that exists but is empty shows as anonymous; a name that is absent stays null and
    // leads to the numbered form.
    if (own && own->length() == 0)
        own = core->newStringFromConstantCString("<anonymous>");
    if (!declarer)
        return own ? own : numbered();
    StringBuffer buffer(core);
    Traits::print(buffer, declarer, showNonPublic);
    std::string className(buffer.c_str(), static_cast<size_t>(buffer.length()));
    if (core->settings.legacyVectorNames) {
        static constexpr const char* kLegacy[][2] = {{"Vector.<Number>", "Vector$double"},
                                                     {"Vector.<int>", "Vector$int"},
                                                     {"Vector.<uint>", "Vector$uint"},
                                                     {"Vector.<*>", "Vector$object"}};
        for (const auto& pair : kLegacy) {
            // Only a whole class name matches: "Vector.<int>" becomes "Vector$int", while a longer
            // name containing that text is unchanged.
            if (className == pair[0]) {
                className = pair[1];
                break;
            }
        }
    }
    StringBuffer out(core);
    out.writeCString(className.c_str());
    // Initialisers are named after their declarer, with a suffix for classes and scripts. An
    // instance initialiser adds nothing, so it prints as the bare class name.
    if (declarer->init() == this) {
        if (declarer->kind() == Traits::kClass)
            out.writeCString("cinit");
        else if (declarer->kind() == Traits::kScript)
            out.writeCString("$init");
    } else if (own) {
        // A getter named size on Foo prints as "Foo/get size", a plain method as "Foo/size".
        out.writeCString((m_flags & kGetter) ? "/get " : (m_flags & kSetter) ? "/set " : "/").writeString(own);
    } else {
        return numbered();
    }
    return out.toString();
}

namespace {

// Display names are cached only while the core's sampler samples: it asks
// for the name of every method on the sampled stacks. Without a sampler the
// name is formatted on each request, so it follows the naming settings. The
// sampler's sampling flag cannot be read yet (the sampler is not built), so
// an attached sampler counts as not sampling.
bool cachesDisplayNames(const AvmCore*)
{
    return false;
}

}  // namespace

String* MethodInfo::methodName(bool showNonPublic) const
{
    if (String* cached = m_displayName)
        return cached;
    Traits* declarer = declaringTraits();
    String* name = formatName(declarer, showNonPublic);
    // A method without declarer is never cached: it may be bound later.
    if (declarer && cachesDisplayNames(declarer->core()))
        m_displayName = name;
    return name;
}

String* MethodInfo::methodName() const
{
    return methodName(false);
}

PrintWriter& MethodInfo::print(PrintWriter& out) const
{
    if (String* name = methodName())
        return out.writeString(name).writeCString("()");
    return out.writeCString("?()");
}

PrintWriter& MethodInfo::print(PrintWriter& out, const MethodInfo* method)
{
    // The static form accepts a null method, so callers can print a pointer without testing it.
    if (!method)
        return out.writeCString("null");
    return method->print(out);
}

}  // namespace tolvane

namespace tolvane {

void MethodInfo::setRegisterName(int32_t reg, String* name)
{
    PoolObject* pool = m_pool;
    // A negative id has no debugger record to look up.
    if (m_methodId < 0)
        return;
    DebuggerMethodInfo* record = pool->debuggerRecord(static_cast<uint32_t>(m_methodId));
    if (!record)
        return;
    String* current = record->registerName(reg);
    // Only the placeholder is replaced, so the first real name given to a register stays. The
    // comparison is by pointer, which relies on the placeholder being the core's own kundefined
    // string.
    if (!current || current != pool->core()->kundefined)
        return;
    record->setRegisterName(reg, pool->core()->internString(name));
}

}  // namespace tolvane
