/*
 * Keeps pending first frames in a vector and runs each entry as a small state machine: prepare the
 * seek, then alternate between starting a tag and finishing it. drain steps the last entry, so
 * whatever beginTag pushes is run and removed before the entry below leaves InTag. push records
 * the slot on the timeline and counts the character; finish undoes both, and forget detaches a
 * timeline early.
 */
#include "player/swf/FirstFrameStack.h"

#include "player/swf/ScriptThread.h"
#include "player/swf/SwfPlayerServices.h"

#include <cassert>

void FirstFrameStack::push(ScriptThread* timeline, const SCharacter* character) {
    // Entries leave only from the end, so this index stays right for as long as the entry exists.
    timeline->m_firstFrameSlot = static_cast<int32_t>(m_entries.size());
    m_entries.push_back(Entry{timeline, character, nullptr, nullptr, ScriptThread::kTagDispatched, Step::Waiting});
    // A count, not a flag: with two timelines of one character pushed, finishing the first leaves
    // 1 and showing() still answers true.
    ++m_showing[character];
}

void FirstFrameStack::drain(size_t base) {
    while (m_entries.size() > base) {
        // Read afresh each round, because the step before may have pushed entries.
        const size_t top = m_entries.size() - 1;
        if (!step(top))
            finish(top);
    }
}

bool FirstFrameStack::showing(const SCharacter* character) const {
    const auto found = m_showing.find(character);
    return found != m_showing.end() && found->second > 0;
}

void FirstFrameStack::forget(ScriptThread* timeline) {
    const auto slot = static_cast<size_t>(timeline->m_firstFrameSlot);
    // The timeline comparison guards against a slot now held by another entry. Erasing the entry
    // instead would shift the indexes above it and skip the cleanup in finish.
    if (timeline->m_firstFrameSlot >= 0 && slot < m_entries.size() && m_entries[slot].timeline == timeline)
        m_entries[slot].timeline = nullptr;
    timeline->m_firstFrameSlot = -1;
}

// The seek to frame 0 of ScriptThread::seekFrame, cut at its tags: the
// checks and the movie context first, then one tag per step while the frame
// is not reached, each tag finished only once the entries it pushed are done.
bool FirstFrameStack::step(size_t index) {
    ScriptThread* timeline = m_entries[index].timeline;
    if (!timeline)
        return false;
    switch (m_entries[index].step) {
    case Step::Waiting: {
        int32_t result = ScriptThread::kTagDispatched;
        if (!timeline->prepareSeek(&result)) {
            m_entries[index].result = result;
            return false;
        }
        SwfPlayerServices* services = timeline->services();
        coreplayer::View* view = timeline->m_view;
        if (view && services)
            services->beginMovieContext(view);
        Entry& entry = m_entries[index];
        entry.services = services;
        // Set only if the movie context was opened, so finish closes exactly what was begun.
        entry.view = services ? view : nullptr;
        entry.step = Step::Reading;
        return true;
    }
    case Step::Reading: {
        if (timeline->m_currentFrame >= 0 || m_entries[index].result != ScriptThread::kTagDispatched)
            return false;
        int32_t result = ScriptThread::kTagDispatched;
        // The tag may push entries (and move the vector).
        const bool dispatched = timeline->beginTag(&result);
        // Looked up after beginTag, as a reference taken before it could dangle once the vector
        // grows.
        Entry& entry = m_entries[index];
        if (dispatched)
            entry.step = Step::InTag;
        else
            entry.result = result;
        return true;
    }
    case Step::InTag: {
        const int32_t result = timeline->finishTag();
        Entry& entry = m_entries[index];
        entry.result = result;
        entry.step = Step::Reading;
        return true;
    }
    }
    return false;
}

void FirstFrameStack::finish(size_t index) {
    assert(index + 1 == m_entries.size());
    // Copied because pop_back destroys the entry, while its view, timeline and character are still
    // needed below.
    const Entry entry = m_entries[index];
    m_entries.pop_back();
    if (entry.view)
        entry.services->endMovieContext(entry.view);
    if (ScriptThread* timeline = entry.timeline) {
        timeline->m_firstFrameSlot = -1;
        // Cleared once the frame is shown, as after a seek made in place.
        timeline->m_flags &= static_cast<uint16_t>(~ScriptThread::kFlagSkipAdvance);
    }
    const auto found = m_showing.find(entry.character);
    if (found != m_showing.end() && --found->second == 0)
        m_showing.erase(found);
}
