// Finding records: the exact lookup, the case-aware lookup with its access
// check, the prototype link, deletion, the array view ("length" and
// elements) and the event masks.
#include "player/classic/model/ScriptObject.h"

#include "player/classic/model/ClassicNames.h"
#include "player/classic/model/ClassicPlayer.h"
#include "player/classic/model/ScriptVarIndexNameHashTable.h"
#include "player/classic/model/ScriptWatchHashTable.h"
#include "player/foundation/numeric/SaturatingConversion.h"
#include "player/foundation/tables/RCObjectScriptNameHashTable.h"

#include <algorithm>
#include <vector>

namespace {

// Character types whose event masks are kept whole (sprites and the two
// kinds of movie clip the player makes itself), and the button type.
constexpr int kCharacterSprite = 6;
constexpr int kCharacterPlayerClip = 97;
constexpr int kCharacterPlayerRoot = 98;
constexpr int kCharacterButton = 2;
// What other characters keep of an event mask, and the two events only
// buttons keep.
constexpr uint32_t kNonClipEventMask = 0xFFFBFCC0;
constexpr uint32_t kButtonOnlyEvents = 0xC0;
// Content of this version and older sees no event mask.
constexpr int kLastMasklessVersion = 5;

// The pointer must lie above the tag bits, so a null name or a bare tag word is refused before it
// is used as a key.
bool isName(ScriptAtom name) {
    return name.kind() == ScriptAtom::kName && name.pointerValue() > ScriptVariable::kNameWordTags;
}

}  // namespace

// Makes no access check, so callers that act for running script test access first, as setVariable
// does.
ScriptVariable* ScriptObject::findVariableExact(ScriptAtom name) {
    ScriptVariable* found = lookupRecord(name, true);
    if (found) {
        // Kept for the next lookup of the same name. The other lookups here read m_lastFound but
        // do not set it.
        m_lastFound = found;
    }
    return found;
}

// Tries the last-found record, then the index, then a scan. The shortcut compares exact name
// pointers, so a name that differs in case takes the longer way.
ScriptVariable* ScriptObject::lookupIgnoringCase(ScriptAtom name) {
    const uintptr_t key = name.pointerValue();
    if (m_lastFound && m_lastFound->namePointer() == key) {
        return m_lastFound;
    }
    if (ScriptVarIndexNameHashTable* index = searchIndex(false)) {
        int32_t n = 0;
        // With an index its answer is final: a miss returns null without scanning the records.
        return index->lookup(m_records, name, &n, false) ? m_records + n : nullptr;
    }
    const uintptr_t folded = foldedNameLink(key);
    ScriptVariable* records = m_records;
    for (uint32_t i = 0; i < m_count; ++i) {
        const uintptr_t other = records[i].namePointer();
        // A record without a name is skipped before folding. With several names that fold alike,
        // the scan returns the one earliest in the array.
        if (other && (other == key || foldedNameLink(other) == folded)) {
            return records + i;
        }
    }
    return nullptr;
}

ScriptVariable* ScriptObject::lookupRecord(ScriptAtom name, bool exact) {
    if (!isName(name)) {
        return nullptr;
    }
    if (!exact) {
        return lookupIgnoringCase(name);
    }
    const uintptr_t key = name.pointerValue();
    if (m_lastFound && m_lastFound->namePointer() == key) {
        return m_lastFound;
    }
    if (ScriptVarIndexNameHashTable* index = searchIndex(true)) {
        int32_t n = 0;
        return index->lookup(m_records, name, &n, true) ? m_records + n : nullptr;
    }
    // A name word without an extension is the name's pointer with flags 1
    // and 2 in its low bits: masked, it is the key exactly when it names the
    // key (an extension's word keeps bit 2, a free record's is below 8).
    const ScriptVariable* const records = m_records;
    const uint32_t count = m_count;
    for (uint32_t i = 0; i < count; ++i) {
        const uintptr_t word = records[i].m_nameWord;
        // For key 0x5010, the word 0x5013 masks to 0x5010 and matches. An extension's word such as
        // 0x7014 keeps bit 2 after masking and cannot equal the key, so its name is read through
        // namePointer.
        if ((word & ~ScriptVariable::kNameWordFlags) == key ||
            ((word & ScriptVariable::kExtensionBit) && records[i].namePointer() == key)) {
            return m_records + i;
        }
    }
    return nullptr;
}

