/*
 * Serves user-interface texts by key from a dictionary that is filled on demand. A lookup goes
 * through dictionary(), which calls load() until one succeeds: the platform subclass locates and
 * reads the file, the bytes are decoded to UTF-8 by their byte-order mark, and the parsed XML
 * fills the dictionary. The single manager lives outside the collector and is deleted by a
 * registered helper.
 */
#include "shell/ios/runtime/ResourceManager.h"

#include "host/found/TextDecoding.h"
#include "player/classic/xml/XMLDoc.h"
#include "player/core/CorePlayer.h"
#include "player/foundation/text/StringRep16.h"
#include "player/foundation/text/ZinthFileString.h"
#include "shell/ios/runtime/Plat_ResourceManager.h"
#include "shell/ios/runtime/Runtime.h"
#include "vm/gc/GC.h"
#include "vm/gc/SystemAlloc.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace rsc {

namespace {

ResourceManager* s_instance = nullptr;

using DeleteHelper = runtime::DeleteableHelper<ResourceManager*, &ResourceManager::DeleteInstance>;

void appendUtf16(std::string& out, const uint8_t* data, size_t size, bool bigEndian)
{
    // An odd last byte is dropped.
    const size_t units = size / 2;
    const auto unitAt = [&](size_t i) -> uint32_t {
        const uint8_t a = data[2 * i];
        const uint8_t b = data[2 * i + 1];
        return bigEndian ? (uint32_t{a} << 8 | b) : (uint32_t{b} << 8 | a);
    };
    for (size_t i = 0; i < units; ++i) {
        const uint32_t unit = unitAt(i);
        if (unit == 0)
            return;
        uint32_t code = unit;
        // A high surrogate is joined only with a low one right after it: D83D DE00 gives 0x10000 +
        // (0x3D << 10) + 0x200 = 0x1F600. A surrogate left alone is replaced below.
        if (unit >= 0xD800 && unit <= 0xDBFF && i + 1 < units) {
            const uint32_t low = unitAt(i + 1);
            if (low >= 0xDC00 && low <= 0xDFFF) {
                code = 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00);
                ++i;
            }
        }
        host::appendUtf8(out, host::isSurrogateCodePoint(code) ? 0xFFFD : code);
    }
}

// The bytes up to the first 0 (the text's end).
std::string copyText(const uint8_t* data, size_t size)
{
    // The size is the limit when there is no 0 byte, so the data need not be terminated.
    const auto* end = static_cast<const uint8_t*>(std::memchr(data, 0, size));
    return std::string(reinterpret_cast<const char*>(data), end ? static_cast<size_t>(end - data) : size);
}

}  // namespace

ResourceManager* ResourceManager::instance(CorePlayer* player)
{
    // The player counts only for the call that makes the manager; later calls return the existing
    // one, whatever player they pass.
    if (!s_instance) {
        s_instance = new Plat_ResourceManager(player);
        new DeleteHelper(s_instance);
    }
    return s_instance;
}

ResourceManager* ResourceManager::current()
{
    return s_instance;
}

void ResourceManager::DeleteInstance(ResourceManager* manager)
{
    if (!manager || manager != s_instance)
        return;
    // Cleared before the delete, so current() does not give out a manager that is being destroyed.
    s_instance = nullptr;
    delete manager;
}

ResourceManager::ResourceManager(CorePlayer* player) : m_player(player) {}

void* ResourceManager::operator new(size_t size)
{
    // The memory comes from the system allocator, so operator delete has to return it there.
    // Failure throws, as a class operator new must not return null.
    void* memory = Krgc::systemAlloc(size, 0);
    if (!memory)
        throw std::bad_alloc();
    return memory;
}

void ResourceManager::operator delete(void* object)
{
    Krgc::systemFree(object);
}

std::string ResourceManager::getString(const tolvane::String* key)
{
    if (!key)
        return std::string();
    const ZinthString name(key);
    return getString(name.buffer() ? name.buffer() : "");
}

std::string ResourceManager::getString(const char* key)
{
    if (!key)
        return std::string();
    const char* text = nullptr;
    int length = 0;
    dictionary().lookup(ZinthString(key), &text, &length);
    // The result is a copy, so it does not depend on the dictionary's storage.
    return std::string(text, static_cast<size_t>(length));
}

TextStringDictionary& ResourceManager::dictionary()
{
    if (!m_loaded)
        load();
    return m_dictionary;
}

std::string ResourceManager::decodeResourceText(const uint8_t* data, size_t size)
{
    std::string out;
    if (!data)
        return out;
    // The marks are told apart by their first bytes and skipped: EF BB BF 41 gives "A", and so
    // does FE FF 00 41.
    if (size >= 2 && data[0] == 0xFE && data[1] == 0xFF) {
        appendUtf16(out, data + 2, size - 2, true);
    } else if (size >= 2 && data[0] == 0xFF && data[1] == 0xFE) {
        appendUtf16(out, data + 2, size - 2, false);
    } else if (size >= 3 && data[0] == 0xEF && data[1] == 0xBB && data[2] == 0xBF) {
        out = copyText(data + 3, size - 3);
    } else {
        out = copyText(data, size);
    }
    return out;
}

uint8_t* ResourceManager::readWholeResource(const ZinthFileString& path, uint32_t* size)
{
    const uint8_t* memory = nullptr;
    *size = 0;
    // The limit is checked before allocating. On failure size may still be non-zero, so callers
    // must go by the returned pointer.
    if (!getResource(path, &memory, size) || *size > kMaxResourceBytes)
        return nullptr;
    auto* bytes = static_cast<uint8_t*>(Krgc::systemAlloc(size_t{*size} + 2, 0));
    if (!bytes)
        return nullptr;
    // An empty file is no failure: the result is a buffer holding just the two zero bytes.
    if (*size != 0) {
        uint32_t read = 0;
        if (memory) {
            std::memcpy(bytes, memory, *size);
        } else if (!readResource(path, bytes, *size, &read) || read < *size) {
            Krgc::systemFree(bytes);
            return nullptr;
        }
    }
    // Two zeros end the text whether it is read as bytes or as 16-bit units. The caller frees the
    // buffer with systemFree.
    bytes[*size] = 0;
    bytes[*size + 1] = 0;
    return bytes;
}

void ResourceManager::load()
{
    ZinthFileString path;
    if (!m_player || !locateResourceFile(path))
        return;
    uint32_t size = 0;
    uint8_t* bytes = readWholeResource(path, &size);
    if (!bytes)
        return;
    const std::string text = decodeResourceText(bytes, size);
    // The decoded text is a copy, so the raw bytes can go before parsing, and no later return has
    // to free them.
    Krgc::systemFree(bytes);
    // The text is Unicode whatever content the player runs: a movie of an
    // older version must not have the file read through its code page.
    const int version = std::max(m_player->currentVersion(), StringRep16::kFirstUnicodeVersion);
    StringRep16* source = StringRep16::createFromCString(m_player, text.c_str(), version);
    auto* document =
            new (m_player->playerGC(), Krgc::GC::kZero | Krgc::GC::kContainsPointers) XMLDoc(source, m_player, nullptr);
    if (!document || document->getStatus() != XMLDoc::kStatusOk)
        return;
    // Set only after a good parse; the earlier returns leave it false, which is what makes the
    // next lookup try again.
    m_loaded = true;
    m_dictionary.loadFromXML(m_player, document);
}

std::string editStringFor(CorePlayer* player, const char* key)
{
    // A null player gives the empty text without making a manager, which would otherwise keep that
    // null player.
    return player ? ResourceManager::instance(player)->getString(key) : std::string();
}

}  // namespace rsc
