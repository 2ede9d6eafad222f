// HostSpeaker: the speaker device of this platform, over an output of
// host/audio. Buffers queue in order; the output gets them in pieces of
// about 20 ms, two pieces ahead, and reports each piece played on its own
// thread. When a buffer's last piece has played it goes back to its owner
// through CoreSpeaker::bufferDone, inside the runtime's entry protocol when
// the speaker manager names the globals. While paused no piece is given
// out: the output plays silence (at most the two pieces already handed over
// still play). prepare creates the output for the owner's layout (the rate
// of CoreSpeaker::playbackSampleRate, 8 or 16 bits, mono or stereo); it is
// started once more than one buffer is queued, or when a resume finds any.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>

#include "host/audio/AudioOutput.h"
#include "media/sound/live/PlatformSpeakerBase.h"

class HostSpeaker final : public PlatformSpeakerBase {
public:
    static constexpr int32_t kPieceMs = 20;
    static constexpr int32_t kPiecesAhead = 2;

    HostSpeaker(CoreSpeaker* owner, std::unique_ptr<AudioOutput> output);
    ~HostSpeaker() override;

    bool prepare() override;
    void close() override;
    void reset() override;
    void pause() override;
    void resume() override;
    bool isPaused() override;
    void enqueue(SpeakerBuffer* buffer) override;

    AudioOutput* output() const { return m_output.get(); }
    bool isStarted();
    // Buffers queued and not yet handed back.
    int32_t queuedBuffers();
    const AudioFormat& outputFormat() const { return m_format; }

private:
    struct Piece {
        int32_t tag;
        // Set on the last piece of a buffer: the buffer to hand back.
        SpeakerBuffer* finished;
    };

    static void outputDone(void* self, int32_t tag);
    void played(int32_t tag);
    // Hands pieces to the output while it has room.
    void pump();
    bool openLocked(const AudioFormat& format);
    AudioFormat wantedFormat() const;

    std::unique_ptr<AudioOutput> m_output;
    std::mutex m_mutex;
    std::condition_variable m_callbacksDone;
    SpeakerBuffer* m_head = nullptr;
    SpeakerBuffer* m_tail = nullptr;
    int32_t m_headSent = 0;
    int32_t m_queued = 0;
    std::deque<Piece> m_pieces;
    int32_t m_nextTag = 0;
    int32_t m_callbacks = 0;
    bool m_paused = false;
    bool m_closing = false;
    bool m_open = false;
    bool m_started = false;
    AudioFormat m_format;
};
