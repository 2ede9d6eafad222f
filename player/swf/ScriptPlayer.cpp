/*
 * Keeps one movie's bytes, characters, names and exports from construction to destruction, and
 * makes the objects its scripts need when they are first asked for. Incoming bytes can be gathered
 * by appendData and passed on by streamEnded. The byte block may be shared with dependent movies,
 * which normally get copies of their own before its owner releases it. clearMovie is the common
 * reset, run by the constructor and the destructor too, so it must cope with a missing player and
 * empty members. Characters that are still shown can be retired or kept instead of freed, and
 * export searches follow the links between movies.
 */
#include "player/swf/ScriptPlayer.h"

#include "player/classic/natives/MovieClipLoader.h"

#include "player/classic/model/ClassicNames.h"
#include "player/classic/model/ScriptObject.h"
#include "player/foundation/platform/ASyncManager.h"
#include "player/foundation/platform/HttpHeaders.h"
#include "player/foundation/tables/RCObjectScriptNameHashTable.h"
#include "player/swf/Inflater.h"
#include "player/swf/PoolStringTable.h"
#include "player/swf/SCharacter.h"
#include "player/swf/ScriptPlayerHandle.h"
#include "player/swf/SoundStreamState.h"
#include "player/swf/StreamRing.h"
#include "player/swf/SwfPlayer.h"
#include "player/swf/SwfPlayerServices.h"
#include "vm/gc/SystemAlloc.h"

#if defined(__linux__)
#endif

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <limits>
#include <new>
#include <vector>

namespace {

// A movie's buffer is written from end to end as its data arrives: large
// ones ask for large pages.
constexpr size_t kLargeBufferBytes = 2 * Krgc::kLargePageBytes;

// Returns null when the memory cannot be had, so callers must test the result. The large page
// request is made only for sizes from kLargeBufferBytes up.
void* defaultDataAllocator(size_t size) {
    void* memory = Krgc::systemAlloc(size, Krgc::kSystemAllocCanFail);
    if (memory && size >= kLargeBufferBytes) {
        Krgc::adviseLargePages(memory, size);
    }
    return memory;
}

ScriptPlayer::DataAllocator s_dataAllocator = defaultDataAllocator;

// Chains of movies holding one another's root nodes.
constexpr int kMaxHolderChain = 1024;

}  // namespace

// Null restores the default allocator. Buffers from a replacement are released with
// Krgc::systemFree, so it must return memory which that call can free.
void ScriptPlayer::setDataAllocator(DataAllocator allocator) {
    s_dataAllocator = allocator ? allocator : defaultDataAllocator;
}

void* ScriptPlayer::allocateData(size_t size) {
    return s_dataAllocator(size);
}

ScriptPlayer::ScriptPlayer(SwfPlayer* player) : BehaviorListScriptThread(player) {
    // Tables, URL records and the dictionary are members, constructed empty
    // in declaration order; the rest follows the construction order.
    m_names = new (Krgc::GC::GetGC(this)) RCObjectScriptNameHashTable(kNamesCapacity, foldedNameLink);
    // A movie is its own movie as a script thread; needsSeparateContext reads this field to get
    // from a timeline to its movie.
    m_movie = this;
    m_importWait = -1;
    m_version = 0;
    // Until a header supplies the real frame it is 1440 by 1440 twips, which is 72 by 72 pixels at
    // 20 twips to the pixel.
    m_frameRect = SRECT{0, 1440, 0, 1440};
    m_debugScanPending = 1;
    m_copyData = 1;
    // Run after the name table is made, because clearing a movie also touches m_names.
    clearMovie();
    m_registration = nullptr;
    m_loadEventSent = 0;
    Krgc::systemFreeIfSet(m_scratchBuffer);
    m_scratchBuffer = nullptr;
    m_scratchEntries = 0;
    bindScriptRecord();
}