ScriptVariable* ScriptObject::findVariable(ScriptAtom name) {
    ClassicPlayer* player = this->player();
    if (!player) {
        return nullptr;
    }
    // The object of the running content's own context passes at once.
    SecurityContext* current = player->currentSecurityContext();
    // Without a current context the full test still runs; only a context equal to the object's own
    // skips it. A refused access looks the same to the caller as a missing variable.
    if ((!current || current != m_securityContext.value()) &&
        !player->passesOtherContextTest(this, kAccessVariable)) {
        return nullptr;
    }
    // The case rule matters only past the last-found record.
    if (isName(name) && m_lastFound && m_lastFound->namePointer() == name.pointerValue()) {
        return m_lastFound;
    }
    return lookupRecord(name, player->rootMovieMatchesNamesExactly());
}

ScriptVariable* ScriptObject::findVariableByCString(const char* text) {
    ClassicPlayer* player = this->player();
    // Lookups compare name pointers, so the text has to be interned before the search.
    return player ? findVariable(player->internName(text)) : nullptr;
}

ScriptVariable* ScriptObject::findResolveHandler() {
    ClassicPlayer* player = this->player();
    return player ? findVariable(player->constantName(ClassicPlayer::kNameResolve)) : nullptr;
}

ScriptObject* ScriptObject::getProto() {
    ClassicPlayer* player = this->player();
    if (!player) {
        return nullptr;
    }
    // Reads the "__proto__" record through findVariable, not the m_proto link, so the access check
    // and the case rule apply to every step of a prototype walk.
    ScriptVariable* record = findVariable(player->constantName(ClassicPlayer::kNameProto));
    if (!record || record->m_value.atom().typeCode() != ScriptAtom::kTypeObject) {
        return nullptr;
    }
    ScriptObject* proto = record->m_value.atom().objectValue();
    const uint16_t flags = record->getFlags();
    if (!(flags & ScriptVariable::kVersionFlags)) {
        return proto;
    }
    bool hidden;
    // Versions 6 to 9 each test the flag one above their own: a link flagged kVersion9 is hidden
    // from version 8, while version 9 looks at kVersion10 instead. Below 6 a version flag of
    // whichever kind hides the link, and from 10 on none does.
    switch (const int v = player->currentVersion()) {
    case 9:
        hidden = flags & ScriptVariable::kVersion10;
        break;
    case 8:
        hidden = flags & ScriptVariable::kVersion9;
        break;
    case 7:
        hidden = flags & ScriptVariable::kVersion8;
        break;
    case 6:
        hidden = flags & ScriptVariable::kVersion7;
        break;
    default:
        hidden = v < 6;
        break;
    }
    return hidden ? nullptr : proto;
}

// ---- Deletion

bool ScriptObject::deleteVariable(ScriptAtom name) {
    ClassicPlayer* player = this->player();
    ScriptVariable* record = findVariable(name);
    if (!player || !record || record->hasFlag(ScriptVariable::kNotDeletable)) {
        return false;
    }
    // The stored name, the value's type and its binding are copied out before clear wipes the
    // record. The stored name may differ in case from the one asked for, and the steps below use
    // it.
    const ScriptAtom recordName = record->getName();
    const bool heldObject = record->m_value.atom().typeCode() == ScriptAtom::kTypeObject;
    ScriptAtom bindingName;
    record->m_value.atom().getBindingName(&bindingName);
    const bool exact = player->rootMovieMatchesNamesExactly();
    if (ScriptVarIndexNameHashTable* index = m_index) {
        // The index entry goes while the record still carries its name.
        index->remove(m_records, recordName, true);
    }
    record->clear();

    const int event = eventIndexOf(recordName);
    if (event >= 0) {
        // Undoes the bit that noteMeaningfulName set when the handler was stored: event index 3
        // clears 0x8.
        m_eventMask &= ~(uint32_t{1} << event);
    }
    const ScriptAtom resolve = player->constantName(ClassicPlayer::kNameResolve);
    // noteMeaningfulName sets the flag only for an object value, so deleting another kind of value
    // leaves it as it is.
    if (heldObject && (recordName == resolve ||
                       (!exact && sameFoldedName(recordName.pointerValue(), resolve.pointerValue())))) {
        m_objFlags &= static_cast<uint8_t>(~kHasResolveHandler);
    }
    // The variable's binding no longer waits for an update.
    if (bindingName.kind() == ScriptAtom::kName) {
        player->pendingTextFields()->removeCounted(static_cast<uintptr_t>(bindingName.word()), exact);
    }
    unwatch(recordName);
    return true;
}

