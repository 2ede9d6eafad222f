#include "player/swf/ScriptPlayer.h"

#include "player/classic/model/ScriptObject.h"
#include "player/swf/ScriptPlayerHandle.h"
#include "player/swf/SwfPlayerServices.h"
#include "vm/gc/SystemAlloc.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <vector>

namespace {

void* defaultDataAllocator(size_t size) {
    return Krgc::systemAlloc(size, Krgc::kSystemAllocCanFail);
}

ScriptPlayer::DataAllocator s_dataAllocator = defaultDataAllocator;

// Chains of movies holding one another's root nodes.
constexpr int kMaxHolderChain = 1024;

}  // namespace

void ScriptPlayer::setDataAllocator(DataAllocator allocator) {
    s_dataAllocator = allocator ? allocator : defaultDataAllocator;
}

ScriptPlayer::ScriptPlayer(SwfPlayerServices* player) : ScriptThread(player) {
    m_movie = this;
}

ScriptPlayer::~ScriptPlayer() {
    // Holders of the handle see the movie gone from here on.
    if (m_selfHandle) {
        m_selfHandle->movie = nullptr;
        ScriptPlayerHandle::release(m_selfHandle);
        m_selfHandle = nullptr;
    }
    Krgc::systemFreeIfSet(m_sniffBuffer);
    m_sniffBuffer = nullptr;
    Krgc::systemFreeIfSet(m_scratchBuffer);
    m_scratchBuffer = nullptr;
    if (m_csmTables) {
        if (m_player) {
            m_player->deleteCSMTables(m_csmTables);
        }
        m_csmTables = nullptr;
    }
}

ScriptPlayerHandle* ScriptPlayer::getHandle() {
    if (!m_selfHandle) {
        m_selfHandle = new ScriptPlayerHandle{this, 1};
    }
    return m_selfHandle;
}

tolvane::Toplevel* ScriptPlayer::getToplevel() {
    if (!m_player) {
        return nullptr;
    }
    if (!m_player->hasVmCore()) {
        m_player->createVmCore();
    }
    return m_player->toplevelForMovie(this);
}

PlayerCodeContext* ScriptPlayer::createCodeContext() {
    void* compatibility = getCompatibility();
    SecurityContext* context = m_scriptObject ? m_scriptObject->securityContext() : nullptr;
    void* memory = gc()->alloc(sizeof(PlayerCodeContext),
                               Krgc::GC::kContainsPointers | Krgc::GC::kFinalize | Krgc::GC::kCanFail);
    if (!memory) {
        return nullptr;
    }
    return ::new (memory) PlayerCodeContext(m_domainEnv, compatibility, this, context);
}

tolvane::ScriptObject* ScriptPlayer::getParameters() {
    if (!m_parameters && m_isAS3 && m_player) {
        tolvane::Toplevel* toplevel = getToplevel();
        if (toplevel) {
            m_parameters = m_player->newPlainObject(toplevel);
        }
    }
    return m_parameters;
}

pellior::CSMTables* ScriptPlayer::getCSMTables() {
    if (!m_csmTables && m_player) {
        m_csmTables = m_player->createCSMTables();
    }
    return m_csmTables;
}

void* ScriptPlayer::getCompatibility() {
    if (!m_compatibility) {
        setCompatibility(compatibilityLevel(m_version));
    }
    return m_compatibility;
}

void ScriptPlayer::setCompatibility(int level) {
    if (m_player && m_player->hasVmCore()) {
        m_compatibility = m_player->createCompatibility(level);
        return;
    }
    // Flag bytes only: not scanned.
    auto* record = new (gc(), 0) MovieCompatibilityFlags();
    if (level >= 2) {
        for (int i = 0; i < 3; ++i) {
            record->flags[i] = MovieCompatibilityFlags::kLevel2Mask[i];
        }
    }
    m_compatibility = record;
}

