// The UTF-8 copy of a string that one regular-expression operation matches
// against, and its position cache: the string index and byte offset of the
// last conversion, from which the next conversion walks forward, so that a
// walk over the whole subject costs one pass. Each search anchors the cache
// at the offset it starts from: a conversion behind the last one (a group
// inside the match just converted) walks from the anchor instead of from the
// start.
//
// Indices are UTF-16 indices of the string. Each step takes the units and
// bytes the encoder gives one character: a surrogate pair counts two units
// for its four bytes, and a high surrogate without its low half counts two
// units for the three bytes of the U+FFFD it became (a lone surrogate one).
// A subject whose UTF-8 length equals its length is pure ASCII and needs no
// walk (index = byte offset).
//
// Anchoring is lazy: the walk to an anchor happens at the next conversion,
// so an operation that converts nothing (replace with a string) walks
// nothing.
#pragma once

#include "vm/values/strings/StringUtf8Buffer.h"

#include <cstdint>

namespace tolvane {

class String;

class RegExpSubject {
public:
    explicit RegExpSubject(String* subject);
    RegExpSubject(const RegExpSubject&) = delete;
    RegExpSubject& operator=(const RegExpSubject&) = delete;

    String* string() const { return m_string; }
    const char* bytes() const { return m_utf8.c_str(); }
    int32_t length() const { return m_utf8.length(); }
    bool isPureAscii() const { return m_pureAscii; }

    // The string index of a byte offset (at most the UTF-8 length).
    int32_t indexOfByte(int32_t byteOffset);
    // The byte offset of a string index, never past the end of the bytes.
    int32_t byteOfIndex(int32_t index);
    // Converts the offset a search starts from and keeps it as the point
    // later conversions behind the cache walk from.
    void anchor(int32_t byteOffset);
    // The text of the bytes [start, end) (character boundaries): a dependent
    // substring of the subject.
    String* piece(int32_t start, int32_t end);

private:
    // Before a walk: the pending anchor is reached first; then, when the
    // cache lies beyond the target (beyond()), it goes back to the anchor,
    // or to the start.
    template <class Beyond>
    void startWalk(Beyond beyond);
    // Walks the cache forward, a character at a time, until done(index,
    // byte) or the end of the string.
    template <class Done>
    void walk(Done done);
    template <class Unit, class Done>
    void walkUnits(const Unit* units, Done done);
    int32_t walkToByte(int32_t byteOffset);

    String* m_string;
    StringUtf8Buffer m_utf8;
    bool m_pureAscii;
    int32_t m_cachedIndex = 0;
    int32_t m_cachedByte = 0;
    int32_t m_anchorIndex = 0;
    int32_t m_anchorByte = 0;
    // The byte offset of an anchor not yet converted, or -1.
    int32_t m_pendingAnchor = -1;
};

}  // namespace tolvane
