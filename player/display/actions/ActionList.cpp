/*
 * Queues classic action blocks and clip events as singly linked entries, and moves or neutralises
 * them as their timelines change. New work enters through queueAction, which filters it, settles
 * its security context and links it at the tail. Whole lists are spliced by takeEntries with
 * prependAll or appendList, while moveEntriesForTarget relinks single entries. These paths keep
 * head and tail in step: both are null for an empty list, and the tail's next is null.
 */
#include "player/display/actions/ActionList.h"

#include "player/classic/model/ScriptObject.h"
#include "player/display/DisplayPlayer.h"
#include "player/swf/ClipActions.h"
#include "player/swf/ScriptPlayer.h"
#include "player/swf/ScriptThread.h"

namespace {

// Below this version a timeline takes action blocks only, no events.
constexpr int kFirstVersionWithEvents = 6;
// The current context replaces a shared one from this version on.
constexpr int kFirstVersionSubstituting = 7;

bool usable(const void* object) {
    return ScriptThread::isUsableFromDestructor(object);
}

}  // namespace

ActionList::~ActionList() {
    ActionListEntry* entry = head.value();
    head = nullptr;
    tail = nullptr;
    while (entry && usable(entry)) {
        // The next link is read first because the entry is wiped and freed below.
        ActionListEntry* next = entry->next.value();
        entry->actions = nullptr;
        entry->target = nullptr;
        entry->next = nullptr;
        entry->extra = nullptr;
        entry->kind = ActionListEntry::kActionBlock;
        Krgc::GC::freeObject(entry);
        entry = next;
    }
}

// The entry must arrive with a null next, since its link is not touched here. The closed flag is
// not consulted either, so entries moved from another list still arrive in a closed one.
void ActionList::append(ActionListEntry* entry) {
    if (ActionListEntry* last = tail.value())
        last->next = entry;
    else
        head = entry;
    tail = entry;
}

void ActionList::queueAction(DisplayPlayer* player, const uint8_t* actions, int32_t position, ScriptThread* target,
                             int32_t kind, SecurityContext* securityContext, void* extra, int32_t length) {
    if (closed)
        return;
    ScriptPlayer* movie = target ? static_cast<ScriptPlayer*>(target->m_movie) : nullptr;
    // For a version 5 movie, kind 20 is dropped while kind -1 is queued; from version 6 both pass.
    // Without a target or a movie there is no version to test, so any kind passes.
    if (movie && movie->getVersion() < kFirstVersionWithEvents && kind != ActionListEntry::kActionBlock)
        return;
    if (!securityContext) {
        ScriptObject* object = target ? static_cast<ScriptObject*>(target->m_scriptObject) : nullptr;
        securityContext = object ? object->securityContext() : nullptr;
        if (!securityContext)
            return;
    }
    const bool shared = player->securityContextDomainFlag(securityContext);
    if (shared && !player->m_contextSubstitution) {
        SecurityContext* current = player->currentSecurityContext();
        if (current && player->securityContextVersion(current) >= kFirstVersionSubstituting &&
            player->isSameSecurityDomain(current, securityContext))
            securityContext = current;
    }
    auto* entry = new (player->gc(), Krgc::GC::kContainsPointers | Krgc::GC::kZero) ActionListEntry();
    entry->startPosition = position;
    entry->position = position;
    // Asked again rather than taken from shared, because securityContext may have been replaced
    // above.
    entry->flag = player->securityContextDomainFlag(securityContext) ? 1 : 0;
    entry->actions = actions;
    entry->offset = 0;
    entry->target = target;
    entry->kind = kind;
    entry->securityContext = securityContext;
    entry->extra = extra;
    entry->length = length;
    append(entry);
}

void ActionList::clear() {
    head = nullptr;
    tail = nullptr;
}

bool ActionList::takeEntries(ActionList* other, ActionListEntry** first, ActionListEntry** last) {
    // A list spliced onto itself would be emptied by the clear below, so that case takes nothing.
    if (!other || other == this || !other->head.value())
        return false;
    *first = other->head.value();
    *last = other->tail.value();
    other->clear();
    return true;
}

void ActionList::prependAll(ActionList* other) {
    ActionListEntry* first;
    ActionListEntry* last;
    if (!takeEntries(other, &first, &last))
        return;
    // Must run before head changes, or the old chain would be lost. When this list was empty the
    // link becomes null and the tail is set below.
    last->next = head.value();
    head = first;
    if (!tail.value())
        tail = last;
}

void ActionList::appendList(ActionList* other) {
    ActionListEntry* first;
    ActionListEntry* last;
    if (!takeEntries(other, &first, &last))
        return;
    if (ActionListEntry* end = tail.value())
        end->next = first;
    else
        head = first;
    tail = last;
}

void ActionList::moveEntriesForTarget(ScriptThread* target, ActionList* destination, bool keepFirst) {
    if (!destination || destination == this)
        return;
    ActionListEntry* previous = nullptr;
    ActionListEntry* entry = head.value();
    if (keepFirst && entry) {
        previous = entry;
        entry = entry->next.value();
    }
    // previous trails as the last entry that stays. For A(target), B, C(target) with keepFirst, A
    // and B stay, C is unlinked and the tail moves back to B. Without keepFirst, A and C both go,
    // in that order.
    while (entry) {
        ActionListEntry* next = entry->next.value();
        if (entry->target.value() != target) {
            previous = entry;
            entry = next;
            continue;
        }
        if (previous)
            previous->next = next;
        else
            head = next;
        if (tail.value() == entry)
            tail = previous;
        // Without this, destination would also chain in the rest of the source list.
        entry->next = nullptr;
        destination->append(entry);
        entry = next;
    }
}

void ActionList::clearEntriesForTarget(ScriptThread* target, bool keepTested) {
    // A null target would otherwise match the entries already neutralised, whose target is null.
    if (!target)
        return;
    ScriptObject* object = static_cast<ScriptObject*>(target->m_scriptObject);
    // A dying clip keeps its queued load and unload work.
    const ClipActions* clipActions = object ? target->clipActions() : nullptr;
    for (ActionListEntry* entry = head.value(); entry; entry = entry->next.value()) {
        if (entry->target.value() != target)
            continue;
        if (keepTested && clipActions && entry->actions &&
            clipActions->isLoadOrUnloadAction(entry->actions + entry->offset, entry->kind))
            continue;
        // The entry stays linked, so count() still includes it and a walk standing on it can go
        // on.
        entry->actions = nullptr;
        entry->target = nullptr;
        entry->kind = ActionListEntry::kActionBlock;
    }
}

uint32_t ActionList::count() const {
    uint32_t n = 0;
    for (ActionListEntry* entry = head.value(); entry; entry = entry->next.value())
        ++n;
    return n;
}

ActionListBlock::ActionListBlock(Krgc::GC* gc) {
    for (auto& list : m_lists)
        list = new (gc) ActionList();
}

ActionListBlock::~ActionListBlock() {
    for (int i = kLists - 1; i >= 0; --i) {
        ActionList* list = m_lists[i].value();
        m_lists[i] = nullptr;
        if (list && usable(list))
            delete list;
    }
}