ScriptPlayer::~ScriptPlayer() {
    m_fileLength = 0;
    // Set before clearMovie: from here on no records are kept for importing movies, those kept
    // earlier are freed, and streamEnded drops its bytes.
    m_beingDestroyed = 1;
    delete m_loaderRecord;
    m_loaderRecord = nullptr;
    delete m_sceneData;
    m_sceneData = nullptr;
    clearMovie();

    SwfPlayerServices* player = services();
    Krgc::systemFreeIfSet(m_ownedBuffer);
    m_ownedBuffer = nullptr;
    if (player) {
        player->debuggerMovieGone(this);
    }

    // clearMovie leaves the dictionary of an ActionScript 3 movie in place, so its records are
    // freed here. For other movies the chains are already empty.
    freeAllCharacters();

    ScriptPlayerHandle::release(m_originTimeline);
    m_originTimeline = nullptr;
    // Holders of the handle see the movie gone from here on.
    if (m_selfHandle) {
        m_selfHandle->movie = nullptr;
        ScriptPlayerHandle::release(m_selfHandle);
        m_selfHandle = nullptr;
    }
    if (m_player) {
        m_player->forgetMovie(this);
    }

    Krgc::systemFreeIfSet(m_rawData);
    StreamRing::destroy(m_streamRing);
    m_streamRing = nullptr;
    m_rawData = nullptr;
    m_rawLength = 0;
    m_rawCapacity = 0;

    // The list object the movie is registered in is left alone while the
    // player itself is going.
    if (m_registration && player && !player->isBeingDestroyed() && !player->isStopping()) {
        player->removeMovieRegistration(m_registration, this);
    }
    m_registration = nullptr;
    m_registrationPrev = nullptr;

    m_parameters = nullptr;
    m_loader = nullptr;
    // Held without a count: the debugging-information load owns it.
    m_debugTarget = nullptr;
    Krgc::systemFreeIfSet(m_sniffBuffer);
    m_sniffBuffer = nullptr;
    if (RCObjectScriptNameHashTable* names = m_names) {
        m_names = nullptr;
        if (isUsableFromDestructor(names)) {
            delete names;
        }
    }
    // Both directions of the data link are cut, so neither the source nor the dependents keep a
    // pointer to this movie.
    if (m_dataSource && isUsableFromDestructor(m_dataSource)) {
        m_dataSource->removeDataDependent(this);
    }
    m_dataSource = nullptr;
    for (ScriptPlayer* dependent : m_dataDependents) {
        if (isUsableFromDestructor(dependent)) {
            dependent->m_dataSource = nullptr;
        }
    }
    m_dataDependents.clear();
    m_nextLevelMovie = nullptr;
    m_domainEnv = nullptr;
    m_pendingContext = nullptr;
    m_compatibility = nullptr;
    m_pendingCode = nullptr;
}

// Makes the movie the owner of the given bytes, which releaseMovieData later recycles or lets go.
// A negative length is recorded as zero in m_scriptLength.
void ScriptPlayer::adoptMovieData(uint8_t* data, int32_t length) {
    attachData(data, 0, length);
    SharedDataRef* block = script();
    block->owned = data != nullptr;
    // With no collector recorded, releasing the block reports no external memory as freed; none
    // was reported here either.
    block->owner = nullptr;
    bindScriptRecord();
    m_scriptLength = length < 0 ? 0 : length;
}

// A movie reads from one source at a time, so it leaves its former source before joining this one.
// Null, the movie itself and a movie that is already a dependent are ignored, which keeps the list
// free of duplicates.
void ScriptPlayer::addDataDependent(ScriptPlayer* dependent) {
    if (!dependent || dependent == this || dependent->m_dataSource == this) {
        return;
    }
    if (dependent->m_dataSource) {
        dependent->m_dataSource->removeDataDependent(dependent);
    }
    dependent->m_dataSource = this;
    m_dataDependents.push_back(dependent);
}

// Does nothing unless this movie really is the dependent's source, so a late or repeated call
// cannot break a newer link.
void ScriptPlayer::removeDataDependent(ScriptPlayer* dependent) {
    if (dependent && dependent->m_dataSource == this) {
        dependent->m_dataSource = nullptr;
        std::erase(m_dataDependents, dependent);
    }
}

