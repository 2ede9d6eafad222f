// An ActionScript RegExp: the pattern text as given, its compiled form
// (shared through the core's cache), the compile options and flags, and the
// position where a global exec starts.
//
// Every operation converts its subject to UTF-8 once (RegExpSubject), runs
// PCRE on the bytes and converts byte offsets back to string indices (UTF-16
// indices of the subject). A pattern PCRE refuses raises nothing: the
// instance never matches. PCRE's run-time failures (its match and recursion
// limits) read as no match. Replacement functions are called between two
// matches, never from inside one, so an ActionScript error raised by one
// unwinds only our own frames.
#pragma once

#include "vm/gc/WriteBarrierRC.h"
#include "vm/objects/ScriptObject.h"
#include "vm/values/regexp/CompiledRegExp.h"

#include <cstdint>
#include <vector>

namespace tolvane {

class ArrayObject;
class RegExpSubject;
class String;

class RegExpObject : public ScriptObject {
public:
    // PCRE's compile options as the instance keeps them.
    static constexpr uint32_t kUtf8Option = 0x800;
    static constexpr uint32_t kCaselessOption = 0x1;
    static constexpr uint32_t kMultilineOption = 0x2;
    static constexpr uint32_t kDotAllOption = 0x4;
    static constexpr uint32_t kExtendedOption = 0x8;

    // An instance of pattern with the flags (null: none given, so that
    // "/pattern/flags" text sets the flags from the letters after its second
    // unescaped slash).
    RegExpObject(VTable* ivtable, ScriptObject* delegate, String* pattern, String* flags);
    // A new instance sharing other's source, compiled pattern and options,
    // with lastIndex 0.
    RegExpObject(VTable* ivtable, ScriptObject* delegate, const RegExpObject* other);
    ~RegExpObject() override;

    // An instance of the instance VTable, sized by its Traits.
    static RegExpObject* create(VTable* ivtable, ScriptObject* delegate, String* pattern, String* flags);
    static RegExpObject* createCopy(VTable* ivtable, ScriptObject* delegate, const RegExpObject* other);

    // Sets the compiled pattern and the options from the core's cache, or by
    // compiling (and filling the cache).
    void compile(String* flags);

    // Calling an instance execs argument 1 as a String (the empty string
    // without one).
    Atom call(int32_t argc, Atom* argv) override;

    // ---- Operations

    // The match array or null; a null subject reads "null". A global
    // instance starts at lastIndex and moves it.
    Atom execString(String* subject);
    // The match array or null (not global), or the Array of every matched
    // text (global).
    Atom match(String* subject);
    // The index of the first match, or -1; lastIndex is left alone.
    int32_t search(String* subject);
    // The pieces between matches, with the groups of each match, up to limit.
    ArrayObject* split(String* subject, uint32_t limit);
    // The subject with matches replaced by the replacement text and its $
    // substitutions; answered as a string Atom.
    Atom replaceWithString(String* subject, String* replacement);
    // The subject with matches replaced by the results of the function;
    // TypeError 1006 when the function is not an object and a match exists.
    Atom replaceWithFunction(String* subject, Atom function);
    // The step shared by the operations: a match from byte offset start of
    // the subject, as a match array (with "index", "input" and the named
    // groups), or null; the outputs take the match's start and length in
    // bytes (0 without a match).
    ArrayObject* _exec(RegExpSubject& subject, int32_t start, int32_t& matchStart, int32_t& matchLength);

    // ---- Accessors
    String* get_source() const { return source.value(); }
    int32_t get_lastIndex() const { return lastIndex; }
    void set_lastIndex(int32_t value) { lastIndex = value; }
    bool get_global() const { return global; }
    bool get_ignoreCase() const { return options & kCaselessOption; }
    bool get_multiline() const { return options & kMultilineOption; }
    bool get_dotall() const { return options & kDotAllOption; }
    bool get_extended() const { return options & kExtendedOption; }

    // ---- Fields, in order
    WriteBarrierRC<String*> source;
    WriteBarrierRC<CompiledRegExp*> compiled;
    int32_t lastIndex = 0;
    uint32_t options = kUtf8Option;
    uint8_t global = 0;
    uint8_t hasNamedGroups = 0;

private:
    // PCRE from byte offset start: the count of pairs set in offsets, or 0
    // or below for no match (an out-of-range start, a refused pattern, a
    // run-time failure included).
    int matchAt(RegExpSubject& subject, int32_t start, std::vector<int>& offsets);
    int captureCount() const;
    // Reads the flag letters of flags from index start.
    void readFlags(const String* flags, int32_t start);
    // The subject with each match (the first only, unless global) replaced
    // by what write(out, subject, offsets, n) writes; an empty match at the
    // end is visited when visitEndMatch is set.
    template <class Write>
    Atom replaceEach(String* subject, bool visitEndMatch, Write&& write);
    // The match array of a match of n pairs.
    ArrayObject* matchArray(RegExpSubject& subject, const std::vector<int>& offsets, int n);
};

}  // namespace tolvane
