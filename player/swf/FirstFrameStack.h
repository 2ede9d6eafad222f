// FirstFrameStack: the first frames of newly placed timelines, shown without
// recursion on the machine stack.
//
// A sprite placed by a tag shows its first frame before the placing timeline
// finishes that tag, and that frame may place sprites in turn, as deep as a
// movie nests them. Shown by a call from inside the placement, each level
// would add a run of frames to the machine stack (tag loop, tag, placement,
// seek, tag loop ...), and a deep or self-placing movie would overrun it.
// Instead the placement pushes the new timeline here, and the tag that placed
// it (ScriptThread::doTag) reads the pushed timelines' tags one at a time,
// always those of the newest, before it finishes: frames are shown, frame
// scripts queued and objects made in the same order as nested calls would
// make them, while the machine stack stays flat. Nesting is bounded by memory.
//
// A sprite that is placed again by its own first frame (directly or through
// the sprites that frame places) would nest without end: while a sprite's
// first frame is being shown, a tag placement of the same sprite is not made
// (ScriptThread::placeObject and placeObject2 ask showing()).
//
// Timelines are not held for the collector: a timeline destroyed while it
// waits here is forgotten (forget, from the player's unregistration) and
// skipped.
#pragma once

#include <cstddef>
#include <cstdint>
#include <unordered_map>
#include <vector>

class ScriptThread;
class SwfPlayerServices;
struct SCharacter;
namespace coreplayer {
class View;
}

class FirstFrameStack {
public:
    FirstFrameStack() = default;
    FirstFrameStack(const FirstFrameStack&) = delete;
    FirstFrameStack& operator=(const FirstFrameStack&) = delete;

    size_t size() const { return m_entries.size(); }
    // Adds a timeline whose first frame is to be shown; character is the
    // sprite it shows (counted by showing() until the frame is shown).
    void push(ScriptThread* timeline, const SCharacter* character);
    // Shows the first frames of the entries above base, the newest first,
    // one tag at a time; the entries a tag pushes are shown before that tag
    // finishes. Returns when only base entries are left.
    void drain(size_t base);
    // Whether the first frame of a timeline showing the character is being
    // shown (pushed and not yet finished).
    bool showing(const SCharacter* character) const;
    // A timeline is being destroyed: its entry (if any) stays, without it.
    void forget(ScriptThread* timeline);

private:
    enum class Step : uint8_t {
        Waiting,  // the seek has not started
        Reading,  // between tags
        InTag,    // a tag was dispatched; it finishes once the entries above are done
    };
    struct Entry {
        ScriptThread* timeline;
        const SCharacter* character;
        SwfPlayerServices* services;
        coreplayer::View* view;  // the view whose movie context the seek opened
        int32_t result;
        Step step;
    };
    // The entry's next step; false when its first frame is shown (or cannot
    // be) and it is to be removed.
    bool step(size_t index);
    void finish(size_t index);

    std::vector<Entry> m_entries;
    std::unordered_map<const SCharacter*, uint32_t> m_showing;
};
