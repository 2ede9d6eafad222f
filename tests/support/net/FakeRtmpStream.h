// A stream of a connection's stream list for tests: it records what the
// connection calls on it (closes, commands taken over, periodic work) and
// counts its destructions in a counter the test owns.
#pragma once

#include "net/rtmp/RtmpStreamServices.h"
#include "player/foundation/platform/WKMessage.h"

#include <cstdint>
#include <string>
#include <vector>

// Answers the connection from plain public fields and records what comes in, so a test sets the
// answers beforehand and reads the records afterwards. The class never resets its counters and
// lists, so they cover the stream's whole life. A message given to handleCommand stays alive in
// commands until destruction, while media accepted by takeIncomingMedia is deleted at once and
// leaves only its type. Nothing is locked, so a test must not read the records while another
// thread calls in.
class FakeRtmpStream final : public RtmpStreamServices {
public:
    // The counter must outlive the stream, because the destructor writes to it; null turns the
    // counting off.
    explicit FakeRtmpStream(int* destroyed = nullptr, uint32_t id = 0)
        : destroyed(destroyed)
        , id(id)
    {
    }
    ~FakeRtmpStream() override
    {
        // The stream owns the commands it took over, so a test may inspect them but must not
        // delete them.
        for (WKMessage* message : commands)
            deleteMessage(message);
        if (destroyed)
            ++*destroyed;
    }
    FakeRtmpStream(const FakeRtmpStream&) = delete;
    FakeRtmpStream& operator=(const FakeRtmpStream&) = delete;

    void close() override { ++closes; }
    void handleCommand(WKMessage* message) override { commands.push_back(message); }
    // Counts undelivered down: set to 2, three calls answer true, true, false and deliveries ends
    // at 2.
    bool deliverNextDataMessage() override
    {
        if (undelivered == 0)
            return false;
        --undelivered;
        ++deliveries;
        return true;
    }
    void tick() override { ++ticks; }
    uint32_t nextServiceTime() override { return nextTime; }
    uint32_t streamId() override { return id; }
    void countMessage(uint32_t size, int8_t type) override { counted.push_back({size, type}); }
    void statusEvent(const char* code, const char* level, const char* const* names, const ScriptAtom*) override
    {
        // Code "A", level "status" and names x and y give "A/status x y". The names must end with
        // a null entry; the values are dropped.
        std::string line = std::string(code ? code : "") + "/" + (level ? level : "");
        for (int k = 0; names && names[k]; ++k)
            line += std::string(" ") + names[k];
        statuses.push_back(line);
    }
    void multicastReset() override { ++resets; }
    bool hasScriptInstance() override { return scriptInstance; }
    RtmpStreamChannel* dataChannel() override { return channel; }
    // Audio, video and data are taken (and kept by type); anything else is
    // left to the channel.
    bool takeIncomingMedia(WKMessage* message) override
    {
        // Read before the delete below ends the message. On false the message is left untouched
        // and stays with the caller.
        const int8_t type = message->type();
        if (type != 8 && type != 9 && type != 15 && type != 18)
            return false;
        taken.push_back(type);
        deleteMessage(message);
        return true;
    }
    // Goes through tick, so ticks counts these calls as well as direct ones, while limits grows
    // only here.
    bool periodicWork(int32_t limit) override
    {
        tick();
        limits.push_back(limit);
        return reportsWork;
    }
    // Hands the request out once: after a true answer the next call gives false until the test
    // sets closePending again.
    bool takeClosePending() override
    {
        const bool pending = closePending;
        closePending = false;
        return pending;
    }
    bool videoDecoderPlaying() override { return playing; }
    bool isPaused() override { return paused; }
    bool hasHardwareSurface() override { return surface; }
    void userControlEvent(int type, bool hasValue, uint32_t value) override
    {
        userControls.push_back({type, hasValue, value});
    }

    struct UserControl {
        int type;
        bool hasValue;
        uint32_t value;
    };
    std::vector<int8_t> taken;
    int undelivered = 0;
    int deliveries = 0;
    uint32_t nextTime = 0;
    bool reportsWork = false;
    std::vector<int32_t> limits;
    bool closePending = false;
    bool playing = false;
    bool paused = false;
    bool surface = false;
    std::vector<UserControl> userControls;
    struct Counted {
        uint32_t size;
        int8_t type;
    };
    int* destroyed;
    uint32_t id;
    int closes = 0;
    int resets = 0;
    bool scriptInstance = false;
    RtmpStreamChannel* channel = nullptr;
    std::vector<std::string> statuses;
    int ticks = 0;
    std::vector<WKMessage*> commands;
    std::vector<Counted> counted;
};