// ---- The array view

int32_t ScriptObject::getLength() {
    ClassicPlayer* player = this->player();
    if (!player) {
        return 0;
    }
    // The lookup checks access, so an object that the running content may not reach reports length
    // 0, like one without "length".
    ScriptVariable* record = findVariable(player->constantName(ClassicPlayer::kNameLength));
    if (!record) {
        return 0;
    }
    const ScriptAtom value = record->m_value.atom();
    if (value.typeCode() == ScriptAtom::kTypeInteger) {
        return value.intValue();
    }
    const double n = value.isNumberType() ? value.numberValue() : player->atomToNumber(value, false);
    return ClassicPlayer::doubleToInt32(n);
}

void ScriptObject::getElement(int32_t index, ScriptAtom* out) {
    ClassicPlayer* player = this->player();
    if (!player || index < 0 || index >= getLength()) {
        // The output is left untouched when the index is out of range or the element is missing,
        // so the caller must set it beforehand.
        return;
    }
    if (ScriptVariable* record = findVariable(player->internIndexName(index))) {
        *out = record->m_value.atom();
    }
}

// Deletes the elements from n up to but not including old; a negative n counts as 0. The 64-bit
// parameters keep the difference from overflowing. The object must have a player, which setLength
// has checked.
void ScriptObject::deleteElementsFrom(int64_t n, int64_t old, bool sharedKind) {
    ClassicPlayer* player = this->player();
    const int64_t first = std::max<int64_t>(n, 0);
    if (first >= old) {
        return;
    }
    // One name per element to delete while that is not more than the
    // records held; beyond, the records are walked instead, so that a length
    // of 2^31 costs what the object holds, not 2^31 lookups. The elements go
    // in increasing order either way.
    if (old - first <= int64_t{m_count}) {
        for (int64_t i = first; i < old; ++i) {
            deleteElement(player->internIndexName(static_cast<int32_t>(i)), sharedKind);
        }
        return;
    }
    // The indexes are gathered before the first deletion, so the walk does not run over records
    // that are being changed. presentElements takes an inclusive upper end, hence old - 1.
    std::vector<int32_t> present;
    presentElements(first, old - 1, &present);
    for (const int32_t element : present) {
        deleteElement(player->internIndexName(element), sharedKind);
    }
}

