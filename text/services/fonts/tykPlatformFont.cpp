// The platform adapter of device fonts: every fontconfig call of the library
// is in this file. A name is looked up through fontconfig's configuration
// (its alias rules included); the first installed face whose PostScript name
// or family is in the substituted list before the first generic family is
// taken. fontconfig's default substitute never counts, so an unknown name
// fails. Tables are read from the face's file on demand into owned copies.

#include <fontconfig/fontconfig.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>
#include <string>

#include "text/services/fonts/tykFont.h"
#include "text/services/fonts/tykRegistry.h"
#include "text/services/sites/PlatformFontSites.h"
#include "text/services/sites/RegistrySites.h"
#include "text/services/tykTableReader.h"

namespace tyk {

namespace {

constexpr std::uint32_t kCFF = tykTag('C', 'F', 'F', ' ');
constexpr std::uint32_t kGlyf = tykTag('g', 'l', 'y', 'f');
constexpr std::uint32_t kTtcf = tykTag('t', 't', 'c', 'f');
constexpr std::uint32_t kMaxTables = 4096;

bool utf8Name(const tykFontRequest* request, std::string* out)
{
    if (!request || !request->name || request->nameLength == 0)
        return false;
    for (std::uint32_t i = 0; i < request->nameLength; i++) {
        std::uint32_t c = request->name[i];
        if (c >= 0xD800 && c < 0xDC00 && i + 1 < request->nameLength && request->name[i + 1] >= 0xDC00 &&
            request->name[i + 1] < 0xE000) {
            c = 0x10000 + ((c - 0xD800) << 10) + (request->name[i + 1] - 0xDC00);
            i++;
        } else if (c >= 0xD800 && c < 0xE000) {
            return false;
        }
        if (c == 0)
            return false;
        FcChar8 bytes[6];
        int n = FcUcs4ToUtf8(c, bytes);
        out->append(reinterpret_cast<const char*>(bytes), std::size_t(n));
    }
    return true;
}

bool isGeneric(const char* family)
{
    static const char* const generic[] = {"sans-serif", "serif", "monospace", "cursive", "fantasy",
                                          "system-ui", "emoji", "math", "fangsong", "sans", "mono"};
    for (const char* g : generic)
        if (FcStrCmpIgnoreCase(reinterpret_cast<const FcChar8*>(family), reinterpret_cast<const FcChar8*>(g)) == 0)
            return true;
    return false;
}

// The installed face with this PostScript name or family; the first by file
// and index when several have it, so the choice does not hang on list order.
bool findFace(const char* object, const char* value, std::string* file, int* index)
{
    FcPattern* query = FcPatternCreate();
    if (!query)
        return false;
    FcPatternAddString(query, object, reinterpret_cast<const FcChar8*>(value));
    FcObjectSet* objects = FcObjectSetBuild(FC_FILE, FC_INDEX, FC_WEIGHT, FC_SLANT, nullptr);
    FcFontSet* set = objects ? FcFontList(nullptr, query, objects) : nullptr;
    bool found = false;
    bool foundPlain = false;
    for (int i = 0; set && i < set->nfont; i++) {
        FcChar8* f = nullptr;
        int idx = 0, weight = FC_WEIGHT_REGULAR, slant = FC_SLANT_ROMAN;
        if (FcPatternGetString(set->fonts[i], FC_FILE, 0, &f) != FcResultMatch)
            continue;
        FcPatternGetInteger(set->fonts[i], FC_INDEX, 0, &idx);
        FcPatternGetInteger(set->fonts[i], FC_WEIGHT, 0, &weight);
        FcPatternGetInteger(set->fonts[i], FC_SLANT, 0, &slant);
        // A family names its upright regular face first; styles are the
        // font layer's business (synthetic bold and italic).
        bool plain = slant == FC_SLANT_ROMAN && weight <= FC_WEIGHT_MEDIUM && weight >= FC_WEIGHT_BOOK;
        std::string candidate(reinterpret_cast<const char*>(f));
        bool better = !found || (plain && !foundPlain) ||
                      (plain == foundPlain && (candidate < *file || (candidate == *file && idx < *index)));
        if (better) {
            *file = candidate;
            *index = idx;
            found = true;
            foundPlain = plain;
        }
    }
    if (set)
        FcFontSetDestroy(set);
    if (objects)
        FcObjectSetDestroy(objects);
    FcPatternDestroy(query);
    return found;
}

bool lookUpUncached(const std::string& name, std::string* file, int* index)
{
    FcPattern* pattern = FcPatternCreate();
    if (!pattern)
        return false;
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(name.c_str()));
    bool found = false;
    if (FcConfigSubstitute(nullptr, pattern, FcMatchPattern)) {
        FcChar8* family = nullptr;
        for (int n = 0; !found && FcPatternGetString(pattern, FC_FAMILY, n, &family) == FcResultMatch; n++) {
            const char* f = reinterpret_cast<const char*>(family);
            if (isGeneric(f))
                break;
            found = findFace(FC_POSTSCRIPT_NAME, f, file, index) || findFace(FC_FAMILY, f, file, index);
        }
    }
    FcPatternDestroy(pattern);
    return found;
}

// Answers of fontconfig kept for its current configuration: a name's face
// (missing names included) and the default family. A listing of the
// installed faces costs about a millisecond, and text that names a face the
// platform lacks asks again at every change of format. A new configuration
// (set by the application, or fontconfig's own rescan) starts the answers
// again; the one they were taken from is referenced, so that no later
// configuration can take its address. The name table is bounded: full, it
// starts again.
struct Answer {
    bool found = false;
    std::string file;
    int index = 0;
};

class FontAnswers {
public:
    static constexpr std::size_t kMaxNames = 256;

