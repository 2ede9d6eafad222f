// The operators ===, == and < on Atoms of any kind, with the E4X rules for
// XML, XMLList and QName values.
#include "vm/core/AtomConversions.h"
#include "vm/core/AvmCore.h"
#include "vm/core/E4XNodeBase.h"
#include "vm/core/ScriptObjectBase.h"

#include "vm/objects/Multiname.h"
#include "vm/objects/Namespace.h"
#include "vm/objects/NamespaceSet.h"
#include "vm/values/strings/String.h"

#include <cmath>

namespace tolvane {

namespace {

// The kind of null of every kind after looseEquals folds the nulls.
constexpr uintptr_t kNullKind = 0;

Atom boolToAtom(bool value)
{
    return value ? kTrueAtom : kFalseAtom;
}

double equalityBoxedValue(Atom atom)
{
    return *static_cast<const double*>(atomPointer(atom));
}

// The caller must already know that the atom is a non-null string: neither the tag nor the pointer
// is tested here.
String* stringOf(Atom atom)
{
    return static_cast<String*>(atomPointer(atom));
}

const Namespace* namespaceOf(Atom atom)
{
    return static_cast<const Namespace*>(atomPointer(atom));
}

bool isNumeric(uintptr_t kind)
{
    return kind == kIntegerType || kind == kDoubleType;
}

// An integer or number atom as a double.
double numericValue(Atom atom)
{
    return isIntegerAtom(atom) ? integerAtomValue(atom) : equalityBoxedValue(atom);
}

bool sameStringText(Atom a, Atom b)
{
    return a == b || String::equals(stringOf(a), stringOf(b));
}

// The tree node of an XML value, or null for any other value.
const E4XNodeBase* xmlNodeOf(Atom atom)
{
    return atomIsBuiltinKind(atom, kBuiltinXML) ? atomToScriptObject(atom)->xmlNode() : nullptr;
}

bool isTextLike(const E4XNodeBase* node)
{
    return node->kind() & (E4XNodeBase::kAttribute | E4XNodeBase::kText | E4XNodeBase::kCDATA);
}

// Without a name, and unless isRtname holds, a QName reads as the core's asterisk String, so two
// such QNames have equal local names.
const String* qnameLocalName(AvmCore* core, const Multiname& name)
{
    if (!name.getName() && !name.isRtname())
        return core->kAsterisk;
    return name.getName();
}

bool qnamesEqual(AvmCore* core, const Multiname& a, const Multiname& b)
{
    // Compares URI atoms and name pointers by identity, not by text, so it relies on equal URIs
    // and names being the same interned String.
    return core->qnameUriAtom(a) == core->qnameUriAtom(b) && qnameLocalName(core, a) == qnameLocalName(core, b);
}

}  // namespace

// Gives kNullStringAtom when there is no namespace or the set is empty, the namespace's own URI
// when there is exactly one, and the empty string for a set of two or more.
Atom AvmCore::qnameUriAtom(const Multiname& name) const
{
    if (!name.isNsset()) {
        const Namespace* ns = name.getNamespace();
        return ns ? ns->getURI()->toAtom() : kNullStringAtom;
    }
    const NamespaceSet* set = name.getNsset();
    if (!set || set->count() == 0)
        return kNullStringAtom;
    if (set->count() >= 2)
        return kEmptyString->toAtom();
    return set->nsAt(0)->getURI()->toAtom();
}

Atom AvmCore::strictEquals(Atom lhs, Atom rhs)
{
    // Nulls of every kind are strictly equal to each other. Settling them first also means that
    // the pointers followed below are not null.
    if (atomIsNull(lhs))
        return boolToAtom(atomIsNull(rhs));
    if (atomIsNull(rhs))
        return kFalseAtom;
    const uintptr_t kind = atomKind(lhs);
    if (kind == atomKind(rhs)) {
        switch (kind) {
        case kObjectType: {
            if (lhs == rhs)
                return kTrueAtom;
            // Two distinct objects can stand for the same XML node and are strictly equal then. If
            // lhs is not XML, left is null and the answer is false.
            const E4XNodeBase* left = xmlNodeOf(lhs);
            return boolToAtom(left && left == xmlNodeOf(rhs));
        }
        case kStringType:
            return boolToAtom(sameStringText(lhs, rhs));
        case kSpecialType:
            return kTrueAtom;
        // Two boxes can hold the same number, so the values are compared and not the atoms: 0
        // equals -0, and NaN does not equal itself.
        case kDoubleType:
            return boolToAtom(equalityBoxedValue(lhs) == equalityBoxedValue(rhs));
        case kNamespaceType:
        case kBooleanType:
        case kIntegerType:
            return boolToAtom(lhs == rhs);
        default:
            return kFalseAtom;
        }
    }
    // The integer atom 1 and a boxed 1.0 differ in kind but are the same number, so they are
    // strictly equal.
    if (isNumeric(kind) && isNumeric(atomKind(rhs)))
        return boolToAtom(numericValue(lhs) == numericValue(rhs));
    return kFalseAtom;
}

// Each pass either answers or replaces one operand with a simpler value and starts again. For true
// == "1", true becomes the integer 1, then "1" becomes the number 1, and the numeric comparison
// answers true.
Atom AvmCore::looseEquals(Atom lhs, Atom rhs)
{
    for (;;) {
        // Folding every null to 0 makes a null string and a null object the same kind, and keeps
        // the later string and object steps from following a null pointer.
        if (atomIsNull(lhs))
            lhs = 0;
        if (atomIsNull(rhs))
            rhs = 0;

        // Lists go before the kind test, because a list and another object share a kind and would
        // otherwise be compared as plain objects.
        if (atomIsBuiltinKind(lhs, kBuiltinXMLList))
            return atomToScriptObject(lhs)->xmlListEquals(rhs);
        if (atomIsBuiltinKind(rhs, kBuiltinXMLList))
            return atomToScriptObject(rhs)->xmlListEquals(lhs);

        const uintptr_t left = atomKind(lhs);
        const uintptr_t right = atomKind(rhs);
        if (left == right)
            return sameKindLooseEquals(lhs, rhs);

        // Different kinds.
        if ((left == kNullKind && right == kSpecialType) || (left == kSpecialType && right == kNullKind))
            return kTrueAtom;
        if (isNumeric(left) && isNumeric(right))
            return boolToAtom(numericValue(lhs) == numericValue(rhs));
        // Text that is not a number converts to NaN, so the next pass finds it unequal to any
        // number.
        if (isNumeric(left) && right == kStringType) {
            rhs = doubleToAtom(stringOf(rhs)->toNumber());
            continue;
        }
        if (left == kStringType && isNumeric(right)) {
            lhs = doubleToAtom(stringOf(lhs)->toNumber());
            continue;
        }
        const E4XNodeBase* leftNode = xmlNodeOf(lhs);
        const E4XNodeBase* rightNode = xmlNodeOf(rhs);
        // Must precede the boolean steps: XML holding the text "true" equals true because both
        // read as "true", whereas a boolean already turned into 1 would read as "1".
        if ((leftNode && leftNode->hasSimpleContent()) || (rightNode && rightNode->hasSimpleContent()))
            return boolToAtom(String::equals(atomToString(lhs), atomToString(rhs)));
        if (left == kBooleanType) {
            // Swaps only the tag and keeps the payload, so false becomes the integer 0 and true
            // the integer 1.
            lhs = (lhs & ~kAtomTagMask) | kIntegerType;
            continue;
        }
        if (right == kBooleanType) {
            rhs = (rhs & ~kAtomTagMask) | kIntegerType;
            continue;
        }
        if ((left == kStringType || isNumeric(left)) && right == kObjectType) {
            rhs = atomToScriptObject(rhs)->defaultValueNumberHint();
            continue;
        }
        if ((right == kStringType || isNumeric(right)) && left == kObjectType) {
            lhs = atomToScriptObject(lhs)->defaultValueNumberHint();
            continue;
        }
        // A namespace never equals a string, nor an object null or undefined.
        return kFalseAtom;
    }
}

// Expects what looseEquals has arranged: both atoms have the same kind, nulls are folded to 0 and
// XMLList values are already handled.
Atom AvmCore::sameKindLooseEquals(Atom lhs, Atom rhs)
{
    switch (atomKind(lhs)) {
    case kNullKind:
    case kSpecialType:
        return kTrueAtom;
    case kObjectType: {
        if (lhs == rhs)
            return kTrueAtom;
        const E4XNodeBase* left = xmlNodeOf(lhs);
        const E4XNodeBase* right = xmlNodeOf(rhs);
        if (left && right) {
            // An attribute or text node against simple content compares as text; other pairs of
            // XML nodes are compared by equalsNode.
            if ((isTextLike(left) && right->hasSimpleContent()) || (isTextLike(right) && left->hasSimpleContent()))
                return boolToAtom(String::equals(atomToString(lhs), atomToString(rhs)));
            return boolToAtom(left->equalsNode(this, right));
        }
        const ScriptObjectBase* leftName = atomToQNameObject(lhs);
        const ScriptObjectBase* rightName = atomToQNameObject(rhs);
        if (leftName && rightName)
            return boolToAtom(qnamesEqual(this, *leftName->qname(), *rightName->qname()));
        return kFalseAtom;
    }
    case kStringType:
        return boolToAtom(sameStringText(lhs, rhs));
    case kNamespaceType: {
        const Namespace* left = namespaceOf(lhs);
        const Namespace* right = namespaceOf(rhs);
        // Namespaces match by URI, kind and API bits, whatever their prefixes. If either prefix
        // atom is below kUndefinedAtom, only identity counts.
        if (left->getPrefix() >= kUndefinedAtom && right->getPrefix() >= kUndefinedAtom)
            return boolToAtom(left->uriAndKind() == right->uriAndKind() && left->apiBits() == right->apiBits());
        return boolToAtom(lhs == rhs);
    }
    case kBooleanType:
    case kIntegerType:
        return boolToAtom(lhs == rhs);
    case kDoubleType:
        return boolToAtom(equalityBoxedValue(lhs) == equalityBoxedValue(rhs));
    default:
        return kFalseAtom;
    }
}

Atom AvmCore::lessThan(Atom lhs, Atom rhs)
{
    // Both words carry the same tag, so comparing them whole as signed values orders the integers
    // without unpacking them.
    if (isIntegerAtom(lhs) && isIntegerAtom(rhs))
        return boolToAtom(static_cast<intptr_t>(lhs) < static_cast<intptr_t>(rhs));

    // Objects give their primitive once; the results are not converted again
    // here.
    if (isObjectAtom(lhs) && !atomIsNull(lhs))
        lhs = atomToScriptObject(lhs)->defaultValueNumberHint();
    // The right operand is converted after the left, an order that scripts can observe when the
    // conversions have side effects.
    if (isObjectAtom(rhs) && !atomIsNull(rhs))
        rhs = atomToScriptObject(rhs)->defaultValueNumberHint();

    if (isStringAtom(lhs) && !atomIsNull(lhs) && isStringAtom(rhs) && !atomIsNull(rhs))
        return boolToAtom(stringOf(rhs)->compareRange(stringOf(lhs), 0, 0) < 0);

    // Anything but two non-null strings is compared as numbers: "10" < 9 becomes 10 < 9, which is
    // false.
    const double left = atomToNumber(lhs);
    const double right = atomToNumber(rhs);
    // NaN has no order. Returning undefined instead of false lets a caller that negates the
    // result, as for >=, tell this case apart.
    if (std::isnan(left) || std::isnan(right))
        return kUndefinedAtom;
    return boolToAtom(left < right);
}

// A null operand is replaced by the knull String, so concat does not receive a null pointer.
String* AvmCore::concatStringsOrNull(String* left, String* right)
{
    return String::concat(left ? left : knull, right ? right : knull);
}

}  // namespace tolvane
