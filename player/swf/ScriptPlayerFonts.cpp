// Finding a movie's embedded font by name and style, with the style
// fall-back order, the imported movies and the fonts registered by script.
#include "player/swf/ScriptPlayer.h"

#include <algorithm>
#include <array>
#include <string>

#include "player/swf/SwfPlayerServices.h"

namespace {

// The low two bits of a style index kStyleOrder, so the mask also keeps that index within its four
// rows.
constexpr uint8_t kStyleMask = 0x03;
constexpr uint8_t kStyleExtraBit = 0x40;
// Keeps the style character above zero, so a regular style doesn't end the key at its first byte
// when the table reads it as a C string.
constexpr char kStyleKeyBase = 0x20;
constexpr int kFallBackFromVersion = 9;

// The styles to try, the requested one first.
constexpr std::array<std::array<uint8_t, 4>, 4> kStyleOrder = {{
    {0, 1, 2, 3},
    {1, 0, 3, 2},
    {2, 0, 3, 1},
    {3, 0, 1, 2},
}};
constexpr const char* kStyleNames[4] = {"regular", "bold", "italic", "boldItalic"};

}  // namespace

// Starts each search with an empty visited list, which the overload below shares with the imported
// movies for that one search.
SCharacter* ScriptPlayer::findFont(const char* name, uint8_t style, bool cff, bool fallBack)
{
    std::vector<const ScriptPlayer*> visited;
    return findFont(name, style, cff, fallBack, &visited);
}

SCharacter* ScriptPlayer::findFont(const char* name, uint8_t style, bool cff, bool fallBack,
                                   std::vector<const ScriptPlayer*>* visited)
{
    // Imports are movie data and may form cycles: a movie searched once is
    // not searched again.
    if (!name || std::find(visited->begin(), visited->end(), this) != visited->end())
        return nullptr;
    visited->push_back(this);
    const uint8_t requested = style & kStyleMask;
    const uint8_t extra = style & kStyleExtraBit;
    const int version = getVersion();
    const auto& order = kStyleOrder[requested];

    const VarHashTable& table = cff ? m_fontNamesCff : m_fontNames;
    // Before version 9 the movie's own table is asked for the requested style alone, even when
    // fallBack is set.
    const int ownAttempts = fallBack && version >= kFallBackFromVersion ? 4 : 1;
    std::string key;
    for (int attempt = 0; attempt < ownAttempts; ++attempt) {
        // The key is one style character followed by the name. Bold (1) with the extra bit gives
        // 0x20 + 0x41 = 0x61, so "Foo" is looked up as "aFoo".
        key.assign(1, static_cast<char>(kStyleKeyBase + (order[attempt] | extra)));
        key += name;
        uintptr_t value = 0;
        if (table.lookup(key.c_str(), &value))
            return reinterpret_cast<SCharacter*>(value);
    }

    if (version >= kFallBackFromVersion) {
        struct Search {
            const char* name;
            uint8_t style;
            bool cff;
            bool fallBack;
            std::vector<const ScriptPlayer*>* visited;
            SCharacter* found;
        } search{name, static_cast<uint8_t>(style & (kStyleMask | kStyleExtraBit)), cff, fallBack, visited,
                 nullptr};
        // Imports are asked after this movie's own styles, so a substitute style found here wins
        // over an exact match in an import. The walk ends at the first font found.
        m_importedFrom.forEachWhile(
            [](uintptr_t, uintptr_t value, void* user) {
                auto* s = static_cast<Search*>(user);
                auto* movie = reinterpret_cast<ScriptPlayer*>(value);
                if (!movie)
                    return false;
                s->found = movie->findFont(s->name, s->style, s->cff, s->fallBack, s->visited);
                return s->found == nullptr;
            },
            &search);
        if (search.found)
            return search.found;
    }

    SwfPlayerServices* player = services();
    if (!m_isAS3 || !player || !player->hasVmCore())
        return nullptr;
    tolvane::Toplevel* toplevel = getToplevel();
    // Registered fonts use another key, the name, a space and the style word, as in "Foo bold".
    // The extra bit plays no part, and fallBack applies at any version.
    const int registeredAttempts = fallBack ? 4 : 1;
    for (int attempt = 0; attempt < registeredAttempts; ++attempt) {
        key.assign(name);
        key += ' ';
        key += kStyleNames[order[attempt]];
        if (SCharacter* font = player->findRegisteredFont(toplevel, key.c_str(), cff))
            return font;
    }
    return nullptr;
}
