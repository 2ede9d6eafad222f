// ActionList: a queue of classic action blocks and queued clip events. This
// player runs no classic byte code: the blocks are queued as the movie asks,
// discarded once per frame, and purged when their timeline dies, so that the
// order, the targets and the purge rules stay observable.
//
// An ActionListEntry is a plain scanned record on the player's collector.
// Entries are never unlinked by a purge (they are neutralised in place), so a
// walk of a list survives the death of any target.
//
// ActionListBlock is the block of four lists a timeline holds while it waits
// for its imports; the SWF layer knows it as an opaque ActionList pointer
// (asOpaque, fromOpaque).
#pragma once

#include "vm/gc/GCFinalizedObject.h"
#include "vm/gc/GCObject.h"
#include "vm/gc/WriteBarrier.h"

#include <cstdint>

class DisplayPlayer;
class ScriptThread;
class SecurityContext;

struct ActionListEntry : public Krgc::GCObject {
    // The kind of frame, init and button action blocks (and of entries that
    // only stand for an initialisation).
    static constexpr int32_t kActionBlock = -1;
    // A text field's change notification.
    static constexpr int32_t kTextChange = 20;
    static constexpr int32_t kUnlimitedLength = INT32_MAX;

    int32_t startPosition = 0;
    int32_t position = 0;
    uint8_t flag = 0;
    const uint8_t* actions = nullptr;
    int32_t offset = 0;
    WriteBarrier<ScriptThread*> target;
    int32_t kind = kActionBlock;
    SecurityContext* securityContext = nullptr;
    WriteBarrier<void*> extra;
    WriteBarrier<ActionListEntry*> next;
    int32_t length = 0;
};

class ActionList : public Krgc::GCFinalizedObject {
public:
    ActionList() = default;
    // Every entry is unlinked, neutralised and returned to the heap.
    ~ActionList() override;

    // Appends an entry unless the list is closed, the kind is an event of a
    // timeline below version 6, or no security context can be found (the
    // target's script object's). A context of a shared domain is replaced
    // by the player's current one (version 7 or more, same domain) unless
    // the player substitutes contexts itself.
    void queueAction(DisplayPlayer* player, const uint8_t* actions, int32_t position, ScriptThread* target,
                     int32_t kind, SecurityContext* securityContext, void* extra, int32_t length);
    // Head and tail become null; the entries are left to the collector.
    void clear();
    // Moves every entry of other in front of this list's; other is empty.
    void prependAll(ActionList* other);
    // Moves every entry of other behind this list's; other is empty.
    void appendList(ActionList* other);
    // Moves every entry of target, in order, to the end of destination; with
    // keepFirst a matching head entry stays.
    void moveEntriesForTarget(ScriptThread* target, ActionList* destination, bool keepFirst);
    // Neutralises the entries of target in place (no actions, no target,
    // kind -1). With keepTested, an entry of the target's load or unload
    // work (its clip actions' test, isLoadOrUnloadAction) stays.
    void clearEntriesForTarget(ScriptThread* target, bool keepTested);

    // The number of entries (a walk).
    uint32_t count() const;

    WriteBarrier<ActionListEntry*> head;
    WriteBarrier<ActionListEntry*> tail;
    uint8_t closed = 0;

private:
    void append(ActionListEntry* entry);
    // Empties other (not this list) and gives its first and last entries;
    // false, with nothing taken, when it has none.
    bool takeEntries(ActionList* other, ActionListEntry** first, ActionListEntry** last);
};

// The four lists a timeline holds while its imports are outstanding, in the
// order of the player's lists.
class ActionListBlock : public Krgc::GCFinalizedObject {
public:
    static constexpr int kLists = 4;

    explicit ActionListBlock(Krgc::GC* gc);
    // The lists are emptied, the fourth first.
    ~ActionListBlock() override;

    ActionList* asOpaque() { return reinterpret_cast<ActionList*>(this); }
    static ActionListBlock* fromOpaque(ActionList* opaque) { return reinterpret_cast<ActionListBlock*>(opaque); }

    ActionList* list(int i) const { return m_lists[i].value(); }

private:
    WriteBarrier<ActionList*> m_lists[kLists];
};
