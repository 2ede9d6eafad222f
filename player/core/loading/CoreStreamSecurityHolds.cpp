/*
 * Keeps one entry for each waiting movie, with a counted handle whose movie pointer reads null
 * once the movie has gone. hold opens an entry, keepBytes and noteEnd fill it, and take hands its
 * contents over and removes it. Entry has no destructor, so each path that drops one must release
 * its handle itself.
 */
#include "player/core/loading/CoreStreamSecurityHolds.h"

#include "player/swf/ScriptPlayer.h"
#include "player/swf/ScriptPlayerHandle.h"

#include <algorithm>
#include <utility>

namespace coreplayer {

StreamSecurityHolds::~StreamSecurityHolds()
{
    for (Entry& entry : m_entries)
        ScriptPlayerHandle::release(entry.handle);
}

StreamSecurityHolds::Entry* StreamSecurityHolds::find(ScriptPlayer* movie)
{
    for (Entry& entry : m_entries) {
        // Entries of movies that have gone hold a null movie, so without this test a null argument
        // would match one of them.
        if (movie && entry.handle->movie == movie)
            return &entry;
    }
    return nullptr;
}

const StreamSecurityHolds::Entry* StreamSecurityHolds::find(ScriptPlayer* movie) const
{
    return const_cast<StreamSecurityHolds*>(this)->find(movie);
}

void StreamSecurityHolds::prune()
{
    // remove_if calls the predicate once for each element, so each handle is released once.
    auto gone = std::remove_if(m_entries.begin(), m_entries.end(), [](Entry& entry) {
        if (entry.handle->movie)
            return false;
        ScriptPlayerHandle::release(entry.handle);
        entry.handle = nullptr;
        return true;
    });
    m_entries.erase(gone, m_entries.end());
}

void StreamSecurityHolds::hold(ScriptPlayer* movie, int32_t kind)
{
    if (!movie)
        return;
    // Pruning comes before the search because find returns a pointer into the vector, which an
    // erase could invalidate.
    prune();
    if (Entry* entry = find(movie)) {
        // Only the kind changes; bytes already kept and a noted end stay.
        entry->kind = kind;
        return;
    }
    Entry entry;
    entry.handle = movie->getHandle();
    entry.handle->addRef();
    entry.kind = kind;
    m_entries.push_back(std::move(entry));
}

bool StreamSecurityHolds::isHeld(ScriptPlayer* movie) const
{
    return find(movie) != nullptr;
}

void StreamSecurityHolds::keepBytes(ScriptPlayer* movie, const uint8_t* bytes, size_t length)
{
    Entry* entry = find(movie);
    if (entry && bytes && length)
        entry->kept.bytes.insert(entry->kept.bytes.end(), bytes, bytes + length);
}

bool StreamSecurityHolds::noteEnd(ScriptPlayer* movie, MovieLoadEnd end)
{
    Entry* entry = find(movie);
    if (!entry)
        return false;
    // With three bytes kept and two in the end, the movie later gets five, in stream order. The
    // end then replaces the kept record whole, bringing its version, path and URL.
    end.bytes.insert(end.bytes.begin(), entry->kept.bytes.begin(), entry->kept.bytes.end());
    entry->kept = std::move(end);
    entry->ended = true;
    return true;
}

bool StreamSecurityHolds::take(ScriptPlayer* movie, MovieLoadEnd& kept, bool& ended)
{
    Entry* entry = find(movie);
    if (!entry)
        return false;
    // The contents are moved out before the erase, which leaves entry invalid.
    kept = std::move(entry->kept);
    ended = entry->ended;
    ScriptPlayerHandle::release(entry->handle);
    m_entries.erase(m_entries.begin() + (entry - m_entries.data()));
    return true;
}

size_t StreamSecurityHolds::endedCount() const
{
    size_t n = 0;
    for (const Entry& entry : m_entries)
        n += entry.ended ? 1 : 0;
    return n;
}

std::vector<ScriptPlayer*> StreamSecurityHolds::movies() const
{
    std::vector<ScriptPlayer*> out;
    for (const Entry& entry : m_entries) {
        // Entries are pruned only in hold, so some here may have lost their movie.
        if (entry.handle->movie)
            out.push_back(entry.handle->movie);
    }
    return out;
}

}  // namespace coreplayer