void ScriptObject::setLength(int32_t n, bool create) {
    ClassicPlayer* player = this->player();
    if (!player) {
        return;
    }
    const ScriptAtom lengthName = player->constantName(ClassicPlayer::kNameLength);
    ScriptVariable* record = findVariable(lengthName);
    if (!record) {
        if (!create) {
            return;
        }
        ScriptAtom value;
        value.setInt(n, player);
        // On an array this write comes back into setLength through arrayUpkeep, with create false.
        // That inner call finds no "length" yet and returns, which ends the recursion.
        record = setVariable(lengthName, value, ScriptVariable::kHidden | ScriptVariable::kNotDeletable);
        if (!record) {
            return;
        }
    }
    // The old length is read before the watch runs, since script may change it. For a value that
    // is not a number old stays 0, so no elements are deleted.
    const ScriptAtom held = record->m_value.atom();
    int32_t old = 0;
    if (held.typeCode() == ScriptAtom::kTypeInteger) {
        old = held.intValue();
    } else if (held.typeCode() == ScriptAtom::kTypeNumber) {
        old = saturatingTruncateToInt32(held.numberValue());
    }
    ScriptAtom watched;
    watched.setInt(n, player);
    callWatchForRecord(record, &watched, false);
    // The watch ran script, which may have moved the records or deleted
    // "length": the record is found again.
    record = findVariable(lengthName);
    // A record created above already holds n, so it leaves here without a second store.
    if (!record || old == n) {
        return;
    }
    // Only shrinking an array removes elements; growing one just stores the larger number. The
    // elements go before the new length is written, and the record is then found again.
    if (m_kind == kKindArray && n < old) {
        deleteElementsFrom(n, old, false);
        record = findVariable(lengthName);
        if (!record) {
            return;
        }
    }
    record->m_value.setIntInObject(n, player);
}

// ---- Event masks

int ScriptObject::eventIndexOf(ScriptAtom name) const {
    ClassicPlayer* player = this->player();
    StringRep16* text = name.stringValue();
    if (!player || name.kind() != ScriptAtom::kName || !text || text->length() < 2) {
        return -1;
    }
    const uint16_t* units = text->chars();
    // A cheap test that spares most names the walk over the event table.
    if (!units || units[0] != 'o' || units[1] != 'n') {
        return -1;
    }
    const uintptr_t folded = foldedNameLink(name.pointerValue());
    for (int i = 0; i < ClassicPlayer::kEventNameCount; ++i) {
        const ScriptAtom event = player->eventName(i);
        if (event.pointerValue() == name.pointerValue() || foldedNameLink(event.pointerValue()) == folded) {
            // Events past kLastMaskedEvent have no bit, with kEventConstruct as the exception.
            // Callers shift 1 by the result, so they must test for -1 first.
            return (i <= ClassicPlayer::kLastMaskedEvent || i == ClassicPlayer::kEventConstruct) ? i : -1;
        }
    }
    return -1;
}

uint32_t ScriptObject::getEventMask() {
    ClassicPlayer* player = this->player();
    if (!player) {
        return m_eventMask;
    }
    ScriptThread* timeline = getTimeline();
    // Version 5 content gets 0 here even when handlers are set; version 6 goes on to the walk.
    if (timeline && (!hasSecurityContext() || player->timelineMovieVersion(timeline) <= kLastMasklessVersion)) {
        return 0;
    }
    uint32_t mask = m_eventMask;
    ScriptObject* proto = getProto();
    for (int walked = 0; proto; ++walked) {
        // Bounds the walk when prototypes form a loop. The bits gathered so far are still used.
        if (walked == kMaxPrototypeWalk) {
            player->reportStuckScript(true);
            break;
        }
        mask |= proto->m_eventMask;
        proto = proto->getProto();
    }
    if (timeline) {
        const int type = player->timelineCharacterType(timeline);
        if (type >= 0 && type != kCharacterSprite && type != kCharacterPlayerClip && type != kCharacterPlayerRoot) {
            // This clears bits 0 to 5, 8, 9 and 18. A character that is not a button then loses
            // bits 6 and 7 (0xC0) as well. A negative type skips both steps and keeps the whole
            // mask.
            mask &= kNonClipEventMask;
            if (type != kCharacterButton) {
                mask &= ~kButtonOnlyEvents;
            }
        }
    }
    return mask;
}

uint32_t ScriptObject::updateEventMask() {
    // The inherited bits become part of the object's own mask, from which later calls of
    // getEventMask start.
    m_eventMask = getEventMask();
    return m_eventMask;
}

uint32_t ScriptObject::currentEventMask() {
    ClassicPlayer* player = this->player();
    // Walks the prototypes only once the player's recompute flag is on, which storing an event
    // handler or linking a prototype with a mask turns on. The result is returned without being
    // stored; updateEventMask does that.
    return player && player->eventMaskRecompute() ? getEventMask() : m_eventMask;
}