    // Runs use(answers) under the lock, the answers those of the current
    // configuration.
    template <typename Use>
    auto with(Use use)
    {
        const std::lock_guard<std::mutex> held(m_lock);
        FcConfig* current = FcConfigGetCurrent();
        if (current != m_config) {
            if (m_config)
                FcConfigDestroy(m_config);
            m_config = current ? FcConfigReference(current) : nullptr;
            m_names.clear();
            m_defaultKnown = false;
            m_defaultFamily.clear();
        }
        return use(*this);
    }

    std::map<std::string, Answer> m_names;
    bool m_defaultKnown = false;
    std::string m_defaultFamily;

private:
    std::mutex m_lock;
    FcConfig* m_config = nullptr;
};

FontAnswers& fontAnswers()
{
    // Never destroyed: text may still be measured while the process ends.
    static FontAnswers* answers = new FontAnswers;
    return *answers;
}

bool lookUp(const std::string& name, std::string* file, int* index)
{
    const Answer answer = fontAnswers().with([&](FontAnswers& known) {
        const auto found = known.m_names.find(name);
        if (found != known.m_names.end())
            return found->second;
        Answer fresh;
        fresh.found = lookUpUncached(name, &fresh.file, &fresh.index);
        if (known.m_names.size() >= FontAnswers::kMaxNames)
            known.m_names.clear();
        known.m_names.emplace(name, fresh);
        return fresh;
    });
    if (answer.found) {
        *file = answer.file;
        *index = answer.index;
    }
    return answer.found;
}

std::uint32_t be32(const std::uint8_t* p)
{
    return std::uint32_t(p[0]) << 24 | std::uint32_t(p[1]) << 16 | std::uint32_t(p[2]) << 8 | p[3];
}

bool readAt(std::FILE* f, long offset, std::uint8_t* out, std::size_t n)
{
    return std::fseek(f, offset, SEEK_SET) == 0 && std::fread(out, 1, n, f) == n;
}

// Finds a table in the face's directory: false when the file is unreadable
// or malformed, found = false when the face lacks the table.
bool findTable(std::FILE* f, std::uint32_t faceIndex, std::uint32_t tag, bool* found, std::uint32_t* offset,
               std::uint32_t* length)
{
    *found = false;
    if (std::fseek(f, 0, SEEK_END) != 0)
        return false;
    long size = std::ftell(f);
    if (size < 12)
        return false;
    std::uint8_t header[16];
    if (!readAt(f, 0, header, 12))
        return false;
    std::uint32_t directory = 0;
    if (be32(header) == kTtcf) {
        std::uint8_t count[4];
        if (!readAt(f, 8, count, 4) || faceIndex >= be32(count) || faceIndex > 0xFFFF)
            return false;
        std::uint8_t at[4];
        if (!readAt(f, long(12 + 4 * faceIndex), at, 4))
            return false;
        directory = be32(at);
        if (!readAt(f, long(directory), header, 12))
            return false;
    } else if (faceIndex != 0) {
        return false;
    }
    std::uint32_t tables = std::uint32_t(header[4]) << 8 | header[5];
    if (tables > kMaxTables)
        return false;
    std::uint8_t record[16];
    for (std::uint32_t i = 0; i < tables; i++) {
        if (!readAt(f, long(directory) + 12 + 16 * long(i), record, 16))
            return false;
        if (be32(record) != tag)
            continue;
        *offset = be32(record + 8);
        *length = be32(record + 12);
        if (std::uint64_t(*offset) + *length > std::uint64_t(size) || *length > 0x7FFFFFFFu)
            return false;
        *found = true;
        return true;
    }
    return true;
}

// A copy of the table (nothing and length 0 when absent); false on a read error.
bool copyTable(tykMemory* memory, const char* path, std::uint32_t faceIndex, std::uint32_t tag, std::uint8_t** data,
               std::uint32_t* length, bool* outOfMemory)
{
    *data = nullptr;
    *length = 0;
    std::FILE* f = std::fopen(path, "rb");
    if (!f)
        return false;
    bool found = false;
    std::uint32_t offset = 0, size = 0;
    bool ok = findTable(f, faceIndex, tag, &found, &offset, &size);
    if (ok && found) {
        auto* bytes = static_cast<std::uint8_t*>(tykAlloc(memory, size ? size : 1));
        if (!bytes) {
            *outOfMemory = true;
            ok = false;
        } else if (size && !readAt(f, long(offset), bytes, size)) {
            tykFree(memory, bytes);
            ok = false;
        } else {
            *data = bytes;
            *length = size;
        }
    }
    std::fclose(f);
    return ok;
}

bool tableLocked(const tykPlatformFontSource* source, const std::uint8_t* data)
{
    if (!source->font || !data)
        return false;
    tykTableReader* const* first = &source->font->cmapReader;
    for (std::uint32_t i = 0; i <= 16; i++)
        if (first[i] && first[i]->lockCount > 0 && first[i]->data == data)
            return true;
    return false;
}

const std::uint8_t* getTableData(tykStatus* status, tykFontSource* base, std::uintptr_t, std::uint32_t tag,
                                 std::uint32_t* length)
{
    *length = 0;
    if (*status != 0)
        return nullptr;
    auto* source = static_cast<tykPlatformFontSource*>(base);
    tykPlatformTable* node = source->cache;
    while (node && node->tag != tag)
        node = node->next;
    if (!node) {
        std::uint8_t* data = nullptr;
        std::uint32_t size = 0;
        bool outOfMemory = false;
        if (!copyTable(source->memory, source->file, source->faceIndex, tag, &data, &size, &outOfMemory)) {
            tykSetStatus(status, outOfMemory ? sites::kPlatformTableNode : sites::kPlatformTableRead);
            return nullptr;
        }
        node = static_cast<tykPlatformTable*>(tykAlloc(source->memory, sizeof(tykPlatformTable)));
        if (!node) {
            tykFree(source->memory, data);
            tykSetStatus(status, sites::kPlatformTableNode);
            return nullptr;
        }
        *node = tykPlatformTable{tag, data, size, source->cache};
        source->cache = node;
    }
    *length = node->length;
    return node->data;
}

int hasTable(tykStatus*, tykFontSource* base, std::uintptr_t, std::uint32_t tag)
{
    auto* source = static_cast<tykPlatformFontSource*>(base);
    std::FILE* f = std::fopen(source->file, "rb");
    if (!f)
        return 0;
    bool found = false;
    std::uint32_t offset = 0, length = 0;
    bool ok = findTable(f, source->faceIndex, tag, &found, &offset, &length);
    std::fclose(f);
    return ok && found ? 1 : 0;
}

std::uint32_t tableLength(tykStatus*, tykFontSource* source, std::uintptr_t key, std::uint32_t tag)
{
    tykStatus own = 0;
    std::uint32_t length = 0;
    getTableData(&own, source, key, tag, &length);
    return length;
}

void purgeFontSourceCache(tykFontSource* base)
{
    auto* source = static_cast<tykPlatformFontSource*>(base);
    // A copy whose range a reader still holds locked stays until unlocked
    // and purged again (or the source is destroyed).
    tykPlatformTable** link = &source->cache;
    while (tykPlatformTable* node = *link) {
        if (tableLocked(source, node->data)) {
            link = &node->next;
            continue;
        }
        *link = node->next;
        tykFree(source->memory, node->data);
        tykFree(source->memory, node);
    }
}

void destroy(tykFontSource* base)
{
    auto* source = static_cast<tykPlatformFontSource*>(base);
    source->font = nullptr;
    purgeFontSourceCache(base);
    tykFree(source->memory, source->file);
    tykFree(source->memory, source);
}

} // namespace

