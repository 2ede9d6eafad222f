// Font records of the text engine: the font character record attached to a
// text-services font as its client data (made on first use, released with
// the font), the movies behind the embedded fonts of a line, and the device
// font lookup by name that the fallback lists go through.
#pragma once

#include "text/services/tykStatus.h"

#include <cstdint>

class ScriptPlayer;
struct SCharacter;
struct TextServicesContext;

namespace tyk {
struct tykFont;
}

// The distinct movies whose embedded fonts a text uses, in the order met.
// Plain memory; release with free().
struct FontMovieList {
    ScriptPlayer** movies = nullptr;
    int32_t count = 0;
    int32_t capacity = 0;
    void free();
};

// Appends the movie that owns an embedded font's character when the list
// does not hold it yet. Device fonts (a non-zero format word) and embedded
// fonts without a character record are skipped. False only when the list
// could not grow.
bool collectFontMovie(FontMovieList* list, const tyk::tykFont* font);

// The release callback of a font record attached to a text-services font:
// frees the record's character data and the record; null does nothing.
void releaseFontData(void* record);

// A new font character record around a text-services font (a tag-91 font
// character with wide codes, from the embedded-font services), attached to
// nothing; null when it cannot be made. Freed with releaseFontData.
SCharacter* newFontRecord(tyk::tykFont* font);

// The font character record of a text-services font: its client data when
// it has one, else a new record (a tag-91 font character with wide codes
// around the font, from the embedded-font services) attached with
// releaseFontData. Null when the record cannot be made.
SCharacter* fontRecordOf(tyk::tykFont* font);

// The context's lookupFont: the device font of that name (UTF-16) with no
// weight or posture asked, from the registry in lookupServices; null when no
// installed face has the name (status then tells a failure of the registry).
tyk::tykFont* lookupDeviceFontByName(TextServicesContext* context, tyk::tykStatus* status, const uint16_t* name,
                                     uint32_t length);
