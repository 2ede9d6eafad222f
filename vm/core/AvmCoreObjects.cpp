// The core's allocators of toplevels and VTables, its binding lookup, and
// the + operator.
#include "vm/core/AtomConversions.h"
#include "vm/core/AvmCore.h"
#include "vm/core/ScriptObjectBase.h"
#include "vm/core/Toplevel.h"

#include "vm/gc/GC.h"
#include "vm/objects/Domain.h"
#include "vm/objects/DomainEnv.h"
#include "vm/objects/TraitsBindings.h"
#include "vm/objects/Traits.h"
#include "vm/objects/VTable.h"
#include "vm/values/strings/String.h"
#include "vm/xml/XMLListObject.h"

namespace tolvane {

using Krgc::GC;

Toplevel* AvmCore::createToplevel(AbcEnv* abcEnv)
{
    return new (gc, GC::kZero | GC::kContainsPointers) Toplevel(abcEnv);
}

Domain* AvmCore::newDomain(Domain* base)
{
    return Domain::create(this, base);
}

DomainEnv* AvmCore::newDomainEnv(Domain* domain, DomainEnv* base)
{
    return DomainEnv::create(this, domain, base);
}

VTable* AvmCore::newVTable(Traits* traits, VTable* base, Toplevel* toplevel)
{
    // A table of 5 methods asks for 4 extra pointers past the record. Counts of 0 and 1 ask for
    // none, and the test also keeps the unsigned subtraction from wrapping when the count is 0.
    const uint32_t methods = traits->getBindings()->methodCount();
    // The record holds one slot; more methods extend it.
    const size_t extra = methods > 1 ? (size_t{methods} - 1) * sizeof(MethodEnv*) : 0;
    return new (gc, extra, GC::kZero | GC::kContainsPointers) VTable(traits, base, toplevel);
}

uint32_t AvmCore::findBinding(Traits* traits, const Multiname* name, Toplevel* toplevel)
{
    return toplevel->getBinding(traits, name);
}

namespace {

bool isNumberAtom(Atom a)
{
    return isIntegerAtom(a) || isDoubleAtom(a);
}

// A null string atom is rejected here, so in add it does not force concatenation: paired with a
// number it falls through to the numeric sum.
bool isNonNullString(Atom a)
{
    return isStringAtom(a) && !atomIsNull(a);
}

}  // namespace

// Tries the cases in a fixed order: two integers, other number pairs, strings, dates, XML pairs,
// then objects reduced to their default values. The order matters because the reduction may run
// script code, so it happens only when the operands as given have not already settled the result.
Atom AvmCore::add(Atom a, Atom b)
{
    if (isIntegerAtom(a) && isIntegerAtom(b)) {
        // Two 29-bit values sum to at most 30 bits: the integer range is the
        // only test.
        const int32_t sum = integerAtomValue(a) + integerAtomValue(b);
        // The largest integer atom plus one, 268435455 + 1, leaves the 29-bit range and is
        // returned as a double atom.
        return fitsIntegerAtom(sum) ? integerToAtom(sum) : allocDoubleAtom(sum);
    }
    if (!(isNumberAtom(a) && isNumberAtom(b))) {
        bool concatenate = isNonNullString(a) || isNonNullString(b);
        if (!concatenate) {
            // Dates are tested before any default value is taken, so a date joins as text instead
            // of being added as its numeric time.
            concatenate = atomIsBuiltinKind(a, kBuiltinDate) || atomIsBuiltinKind(b, kBuiltinDate);
            constexpr uint32_t kXmlLike = builtinTypeBit(kBuiltinXML) | builtinTypeBit(kBuiltinXMLList);
            // Both operands must be XML or XMLList. When only one is, it goes on to the default
            // value step like any other object.
            if (!concatenate && atomIsBuiltinKindIn(a, kXmlLike) && atomIsBuiltinKindIn(b, kXmlLike)) {
                // A new XMLList of a's toplevel holding a, then b.
                XMLListObject* list = XMLListObject::create(atomToObject(a)->vtable->toplevel);
                list->appendValue(a);
                list->appendValue(b);
                return list->toAtom();
            }
        }
        if (!concatenate) {
            // The left operand is converted before the right one, so side effects of script
            // conversions happen in operand order. Null objects are left as they are, because
            // there is no object to ask.
            if (isObjectAtom(a) && !atomIsNull(a))
                a = atomToScriptObject(a)->defaultValueNumberHint();
            if (isObjectAtom(b) && !atomIsNull(b))
                b = atomToScriptObject(b)->defaultValueNumberHint();
            // The string test is repeated because a default value may itself be a string: an
            // object that yields "x", added to 1, gives "x1" and not a number.
            concatenate = isNonNullString(a) || isNonNullString(b);
        }
        if (concatenate)
            return concatStringsOrNull(atomToString(a), atomToString(b))->toAtom();
    }
    // Reached by number pairs that are not both integers, and by what is left after the
    // reductions. For example, true + 1 arrives here and gives 2.
    return doubleToAtom(atomToNumber(a) + atomToNumber(b));
}

}  // namespace tolvane