uint64_t* ScriptPlayer::getScratchBuffer(int32_t n) {
    const int64_t entries = std::max<int64_t>(n, kMinScratchEntries);
    if (m_scratchBuffer && entries <= m_scratchEntries) {
        return m_scratchBuffer;
    }
    Krgc::systemFreeIfSet(m_scratchBuffer);
    m_scratchBuffer = nullptr;
    m_scratchEntries = 0;
    // The byte count is computed in 64 bits and must fit a 32-bit size.
    const int64_t bytes = entries * static_cast<int64_t>(sizeof(uint64_t));
    if (bytes > std::numeric_limits<int32_t>::max()) {
        return nullptr;
    }
    m_scratchBuffer = static_cast<uint64_t*>(s_dataAllocator(static_cast<size_t>(bytes)));
    if (m_scratchBuffer) {
        m_scratchEntries = static_cast<int32_t>(entries);
    }
    return m_scratchBuffer;
}

void ScriptPlayer::pushData(const uint8_t*, int32_t length) {
    m_bytesPushed += length;
}

void ScriptPlayer::onLoadComplete(bool success, int) {
    m_loadComplete = success ? 1 : 0;
}

bool ScriptPlayer::appendData(const uint8_t* bytes, int32_t n) {
    if (n < 0) {
        return false;
    }
    const int64_t used = m_sniffBuffer ? m_sniffLength : 0;
    const int64_t needed = used + n;
    constexpr int64_t kLimit = std::numeric_limits<int32_t>::max();
    if (needed > kLimit) {
        return false;
    }
    int64_t capacity = m_sniffBuffer ? m_sniffCapacity : 0;
    if (!m_sniffBuffer) {
        // Bit 11 alone (a streaming sound) or an unknown length: as given.
        // Otherwise room for the whole expected length, but never more than
        // the given bytes plus a fixed amount: the length is the sender's
        // claim and the buffer grows if it was true.
        capacity = n;
        if (m_bytesTotal != -1 && !(m_loadFlags & kLoadAsStreamingSound)) {
            capacity = std::min<int64_t>(std::max<int64_t>(n, m_bytesTotal), int64_t{n} + kFirstCapacityCap);
        }
    } else if (needed > capacity) {
        capacity = std::min(kLimit, used + std::max<int64_t>(n, used / 5));
    }
    if (!m_sniffBuffer || capacity != m_sniffCapacity) {
        if (capacity == 0) {
            return true;
        }
        auto* grown = static_cast<uint8_t*>(s_dataAllocator(static_cast<size_t>(capacity)));
        if (!grown) {
            return false;
        }
        if (m_sniffBuffer) {
            std::memcpy(grown, m_sniffBuffer, static_cast<size_t>(used));
            Krgc::systemFree(m_sniffBuffer);
        }
        m_sniffBuffer = grown;
        m_sniffCapacity = static_cast<int32_t>(capacity);
    }
    if (n > 0) {
        std::memcpy(m_sniffBuffer + used, bytes, static_cast<size_t>(n));
    }
    m_sniffLength = static_cast<int32_t>(needed);
    return true;
}

void ScriptPlayer::streamEnded(bool success) {
    const int version = m_loader && m_player ? m_player->loaderVersion(m_loader) : getVersion();
    uint8_t* held = m_sniffBuffer;
    const int32_t heldLength = m_sniffLength;
    m_sniffBuffer = nullptr;
    m_sniffLength = 0;
    m_sniffCapacity = 0;
    if (m_beingDestroyed) {
        Krgc::systemFreeIfSet(held);
        return;
    }
    if (success) {
        if (held && heldLength > 0) {
            pushData(held, heldLength);
        }
        Krgc::systemFreeIfSet(held);
        if (m_endPending) {
            m_endPending = 0;
            if (!m_loadComplete) {
                endOfData();
            }
        }
        onLoadComplete(true, version);
        return;
    }
    Krgc::systemFreeIfSet(held);
    onLoadComplete(false, version);
}

bool ScriptPlayer::getStageSize(int32_t* width, int32_t* height) const {
    if (m_loadState != 0 || !m_headerRead) {
        return false;
    }
    *width = static_cast<int32_t>((int64_t{m_frameRect.xmax} - m_frameRect.xmin) / 20);
    *height = static_cast<int32_t>((int64_t{m_frameRect.ymax} - m_frameRect.ymin) / 20);
    return true;
}