tykFontSource* tykDeviceFontSourceCreate(tykMemory* memory, tykStatus* status, std::uint32_t,
                                         const tykFontRequest* request)
{
    if (*status != 0)
        return nullptr;
    std::string name;
    if (!utf8Name(request, &name)) {
        tykSetStatus(status, sites::kPlatformNameString);
        return nullptr;
    }
    std::string file;
    int index = 0;
    if (!lookUp(name, &file, &index)) {
        tykSetStatus(status, sites::kPlatformFontMissing);
        return nullptr;
    }
    std::uint32_t faceIndex = std::uint32_t(index) & 0xFFFF;  // the high bits name an instance
    std::FILE* f = std::fopen(file.c_str(), "rb");
    if (!f) {
        tykSetStatus(status, sites::kPlatformFontMissing);
        return nullptr;
    }
    bool cff = false, glyf = false;
    std::uint32_t offset = 0, length = 0;
    bool ok = findTable(f, faceIndex, kCFF, &cff, &offset, &length) &&
              findTable(f, faceIndex, kGlyf, &glyf, &offset, &length);
    std::fclose(f);
    if (!ok || (!cff && !glyf)) {
        tykSetStatus(status, sites::kPlatformFontWithoutOutlines);
        return nullptr;
    }
    auto* source = static_cast<tykPlatformFontSource*>(tykAlloc(memory, sizeof(tykPlatformFontSource)));
    char* path = static_cast<char*>(tykAlloc(memory, file.size() + 1));
    if (!source || !path) {
        tykFree(memory, source);
        tykFree(memory, path);
        tykSetStatus(status, sites::kPlatformSourceAlloc);
        return nullptr;
    }
    std::memcpy(path, file.c_str(), file.size() + 1);
    *source = tykPlatformFontSource{};
    source->clientWord = 1;
    source->kind = tykSourceKindTables;
    source->getTableData = getTableData;
    source->hasTable = hasTable;
    source->tableLength = tableLength;
    source->createReader = tykTableReaderCreate;
    source->purgeCache = purgeFontSourceCache;
    source->destroy = destroy;
    source->memory = memory;
    source->file = path;
    source->faceIndex = faceIndex;
    return source;
}

