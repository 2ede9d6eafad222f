// The movies of the core player that wait for a security decision on the
// URL their load answered from. While a movie waits, the body its stream
// would hand it is kept here, and the end of its load (when it comes
// meanwhile) is noted with everything needed to perform it after the
// stream has gone: the decision then hands both over (allowed) or drops
// the bytes and ends the load as failed (refused).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class ScriptPlayer;
struct ScriptPlayerHandle;

namespace coreplayer {

// The end of a movie's load as its stream hands it over.
struct MovieLoadEnd {
    // The body the movie has not been given yet.
    std::vector<uint8_t> bytes;
    bool success = false;
    int32_t version = 0;
    // The clip the movie takes the place of once whole (empty: none).
    std::string loadPath;
    // The URL the body came from (the movie's origin in a clip's place).
    std::string url;
};

class StreamSecurityHolds {
public:
    StreamSecurityHolds() = default;
    ~StreamSecurityHolds();
    StreamSecurityHolds(const StreamSecurityHolds&) = delete;
    StreamSecurityHolds& operator=(const StreamSecurityHolds&) = delete;

    // The movie waits for a decision of that kind (a second hold of the same
    // movie keeps what the first one kept).
    void hold(ScriptPlayer* movie, int32_t kind);
    bool isHeld(ScriptPlayer* movie) const;
    // Keeps bytes the movie would have been given now.
    void keepBytes(ScriptPlayer* movie, const uint8_t* bytes, size_t length);
    // Notes the end of the load (the kept bytes stay in front of the end's
    // own); false when the movie is not held.
    bool noteEnd(ScriptPlayer* movie, MovieLoadEnd end);
    // Ends the wait: what was kept, and whether an end was noted. False when
    // the movie was not held.
    bool take(ScriptPlayer* movie, MovieLoadEnd& kept, bool& ended);
    // The held movies that still live.
    std::vector<ScriptPlayer*> movies() const;
    // How many held movies still live.
    size_t size() const { return movies().size(); }
    // How many of them have had their load's end noted.
    size_t endedCount() const;

private:
    struct Entry {
        // Counted: the movie may go while it waits.
        ScriptPlayerHandle* handle = nullptr;
        int32_t kind = 0;
        bool ended = false;
        MovieLoadEnd kept;
    };
    Entry* find(ScriptPlayer* movie);
    const Entry* find(ScriptPlayer* movie) const;
    // Entries whose movie has gone leave.
    void prune();
    std::vector<Entry> m_entries;
};

}  // namespace coreplayer
