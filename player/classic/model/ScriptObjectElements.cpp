// The array view of a classic object beyond "length": elements set, moved,
// shifted, popped and appended, and the queued property object of a clip.
//
// Element names are the player's interned decimal names. A script chooses
// "length" freely, so no operation here walks the range it names when the
// object holds fewer records: the present elements are found from the records
// instead, and moves that would take an absent element into an absent slot
// are left out (the slot reads undefined either way).
#include "player/classic/model/ScriptObject.h"

#include "player/classic/model/ClassicPlayer.h"
#include "player/classic/model/ScriptObjectInfo.h"
#include "player/classic/model/ScriptVarIndexNameHashTable.h"
#include "player/classic/model/ScriptWatchHashTable.h"
#include "vm/gc/GC.h"
#include "vm/gc/GCRoot.h"
#include "vm/gc/RCPtr.h"

#include <algorithm>
#include <memory>

using Krgc::GC;

namespace {

// 32-bit wrap-around of an index or length computed in 64 bits.
int32_t wrapToInt32(int64_t n) {
    return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(n)));
}

// Sorted, without repeats.
void sortUnique(std::vector<int32_t>* values) {
    std::sort(values->begin(), values->end());
    values->erase(std::unique(values->begin(), values->end()), values->end());
}

}  // namespace

uint64_t ScriptObject::maxRecords() const {
    uint64_t capacity = std::max<uint64_t>(m_capacity, kMinCapacity);
    while (!capacityTooLarge(capacity * 2)) {
        capacity *= 2;
    }
    return capacity;
}

bool ScriptObject::deleteElement(ScriptAtom name, bool sharedKind) {
    ClassicPlayer* player = this->player();
    if (player && (m_info->sharedObjectLink || (sharedKind && m_kind == kKindSharedObjectData))) {
        return player->deleteSharedObjectProperty(this, name);
    }
    return deleteVariable(name);
}

void ScriptObject::presentElements(int64_t first, int64_t last, std::vector<int32_t>* out) {
    ClassicPlayer* player = this->player();
    for (uint32_t i = 0; i < m_count; ++i) {
        const ScriptAtom name = m_records[i].getName();
        int32_t element = 0;
        if (name.kind() == ScriptAtom::kName && player->cachedIndexOf(name, &element) && element >= first &&
            element <= last && player->internIndexName(element) == name) {
            out->push_back(element);
        }
    }
    sortUnique(out);
}

void ScriptObject::setElement(int32_t index, ScriptAtom value) {
    ClassicPlayer* player = this->player();
    if (!player) {
        return;
    }
    const ScriptAtom name = player->internIndexName(index);
    deleteElement(name, false);
    setVariable(name, value, 0);
}

void ScriptObject::moveElement(int32_t from, int32_t to) {
    ClassicPlayer* player = this->player();
    if (!player) {
        return;
    }
    const ScriptAtom fromName = player->internIndexName(from);
    const ScriptAtom toName = player->internIndexName(to);
    RCScriptAtom value;
    if (ScriptVariable* source = findVariable(fromName)) {
        value = source->m_value.atom().effective();
    }
    const bool exact = player->rootMovieMatchesNamesExactly();
    // Objects with an index (made now when due) move the record in place.
    ScriptVarIndexNameHashTable* const index = dueIndex(exact);
    if (index && m_count < m_capacity && !getTimeline()) {
        ScriptVariable* old = lookupRecord(toName, exact);
        if (old && !old->hasFlag(ScriptVariable::kNotDeletable)) {
            const ScriptAtom oldName = old->getName();
            if (old->hasFlag(ScriptVariable::kHasWatch)) {
                if (ScriptWatchHashTable* table = m_info->watchTable) {
                    table->remove(static_cast<uintptr_t>(oldName.word()), exact);
                }
            }
            // The element's record moves to the end of the array with the
            // new value; the old one is released.
            index->remove(m_records, oldName, true);
            old->clear();
            barrierOnRecords();
            ScriptVariable* record = m_records + m_count;
            record->m_value.setUndefined();
            record->m_reserved = 0;
            record->setName(toName);
            record->m_value = value.atom();
            index->insert(m_records, static_cast<int32_t>(m_count), exact);
            ++m_count;
            if (m_lastFound == old) {
                m_lastFound = record;
            }
            return;
        }
    }
    deleteElement(toName, false);
    setVariable(toName, value.atom(), 0);
}

