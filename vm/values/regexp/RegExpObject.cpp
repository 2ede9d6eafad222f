/*
 * Compiles ActionScript patterns through PcrePattern and runs exec, match, search, split and
 * replace with them. A new object reads its flags, then compile takes a finished result from the
 * regExpCache of AvmCore or builds one and stores it there. Matching goes through matchAt, which
 * works on byte offsets into the UTF-8 text of a RegExpSubject; its callers turn these into string
 * indexes and pieces. A result above 0 is a number of offset pairs, 0 or less means nothing was
 * found. lastIndex, a string index, is the state that execString and match carry from one call to
 * the next.
 */
#include "vm/values/regexp/RegExpObject.h"

#include "vm/core/AvmCore.h"
#include "vm/core/ErrorIds.h"
#include "vm/core/RegExpMatchContext.h"
#include "vm/core/Toplevel.h"
#include "vm/gc/GC.h"
#include "vm/gc/GCHeap.h"
#include "vm/objects/Traits.h"
#include "vm/values/arrays/ArrayClass.h"
#include "vm/values/arrays/ArrayObject.h"
#include "vm/values/regexp/PcreAdapter.h"
#include "vm/values/regexp/RegExpSubject.h"
#include "vm/values/strings/String.h"
#include "vm/values/strings/StringUtf8Buffer.h"
#include "vm/values/strings/UtfConversion.h"
#include "vm/values/tables/AtomWriteBarrier.h"

#include <algorithm>
#include <cassert>
#include <string>

