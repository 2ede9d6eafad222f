/*
 * Converts values to strings and carries out split, replace, match and search according to the
 * kind of pattern given. Match and search turn any pattern into a RegExp object first, while split
 * and replace hand over only a real RegExp and otherwise work on plain text with indexOf and
 * substringByIndex. The type tests against the core's builtin traits have to come before the
 * static casts to RegExpObject, which check nothing themselves.
 */
#include "vm/values/strings/StringClass.h"

#include "vm/core/AtomConversions.h"
#include "vm/core/AvmCore.h"
#include "vm/core/Toplevel.h"
#include "vm/values/arrays/ArrayClass.h"
#include "vm/values/arrays/ArrayObject.h"
#include "vm/values/regexp/RegExpClass.h"
#include "vm/values/regexp/RegExpObject.h"
#include "vm/values/strings/String.h"

#include <algorithm>

namespace tolvane {

namespace {

// A null type would accept every value.
bool isOfBuiltinType(const AvmCore* core, Atom value, BuiltinType type)
{
    // Builtin types count from 1 here and the table from 0, so type must not be 0.
    const TraitsBase* t = core->builtinTraits[type - 1];
    return t && atomIsOfType(value, t);
}

}  // namespace

StringClass::StringClass(VTable* cvtable) : ClassClosure(cvtable) {}

StringClass* StringClass::create(VTable* cvtable)
{
    return createSized<StringClass>(cvtable);
}

Atom StringClass::call(int32_t argc, Atom* argv)
{
    return construct(argc, argv);
}

Atom StringClass::construct(int32_t argc, Atom* argv)
{
    AvmCore* c = core();
    // argv[0] is the receiver and argc leaves it out, so argc >= 1 means that argv[1] exists.
    // Further arguments are ignored.
    return argc >= 1 ? c->atomToString(argv[1])->toAtom() : c->kEmptyString->toAtom();
}

bool StringClass::isRegExp(Atom value) const
{
    return isOfBuiltinType(core(), value, kBuiltinRegExp);
}

bool StringClass::isFunction(Atom value) const
{
    return isOfBuiltinType(core(), value, kBuiltinFunction);
}

RegExpObject* StringClass::regExpOf(Atom pattern)
{
    if (isRegExp(pattern))
        return static_cast<RegExpObject*>(atomToObject(pattern));
    AvmCore* c = core();
    auto* regExpClass = static_cast<RegExpClass*>(toplevel()->regExpClass());
    return c->newRegExp(regExpClass, c->atomToString(pattern), c->kEmptyString);
}

Atom StringClass::_match(String* subject, Atom pattern)
{
    return regExpOf(pattern)->match(subject);
}

int32_t StringClass::_search(String* subject, Atom pattern)
{
    return regExpOf(pattern)->search(subject);
}

ArrayObject* StringClass::_split(String* subject, Atom separator, uint32_t limit)
{
    ArrayClass* arrays = ArrayClass::of(toplevel());
    if (limit == 0)
        return arrays->newArray(0);
    // An empty subject gives one piece, itself, even for an empty separator, and the separator is
    // never converted to text.
    if (subject->isEmpty()) {
        const Atom only = subject->toAtom();
        return arrays->newArrayFromValues(&only, 1);
    }
    if (isRegExp(separator))
        return static_cast<RegExpObject*>(atomToObject(separator))->split(subject, limit);

    String* text = core()->atomToString(separator);
    ArrayObject* out = arrays->newArray(0);
    const int32_t length = subject->length();
    uint32_t count = 0;
    if (text->isEmpty()) {
        // Compared unsigned, so that a limit of 4294967295 stays large; the result never exceeds
        // length and fits the signed index below.
        const uint32_t pieces = std::min(limit, static_cast<uint32_t>(length));
        for (uint32_t i = 0; i < pieces; ++i) {
            const auto at = static_cast<int32_t>(i);
            out->setUintProperty(i, subject->substringByIndex(at, at + 1)->toAtom());
        }
        return out;
    }
    const int32_t separatorLength = text->length();
    int32_t from = 0;
    // from may equal length, so a separator at the end yields a last empty piece: "a,b," cut at
    // "," gives "a", "b" and "". Without a further match end is length, and adding the non-empty
    // separator's length ends the loop.
    while (from <= length && count < limit) {
        int32_t end = subject->indexOf(text, from);
        if (end < 0)
            end = length;
        out->setUintProperty(count++, subject->substringByIndex(from, end)->toAtom());
        from = end + separatorLength;
    }
    return out;
}

String* StringClass::_replace(String* subject, Atom pattern, Atom replacement)
{
    AvmCore* c = core();
    const bool byFunction = isFunction(replacement);
    // Replacement text is converted before the pattern is, and even when nothing matches; a
    // function runs only after a match.
    String* replacementText = byFunction ? nullptr : c->atomToString(replacement);
    if (isRegExp(pattern)) {
        auto* regExp = static_cast<RegExpObject*>(atomToObject(pattern));
        const Atom result = byFunction ? regExp->replaceWithFunction(subject, replacement)
                                       : regExp->replaceWithString(subject, replacementText);
        return c->atomToString(result);
    }
    String* text = c->atomToString(pattern);
    const int32_t position = subject->indexOf(text, 0);
    if (position < 0)
        return subject;
    if (byFunction) {
        // Slot 0 is the receiver, which the count of 3 leaves out: the function gets the matched
        // text, its position and the whole subject.
        Atom argv[] = {kUndefinedAtom, text->toAtom(), c->intToAtom(position), subject->toAtom()};
        replacementText = c->atomToString(atomToObject(replacement)->call(3, argv));
    }
    // "$" has no meaning with a text pattern: the replacement goes in as it is.
    String* result = subject->substringByIndex(0, position);
    if (!replacementText->isEmpty())
        result = result->isEmpty() ? replacementText : result->append(replacementText);
    // For "abc" with "b" replaced by "X", position is 1, result is "aX" by now and rest is "c". An
    // empty pattern matches at 0, which puts the replacement in front of the whole subject.
    String* rest = subject->substringByIndex(position + text->length(), subject->length());
    return result->isEmpty() ? rest : result->append(rest);
}

String* StringClass::fromCharCode(const Atom* codes, int32_t count)
{
    AvmCore* c = core();
    String* result = c->kEmptyString;
    for (int32_t i = 0; i < count; ++i) {
        // Keeps the low 16 bits: 65601 (0x10041) becomes 0x41, "A".
        const auto code = static_cast<uint16_t>(c->atomToInt32(codes[i]));
        if (code <= 0xFF) {
            // The 8-bit append is given an address of byte-sized units, so the code is first
            // narrowed into a byte of its own.
            const auto narrow = static_cast<uint8_t>(code);
            const void* chars = &narrow;
            result = result->appendChars(nullptr, &chars, 1, String::kWidth8);
        } else {
            const void* chars = &code;
            result = result->appendChars(nullptr, &chars, 1, String::kWidth16);
        }
    }
    return result;
}

}  // namespace tolvane
