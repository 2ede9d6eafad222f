// The core player's side of the distance-field renderer: its answers to the
// renderer layer (movies' CSM tables and text-renderer words, a node's
// movie, a font's facts) and the classic TextRenderer natives. A movie's
// tables are deleted once: by the movie when it clears its data while the
// player lives, else by the player when it goes.
#include "player/classic/model/NativeCallInfo.h"
#include "player/classic/model/ScriptObject.h"
#include "player/classic/model/ScriptVariable.h"
#include "player/core/CorePlayer.h"
#include "player/core/text/ClassicTextRenderer.h"
#include "player/display/list/DisplayList.h"
#include "player/display/node/SObject.h"
#include "player/foundation/numeric/SaturatingConversion.h"
#include "player/foundation/text/StringRep16.h"
#include "player/swf/SCharacter.h"
#include "player/swf/ScriptPlayer.h"
#include "player/swf/ScriptThread.h"
#include "text/glyphs/CSMTables.h"
#include "text/glyphs/Pellior.h"
#include "text/glyphs/draw/GlyphRun.h"
#include "vm/gc/SystemAlloc.h"

#include <cstring>
#include <unordered_set>
#include <vector>

// ---- The movies' tables (SwfPlayerServices)

pellior::CSMTables* CoreSwfAnswers::createCSMTables()
{
    auto* tables = new pellior::CSMTables;
    // The set is the record of ownership: a table stays in it until one of the two deletion paths
    // takes it out.
    m_movieCSMTables.insert(tables);
    return tables;
}

// Erasing from the set decides whether the delete happens. The first call for a table removes it
// and frees it; a repeated call, a null pointer or a table already taken over by
// releaseRemainingGlyphRecords finds no entry and does nothing.
void CoreSwfAnswers::deleteCSMTables(pellior::CSMTables* tables)
{
    if (m_movieCSMTables.erase(tables))
        delete tables;
}

GlyphPlayerServices* CoreDisplayAnswers::glyphServices()
{
    return this;
}

// ---- GlyphPlayerServices

pellior::CSMTables* CoreGlyphAnswers::movieCSMTables(ScriptPlayer* movie)
{
    return movie ? movie->getCSMTables() : nullptr;
}

int32_t CoreGlyphAnswers::movieTextAntiAliasOverride(ScriptPlayer* movie)
{
    // Without a movie the answer is the movie class's own default, so callers need no null check
    // of their own.
    return movie ? movie->getTextAntiAliasOverride() : ScriptPlayer::kDefaultTextAntiAliasOverride;
}

int32_t CoreGlyphAnswers::movieTextMaxLevel(ScriptPlayer* movie)
{
    return movie ? movie->getTextMaxLevel() : ScriptPlayer::kDefaultTextMaxLevel;
}

void CoreGlyphAnswers::setMovieTextMaxLevel(ScriptPlayer* movie, int32_t level)
{
    if (movie)
        movie->setTextMaxLevel(level);
}

int32_t CoreGlyphAnswers::movieVersion(ScriptPlayer* movie)
{
    // A missing movie counts as version 10.
    return movie ? movie->getVersion() : 10;
}

void CoreGlyphAnswers::markMovieRootDirty(ScriptPlayer* movie)
{
    if (SObject* root = movie ? movie->rootNode() : nullptr)
        root->setDirty(SObject::Changed);
}

ScriptPlayer* CoreGlyphAnswers::nodeCharacterMovie(SObject* node)
{
    // The movie is reached through the node's character, so a node without one belongs to no movie
    // here.
    return node && node->character ? node->character->m_player : nullptr;
}

pellior::StaticGlyphRuns* CoreGlyphAnswers::staticGlyphRuns()
{
    return pellior::staticTextGlyphRuns();
}

// Gives the tag code, flags and table hint of a font character. Null and characters of another
// type get the neutral facts 0, 0, 1; the type is tested first because the font fields mean
// something for font characters alone.
CSMFontFacts CoreGlyphAnswers::fontFacts(SCharacter* font)
{
    if (!font || font->m_type != SCharacter::kFont)
        return CSMFontFacts{0, 0, 1};
    return CSMFontFacts{font->m_tagCode, font->u.font.flags, font->u.font.csmTableHint};
}

// Marks the root of the main display list and of the preloaded movies' lists as changed. Lists and
// roots may be missing at either step and are skipped.
void CoreGlyphAnswers::markTextRootsDirty()
{
    if (DisplayList* list = mainDisplayList()) {
        if (SObject* root = list->getRootNode())
            root->setDirty(SObject::Changed);
    }
    for (const auto& preloaded : m_preloadedMovies) {
        if (SObject* root = preloaded && preloaded->list ? preloaded->list->getRootNode() : nullptr)
            root->setDirty(SObject::Changed);
    }
}

