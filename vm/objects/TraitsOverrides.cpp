// The override rules: which base binding a method, getter or setter may
// redefine, final methods, matching signatures and implemented interfaces.
#include "vm/core/AvmCore.h"
#include "vm/core/VerboseFlags.h"
#include "vm/objects/MethodInfo.h"
#include "vm/objects/MethodSignature.h"
#include "vm/objects/Multiname.h"
#include "vm/objects/PoolObject.h"
#include "vm/objects/QualifiedNameTable.h"
#include "vm/objects/TraitReader.h"
#include "vm/objects/Traits.h"
#include "vm/objects/TraitsBindings.h"
#include "vm/objects/VerifyErrorRaise.h"
#include "vm/values/strings/PrintWriter.h"

namespace tolvane {

namespace {

// Binding kind of a trait kind: method 1, getter 5, setter 6, others 0.
constexpr uint8_t kTraitKindBinding[16] = {0, 1, 5, 6};
// Sets of binding kinds (bit k for kind k), indexed by an existing binding
// kind: what may override it, and which of those must say "override".
constexpr uint8_t kMayOverride[8] = {0x62, 0x02, 0x00, 0x00, 0x00, 0x60, 0x60, 0x60};
// Row 0 (no base binding) allows a method, getter or setter, 0x62 being bits 1, 5 and 6, and none
// of them may say "override". Row 5 (a getter) allows both accessor kinds, but 0x20 asks the
// attribute of a getter only: a setter that joins an inherited getter adds to it and overrides
// nothing. Rows 2 and 3 are empty, so a var or const cannot be overridden.
constexpr uint8_t kNeedsAttribute[8] = {0x00, 0x02, 0x00, 0x00, 0x00, 0x20, 0x40, 0x60};
// Indexed by an interface binding kind: the kinds that implement it.
constexpr uint8_t kImplements[8] = {0x00, 0x02, 0x00, 0x00, 0x00, 0xE0, 0xE0, 0xE0};

constexpr uint32_t kObjectLikeCodes = builtinTypeBit(kBuiltinObject) | builtinTypeBit(kBuiltinVoid);
// Object and void are in this set as well as in the one above, so a pair of them passes the
// receiver check through untypedLike and not through valueCode.
constexpr uint32_t kValueCodes = builtinTypeBit(kBuiltinBoolean) | builtinTypeBit(kBuiltinInt)
                                 | builtinTypeBit(kBuiltinNumber) | builtinTypeBit(kBuiltinObject)
                                 | builtinTypeBit(kBuiltinUint) | builtinTypeBit(kBuiltinVoid);

// The kind has to be below 8, the width of a set. Binding kinds are three bits wide and
// kTraitKindBinding holds nothing above 6.
bool inSet(uint8_t set, uint32_t kind)
{
    return set & (1u << kind);
}

// A null type counts as untyped here, whereas valueCode below reads its argument and must not get
// null.
bool untypedLike(const Traits* t)
{
    return !t || (kObjectLikeCodes & builtinTypeBit(static_cast<BuiltinType>(t->builtinCode())));
}

bool valueCode(const Traits* t)
{
    return kValueCodes & builtinTypeBit(static_cast<BuiltinType>(t->builtinCode()));
}

PrintWriter& writeLine(PrintWriter& out, const char* label, const Traits* type, const MethodInfo* method)
{
    out.writeCString(label);
    Traits::print(out, type).writeCString(" ");
    return MethodInfo::print(out, method).writeCString("\n");
}

}  // namespace

// Returns the base binding that a trait may redefine. The result 0 has two meanings, nothing to
// override or an illegal override, and only the illegal flag (or the error raised when a toplevel
// is given) tells them apart.
uint32_t Traits::findOverriddenBinding(TraitsBindings* baseBindings, Namespace* ns0, String* name, uint8_t tag,
                                       Toplevel* toplevel, bool* illegal)
{
    if (illegal)
        *illegal = false;
    uint32_t ex = 0;
    if (Traits* base = m_base; base && baseBindings) {
        // A class and its base can have different protected namespaces, so a name in this class's
        // one is looked up under the base's; otherwise a protected member of the base would not be
        // found.
        Namespace* ns = ns0;
        if (ns0 == protectedNamespace() && base->protectedNamespace())
            ns = base->protectedNamespace();
        ex = baseBindings->findBinding(name, ns);
    }
    const uint32_t k = kTraitKindBinding[tag & 0x0F];
    const uint32_t exKind = bindingKind(ex);
    const bool hasAttribute = tag & kTraitAttrOverride;
    // The attribute must agree in both directions. A method over a base method without "override"
    // fails, and so does one with "override" where the base has nothing: row 0 of kNeedsAttribute
    // is empty, so true is compared with false.
    if (inSet(kMayOverride[exKind], k) && hasAttribute == inSet(kNeedsAttribute[exKind], k))
        return ex;
    if (illegal)
        *illegal = true;
    if (m_pool->verboseFlags() & kVerboseTraits) {
        PrintWriter& out = m_core->console;
        print(out.writeCString("illegal override in "), this).writeCString(": ");
        Multiname(ns0, name).print(out, Multiname::kFullForm);
        out.writeCString("\n");
    }
    if (toplevel)
        raiseVerifyError(m_core, toplevel, kIllegalOverrideError, [&] { const Multiname overriding(ns0, name); return m_core->multinameToErrorString(&overriding); }(),
                         m_core->typeNameForError(this));
    return 0;
}

// A null method means that nothing is overridden. A final one is reported with the same error as
// an illegal override, but under the name of the overridden method.
void Traits::checkFinalOverride(MethodInfo* overridden, Toplevel* toplevel)
{
    if (!overridden || !overridden->isFinal())
        return;
    if (m_pool->verboseFlags() & kVerboseTraits) {
        PrintWriter& out = m_core->console;
        MethodInfo::print(out.writeCString("illegal override of final "), overridden);
        print(out.writeCString(" in "), this).writeCString("\n");
    }
    if (toplevel)
        raiseVerifyError(m_core, toplevel, kIllegalOverrideError, m_core->methodInfoToString(overridden),
                         m_core->typeNameForError(this));
}

// Return type, parameter counts and parameter types must be identical; only the receiver may
// differ, within the limits below. A mismatch is printed to the console whatever the verbose flags
// are. Success can change over: it may gain kUnboxThis.
bool Traits::checkOverrideSignature(TraitsBindings* bindings, AvmCore* core, MethodInfo* virt, MethodInfo* over)
{
    if (virt == over)
        return true;
    Traits* t = bindings->owner();
    MethodSignature* vs = virt->getSignature();
    MethodSignature* os = over->getSignature();
    PrintWriter& out = core->console;
    if (vs->returnTraits() != os->returnTraits()) {
        out.writeCString("\n").writeCString("return types dont match\n");
        writeLine(out, "   virt ", vs->returnTraits(), virt);
        writeLine(out, "   over ", os->returnTraits(), over);
        return false;
    }
    if (vs->paramCount() != os->paramCount() || vs->optionalCount() != os->optionalCount()) {
        out.writeCString("\n").writeCString("param count mismatch\n");
        out.writeCString("   virt params=").writeInt(vs->paramCount()).writeCString(" optional=");
        MethodInfo::print(out.writeInt(vs->optionalCount()).writeCString(" "), virt).writeCString("\n");
        out.writeCString("   over params=").writeInt(os->paramCount()).writeCString(" optional=");
        MethodInfo::print(out.writeInt(os->optionalCount()).writeCString(" "), over).writeCString("\n");
        return false;
    }
    Traits* receiver = vs->receiverTraits();
    bool accepted = t == receiver;
    // A subtype receiver passes directly only if both types are untyped-like or neither is a value
    // code. A plain class over Object is neither case, since Object is itself a value code, and is
    // left to the next test.
    if (!accepted && receiver && t->subtypeOf(receiver))
        accepted = (untypedLike(t) && untypedLike(receiver)) || (!valueCode(t) && !valueCode(receiver));
    // An override of a method whose receiver is Object is accepted for a non-value type, but
    // flagged, because its own receiver is the narrower type t. The table is indexed by the type
    // code minus one.
    if (!accepted && !valueCode(t) && receiver && receiver == core->builtinTraits[kBuiltinObject - 1]) {
        accepted = true;
        over->setFlag(MethodInfo::kUnboxThis);
    }
    if (!accepted) {
        out.writeCString("\n").writeCString("param 0 incompatible\n");
        writeLine(out, "   virt ", receiver, virt);
        writeLine(out, "   over ", t, over);
        return false;
    }
    // Parameter 0 is the receiver, settled above. The counts are known to be equal here, so one
    // bound serves both signatures.
    for (int32_t i = 1; i <= os->paramCount(); ++i) {
        if (vs->paramTraits(i) == os->paramTraits(i))
            continue;
        out.writeCString("\n").writeCString("param ").writeInt(i).writeCString(" incompatible\n");
        writeLine(out, "   virt ", vs->paramTraits(i), virt);
        writeLine(out, "   over ", os->paramTraits(i), over);
        return false;
    }
    // The flag has to travel down the chain. If A overrides a method of Object, A's method is
    // flagged above; B's override of A's method can pass the plain subtype test and would get no
    // flag without this step.
    if (virt->flags() & MethodInfo::kUnboxThis)
        over->setFlag(MethodInfo::kUnboxThis);
    return true;
}

// Demands a binding of a fitting kind for each name of every interface that t adds over its base,
// and matching signatures where both sides have typed tables.
bool Traits::checkInterfaceImplementations(TraitsBindings* bindings, AvmCore* core)
{
    Traits* t = bindings->owner();
    Traits* base = t->baseTraits();
    Namespace* publicNs = core->publicNamespaceForApiBits(t->pool()->apiMask());
    for (Traits* const* p = t->secondaryTypes(); p && *p; ++p) {
        Traits* iface = *p;
        // Interfaces the base already implements are left out; methods that t redefines for them
        // are compared with the base's methods in checkOverrides.
        if (iface->kind() != kInterface || (base && base->subtypeOf(iface)))
            continue;
        TraitsBindings* ib = iface->getBindings();
        QualifiedNameTable* table = ib->table();
        for (uint32_t c = table->nextIndex(0); c; c = table->nextIndex(c)) {
            const auto w = static_cast<uint32_t>(table->valueAt(c));
            const uint8_t set = kImplements[bindingKind(w)];
            uint32_t f = bindings->findBinding(table->nameAt(c), table->namespaceAt(c));
            // A class may implement the member under the interface's own namespace or as a public
            // one. The public binding replaces f only if its kind fits, so when neither does, the
            // kind test below fails.
            if (!inSet(set, bindingKind(f))) {
                const uint32_t viaPublic = bindings->findBinding(table->nameAt(c), publicNs);
                if (inSet(set, bindingKind(viaPublic)))
                    f = viaPublic;
            }
            if (f == w)
                continue;
            if (!inSet(set, bindingKind(f)))
                return false;
            // Method tables exist in the typed form only, so without them the check ends at the
            // kinds.
            if (!ib->typesValid() || !bindings->typesValid())
                continue;
            // kImplements takes any accessor kind for an accessor, so each half the interface asks
            // for is tested here. The setter's id is the index plus one on either side: a get/set
            // pair at index 4 has its getter at 4 and its setter at 5.
            if (bindingKind(w) >= kBindGetter) {
                if (bindingHasGetter(w)
                    && (!bindingHasGetter(f)
                        || !checkOverrideSignature(bindings, core, ib->method(bindingIndex(w)),
                                                   bindings->method(bindingIndex(f)))))
                    return false;
                if (bindingHasSetter(w)
                    && (!bindingHasSetter(f)
                        || !checkOverrideSignature(bindings, core, ib->method(bindingIndex(w) + 1),
                                                   bindings->method(bindingIndex(f) + 1))))
                    return false;
            } else if (!checkOverrideSignature(bindings, core, ib->method(bindingIndex(w)),
                                               bindings->method(bindingIndex(f)))) {
                return false;
            }
        }
    }
    return true;
}

// An override keeps the method id of what it overrides, so comparing both tables id by id finds
// every redefined method. The method table of bindings must be at least as long as the base's.
bool Traits::checkOverrides(TraitsBindings* bindings)
{
    bool ok = true;
    if (TraitsBindings* base = bindings->base(); base && base->typesValid()) {
        for (uint32_t i = 0; i < base->methodCount(); ++i) {
            MethodInfo* virt = base->method(i);
            MethodInfo* over = bindings->method(i);
            if (virt && over && virt != over)
                ok = checkOverrideSignature(bindings, m_core, virt, over) && ok;
        }
    }
    if (ok && m_kind != kInterface)
        ok = checkInterfaceImplementations(bindings, m_core);
    return ok;
}

}  // namespace tolvane
