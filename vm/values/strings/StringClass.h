// The class object of ActionScript's String. Strings are primitive values:
// calling or constructing String answers a string Atom. The class carries
// the static natives behind the compiled String methods split, replace,
// match, search and fromCharCode; the pattern forms go to the RegExp
// operations.
#pragma once

#include "vm/objects/ClassClosure.h"

#include <cstdint>

namespace tolvane {

class ArrayObject;
class RegExpObject;
class String;

class StringClass final : public ClassClosure {
public:
    explicit StringClass(VTable* cvtable);

    static StringClass* create(VTable* cvtable);

    // String called as a function converts, as construction does.
    Atom call(int32_t argc, Atom* argv) override;
    // The String conversion of argument 1 ("null", "undefined" included), or
    // the empty string without arguments.
    Atom construct(int32_t argc, Atom* argv) override;

    // ---- Natives of the compiled String methods

    // The pieces of subject cut at separator (a RegExp or text), at most
    // limit of them (4294967295 and everything above the piece count mean
    // no limit).
    ArrayObject* _split(String* subject, Atom separator, uint32_t limit);
    // The subject with pattern (a RegExp, or text whose first occurrence is
    // replaced) replaced by replacement (a Function, or text).
    String* _replace(String* subject, Atom pattern, Atom replacement);
    // The match result of a RegExp (one made from the text of pattern when it
    // is none).
    Atom _match(String* subject, Atom pattern);
    int32_t _search(String* subject, Atom pattern);
    // The characters of the codes' low 16 bits, 8-bit up to 255.
    String* fromCharCode(const Atom* codes, int32_t count);

private:
    // The RegExp of pattern: itself, or one of its text without flags.
    RegExpObject* regExpOf(Atom pattern);
    bool isRegExp(Atom value) const;
    bool isFunction(Atom value) const;
};

}  // namespace tolvane