// Gives a dependent a private copy of the bytes, so that the shared block can go. If the copy
// cannot be allocated, the dependent ends up with a block of length zero.
void ScriptPlayer::detachData(ScriptPlayer* d) {
    SharedDataRef* shared = d->m_script;
    if (!shared) {
        return;
    }
    // The bytes the dependent can read: what the block holds.
    const int32_t length = shared->data ? shared->held : 0;
    // One byte more than the data is allocated for the zero written after it: 100 held bytes take
    // 101, and copy[100] is 0.
    auto* copy = static_cast<uint8_t*>(Krgc::systemAlloc(static_cast<size_t>(length) + 1, Krgc::kSystemAllocCanFail));
    if (copy) {
        if (length > 0) {
            std::memcpy(copy, shared->data, static_cast<size_t>(length));
        }
        copy[length] = 0;
    }
    // Position and tag end are offsets, not pointers, so they stay meaningful in the copy. They
    // are saved here and put back after adoptData.
    const int32_t pos = d->m_pos;
    const int32_t tagEnd = d->m_tagEnd;
    SharedDataRef* own = SharedDataRef::createOver(copy, copy ? length : 0, copy ? length : 0);
    own->owned = copy != nullptr;
    own->owner = Krgc::GC::GetGC(d);
    if (own->owned) {
        // The copy lies outside the collector's heap, so its size is reported to the collector.
        // The block's owner is recorded for the matching report on release.
        own->owner->signalExternalAlloc(static_cast<size_t>(own->externalBytes()));
    }
    // The label pointed into the shared bytes.
    d->m_frameLabel = nullptr;
    d->adoptData(own);
    d->m_pos = pos;
    // The copy holds only the bytes present in the shared block, and a tag may reach past them.
    d->m_tagEnd = std::min(tagEnd, own->length);
}

// Drops the movie's hold on its bytes and leaves an empty block in m_script. Unless the player is
// stopping, dependents are given their own copies first, and bytes nobody else holds are offered
// to the player for reuse.
void ScriptPlayer::releaseMovieData(bool stopping) {
    SharedDataRef* block = m_script;
    // Copies are made only when the other references are exactly the dependents. With two
    // dependents the count must be 3: 3 - 1 = 2. Otherwise someone else shares the block too and
    // it is left as it is.
    if (block && !stopping && block->owned && !m_dataDependents.empty() &&
        block->refCount - 1 == static_cast<int32_t>(m_dataDependents.size())) {
        // From the last; each then reads its own copy and depends no more.
        for (auto it = m_dataDependents.rbegin(); it != m_dataDependents.rend(); ++it) {
            if (isUsableFromDestructor(*it)) {
                detachData(*it);
                (*it)->m_dataSource = nullptr;
            }
        }
        m_dataDependents.clear();
    }
    // Read again after the copying, since each dependent that moved to its own block may have
    // lowered the count.
    if (block && block->refCount <= 1) {
        if (!stopping && block->owned) {
            RCObjectScriptNameHashTable* names = m_names;
            if (isUsableFromDestructor(names)) {
                names->clearAndRelease();
            }
        }
        stopStreamSound();
        SwfPlayerServices* player = services();
        if (player && block->owned && block->data && player->recycleMovieData(block->data, block->held)) {
            // The player took the bytes over with their release.
            if (block->owner) {
                block->owner->signalExternalFree(static_cast<size_t>(block->externalBytes()));
            }
            block->~SharedDataRef();
            Krgc::systemFree(block);
            // The old block has just been freed by hand, so detach below must find a live one in
            // its place.
            m_script = SharedDataRef::createEmpty();
        }
    }
    detach();
    m_script = SharedDataRef::createEmpty();
}

