// The player's lists of timelines, walked while script runs and while
// timelines are created and destroyed, so that removal during a walk is safe:
//
// - ScriptThreadList: a singly linked list with registered iterators; a
//   removal moves every iterator that was about to return the removed
//   element on to the next one.
// - NewScriptThreadList: an array with slot indices recorded in the
//   timelines; a removal empties the slot, and the array is compacted only
//   once no iterator walks it and at least 30 % of the slots are empty.
//   A timeline that is not listed carries the slot kNotListed, so slot 0 is
//   an ordinary slot and a removed timeline never stays listed.
//
// Iterators restore the lists' iterator chains on every path out (they are
// scoped objects).
#pragma once

#include <cstdint>

class ScriptThread;

class ScriptThreadListIterator;

class ScriptThreadList {
public:
    struct STElement {
        ScriptThread* thread;
        STElement* next;
    };

    ScriptThreadList() = default;
    // The elements are freed; registered iterators end.
    ~ScriptThreadList();
    ScriptThreadList(const ScriptThreadList&) = delete;
    ScriptThreadList& operator=(const ScriptThreadList&) = delete;

    // A new element in front.
    void add(ScriptThread* timeline);
    // The first element holding the timeline is unlinked and freed;
    // iterators whose current element it was move to its next.
    void remove(ScriptThread* timeline);
    bool contains(const ScriptThread* timeline) const;

    STElement* m_head = nullptr;
    ScriptThreadListIterator* m_iters = nullptr;
};

class ScriptThreadListIterator {
public:
    explicit ScriptThreadListIterator(ScriptThreadList* list);
    ~ScriptThreadListIterator();
    ScriptThreadListIterator(const ScriptThreadListIterator&) = delete;
    ScriptThreadListIterator& operator=(const ScriptThreadListIterator&) = delete;

    // The current element's timeline (null at the end); current advances.
    ScriptThread* next();

    ScriptThreadList* list;
    ScriptThreadList::STElement* current;
    ScriptThreadListIterator* nextIterator;
};

class NewScriptThreadListIterator;

class NewScriptThreadList {
public:
    static constexpr int32_t kNotListed = -1;
    // Compaction when (length - live) * 10 / length reaches this.
    static constexpr uint32_t kCompactTenths = 3;

    // The array lives in plain memory: the timelines it names are kept by
    // their player, which removes them from the list as they die.
    NewScriptThreadList() = default;
    ~NewScriptThreadList();
    NewScriptThreadList(const NewScriptThreadList&) = delete;
    NewScriptThreadList& operator=(const NewScriptThreadList&) = delete;

    // The timeline takes the slot at the end; a timeline already listed
    // here keeps its slot.
    void add(ScriptThread* timeline);
    // Empties the timeline's slot when it holds it; the timeline is not
    // listed afterwards. Nothing for a timeline that is not listed here.
    void remove(ScriptThread* timeline);
    // Moves the live entries down when no iterator walks the array and at
    // least 30 % of the slots are empty.
    void compact();
    // Every slot is emptied (the timelines are no longer listed).
    void clear();

    uint32_t m_count = 0;
    // The array of timelines.
    struct Threads {
        ScriptThread** data = nullptr;
        uint32_t length = 0;
        uint32_t capacity = 0;
    } threads;
    NewScriptThreadListIterator* m_iters = nullptr;

private:
    void grow();
};

class NewScriptThreadListIterator {
public:
    explicit NewScriptThreadListIterator(NewScriptThreadList* list);
    // Unregisters, then compacts the list.
    ~NewScriptThreadListIterator();
    NewScriptThreadListIterator(const NewScriptThreadListIterator&) = delete;
    NewScriptThreadListIterator& operator=(const NewScriptThreadListIterator&) = delete;

    // The nearest timeline at or below index (walking down), null at the end.
    ScriptThread* next();

    NewScriptThreadList* list;
    int64_t index;
    NewScriptThreadListIterator* nextIterator;
};
