// New copies of zero-terminated 8-bit strings. Every result is allocated with
// Krgc::systemAlloc and the caller frees it with Krgc::systemFree.
#pragma once

namespace tolvane {
class String;
}

// A new empty text (one zero byte).
char* newEmptyCString();

// A copy of s, or null for null.
char* copyCString(const char* s);

// A zero-terminated copy of the first n bytes, or null for null bytes or a
// negative n.
char* copyCStringN(const char* bytes, int n);

// a followed by b, or null when either is null.
char* concatCStrings(const char* a, const char* b);

// A copy of the UTF-8 encoding of a virtual-machine string (the empty text for
// null or an empty string).
char* newCStringFromString(const tolvane::String* s);