int tykFontPlatformFont(const tykFont* font, void** platformFont)
{
    if (!font || !font->source || font->source->clientWord == 0 || font->source->getTableData != getTableData)
        return 0;
    auto* source = static_cast<const tykPlatformFontSource*>(font->source);
    FcPattern* pattern = FcPatternCreate();
    if (!pattern)
        return 0;
    FcPatternAddString(pattern, FC_FILE, reinterpret_cast<const FcChar8*>(source->file));
    FcPatternAddInteger(pattern, FC_INDEX, int(source->faceIndex));
    *platformFont = pattern;
    return 1;
}

} // namespace tyk

namespace tyk {

std::uint32_t tykDeviceFontFamilies(void (*visit)(void* client, const char* family), void* client)
{
    FcPattern* query = FcPatternCreate();
    FcObjectSet* objects = FcObjectSetBuild(FC_FAMILY, nullptr);
    FcFontSet* set = query && objects ? FcFontList(nullptr, query, objects) : nullptr;
    std::uint32_t count = 0;
    for (int i = 0; set && i < set->nfont; i++) {
        FcChar8* family = nullptr;
        // The first family name of a face is its own; later ones are translations.
        if (FcPatternGetString(set->fonts[i], FC_FAMILY, 0, &family) == FcResultMatch && family) {
            visit(client, reinterpret_cast<const char*>(family));
            count++;
        }
    }
    if (set)
        FcFontSetDestroy(set);
    if (objects)
        FcObjectSetDestroy(objects);
    if (query)
        FcPatternDestroy(query);
    return count;
}

namespace {

// fontconfig's answer for "sans-serif" (empty when it has none).
std::string matchDefaultFamily()
{
    std::string answer;
    FcPattern* pattern = FcNameParse(reinterpret_cast<const FcChar8*>("sans-serif"));
    if (!pattern)
        return answer;
    FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    FcPattern* match = FcFontMatch(nullptr, pattern, &result);
    FcChar8* family = nullptr;
    if (match && FcPatternGetString(match, FC_FAMILY, 0, &family) == FcResultMatch && family)
        answer = reinterpret_cast<const char*>(family);
    if (match)
        FcPatternDestroy(match);
    FcPatternDestroy(pattern);
    return answer;
}

} // namespace

int tykDefaultDeviceFamily(char* out, std::uint32_t capacity)
{
    if (!out || capacity == 0)
        return 0;
    out[0] = 0;
    // Matched once for each configuration: every face name the platform
    // lacks falls back to it, at each change of format.
    const std::string family = fontAnswers().with([](FontAnswers& known) {
        if (!known.m_defaultKnown) {
            known.m_defaultFamily = matchDefaultFamily();
            known.m_defaultKnown = true;
        }
        return known.m_defaultFamily;
    });
    if (family.empty() || family.size() >= capacity)
        return 0;
    std::memcpy(out, family.c_str(), family.size() + 1);
    return 1;
}

} // namespace tyk
