/*
 * Ties text-services fonts to the player's font character records. A record hangs on its font as
 * client data, so collectFontMovie can go from an embedded font to its record and on to the movie
 * behind it. fontRecordOf makes the record on first request and hands it to the font together with
 * releaseFontData.
 */
#include "text/classic/CTEFontSets.h"

#include "player/swf/EmbeddedFontTextServices.h"
#include "player/swf/SCharacter.h"
#include "text/classic/CTETextServices.h"
#include "text/services/fonts/tykFont.h"
#include "text/services/fonts/tykRegistry.h"

#include <cstdlib>
#include <new>

namespace {

// A movie list never holds more entries than this.
constexpr int32_t kFontMovieListLimit = 0x3FFFFFFF;

// The list's next capacity: 128 from empty, doubled while small, else half
// again; 0 when it would pass the limit.
int32_t grownMovieCapacity(int32_t capacity) {
    // The sum is taken in 64 bits so that it cannot overflow before the limit check. From empty
    // the capacities run 128, 192, 288. Doubling serves very small values, where half again adds
    // little or nothing: 1 + 1/2 is still 1.
    int64_t grown = capacity == 0 ? 128 : capacity < 16 ? int64_t{capacity} * 2 : capacity + int64_t{capacity} / 2;
    return grown > kFontMovieListLimit ? 0 : static_cast<int32_t>(grown);
}

}  // namespace

void FontMovieList::free() {
    // Frees the array only, not the movies it points to. The reset lets the list be filled again
    // and makes a second call harmless.
    std::free(movies);
    movies = nullptr;
    count = capacity = 0;
}

bool collectFontMovie(FontMovieList* list, const tyk::tykFont* font) {
    if (!list || !font || tyk::tykFontFormatWord(font) != 0) {
        return true;
    }
    const auto* record = static_cast<const SCharacter*>(tyk::tykFontUserData(font));
    if (!record || !record->m_player) {
        return true;
    }
    ScriptPlayer* movie = record->m_player;
    // Movies are compared by address, and the scan comes before the growth check, so a movie
    // already listed succeeds even when the list is full.
    for (int32_t i = 0; i < list->count; ++i) {
        if (list->movies[i] == movie) {
            return true;
        }
    }
    if (list->count == list->capacity) {
        int32_t capacity = grownMovieCapacity(list->capacity);
        // The result goes into a separate variable because a failed realloc leaves the old block
        // allocated: the list then keeps its entries and can still be freed.
        auto* grown = capacity > 0 ? static_cast<ScriptPlayer**>(std::realloc(
                                         list->movies, static_cast<size_t>(capacity) * sizeof(ScriptPlayer*)))
                                   : nullptr;
        if (!grown) {
            return false;
        }
        list->movies = grown;
        list->capacity = capacity;
    }
    list->movies[list->count++] = movie;
    return true;
}

void releaseFontData(void* record) {
    if (!record) {
        return;
    }
    auto* character = static_cast<SCharacter*>(record);
    character->freeData();
    delete character;
}

SCharacter* newFontRecord(tyk::tykFont* font) {
    EmbeddedFontTextServices* services = EmbeddedFontTextServices::processServices();
    auto* record = font ? new (std::nothrow) SCharacter(nullptr, 0, SCharacter::kFont, 0) : nullptr;
    if (!record || !services) {
        delete record;
        return nullptr;
    }
    SCharacter::initTextServicesFont(record, services, EmbeddedFontTextServices::fontObject(font));
    record->u.font.csmTableHint = 1;
    return record;
}

SCharacter* fontRecordOf(tyk::tykFont* font) {
    if (!font) {
        return nullptr;
    }
    // Existing client data is taken to be an SCharacter without a check, so nothing of another
    // type may be attached to a font that comes here.
    if (void* data = tyk::tykFontUserData(font)) {
        return static_cast<SCharacter*>(data);
    }
    SCharacter* record = newFontRecord(font);
    if (record) {
        // From here the font owns the record. When creation failed nothing was attached, and a
        // later call tries again.
        tyk::tykFontSetUserData(font, record, releaseFontData);
    }
    return record;
}

tyk::tykFont* lookupDeviceFontByName(TextServicesContext* context, tyk::tykStatus* status, const uint16_t* name,
                                     uint32_t length) {
    if (!context || !context->lookupServices || !name || length == 0) {
        return nullptr;
    }
    tyk::tykFontRequest request{name, length, 0, 0};
    return tyk::tykFindDeviceFont(status, context->lookupServices, &request);
}