// Brings the movie back to its empty state, for reuse as well as at both ends of its life.
// Transfers are cancelled first, then characters go, then the bytes.
void ScriptPlayer::clearMovie() {
    SwfPlayerServices* player = services();
    // Having no player counts as stopping: dependents get no copies and the names are not cleared.
    const bool stopping = !player || player->isBeingDestroyed() || player->isStopping();

    if (m_player && !m_detached) {
        if (ASyncManager* async = m_player->asyncManager()) {
            async->cancelMovieTransfers(this, false);
        }
    }

    freeCharacters();
    m_pos = m_firstTagPos;
    m_currentFrame = -1;
    m_flags &= static_cast<uint16_t>(~kFlagEnded);
    // Without a player the tables are only forgotten: the player that made
    // them frees the ones no movie gave back when it goes.
    if (m_jpegTables && player) {
        player->destroyJpegTables(m_jpegTables);
    }
    m_jpegTables = nullptr;
    // freeCharacters clears this flag when it takes the root node off the display list, so the
    // node is not removed twice. What remains is the case it skipped.
    if ((m_flags & kFlagOwnRootNode) && player && m_view) {
        player->removeFromDisplayList(m_view, m_layer);
    }
    m_flags &= static_cast<uint16_t>(~kFlagOwnRootNode);

    releaseMovieData(stopping);
    resetTimeline();

    if (isUsableFromDestructor(m_scriptObject)) {
        m_scriptObject->clearAll();
    }

    m_flags &= static_cast<uint16_t>(~kFlagEnded);
    m_fileLength = -1;
    m_framesLoaded = -1;
    m_scanPos = 0;
    m_headerBytes = 0;
    m_headerRead = 0;
    delete m_responseHeaders;
    m_responseHeaders = nullptr;

    if (m_csmTables) {
        if (player) {
            player->deleteCSMTables(m_csmTables);
        }
        m_csmTables = nullptr;
    }
    releaseAttachedObjects();
    if (player && m_player->activeMovie() != this) {
        player->debuggerMovieCleared(this);
    }

    for (HashTable& table : m_debugTables) {
        table.removeAll();
    }
    m_debugTable.removeAll();
    for (std::vector<void*>& list : m_debugLists) {
        list.clear();
    }
    m_debugScanPending = 1;

    if (!stopping) {
        RCObjectScriptNameHashTable* names = m_names;
        if (isUsableFromDestructor(names)) {
            names->clearAndRelease();
        }
        m_pendingCode = nullptr;
    }

    Krgc::systemFreeIfSet(m_scratchBuffer);
    m_scratchBuffer = nullptr;
    m_scratchEntries = 0;
    Krgc::systemFreeIfSet(m_sniffBuffer);
    m_sniffBuffer = nullptr;
    m_sniffLength = 0;
    m_sniffCapacity = 0;
    // Reset this late because freeCharacters above chooses by it whether to free the dictionary.
    m_isAS3 = 0;
    m_textAntiAliasOverride = kDefaultTextAntiAliasOverride;
    m_textMaxLevel = kDefaultTextMaxLevel;
}

// Makes a new table on each call that finds a top level, replacing the previous one. Without a
// player or top level the current table is returned, which may be null.
void* ScriptPlayer::createClassTable() {
    SwfPlayerServices* player = services();
    tolvane::Toplevel* toplevel = player ? getToplevel() : nullptr;
    if (player && toplevel) {
        // The table is a collected object held only here: the store goes
        // through the marking barrier, so that a movie already scanned by a
        // running cycle is scanned again and the new table kept.
        Krgc::GC::writeBarrierInObject(gc(), this, &m_classTable, player->createClassTable(toplevel));
    }
    return m_classTable;
}

// Strings are interned on first use: an integer entry is an offset into the pool and is replaced
// by the string itself, so later calls return it directly. On failure out is undefined and the
// entry is unchanged.
bool ScriptPlayer::getPoolString(PoolStringTable* table, int32_t index, ScriptAtom* out) {
    *out = ScriptAtom::undefined();
    if (!table || index < 0 || index >= table->count) {
        return false;
    }
    ScriptAtom& entry = table->entries()[index];
    if (entry.kind() == ScriptAtom::kInteger) {
        // The offset and the string come from movie data: both must lie
        // inside the pool, terminator included.
        const int32_t offset = entry.intValue();
        if (!m_player || !table->pool || offset < 0 || offset >= table->poolLength) {
            return false;
        }
        const auto* text = reinterpret_cast<const char*>(table->pool + offset);
        // The search covers only what is left of the pool: with a length of 10 and an offset of 8
        // it looks at two bytes. A string that runs to the end without a terminator is refused.
        if (!std::memchr(text, 0, static_cast<size_t>(table->poolLength - offset))) {
            return false;
        }
        // The table is a collector object: the barrier keeps an incremental
        // mark from missing the new string.
        Krgc::GC::writeBarrierInObject(Krgc::GC::GetGC(table), table, &entry,
                                       reinterpret_cast<const void*>(
                                           m_player->internCString(text, m_player->currentVersion()).word()));
    }
    *out = entry;
    return true;
}

// Entries that cannot be resolved are passed over and remain offsets.
void ScriptPlayer::internAllPoolStrings(PoolStringTable* table) {
    if (!table) {
        return;
    }
    ScriptAtom ignored;
    for (int32_t i = 0; i < table->count; ++i) {
        getPoolString(table, i, &ignored);
    }
}