void ScriptObject::shiftElements(int32_t delta) {
    ClassicPlayer* player = this->player();
    if (!player || !player->passesSameDomainTest(this, kAccessVariable)) {
        return;
    }
    const int64_t length = getLength();
    if (length == 0 || delta == 0) {
        return;
    }
    std::vector<int32_t> sources;
    if (delta < 0) {
        const int64_t removed = -int64_t{delta};
        if (m_kind == kKindSharedObjectData || m_info->sharedObjectLink) {
            deleteElementsFrom(0, removed, true);
        }
        // Element j moves to j - removed for removed <= j < length.
        if (length - removed <= int64_t{m_count}) {
            for (int64_t j = removed; j < length; ++j) {
                sources.push_back(static_cast<int32_t>(j));
            }
        } else {
            presentElements(removed, length - 1, &sources);
            std::vector<int32_t> targets;
            presentElements(0, length - 1 - removed, &targets);
            for (const int32_t target : targets) {
                sources.push_back(static_cast<int32_t>(target + removed));
            }
            sortUnique(&sources);
        }
        for (const int32_t j : sources) {
            moveElement(j, static_cast<int32_t>(j - removed));
        }
        if (m_kind == kKindArray) {
            setLength(static_cast<int32_t>(std::max<int64_t>(length - removed, 0)), true);
        }
        return;
    }
    // The front needs delta new records: a count the object cannot reach
    // leaves it as it is.
    uint64_t live = 0;
    for (uint32_t i = 0; i < m_count; ++i) {
        live += m_records[i].isLive() ? 1 : 0;
    }
    if (live + static_cast<uint64_t>(delta) > maxRecords()) {
        return;
    }
    if (length > 0) {
        // Element j moves to j + delta, the last one first.
        if (length <= int64_t{m_count}) {
            for (int64_t j = 0; j < length; ++j) {
                sources.push_back(static_cast<int32_t>(j));
            }
        } else {
            presentElements(0, length - 1, &sources);
            std::vector<int32_t> targets;
            presentElements(delta, length - 1 + delta, &targets);
            for (const int32_t target : targets) {
                sources.push_back(target - delta);
            }
            sortUnique(&sources);
        }
        for (auto j = sources.rbegin(); j != sources.rend(); ++j) {
            moveElement(*j, wrapToInt32(int64_t{*j} + delta));
        }
    }
    for (int32_t i = 0; i < delta; ++i) {
        setElement(i, ScriptAtom::undefined());
    }
    if (m_kind == kKindArray) {
        setLength(wrapToInt32(length + delta), true);
    }
}

void ScriptObject::popElement(RCScriptAtom* out) {
    ClassicPlayer* player = this->player();
    if (!player) {
        return;
    }
    const int32_t length = getLength();
    if (length == 0) {
        return;
    }
    const int32_t last = wrapToInt32(int64_t{length} - 1);
    const ScriptAtom name = player->internIndexName(last);
    if (ScriptVariable* record = findVariable(name)) {
        *out = record->m_value.atom().effective();
    }
    deleteElement(name, true);
    if (m_kind == kKindArray) {
        setLength(last, true);
    }
}

void ScriptObject::appendElement(ScriptAtom value, uint16_t flags) {
    ClassicPlayer* player = this->player();
    if (!player) {
        return;
    }
    const int32_t length = getLength();
    setVariable(player->internIndexName(length), value, flags);
    if (m_kind != kKindArray) {
        setLength(wrapToInt32(int64_t{length} + 1), true);
    }
}

void ScriptObject::flushPendingProperties(ScriptThread* timeline) {
    ClassicPlayer* player = ClassicPlayer::ofHeapObject(timeline);
    ScriptObject* queued = player ? player->timelineQueuedProperties(timeline) : nullptr;
    if (!queued) {
        return;
    }
    // Script run by the assignments below may change the queued object (it
    // is the init object of an attach call, which script holds): the names
    // and values are taken first, the values counted, and then applied.
    uint32_t n = 0;
    for (uint32_t i = 0; i < queued->m_count; ++i) {
        const ScriptVariable& record = queued->m_records[i];
        n += record.isLive() && !record.hasFlag(ScriptVariable::kHidden) ? 1 : 0;
    }
    auto snapshot = std::make_unique<RCScriptAtom[]>(2 * size_t{n});
    const Krgc::GCRoot root(player->gc(), snapshot.get(), 2 * size_t{n} * sizeof(RCScriptAtom));
    uint32_t k = 0;
    for (uint32_t i = 0; i < queued->m_count && k < n; ++i) {
        const ScriptVariable& record = queued->m_records[i];
        if (record.isLive() && !record.hasFlag(ScriptVariable::kHidden)) {
            snapshot[2 * k] = record.getName();
            snapshot[2 * k + 1] = record.m_value.atom().effective();
            ++k;
        }
    }
    const Krgc::RCPtr<ScriptObject*> target(player->timelineScriptObject(timeline));
    for (uint32_t i = 0; i < k; ++i) {
        const ScriptAtom name = snapshot[2 * i].atom();
        const ScriptAtom value = snapshot[2 * i + 1].atom();
        const int index = player->propertyIndexByName(name);
        if (index >= 0) {
            player->setPropertyByIndex(timeline, index, value);
        } else if (target.value()) {
            target->setVariable(name, value, 0);
        }
    }
    player->clearTimelineQueuedProperties(timeline);
}
