// The runtime's user-interface texts by key, as read from its text resource
// (rsc::ResourceManager): an ordered map of UTF-8 keys to UTF-8 values.
//
// The map is allocated by the constructor and released by clear(), which
// the runtime's shutdown runs through the Deleteable registered by the
// constructor (before the manager holding the dictionary is deleted). A
// dictionary destroyed before that shutdown releases its map itself, and
// the registration left behind then finds nothing to clear.
#pragma once

#include "player/foundation/text/ZinthString.h"

#include <cstddef>
#include <map>

class CorePlayer;
class XMLDoc;

namespace rsc {

class TextStringDictionary {
public:
    using Map = std::map<ZinthString, ZinthString>;

    TextStringDictionary();
    ~TextStringDictionary();
    TextStringDictionary(const TextStringDictionary&) = delete;
    TextStringDictionary& operator=(const TextStringDictionary&) = delete;

    // The value's text and length and true; the shared empty text, 0 and
    // false for a missing key (or a cleared dictionary).
    bool lookup(const ZinthString& key, const char** text, int* length) const;
    // Inserts the pair or replaces the key's value; nothing once cleared.
    void set(const ZinthString& key, const ZinthString& value);
    // Destroys the map with its entries.
    void clear();
    bool isCleared() const { return m_map == nullptr; }
    size_t size() const { return m_map ? m_map->size() : 0; }

    // The document's "asf" elements, their "str" children with a "name"
    // attribute (the key) and those children's "val" children, whose first
    // text child is the value; a later "val" replaces an earlier one.
    void loadFromXML(CorePlayer* player, XMLDoc* document);

    // The shutdown's registration: clears the dictionary when it still
    // exists.
    static void ClearDeleteable(TextStringDictionary* dictionary);

private:
    Map* m_map;
};

}  // namespace rsc
