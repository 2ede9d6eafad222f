/*
 * Keeps a map of key texts to value texts, filled either pair by pair through set() or from a
 * parsed XML document, and answers lookups from it. The map has two possible ends: the shutdown's
 * ClearDeleteable call or the destructor. Both go through clear(), which leaves a null map
 * pointer, so whichever comes second finds nothing to release. A file-wide set of living
 * dictionaries lets the shutdown call tell whether its pointer still leads to an object before
 * touching it.
 */
#include "shell/ios/runtime/TextStringDictionary.h"

#include "player/classic/xml/XMLDoc.h"
#include "player/core/CorePlayer.h"
#include "player/foundation/text/StringRep16.h"
#include "shell/ios/runtime/Runtime.h"
#include "vm/gc/SystemAlloc.h"

#include <set>

namespace rsc {

namespace {

// Lookups hand out this one static text for a missing key, so that pointer stays valid even after
// the dictionary is gone.
constexpr char kEmptyText[] = "";

// The dictionaries that exist: a registration left by a dictionary that is
// gone must not reach its memory.
std::set<const TextStringDictionary*>& liveDictionaries()
{
    static std::set<const TextStringDictionary*> live;
    return live;
}

using ClearHelper = runtime::DeleteableHelper<TextStringDictionary*, &TextStringDictionary::ClearDeleteable>;

// The node's name equals the given one.
bool hasName(XMLNode* node, StringRep16* name)
{
    StringRep16* own = nullptr;
    return node->getName(&own) && own && StringRep16::compare(own, name) == 0;
}

// A new ZinthString of a node text (UTF-8), empty for none.
ZinthString utf8Of(StringRep16* text)
{
    ZinthString out;
    if (!text)
        return out;
    // The converted bytes belong to this function, so they go back through systemFree once the
    // string has been assigned.
    if (char* bytes = text->toNewUtf8()) {
        out = bytes;
        Krgc::systemFree(bytes);
    }
    return out;
}

}  // namespace

TextStringDictionary::TextStringDictionary() : m_map(new Map())
{
    liveDictionaries().insert(this);
    new ClearHelper(this);
}

TextStringDictionary::~TextStringDictionary()
{
    liveDictionaries().erase(this);
    clear();
}

// On success the text points into the map's own value, so a caller must copy it if it is to
// outlive a later set() of that key or a clear(). Both outputs are written on every path, so they
// can be used without testing the result.
bool TextStringDictionary::lookup(const ZinthString& key, const char** text, int* length) const
{
    if (m_map) {
        const auto found = m_map->find(key);
        if (found != m_map->end()) {
            *text = found->second.buffer() ? found->second.buffer() : kEmptyText;
            *length = found->second.length();
            return true;
        }
    }
    *text = kEmptyText;
    *length = 0;
    return false;
}

void TextStringDictionary::set(const ZinthString& key, const ZinthString& value)
{
    if (!m_map)
        return;
    (*m_map)[key] = value;
}

void TextStringDictionary::clear()
{
    delete m_map;
    m_map = nullptr;
}

void TextStringDictionary::ClearDeleteable(TextStringDictionary* dictionary)
{
    // The pointer is only compared with the set's entries before the call; it is not followed
    // unless the dictionary is registered as living.
    if (dictionary && liveDictionaries().count(dictionary))
        dictionary->clear();
}

void TextStringDictionary::loadFromXML(CorePlayer* player, XMLDoc* document)
{
    if (!player || !document)
        return;
    const int version = player->currentVersion();
    StringRep16* asf = StringRep16::createFromCString(player, "asf", version);
    StringRep16* str = StringRep16::createFromCString(player, "str", version);
    StringRep16* val = StringRep16::createFromCString(player, "val", version);
    const ScriptAtom nameAttribute = player->internName("name");
    // Three fixed levels: the walk never goes deeper, whatever the document
    // holds.
    for (uint32_t i = 0; i < document->childCount; ++i) {
        XMLNode* root = document->childAt(i);
        if (!root || root->nodeType != XMLNode::kElement || !hasName(root, asf))
            continue;
        for (uint32_t j = 0; j < root->childCount; ++j) {
            XMLNode* entry = root->childAt(j);
            StringRep16* keyText = nullptr;
            if (!entry || entry->nodeType != XMLNode::kElement || !hasName(entry, str) ||
                !entry->getAttribute(nameAttribute, &keyText))
                continue;
            const ZinthString key = utf8Of(keyText);
            for (uint32_t k = 0; k < entry->childCount; ++k) {
                XMLNode* value = entry->childAt(k);
                if (!value || value->nodeType != XMLNode::kElement || !hasName(value, val))
                    continue;
                for (uint32_t t = 0; t < value->childCount; ++t) {
                    XMLNode* text = value->childAt(t);
                    StringRep16* content = nullptr;
                    if (!text || text->nodeType != XMLNode::kText)
                        continue;
                    text->getValue(&content);
                    set(key, utf8Of(content));
                    // Stops at the first text child, since going on would let a later one
                    // overwrite the value under the same key. If getValue() yields no content, the
                    // key is still stored, with an empty value.
                    break;
                }
            }
        }
    }
}

}  // namespace rsc