int ScriptPlayer::getVersion() const {
    if (m_version != 0) {
        return m_version;
    }
    SObject* node = m_rootNode;
    ScriptPlayer* holder = node && m_player ? m_player->movieHoldingNode(node) : nullptr;
    if (!holder || holder == this) {
        return 10;
    }
    const int enclosing = holder->m_version != 0 ? holder->m_version : 10;
    return enclosing >= 6 ? enclosing : 0;
}

bool ScriptPlayer::isRootMovie() const {
    return m_player && m_player->rootMovie() == this;
}

void ScriptPlayer::resetLoadBuffer(uint8_t* buffer) {
    m_sniffBuffer = buffer;
    m_sniffLength = 0;
    m_sniffCapacity = 0;
    m_sniffBufferFlag = 0;
}

void ScriptPlayer::fireCompletion(intptr_t argument) {
    if (LoadCompletion* completion = m_completion) {
        m_completion = nullptr;
        completion->complete(argument);
    }
}

bool ScriptPlayer::isVersion8OrLaterInChain() const {
    const ScriptPlayer* movie = this;
    for (int step = 0; movie && step < kMaxHolderChain; ++step) {
        if (movie->m_version > 7) {
            return true;
        }
        SObject* node = movie->m_rootNode;
        const ScriptPlayer* holder = node && m_player ? m_player->movieHoldingNode(node) : nullptr;
        movie = holder == movie ? nullptr : holder;
    }
    return false;
}

bool ScriptPlayer::needsSeparateContext(ScriptThread* timeline) {
    SwfPlayerServices* player = timeline ? timeline->player() : nullptr;
    ScriptPlayer* root = player ? player->rootMovie() : nullptr;
    int steps = 0;
    for (ScriptPlayer* level = root ? root->m_nextLevelMovie : nullptr; level && steps < kMaxHolderChain;
         level = level->m_nextLevelMovie, ++steps) {
        if (level->m_layer < kInternalDepthFirst || level->m_layer > kInternalDepthLast) {
            return true;
        }
    }
    ScriptPlayer* movie = timeline ? timeline->m_movie : nullptr;
    if (!movie || movie == root) {
        return false;
    }
    if (movie->m_contextSelector) {
        return movie->m_contextMode == 0;
    }
    if (movie->m_layer != 0) {
        return true;
    }
    if (movie->m_flags & kFlagNoLoadEvent) {
        return false;
    }
    return movie->m_contextModeAlt == 0;
}

void* ScriptPlayer::defaultCodeContext() const {
    return m_player ? m_player->defaultCodeContext() : nullptr;
}

SCharacter* ScriptPlayer::findExportedCharacter(const char* name) const {
    std::vector<const ScriptPlayer*> visited;
    return name ? findExport(name, &visited) : nullptr;
}

SCharacter* ScriptPlayer::findExport(const char* name, std::vector<const ScriptPlayer*>* visited) const {
    // Imports and links are movie data and may form cycles: a movie searched
    // once (without a result) is not searched again.
    if (std::find(visited->begin(), visited->end(), this) != visited->end()) {
        return nullptr;
    }
    visited->push_back(this);
    uintptr_t value = 0;
    if (m_exports.lookup(name, &value)) {
        return reinterpret_cast<SCharacter*>(value);
    }
    if (getVersion() >= 6) {
        struct Search {
            const char* name;
            std::vector<const ScriptPlayer*>* visited;
            SCharacter* found;
        } search{name, visited, nullptr};
        m_importedFrom.forEachWhile(
            [](uintptr_t, uintptr_t movie, void* user) {
                auto* s = static_cast<Search*>(user);
                s->found = reinterpret_cast<const ScriptPlayer*>(movie)->findExport(s->name, s->visited);
                return s->found == nullptr;
            },
            &search);
        if (search.found) {
            return search.found;
        }
    }
    return m_linkMovie ? m_linkMovie->findExport(name, visited) : nullptr;
}