namespace tolvane {

using Krgc::GC;

namespace {

int adapterOptions(uint32_t options)
{
    // These four bits pass through unchanged, which works because both enums give them the same
    // values; renumbering one side alone would switch on the wrong PCRE option. UTF-8 is
    // translated by name below.
    int result = static_cast<int>(options & (RegExpObject::kCaselessOption | RegExpObject::kMultilineOption
                                             | RegExpObject::kDotAllOption | RegExpObject::kExtendedOption));
    static_assert(RegExpObject::kCaselessOption == PcrePattern::kCaseless
                  && RegExpObject::kExtendedOption == PcrePattern::kExtended);
    if (options & RegExpObject::kUtf8Option)
        result |= PcrePattern::kUtf8;
    return result;
}

// The length of the UTF-8 sequence a lead byte starts, from its high four
// bits, as split steps over an empty match.
int32_t leadSequenceLength(uint8_t lead)
{
    switch (lead >> 4) {
    case 0xF:
        return 4;
    case 0xE:
        return 3;
    case 0xC:
    case 0xD:
        return 2;
    default:
        return 1;
    }
}

// A frame of Atoms the collector sees (the arguments of a replacement
// function), given back on every way out.
class AtomFrame {
public:
    // The block is zeroed because the first set of a slot and the destructor both read what the
    // slot holds, and it is marked as containing pointers so that the collector scans it.
    AtomFrame(GC* gc, size_t count)
        : m_gc(gc)
        , m_count(count)
        , m_atoms(static_cast<Atom*>(gc->alloc(count * sizeof(Atom), GC::kZero | GC::kContainsPointers)))
    {
    }
    ~AtomFrame()
    {
        // The counts have to be given back first, while the slots can still be read.
        releaseAtomArray(m_atoms, m_count);
        GC::freeObject(m_atoms);
    }
    // A copied frame would release and free the same array twice.
    AtomFrame(const AtomFrame&) = delete;
    AtomFrame& operator=(const AtomFrame&) = delete;
    Atom* atoms() const { return m_atoms; }
    // Stores a value that the frame counts for as long as it holds it: a new
    // piece of the subject referred to by the frame alone would otherwise be
    // freed by the reap of zero counts that an allocation of the called
    // function can run.
    void set(size_t i, Atom value) { writeBarrierAtom(m_gc, m_atoms, &m_atoms[i], value); }

private:
    GC* m_gc;
    size_t m_count;
    Atom* m_atoms;
};

}  // namespace

RegExpObject::RegExpObject(VTable* ivtable, ScriptObject* delegate, String* pattern, String* flags)
    : ScriptObject(ivtable, delegate)
{
    source = pattern;
    AvmCore* c = core();
    RegExpCache& cache = c->regExpCache;
    // On a hit, compile takes global, options and hasNamedGroups from the cache entry, so scanning
    // the pattern and the flags would be wasted work.
    bool cached = false;
    if (!cache.disabled) {
        for (const RegExpCacheEntry& entry : cache.entries)
            cached = cached || (entry.source == pattern && entry.options == flags && entry.compiled);
    }
    if (!cached) {
        const int32_t length = pattern->length();
        int slashes = 0;
        int32_t flagsStart = -1;
        for (int32_t i = 0; i < length; ++i) {
            const uint16_t c16 = pattern->charCodeAt(i);
            // The pattern goes to PCRE as NUL-terminated text, so whatever follows a NUL is no
            // part of it and must not count as a group or a flag.
            if (c16 == 0)
                break;
            // This is a plain text search, not a parse: the four characters also count inside a
            // character class. A hit too many costs little, since matchArray then walks a name
            // table without entries.
            if (c16 == '(' && i + 3 < length && pattern->charCodeAt(i + 1) == '?' && pattern->charCodeAt(i + 2) == 'P'
                && pattern->charCodeAt(i + 3) == '<')
                hasNamedGroups = 1;
            // With null flags, the letters after the second unescaped slash serve as flags. In
            // /ab/gi the slashes lie at 0 and 3, so flagsStart becomes 4 and readFlags sees g and
            // i. A slash right after a backslash is not counted, and explicit flags, even empty
            // ones, turn the search off.
            if (!flags && slashes < 2 && c16 == '/' && (i == 0 || pattern->charCodeAt(i - 1) != '\\')) {
                if (++slashes == 2)
                    flagsStart = i + 1;
            }
        }
        if (flags)
            readFlags(flags, 0);
        else if (flagsStart >= 0)
            readFlags(pattern, flagsStart);
    }
    compile(flags);
}

// Shares the compiled pattern of the other object instead of compiling again, which is why the
// options and hasNamedGroups that belong to it must come along. lastIndex is not taken over.
RegExpObject::RegExpObject(VTable* ivtable, ScriptObject* delegate, const RegExpObject* other)
    : ScriptObject(ivtable, delegate)
{
    source = other->source.value();
    compiled = other->compiled.value();
    options = other->options;
    global = other->global;
    hasNamedGroups = other->hasNamedGroups;
}

RegExpObject::~RegExpObject()
{
    global = 0;
    lastIndex = 0;
    options = 0;
    hasNamedGroups = 0;
    // Clearing the two references gives up this object's hold on them; a cache entry or a copy may
    // still be using the same CompiledRegExp.
    compiled = nullptr;
    source = nullptr;
}

namespace {

// The size of an instance: the fixed part plus what the Traits add beyond
// their native part.
size_t regExpInstanceExtra(const VTable* ivtable)
{
    const Traits* t = ivtable->traits;
    assert(t->nativeSize() >= sizeof(RegExpObject) && "RegExp instances hold the RegExp's fields");
    // With an instanceSize of 80 and a nativeSize of 64, 16 extra bytes are requested. The
    // subtraction runs in 64 bits, so an instanceSize below nativeSize wraps to a huge number and
    // ends in the abort below, even where the assert is compiled out.
    const uint64_t extra = uint64_t{t->instanceSize()} - t->nativeSize();
    if (extra > UINT32_MAX)
        Krgc::GCHeap::instance()->abortObjectTooLarge();
    return static_cast<size_t>(extra);
}

}  // namespace

RegExpObject* RegExpObject::create(VTable* ivtable, ScriptObject* delegate, String* pattern, String* flags)
{
    // Zeroed memory matters here: the pattern constructor sets global and hasNamedGroups to 1 and
    // adds bits to options, but writes no zero for a flag that is absent.
    return new (GC::GetGC(ivtable), regExpInstanceExtra(ivtable), GC::kZero) RegExpObject(ivtable, delegate, pattern, flags);
}

RegExpObject* RegExpObject::createCopy(VTable* ivtable, ScriptObject* delegate, const RegExpObject* other)
{
    return new (GC::GetGC(ivtable), regExpInstanceExtra(ivtable), GC::kZero) RegExpObject(ivtable, delegate, other);
}

// Adds to the flags already set, so repeated letters change nothing and unknown ones are skipped:
// "gzig" gives global and caseless. The g stays out of options because PCRE has no part in it; the
// loops of match and replaceEach act on it.
void RegExpObject::readFlags(const String* flags, int32_t start)
{
    for (int32_t i = start; i < flags->length(); ++i) {
        switch (flags->charCodeAt(i)) {
        case 'g':
            global = 1;
            break;
        case 'i':
            options |= kCaselessOption;
            break;
        case 'm':
            options |= kMultilineOption;
            break;
        case 's':
            options |= kDotAllOption;
            break;
        case 'x':
            options |= kExtendedOption;
            break;
        default:
            break;
        }
    }
}

// Expects global, options and hasNamedGroups to be filled in already, unless the cache has the
// entry: a miss compiles with them and records them, a hit overwrites them. The key is the source
// together with the flags argument, null included.
void RegExpObject::compile(String* flags)
{
    AvmCore* c = core();
    bool hit = false;
    RegExpCache& cache = c->regExpCache;
    RegExpCacheEntry* entry = AvmCore::lookupRegExpCache(cache, hit, source.value(), flags);
    if (hit) {
        global = entry->optionBytes[0];
        hasNamedGroups = entry->optionBytes[1];
        options = static_cast<uint32_t>(entry->optionWord);
        compiled = static_cast<CompiledRegExp*>(entry->compiled);
        return;
    }
    CompiledRegExp* made;
    {
        const RegExpMatchContext context{c, toplevel()};
        RegExpMatchScope scope(context);
        StringUtf8Buffer pattern(source.value());
        // PcrePattern::compile answers null for a pattern that PCRE refuses. No error is raised
        // here: the object is made around the null, and matchAt later finds nothing with it.
        made = new (GC::GetGC(this)) CompiledRegExp(PcrePattern::compile(pattern.c_str(), adapterOptions(options)));
    }
    // On a miss the entry returned by the lookup is the slot to fill. Whatever the hit branch
    // above reads must be written here, or a later object with the same key would run with the
    // wrong flags.
    if (!cache.disabled) {
        Krgc::storeCountedNoBarrier(&entry->source, reinterpret_cast<uintptr_t>(source.value()));
        Krgc::storeCountedNoBarrier(&entry->options, reinterpret_cast<uintptr_t>(flags));
        // The cast to RCObject comes before the cast to an integer so that the address stored is
        // that of the counted base, which the hit branch casts back down from.
        Krgc::storeCountedNoBarrier(&entry->compiled, reinterpret_cast<uintptr_t>(static_cast<Krgc::RCObject*>(made)));
        entry->optionWord = static_cast<int32_t>(options);
        entry->optionBytes[0] = global;
        entry->optionBytes[1] = hasNamedGroups;
    }
    compiled = made;
}

// Calling a RegExp like a function is the same as exec; without an argument the empty String is
// searched.
Atom RegExpObject::call(int32_t argc, Atom* argv)
{
    AvmCore* c = core();
    return execString(argc >= 1 ? c->atomToString(argv[1]) : c->kEmptyString);
}

// Counts the groups without the whole match, and answers 0 for a pattern that did not compile.
// replaceWithString uses it to tell which $ numbers name a group.
int RegExpObject::captureCount() const
{
    const CompiledRegExp* code = compiled.value();
    return code && code->regex ? code->regex->captureCount() : 0;
}

// Takes a byte offset and fills offsets with byte offsets. The return value is the number of pairs
// set, negative when PCRE finds nothing, and 0 when no match could be tried or a limit was hit, so
// callers must test for a value above 0 before they read offsets.
int RegExpObject::matchAt(RegExpSubject& subject, int32_t start, std::vector<int>& offsets)
{
    const CompiledRegExp* code = compiled.value();
    // A start equal to the length is allowed, as an empty match can lie at the very end.
    // execString passes -1 on purpose when lastIndex is out of range.
    if (start < 0 || start > subject.length() || !code || !code->regex)
        return 0;
    // Every offset of the match lies at or after the start (look-behind
    // groups aside).
    subject.anchor(start);
    AvmCore* c = core();
    const RegExpMatchContext context{c, toplevel()};
    RegExpMatchScope scope(context);
    // The first attempt may use the stack down to the limit the VM has set for scripts. A match
    // that needs more is tried again on a separate stack before it counts as given up.
    const int result =
        code->regex->exec(subject.bytes(), static_cast<size_t>(subject.length()), static_cast<size_t>(start), offsets,
                          PcrePattern::recursionLimitAbove(c->stackLimit), /*deepRetry=*/true);
    // A match given up at a limit (too deep for the retry's bounds, or
    // backtracking past its budget) was not found absent: it raises the
    // script's stack overflow, as a recursion without end would, in either
    // engine alike, instead of reading as no match.
    if (PcrePattern::isLimitHit(result)) {
        c->stackOverflow(toplevel());
        return 0;
    }
    return result;
}

// Expects n to be at least 1 and offsets to come from the same match. The result has n elements,
// so groups after the last one that took part are absent: (a)|(b) gives two elements on "a", but
// three on "b", the middle one undefined.
ArrayObject* RegExpObject::matchArray(RegExpSubject& subject, const std::vector<int>& offsets, int n)
{
    AvmCore* c = core();
    ArrayObject* array = ArrayClass::of(toplevel())->newArray(static_cast<uint32_t>(n));
    array->setAtomProperty(c->kindex->toAtom(), c->intToAtom(subject.indexOfByte(offsets[0])));
    array->setAtomProperty(c->kinput->toAtom(), subject.string()->toAtom());
    for (int i = 0; i < n; ++i) {
        const int s = offsets[2 * static_cast<size_t>(i)];
        const int e = offsets[2 * static_cast<size_t>(i) + 1];
        array->setUintProperty(static_cast<uint32_t>(i), s < 0 ? kUndefinedAtom : subject.piece(s, e)->toAtom());
    }
    if (!hasNamedGroups)
        return array;
    const CompiledRegExp* code = compiled.value();
    for (const PcrePattern::NamedGroup& group : code->regex->namedGroups()) {
        const char* name = group.name;
        String* key = c->internUtf8(reinterpret_cast<const uint8_t*>(name),
                                    static_cast<int32_t>(std::char_traits<char>::length(name)), false, false);
        const size_t pair = static_cast<size_t>(group.number) * 2;
        // A named group that took no part reads as an empty String, unlike its numbered element,
        // which is undefined or absent. The test against n comes first because pairs from n on
        // were not set by this match.
        String* value = c->kEmptyString;
        if (group.number < n && offsets[pair] >= 0)
            value = subject.piece(offsets[pair], offsets[pair + 1]);
        array->setAtomProperty(key->toAtom(), value->toAtom());
    }
    return array;
}

// Gives back the array together with the start and length of the match, both in bytes; the caller
// must convert them before they can serve as lastIndex. Without a match both are 0 and the result
// is null.
ArrayObject* RegExpObject::_exec(RegExpSubject& subject, int32_t start, int32_t& matchStart, int32_t& matchLength)
{
    std::vector<int> offsets;
    const int n = matchAt(subject, start, offsets);
    if (n <= 0) {
        matchStart = 0;
        matchLength = 0;
        return nullptr;
    }
    ArrayObject* array = matchArray(subject, offsets, n);
    matchStart = offsets[0];
    matchLength = offsets[1] - offsets[0];
    return array;
}

Atom RegExpObject::execString(String* subjectString)
{
    AvmCore* c = core();
    RegExpSubject subject(subjectString ? subjectString : c->nullString);
    int32_t start = 0;
    // Without the global flag lastIndex is neither read nor written, and the search starts at 0.
    // With it, the index is converted to bytes: in "éa" a lastIndex of 1 becomes byte 2, since é
    // takes two bytes in UTF-8.
    if (global) {
        // A lastIndex outside the subject finds nothing.
        start = lastIndex < 0 || lastIndex > subject.string()->length() ? -1 : subject.byteOfIndex(lastIndex);
    }
    int32_t matchStart = 0;
    int32_t matchLength = 0;
    ArrayObject* array = _exec(subject, start, matchStart, matchLength);
    // The next call resumes at the end of this match. A failed search resets lastIndex to 0, so
    // the call after it starts from the beginning again.
    if (global)
        lastIndex = array ? subject.indexOfByte(matchStart + matchLength) : 0;
    return array ? array->toAtom() : kNullObjectAtom;
}

Atom RegExpObject::match(String* subjectString)
{
    RegExpSubject subject(subjectString);
    // Without the global flag this gives the same array as exec, groups included, and leaves
    // lastIndex alone. With it, the result lists just the matched texts.
    if (!global) {
        int32_t matchStart;
        int32_t matchLength;
        ArrayObject* array = _exec(subject, 0, matchStart, matchLength);
        return array ? array->toAtom() : kNullObjectAtom;
    }
    ArrayObject* result = ArrayClass::of(toplevel())->newArray(0);
    const int32_t kept = lastIndex;
    lastIndex = 0;
    // Position is a string index, converted to bytes for each search. For a. on "abac" it goes 0,
    // 2, 4, collecting "ab" and "ac", and the search from 4 fails and ends the loop.
    int32_t position = 0;
    uint32_t count = 0;
    std::vector<int> offsets;
    for (;;) {
        const int n = matchAt(subject, subject.byteOfIndex(position), offsets);
        // Start before end: one walk forward through the cache.
        const int32_t matchIndex = n > 0 ? subject.indexOfByte(offsets[0]) : 0;
        lastIndex = n > 0 ? subject.indexOfByte(offsets[1]) : 0;
        // An empty match at the place where the search began must end the loop, because the next
        // search would start there again and find the same match for ever.
        if (n <= 0 || lastIndex == position)
            break;
        result->setUintProperty(count++, subject.string()->substringByIndex(matchIndex, lastIndex)->toAtom());
        position = lastIndex;
    }
    if (lastIndex == kept)
        lastIndex = kept + 1;
    return result->toAtom();
}

// Looks from the beginning whatever global and lastIndex say, changes neither, and answers a
// string index or -1.
int32_t RegExpObject::search(String* subjectString)
{
    RegExpSubject subject(subjectString);
    std::vector<int> offsets;
    return matchAt(subject, 0, offsets) > 0 ? subject.indexOfByte(offsets[0]) : -1;
}

// Works in byte offsets throughout; position is where the next piece begins. Splitting "a,b" at a
// comma matches bytes 1 to 2, stores "a", moves position to 2, and the rest "b" is added after the
// loop. Captured groups go in after each piece and count towards the limit; a limit of 0 gives an
// empty array.
ArrayObject* RegExpObject::split(String* subjectString, uint32_t limit)
{
    RegExpSubject subject(subjectString);
    ArrayObject* out = ArrayClass::of(toplevel())->newArray(0);
    const int32_t length = subject.length();
    const auto* bytes = reinterpret_cast<const uint8_t*>(subject.bytes());
    int32_t position = 0;
    uint32_t count = 0;
    std::vector<int> offsets;
    // Groups may fill the array up to the limit: no further piece then.
    while (count < limit) {
        const int n = matchAt(subject, position, offsets);
        if (n <= 0)
            break;
        int32_t matchStart = offsets[0];
        int32_t matchEnd = offsets[1];
        if (matchStart == matchEnd) {
            // An empty match would leave position where it is, so a pattern with a non-empty
            // source stops cutting here and the remaining text becomes the last piece.
            if (!source.value()->isEmpty())
                break;
            // The empty pattern cuts the subject into characters: the match
            // is taken to lie after the character where it was found (the
            // terminating NUL counts one byte at the end).
            matchStart = matchEnd = matchStart + leadSequenceLength(bytes[matchStart]);
        }
        // This is how the empty pattern finishes. On "ab" the cuts fall at 1 and 2; the match at 2
        // then reads the terminating NUL and moves to 3, past the length. Storing 3 in position
        // keeps the code after the loop from adding an empty piece.
        if (matchEnd > length) {
            position = matchEnd;
            break;
        }
        out->setUintProperty(count++, subject.piece(position, matchStart)->toAtom());
        for (int group = 1; group < n && count < limit; ++group) {
            const int s = offsets[2 * static_cast<size_t>(group)];
            const int e = offsets[2 * static_cast<size_t>(group) + 1];
            out->setUintProperty(count++, s < 0 ? kUndefinedAtom : subject.piece(s, e)->toAtom());
        }
        position = matchEnd;
    }
    // Position may equal the length, and then the last piece is an empty String: "a," split at the
    // comma gives "a" and "".
    if (count < limit && position <= length)
        out->setUintProperty(count, subject.piece(position, length)->toAtom());
    return out;
}

namespace {

// The UTF-8 bytes of a replace's result, in memory of its own (freed on
// every way out), with room for the subject's length to start with.
class ReplaceOutput {
public:
    explicit ReplaceOutput(int32_t expected) { m_bytes.reserve(static_cast<size_t>(expected) + 64); }
    void write(const char* bytes, int32_t count)
    {
        // The sum is taken in 64 bits so that it cannot overflow before the comparison. Keeping
        // the size within INT32_MAX is also what makes the narrowing in length valid.
        if (static_cast<uint64_t>(m_bytes.size()) + static_cast<uint64_t>(count) > INT32_MAX)
            abortStringTooLarge();
        m_bytes.append(bytes, static_cast<size_t>(count));
    }
    const uint8_t* bytes() const { return reinterpret_cast<const uint8_t*>(m_bytes.data()); }
    int32_t length() const { return static_cast<int32_t>(m_bytes.size()); }

private:
    std::string m_bytes;
};

// Writes the replacement text with its $ substitutions for one match of n
// pairs; groups is the pattern's group count.
void writeSubstituted(ReplaceOutput& out, const char* replacement, const char* subject, int32_t subjectLength,
                      const std::vector<int>& offsets, int n, int groups)
{
    // A group that took no part writes nothing, whether its pair is -1 or lies beyond the n pairs
    // of this match.
    auto writeGroup = [&](int group) {
        if (group >= n)
            return;
        const int s = offsets[2 * static_cast<size_t>(group)];
        const int e = offsets[2 * static_cast<size_t>(group) + 1];
        if (s >= 0)
            out.write(subject + s, e - s);
    };
    auto isDigit = [](char c) { return c >= '0' && c <= '9'; };
    const char* p = replacement;
    while (*p) {
        if (*p != '$') {
            // A run of plain bytes at once.
            const char* run = p;
            while (*p && *p != '$')
                ++p;
            out.write(run, static_cast<int32_t>(p - run));
            continue;
        }
        // A $ at the very end reads the terminating NUL here, falls through to the last branch and
        // is written as it stands.
        const char next = p[1];
        if (next == '$') {
            out.write("$", 1);
            p += 2;
        } else if (next == '&') {
            writeGroup(0);
            p += 2;
        } else if (next == '`') {
            out.write(subject, offsets[0]);
            p += 2;
        } else if (next == '\'') {
            out.write(subject + offsets[1], subjectLength - offsets[1]);
            p += 2;
        } else if (isDigit(next)) {
            int group = next - '0';
            // Two digits are taken together when the pattern has that many groups. With 12 groups
            // $12 means group 12; with 3 groups it means group 1 followed by a plain 2.
            if (isDigit(p[2])) {
                const int twoDigits = group * 10 + (p[2] - '0');
                if (twoDigits <= groups)
                    group = twoDigits;
            }
            if (group >= 1 && group <= groups) {
                writeGroup(group);
                p += group >= 10 ? 3 : 2;
            } else {
                // Numbers that name no group stay in the text: the $ is written here, and the
                // digits follow as plain bytes on the next turn, so $0 comes out as $0.
                out.write("$", 1);
                ++p;
            }
        } else {
            out.write("$", 1);
            ++p;
        }
    }
}

// After an empty match of a global replace at position: the character
// there is copied whole (one byte when its sequence is not well formed) and
// the position after it answered; at the end, one past the end.
int32_t stepOverEmptyMatch(ReplaceOutput& out, const char* bytes, int32_t position, int32_t length)
{
    // One past the end is needed because replaceEach may still visit a position equal to the
    // length, where the same empty match would be found again.
    if (position >= length)
        return position + 1;
    uint32_t value = 0;
    int32_t step = decodeUtf8Sequence(reinterpret_cast<const uint8_t*>(bytes) + position, length - position, false,
                                      value);
    if (step <= 0)
        step = 1;
    out.write(bytes + position, step);
    return position + step;
}

}  // namespace

// Copies the text between matches and leaves each replacement to write, which gets the byte
// offsets of the match. Replacing b globally by X in "abcb" writes a, X, c, X. If nothing matches,
// the whole subject is copied by the tail below.
template <class Write>
Atom RegExpObject::replaceEach(String* subjectString, bool visitEndMatch, Write&& write)
{
    AvmCore* c = core();
    RegExpSubject subject(subjectString);
    const char* bytes = subject.bytes();
    const int32_t length = subject.length();
    ReplaceOutput out(length);
    int32_t position = 0;
    std::vector<int> offsets;
    // With visitEndMatch an empty match after the last character is replaced too: an empty global
    // pattern with the text "-" turns "ab" into "-a-b-", without it into "-a-b". It also decides
    // whether an empty subject is searched at all.
    while (position < length || (visitEndMatch && position == length)) {
        const int n = matchAt(subject, position, offsets);
        if (n < 1)
            break;
        out.write(bytes + position, offsets[0] - position);
        write(out, subject, offsets, n);
        // A global replace has to move on after an empty match, and the character stepped over is
        // copied since no match covers it. Without the global flag the loop ends, and the tail
        // copies that character instead.
        position = offsets[0] == offsets[1] && global ? stepOverEmptyMatch(out, bytes, offsets[1], length)
                                                      : offsets[1];
        if (!global)
            break;
    }
    if (position < length)
        out.write(bytes + position, length - position);
    return c->decodeUtf8ToString(out.bytes(), out.length(), String::kAutoWidth, false, false)->toAtom();
}

Atom RegExpObject::replaceWithString(String* subject, String* replacement)
{
    // The text is converted once for all matches, and must outlive replaceEach, whose callback
    // reads it by reference.
    StringUtf8Buffer replacementText(replacement);
    const int groups = captureCount();
    return replaceEach(subject, true,
                       [&](ReplaceOutput& out, RegExpSubject& s, const std::vector<int>& offsets, int n) {
                           writeSubstituted(out, replacementText.c_str(), s.bytes(), s.length(), offsets, n, groups);
                       });
}

Atom RegExpObject::replaceWithFunction(String* subject, Atom function)
{
    AvmCore* c = core();
    // An empty match at the very end is not visited.
    return replaceEach(subject, false, [&](ReplaceOutput& out, RegExpSubject& s, const std::vector<int>& offsets, int n) {
        // The check sits inside the callback, so a value that is not a function raises the error
        // when a match is found and goes unnoticed when there is none.
        if (!isObjectAtom(function) || atomIsNull(function))
            toplevel()->throwTypeErrorArgs2(kCallOfNonFunctionError, c->kvalue, nullptr);
        // Receiver, the matched text and the groups, the position, the
        // subject.
        const int32_t argc = n + 2;
        // argc leaves out the receiver, hence the extra slot. For one group that took part n is 2
        // and argc 4: slot 0 is the receiver, 1 and 2 the texts, 3 the position and 4 the subject.
        AtomFrame frame(GC::GetGC(this), static_cast<size_t>(argc) + 1);
        Atom* argv = frame.atoms();
        frame.set(0, kUndefinedAtom);
        // The position first: the groups' texts then walk on from it.
        frame.set(static_cast<size_t>(n) + 1, c->intToAtom(s.indexOfByte(offsets[0])));
        for (int i = 0; i < n; ++i) {
            const int start = offsets[2 * static_cast<size_t>(i)];
            const int end = offsets[2 * static_cast<size_t>(i) + 1];
            // A group without a match is passed as an empty String here, not as undefined as in
            // the array from exec.
            frame.set(static_cast<size_t>(i) + 1, (start < 0 ? c->kEmptyString : s.piece(start, end))->toAtom());
        }
        frame.set(static_cast<size_t>(n) + 2, s.string()->toAtom());
        const Atom result = atomToObject(function)->call(argc, argv);
        StringUtf8Buffer resultText(c->atomToString(result));
        // The function's result goes out as it is, so a $ in it has no special meaning. Passing
        // the length keeps text after an embedded NUL.
        out.write(resultText.c_str(), resultText.length());
    });
}

}  // namespace tolvane