// ---- Characters

SCharacter* ScriptPlayer::createCharacter(uint16_t id) {
    // Records hang in chains chosen by the low bits of the id. An id already in use gives null, so
    // the first definition stays; a new record goes to the head of its chain as an empty shape for
    // the caller to fill in.
    SCharacter*& head = m_dictionary.heads[id & CharacterDictionary::kBucketMask];
    for (SCharacter* record = head; record; record = record->m_next) {
        if (record->m_id == id) {
            return nullptr;
        }
    }
    auto* record = new (std::nothrow) SCharacter(this, id, SCharacter::kShape, 0);
    if (!record) {
        return nullptr;
    }
    record->m_next = head;
    head = record;
    return record;
}

// Searches the display tree under this movie's own view for a node that shows the character.
// Without a player or a view the answer is false.
bool ScriptPlayer::isCharacterShown(const SCharacter* character) const {
    SwfPlayerServices* player = services();
    if (!player || !m_view) {
        return false;
    }
    SObject* root = player->viewRootNode(m_view);
    // An explicit stack: a clip may hold very many children, very deep.
    std::vector<SObject*> pending;
    if (root) {
        pending.push_back(root);
    }
    while (!pending.empty()) {
        SObject* node = pending.back();
        pending.pop_back();
        if (player->nodeCharacter(node) == character) {
            return true;
        }
        // The sibling is pushed before the child, so the child is taken first and the walk goes
        // depth first.
        if (SObject* sibling = player->nodeNextSibling(node)) {
            pending.push_back(sibling);
        }
        if (SObject* child = player->nodeFirstChild(node)) {
            pending.push_back(child);
        }
    }
    return false;
}

// Removes the records with this id. One that is still on display is moved to the retired chain and
// lives until freeAllCharacters; force frees it regardless.
void ScriptPlayer::freeCharacter(uint16_t id, bool force) {
    SCharacter** link = &m_dictionary.heads[id & CharacterDictionary::kBucketMask];
    // Matches are unlinked before any is freed or retired, so adding to the retired chain cannot
    // disturb the walk.
    std::vector<SCharacter*> removed;
    while (SCharacter* record = *link) {
        if (record->m_id == id) {
            *link = record->m_next;
            record->m_next = nullptr;
            removed.push_back(record);
        } else {
            link = &record->m_next;
        }
    }
    for (SCharacter* record : removed) {
        // The id is gone: its export goes with it (the export table would
        // otherwise hand out a freed record).
        forgetExport(record);
        if (!force && isCharacterShownAnywhere(record)) {
            record->m_id = SCharacter::kIdRetired;
            SCharacter*& retired = m_dictionary.heads[CharacterDictionary::kRetiredChain];
            record->m_next = retired;
            retired = record;
            continue;
        }
        // A retired font skips this and keeps its names, as the record they point to is still
        // alive. A deleted one must not be left in the name tables.
        if (record->m_type == SCharacter::kFont)
            forgetFontNames(record);
        record->freeData();
        delete record;
    }
}

bool ScriptPlayer::isCharacterShownAnywhere(const SCharacter* character) const {
    return isCharacterShown(character) || isCharacterShownByImporters(character);
}

bool ScriptPlayer::isCharacterShownByImporters(const SCharacter* character) const {
    // Importing movies show the record itself through their placeholders
    // (a placeholder resolves to it at placement), possibly through
    // placeholders of placeholders. A placeholder is made standing for a
    // record that exists already, so the links form no cycle.
    std::vector<const SCharacter*> pending{character};
    // An index is used because the vector grows inside the loop, which would invalidate iterators.
    for (size_t i = 0; i < pending.size(); ++i) {
        for (SCharacter* standIn = pending[i]->firstStandIn(); standIn; standIn = standIn->nextStandIn()) {
            if (standIn->m_player && standIn->m_player->isCharacterShown(character)) {
                return true;
            }
            pending.push_back(standIn);
        }
    }
    return false;
}

