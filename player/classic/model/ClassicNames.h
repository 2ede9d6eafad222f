// The folded-name link of an interned classic name: its interned lower-case
// form, or the name itself when it has no upper case and nothing beyond
// ASCII. Two names are equal ignoring case when their links are the same
// object; the name tables hash a name by its link.
#pragma once

#include "player/foundation/text/StringRep16.h"

#include <cstdint>

inline uintptr_t foldedNameLink(uintptr_t namePointer) {
    const StringRep16* twin = reinterpret_cast<const StringRep16*>(namePointer)->lowerCase();
    return twin ? reinterpret_cast<uintptr_t>(twin) : namePointer;
}

inline bool sameFoldedName(uintptr_t a, uintptr_t b) {
    return a == b || foldedNameLink(a) == foldedNameLink(b);
}