void CoreGlyphAnswers::releaseRemainingGlyphRecords()
{
    // The renderer instance goes before the tables, so it is never left alive with tables that
    // have been freed.
    pellior::deletePelliorInstance(this);
    std::unordered_set<pellior::CSMTables*> remaining;
    // Swapping empties the member set before the first delete. A deleteCSMTables call that arrives
    // from then on finds no entry and cannot free the same table twice.
    remaining.swap(m_movieCSMTables);
    for (pellior::CSMTables* tables : remaining)
        delete tables;
}

// ---- The classic TextRenderer natives

namespace {

// The values are matched against the call's methodIndex, so they must stay fixed. Indexes 6 to 9
// have no entry and fall to the switch's default, which does nothing.
enum ClassicRendererIndex : uintptr_t {
    kSetRootTable = 0,
    kSetTable = 1,
    kGetAntiAliasType = 2,
    kSetAntiAliasType = 3,
    kGetMaxLevel = 4,
    kSetMaxLevel = 5,
    kGetDisplayMode = 10,
    kSetDisplayMode = 11,
};

// The setter writes one of these three values to the movie, and the getter maps them back to
// names.
constexpr int32_t kOverrideOff = 0;
constexpr int32_t kOverrideOn = 1;
constexpr int32_t kOverrideDefault = 999;

// A classic value's text as UTF-8 (owned by the holder; null for the empty
// text of a value that is no string).
struct Utf8Text {
    // The buffer is allocated by the conversion and freed in the destructor. Copying is deleted
    // because two holders would free the same buffer.
    Utf8Text(CorePlayer* player, ScriptAtom value) : text(utf8Of(player, value)) {}
    ~Utf8Text() { Krgc::systemFreeIfSet(text); }
    Utf8Text(const Utf8Text&) = delete;
    Utf8Text& operator=(const Utf8Text&) = delete;
    // The comparison is exact in case, and a null text matches nothing, not even the empty string.
    bool is(const char* other) const { return text && std::strcmp(text, other) == 0; }
    static char* utf8Of(CorePlayer* player, ScriptAtom value)
    {
        if (value.isStringType())
            return value.toNewUtf8CString();
        StringRep16* converted = player->atomToStringRep16(value);
        return converted ? converted->toNewUtf8() : nullptr;
    }
    char* text;
};

// The movie a call changes: that of the display object the call runs on,
// else that of the calling timeline; the root movie when the call runs on
// no object.
ScriptPlayer* callingMovie(CorePlayer* player, const NativeCallInfo* call)
{
    ScriptPlayer* root = player->rootMovie();
    // Both objects and handles can lead to a display object; any other kind of this value selects
    // the root movie at once.
    if (!call->thisAtom.isObject() && call->thisAtom.typeCode() != ScriptAtom::kTypeHandle)
        return root;
    ScriptThread* timeline = call->thisAtom.toDisplayObject();
    if (!timeline)
        timeline = call->thread;
    ScriptPlayer* movie = timeline ? static_cast<ScriptPlayer*>(timeline->m_movie.value()) : nullptr;
    // The result is still null when there is no root movie either, so callers have to check it.
    return movie ? movie : root;
}

// A member of a row element as a float: integers and numbers directly,
// anything else through the player's conversion.
bool rowMember(CorePlayer* player, ScriptObject* element, const char* name, float* out)
{
    ScriptVariable* member = element->findVariableByCString(name);
    // A missing member leaves the output untouched, which lets the caller fill it with a default
    // beforehand.
    if (!member)
        return false;
    const ScriptAtom value = member->m_value.atom();
    double number;
    if (value.typeCode() == ScriptAtom::kTypeInteger)
        number = value.intValue();
    else if (value.typeCode() == ScriptAtom::kTypeNumber)
        number = value.numberValue();
    else
        number = player->atomToNumber(value, true);
    *out = pellior::csmFloat(number);
    return true;
}

// Expects font name, style, colour and an array, in that order. Too few arguments, a non-string
// among the first three or a fourth that is no object ends the call before the movie's table is
// touched.
void setTableFromCall(CorePlayer* player, ScriptPlayer* movie, const NativeCallInfo* call)
{
    if (call->argc < 4 || !call->argv[3].isObject())
        return;
    for (int i = 0; i < 3; ++i) {
        if (!call->argv[i].isStringType())
            return;
    }
    const Utf8Text name(player, call->argv[0]);
    const Utf8Text style(player, call->argv[1]);
    const Utf8Text colour(player, call->argv[2]);
    const char* const styles[] = {"normal", "bold", "italic", "bolditalic"};
    // The code is the position in the list: "italic" gives 2, "bolditalic" gives 3. An unknown
    // style keeps 0, the same as "normal".
    int32_t code = 0;
    for (int32_t s = 0; s < 4; ++s) {
        if (style.is(styles[s]))
            code = s;
    }
    // Every colour text other than "light" selects dark rows. The name's buffer belongs to the
    // local holder and is valid until this function returns.
    pelliorSetClassicAntiAliasingTable(player, movie, name.text, code, colour.is("light"), call->argv[3]);
}

}  // namespace