// Removes the export only if the name still leads to this record. Another record may have been
// exported under the same name, and its entry must stay.
void ScriptPlayer::forgetExport(SCharacter* record) {
    const char* name = record->m_exportName;
    if (!name) {
        return;
    }
    uintptr_t value = 0;
    if (m_exports.lookup(name, &value) && value == reinterpret_cast<uintptr_t>(record)) {
        // The table owns the name: it is freed with the entry.
        record->m_exportName = nullptr;
        m_exports.remove(name);
    }
}

// A font can be listed under several names, and in both tables, so all entries are compared by
// value.
void ScriptPlayer::forgetFontNames(const SCharacter* font) {
    struct Match {
        uintptr_t value;
        std::vector<uintptr_t> keys;
    };
    for (VarHashTable* table : {&m_fontNames, &m_fontNamesCff}) {
        Match match{reinterpret_cast<uintptr_t>(font), {}};
        table->forEachWhile(
            [](uintptr_t key, uintptr_t value, void* user) {
                auto* m = static_cast<Match*>(user);
                // Keys are only gathered during the walk and removed after it, so the table does
                // not change while it is being traversed.
                if (value == m->value)
                    m->keys.push_back(key);
                return true;
            },
            &match);
        for (uintptr_t key : match.keys)
            table->HashTable::remove(key);
    }
}

// Frees the records of every chain, retired ones included, without asking whether they are shown.
// Callers must first move aside what has to survive.
void ScriptPlayer::freeAllCharacters() {
    if (m_beingDestroyed) {
        // The movie goes: what it kept for importing movies goes with it.
        for (SCharacter* record : m_keptForImporters) {
            record->freeData();
            delete record;
        }
        m_keptForImporters.clear();
    }
    for (SCharacter*& head : m_dictionary.heads) {
        SCharacter* record = head;
        // The chain is taken off the dictionary before its records go, so nothing can look up a
        // record that is being freed.
        head = nullptr;
        while (record) {
            SCharacter* next = record->m_next;
            record->freeData();
            delete record;
            record = next;
        }
    }
}

// Called just before the dictionary is freed, it moves records that importing movies still show
// into m_keptForImporters. They stay there until this movie is destroyed, even if the importers
// stop showing them earlier.
void ScriptPlayer::keepRecordsImportersShow() {
    if (m_beingDestroyed) {
        return;
    }
    for (SCharacter*& head : m_dictionary.heads) {
        SCharacter** link = &head;
        while (SCharacter* record = *link) {
            if (!record->firstStandIn() || !isCharacterShownByImporters(record)) {
                link = &record->m_next;
                continue;
            }
            *link = record->m_next;
            record->m_next = nullptr;
            // The record no longer answers to its old number, which the next content of this movie
            // may use again.
            record->m_id = SCharacter::kIdRetired;
            // The export table is emptied with the clearing; its name goes.
            forgetExport(record);
            m_keptForImporters.push_back(record);
        }
    }
}

// Empties the dictionary and the tables that point into it, then winds the movie back to its first
// tag. An ActionScript 3 movie keeps its records until it is destroyed, but loses its export and
// font names.
void ScriptPlayer::freeCharacters() {
    SwfPlayerServices* player = services();
    if (m_view && m_rootNode) {
        // For ActionScript 3 the flag decides whether this movie put its root node on the display
        // list; other movies take it off when they have no domain environment.
        const bool takeOff = m_isAS3 ? (m_flags & kFlagOwnRootNode) != 0 : !m_domainEnv;
        if (takeOff) {
            if (player) {
                player->removeFromDisplayList(m_view, m_layer);
            }
            m_flags &= static_cast<uint16_t>(~kFlagOwnRootNode);
        }
        m_rootNode = nullptr;
    }
    if (!m_isAS3) {
        // Must come before freeAllCharacters, which would free the records importers are showing.
        keepRecordsImportersShow();
        freeAllCharacters();
    }
    endInflater();
    m_exports.removeAll();
    m_importedFrom.removeAll();
    m_fontNamesCff.removeAll();
    m_fontNames.removeAll();
    m_pos = m_firstTagPos;
    m_currentFrame = -1;
    m_frameLabel = nullptr;
    m_flags &= static_cast<uint16_t>(~kFlagEnded);
}

// Makes the handle on first use and returns the same one afterwards. No reference is added for the
// caller. The movie releases its own in the destructor, after setting the handle's movie to null.
ScriptPlayerHandle* ScriptPlayer::getHandle() {
    if (!m_selfHandle) {
        m_selfHandle = new ScriptPlayerHandle{this, 1};
    }
    return m_selfHandle;
}

