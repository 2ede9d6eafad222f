// The globals' character-set object: the code page of a character-set name
// and the name of a code page, over the player's stored name table, for
// callers that have no player at hand (the toplevel's code-page lookup, the
// File class's system character set).
#pragma once

class CharacterSetHandler {
public:
    // The code page of a character-set name (ASCII case ignored), or -1.
    int codePageForName(const char* name) const;
    // The first stored name of a code page, or null.
    const char* nameForCodePage(int codePage) const;
};