void pelliorSetClassicAntiAliasingTable(CorePlayer* player, ScriptPlayer* movie, const char* fontName, int32_t style,
                                        bool light, const ScriptAtom& array)
{
    pellior::CSMTables* tables = movie && fontName ? movie->getCSMTables() : nullptr;
    if (!tables)
        return;
    // The key is font name and style; the colour is not part of it but is stored with the rows.
    pellior::CSMTable* table = tables->findOrAdd(fontName, style);
    // The old rows go before the array is looked at, so an empty array leaves the table without
    // rows.
    table->clearRows();
    ScriptObject* rows = array.isObject() ? array.objectValue() : nullptr;
    if (!rows)
        return;
    const int32_t length = rows->getLength();
    if (length <= 0)
        return;
    // The elements the object holds, in order: a length far beyond them
    // (a sparse array) costs what is held, not one look-up per index.
    std::vector<int32_t> present;
    // The last index is inclusive: a length of 5 asks for 0 to 4.
    rows->presentElements(0, int64_t{length} - 1, &present);
    for (const int32_t index : present) {
        ScriptAtom element;
        rows->getElement(index, &element);
        if (!element.isObject())
            continue;
        ScriptObject* fields = element.objectValue();
        // Starting from the default row means an element that lacks a member keeps the default for
        // it. Gamma is never read from the element and always comes from the default.
        pellior::CSMRow row = pellior::kDefaultCSMRow;
        rowMember(player, fields, "fontSize", &row.fontSize);
        rowMember(player, fields, "insideCutoff", &row.insideCutoff);
        rowMember(player, fields, "outsideCutoff", &row.outsideCutoff);
        table->appendRow(row.fontSize, light ? pellior::kCSMLightText : pellior::kCSMDarkText, row.insideCutoff,
                         row.outsideCutoff, row.gamma);
        player->markMovieRootDirty(movie);
    }
}

// Dispatches the natives by methodIndex with the player lock held. Table and anti-alias changes go
// to the calling movie, while the getters and the maximum level work on the root movie.
void classictextrenderer::classicTextRendererNative(NativeCallInfo* call)
{
    auto* player = static_cast<CorePlayer*>(call->player);
    if (!player)
        return;
    pellior::Pellior* renderer = pellior::getPelliorInstance(player);
    CoreCriticalSectionBase& lock = player->playerLock();
    lock.enter();
    // The guard leaves the lock on every return below, including the early ones inside the cases.
    struct Leave {
        CoreCriticalSectionBase& lock;
        ~Leave() { lock.leave(); }
    } leave{lock};
    ScriptPlayer* root = player->rootMovie();
    switch (call->methodIndex) {
    case kSetRootTable:
        // With this undefined, callingMovie takes its no-object branch and returns the root movie;
        // that is the whole difference from kSetTable.
        call->thisAtom.setUndefined();
        setTableFromCall(player, callingMovie(player, call), call);
        return;
    case kSetTable:
        setTableFromCall(player, callingMovie(player, call), call);
        return;
    case kGetAntiAliasType: {
        const int32_t code = player->movieTextAntiAliasOverride(root);
        // 1 reads as "on", 999 as "default", and every other value, 0 included, as "off".
        const char* name = code == kOverrideOn ? "on" : code == kOverrideDefault ? "default" : "off";
        call->result.setCString(player, name, player->currentVersion());
        return;
    }
    case kSetAntiAliasType: {
        if (call->argc < 1)
            return;
        ScriptPlayer* movie = callingMovie(player, call);
        if (!movie)
            return;
        const Utf8Text text(player, call->argv[0]);
        // Any text but the exact "on" or "default" turns the override off, so "On" does too. A
        // value that is no string is converted to text first.
        movie->setTextAntiAliasOverride(text.is("on")        ? kOverrideOn
                                        : text.is("default") ? kOverrideDefault
                                                             : kOverrideOff);
        return;
    }
    case kGetMaxLevel:
        call->result.setInt(player->movieTextMaxLevel(root), player);
        return;
    case kSetMaxLevel: {
        if (call->argc < 1)
            return;
        const ScriptAtom value = call->argv[0];
        const double number = value.isNumberType() ? value.numberValue() : player->atomToNumber(value, true);
        // The fraction is dropped, so 2.9 becomes 2.
        renderer->setMaxLevel(static_cast<int32_t>(saturatingTruncateToUint32(number)), root);
        return;
    }
    case kGetDisplayMode:
        call->result.setCString(player, "crt", player->currentVersion());
        return;
    case kSetDisplayMode: {
        // Needs exactly one argument, and it must be a string; otherwise neither the mode nor the
        // dirty marks change.
        if (call->argc != 1 || !call->argv[0].isStringType())
            return;
        // Whatever the text names, text stays grey-scale.
        const Utf8Text text(player, call->argv[0]);
        renderer->displayMode = pellior::Pellior::kDisplayGrey;
        // The display mode belongs to the renderer rather than to one movie, so the main list and
        // the preloaded movies are all marked.
        player->markTextRootsDirty();
        return;
    }
    default:
        return;
    }
}