// Asking for the top level creates the VM core if there is none yet, so this is more than a plain
// getter.
tolvane::Toplevel* ScriptPlayer::getToplevel() {
    if (!services()) {
        return nullptr;
    }
    if (!services()->hasVmCore()) {
        services()->createVmCore();
    }
    return services()->toplevelForMovie(this);
}

// Returns null when the collector cannot supply the memory. The compatibility record is fetched
// first, which also creates it if needed.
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

// Made only for ActionScript 3 movies, and only once a top level exists. Until then null is
// returned and the next call tries again.
tolvane::ScriptObject* ScriptPlayer::getParameters() {
    if (!m_parameters && m_isAS3 && services()) {
        tolvane::Toplevel* toplevel = getToplevel();
        if (toplevel) {
            m_parameters = services()->newPlainObject(toplevel);
        }
    }
    return m_parameters;
}

// Created on first use; clearMovie hands the tables back to the player and the next call makes new
// ones.
pellior::CSMTables* ScriptPlayer::getCSMTables() {
    if (!m_csmTables && services()) {
        m_csmTables = services()->createCSMTables();
    }
    return m_csmTables;
}

// The first call settles the level from the version known at that time. A version that changes
// later has no effect until setCompatibility is called.
void* ScriptPlayer::getCompatibility() {
    if (!m_compatibility) {
        setCompatibility(compatibilityLevel(m_version));
    }
    return m_compatibility;
}

// With a VM core the player makes the object; before that a plain flag record stands in. Both end
// up in the same untyped field, so its users must know which kind they have.
void ScriptPlayer::setCompatibility(int level) {
    if (services() && services()->hasVmCore()) {
        m_compatibility = services()->createCompatibility(level);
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

// Returns room for at least n entries, or null. The buffer is reused while it is large enough.
// Growing frees it without copying, so its contents and pointers to it do not survive a larger
// request.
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
    // The largest count that passes is 268435455 entries, or 2147483640 bytes; one more makes
    // 2147483648 and is refused.
    if (bytes > std::numeric_limits<int32_t>::max()) {
        return nullptr;
    }
    m_scratchBuffer = static_cast<uint64_t*>(s_dataAllocator(static_cast<size_t>(bytes)));
    if (m_scratchBuffer) {
        m_scratchEntries = static_cast<int32_t>(entries);
    }
    return m_scratchBuffer;
}

// Collects bytes until streamEnded passes them on. False means a negative count, a total above the
// 32-bit limit or no memory; what was gathered before is then still intact.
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
        // Grows by a fifth of what is held, or by the new bytes if they are more. With 1000 bytes
        // held and 50 arriving the capacity becomes 1200, so small pieces do not cause a copy each
        // time.
        capacity = std::min(kLimit, used + std::max<int64_t>(n, used / 5));
    }
    if (!m_sniffBuffer || capacity != m_sniffCapacity) {
        // An empty first piece needs no buffer, and this still counts as success.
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

// Ends the load. After success the gathered bytes are pushed and a postponed end of data is
// delivered before completion is reported; after failure they are dropped unread.
void ScriptPlayer::streamEnded(bool success) {
    // Taken before the bytes are pushed, since parsing them may change the movie's own version.
    const int version = m_loader && services() ? services()->loaderVersion(m_loader) : getVersion();
    uint8_t* held = m_sniffBuffer;
    const int32_t heldLength = m_sniffLength;
    // The members are emptied before pushData runs, so bytes gathered during that call start a
    // buffer of their own and this one is freed once.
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

// Gives whole pixels from twips, rounding toward zero: 1450 twips give 72. The difference is taken
// in 64 bits because extreme rectangle edges could overflow 32. On false the outputs are left
// untouched.
bool ScriptPlayer::getStageSize(int32_t* width, int32_t* height) const {
    if (m_loadState != 0 || !m_headerRead) {
        return false;
    }
    *width = static_cast<int32_t>((int64_t{m_frameRect.xmax} - m_frameRect.xmin) / 20);
    *height = static_cast<int32_t>((int64_t{m_frameRect.ymax} - m_frameRect.ymin) / 20);
    return true;
}

// A movie without a version of its own takes it from the movie holding its root node, looking one
// step up only. Without such a holder the answer is 10.
int ScriptPlayer::getVersion() const {
    if (m_version != 0) {
        return m_version;
    }
    SObject* node = m_rootNode;
    ScriptPlayer* holder = node && services() ? services()->movieHoldingNode(node) : nullptr;
    if (!holder || holder == this) {
        return 10;
    }
    const int enclosing = holder->m_version != 0 ? holder->m_version : 10;
    // A holder of version 8 gives 8, but one of version 5 gives 0.
    return enclosing >= 6 ? enclosing : 0;
}

bool ScriptPlayer::isRootMovie() const {
    return m_player && m_player->rootMovie() == this;
}

// Installs a buffer with no recorded capacity, so the first bytes appended replace and free it; it
// must come from the system allocator. The previous pointer is overwritten, not freed.
void ScriptPlayer::resetLoadBuffer(uint8_t* buffer) {
    m_sniffBuffer = buffer;
    m_sniffLength = 0;
    m_sniffCapacity = 0;
    m_sniffBufferFlag = 0;
}

// The completion is taken out of the member before it is called, so it runs once, and it may
// install a new one while running.
void ScriptPlayer::fireCompletion(intptr_t argument) {
    if (LoadCompletion* completion = m_completion) {
        m_completion = nullptr;
        completion->complete(argument);
    }
}

// Climbs from movie to holder until one has version 8 or later. A movie that holds itself ends the
// climb, and the step limit ends longer loops.
bool ScriptPlayer::isVersion8OrLaterInChain() const {
    const ScriptPlayer* movie = this;
    for (int step = 0; movie && step < kMaxHolderChain; ++step) {
        if (movie->m_version > 7) {
            return true;
        }
        SObject* node = movie->m_rootNode;
        const ScriptPlayer* holder = node && services() ? services()->movieHoldingNode(node) : nullptr;
        movie = holder == movie ? nullptr : holder;
    }
    return false;
}

// The tests run in order and the first that applies decides. A null timeline gives false.
bool ScriptPlayer::needsSeparateContext(ScriptThread* timeline) {
    SwfPlayer* player = timeline ? timeline->player() : nullptr;
    ScriptPlayer* root = player ? player->rootMovie() : nullptr;
    int steps = 0;
    // Starts after the root movie. One level movie outside the internal depth range is enough to
    // answer true, whichever timeline was asked about.
    for (ScriptPlayer* level = root ? static_cast<ScriptPlayer*>(root->m_nextLevelMovie) : nullptr; level && steps < kMaxHolderChain;
         level = level->m_nextLevelMovie, ++steps) {
        if (level->m_layer < kInternalDepthFirst || level->m_layer > kInternalDepthLast) {
            return true;
        }
    }
    ScriptPlayer* movie = timeline ? static_cast<ScriptPlayer*>(timeline->m_movie) : nullptr;
    if (!movie || movie == root) {
        return false;
    }
    // A movie that keeps its script object's context runs in a context of
    // its own exactly when it has no domain environment.
    if (movie->m_useExistingContext) {
        return !movie->m_domainEnv;
    }
    if (movie->m_layer != 0) {
        return true;
    }
    if (movie->m_loadFlags & kLoadPreload) {
        return false;
    }
    // Otherwise only a movie loaded by a Loader has an ActionScript 3 host.
    return movie->m_loader == nullptr;
}

void* ScriptPlayer::defaultCodeContext() const {
    return services() ? services()->defaultCodeContext() : nullptr;
}

// Starts the search with an empty list of visited movies; a null name finds nothing.
SCharacter* ScriptPlayer::findExportedCharacter(const char* name) const {
    std::vector<const ScriptPlayer*> visited;
    return name ? findExport(name, &visited) : nullptr;
}

// Looks in the movie's own exports first, then in the movies it imports from, then in its link
// movie, so its own definition wins over an imported one of the same name.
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
    // Below version 6 the imported movies are skipped, but the link movie is still searched.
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
                // Returning false stops the walk at the first movie that has the name.
                return s->found == nullptr;
            },
            &search);
        if (search.found) {
            return search.found;
        }
    }
    return m_linkMovie ? m_linkMovie->findExport(name, visited) : nullptr;
}
