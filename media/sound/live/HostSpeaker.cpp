/*
 * Cuts queued SpeakerBuffers into short pieces for an audio output and gives each buffer back to
 * the CoreSpeaker once it has played. enqueue appends to a linked list, pump takes pieces from its
 * head, and the output's callback reaches played through outputDone, which retires pieces and
 * pumps again. m_mutex guards the list, the pieces and the flags. The owner is called only with it
 * released, because bufferDone may lead to another enqueue.
 */
#include "media/sound/live/HostSpeaker.h"

#include <algorithm>
#include <vector>

#include "media/sound/decoders/SoundDataRecord.h"
#include "media/sound/live/CoreSpeaker.h"
#include "media/sound/live/CoreSpeakerManager.h"
#include "media/sound/live/SpeakerBuffer.h"
#include "media/sound/mixer/AudioThreadEntry.h"

HostSpeaker::HostSpeaker(CoreSpeaker* owner, std::unique_ptr<AudioOutput> output)
    : PlatformSpeakerBase(owner), m_output(std::move(output))
{
}

HostSpeaker::~HostSpeaker()
{
    close();
}

AudioFormat HostSpeaker::wantedFormat() const
{
    const int32_t word = owner->playbackFormat();
    AudioFormat format;
    format.sampleRate = owner->playbackSampleRate();
    format.channels = (word & SoundDataRecord::kFlagStereo) ? 2 : 1;
    format.bitsPerSample = (word & SoundDataRecord::kFlag16Bit) ? 16 : 8;
    // At 44100 Hz a piece is 44100 * 20 / 1000 = 882 frames, which in 16-bit stereo makes 3528
    // bytes. At least one frame is kept, so a piece is never empty.
    const int32_t pieceFrames = std::max(1, format.sampleRate * kPieceMs / 1000);
    format.bufferBytes = pieceFrames * format.bytesPerFrame();
    format.bufferCount = kPiecesAhead;
    return format;
}

// The caller holds m_mutex. The output is opened but not started; enqueue and resume decide when
// it runs.
bool HostSpeaker::openLocked(const AudioFormat& format)
{
    if (!m_output)
        return false;
    if (!m_output->open(format, &HostSpeaker::outputDone, this))
        return false;
    m_format = format;
    m_open = true;
    m_started = false;
    return true;
}

bool HostSpeaker::prepare()
{
    const AudioFormat format = wantedFormat();
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        if (m_open && m_format.sampleRate == format.sampleRate && m_format.channels == format.channels &&
            m_format.bitsPerSample == format.bitsPerSample)
            return true;
    }
    // Reached when the output is closed or has another layout. close takes m_mutex itself, so the
    // block above must have released it. A matching open output keeps its queue.
    close();
    std::lock_guard<std::mutex> guard(m_mutex);
    return openLocked(format);
}

void HostSpeaker::close()
{
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        // From here until the tear-down is done, enqueue returns buffers at once, so nothing joins
        // the list being emptied.
        m_closing = true;
    }
    // The output's close waits for a callback in progress, which takes this
    // speaker's lock: it is called without it.
    if (m_output)
        m_output->close();
    std::vector<SpeakerBuffer*> handBack;
    {
        std::unique_lock<std::mutex> guard(m_mutex);
        // played counts itself in m_callbacks while it calls bufferDone without the lock. Waiting
        // for zero lets those buffers reach the owner first, and means that close must not be
        // called from inside such a bufferDone: it would wait for itself.
        m_callbacksDone.wait(guard, [this] { return m_callbacks == 0; });
        m_closing = false;
        // A buffer whose last piece was handed out has left the list and is known only by that
        // piece. These are older than the listed ones, so they go back first. A head that is
        // partly sent is still listed and is collected just once.
        for (const Piece& piece : m_pieces) {
            if (piece.finished)
                handBack.push_back(piece.finished);
        }
        for (SpeakerBuffer* buffer = m_head; buffer; buffer = buffer->queueLink)
            handBack.push_back(buffer);
        m_pieces.clear();
        m_head = m_tail = nullptr;
        m_headSent = 0;
        m_queued = 0;
        m_open = false;
        m_started = false;
    }
    for (SpeakerBuffer* buffer : handBack) {
        buffer->queueLink = nullptr;
        owner->bufferDone(buffer);
    }
}

void HostSpeaker::reset()
{
    close();
}

void HostSpeaker::pause()
{
    std::lock_guard<std::mutex> guard(m_mutex);
    m_paused = true;
}

void HostSpeaker::resume()
{
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        m_paused = false;
        // One queued buffer is enough to start here, whereas enqueue waits for a second.
        if (m_open && !m_started && m_queued > 0)
            m_started = m_output->start();
    }
    pump();
}

bool HostSpeaker::isPaused()
{
    std::lock_guard<std::mutex> guard(m_mutex);
    return m_paused;
}

bool HostSpeaker::isStarted()
{
    std::lock_guard<std::mutex> guard(m_mutex);
    return m_started;
}

int32_t HostSpeaker::queuedBuffers()
{
    std::lock_guard<std::mutex> guard(m_mutex);
    return m_queued;
}

void HostSpeaker::enqueue(SpeakerBuffer* buffer)
{
    if (!buffer)
        return;
    // The owner is asked for its layout before m_mutex is taken, so no call into it happens under
    // that lock.
    const AudioFormat format = wantedFormat();
    {
        std::unique_lock<std::mutex> guard(m_mutex);
        // A buffer queued by a callback while the device closes is handed
        // back at once, unplayed.
        if (m_closing) {
            guard.unlock();
            buffer->queueLink = nullptr;
            owner->bufferDone(buffer);
            return;
        }
        buffer->queueLink = nullptr;
        if (m_tail)
            m_tail->queueLink = buffer;
        else
            m_head = buffer;
        m_tail = buffer;
        ++m_queued;
        if (!m_open)
            openLocked(format);
        if (m_open && !m_started && m_queued > 1)
            m_started = m_output->start();
    }
    pump();
}

void HostSpeaker::pump()
{
    std::lock_guard<std::mutex> guard(m_mutex);
    // With the output closed, not started, paused or holding two pieces already, nothing happens,
    // so pump can be called after any change of state.
    while (m_open && m_started && !m_paused && m_head &&
           static_cast<int32_t>(m_pieces.size()) < kPiecesAhead) {
        SpeakerBuffer* head = m_head;
        // With pieces of 3528 bytes, a buffer of 8000 goes out as 3528, 3528 and 944, and only the
        // third piece carries the buffer to hand back.
        const int32_t length = std::min(m_format.bufferBytes, head->size - m_headSent);
        const int32_t tag = m_nextTag;
        // A refused piece leaves the tag and m_headSent as they were, so the next pump offers the
        // same bytes again.
        if (length > 0 && m_output->enqueue(head->samples() + m_headSent, length, tag) < 0)
            return;
        m_nextTag = (m_nextTag + 1) & 0x7FFFFFFF;
        m_headSent += std::max(length, 0);
        const bool last = m_headSent >= head->size;
        if (last) {
            m_head = head->queueLink;
            if (!m_head)
                m_tail = nullptr;
            m_headSent = 0;
        }
        if (length > 0) {
            m_pieces.push_back(Piece{tag, last ? head : nullptr});
        } else if (last) {
            // Nothing to play: handed back at the next piece played.
            m_pieces.push_back(Piece{-1, head});
        }
    }
}

void HostSpeaker::outputDone(void* self, int32_t tag)
{
    auto* speaker = static_cast<HostSpeaker*>(self);
    SoundGlobals* globals = CoreSpeakerManager::process().soundGlobals();
    if (!globals) {
        speaker->played(tag);
        return;
    }
    runFromAudioThread(*globals, [speaker, tag] { speaker->played(tag); });
}

void HostSpeaker::played(int32_t tag)
{
    std::vector<SpeakerBuffer*> finished;
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        auto at = std::find_if(m_pieces.begin(), m_pieces.end(), [tag](const Piece& p) { return p.tag == tag; });
        // close may have cleared the pieces already; a tag no longer listed has nothing to hand
        // back.
        if (at == m_pieces.end())
            return;
        // Pieces play in order: an empty piece before this one is done too.
        const auto end = at + 1;
        for (auto it = m_pieces.begin(); it != end; ++it) {
            if (it->finished && (it->tag == tag || it->tag < 0)) {
                finished.push_back(it->finished);
                --m_queued;
            }
        }
        m_pieces.erase(m_pieces.begin(), end);
        // Raised under the same lock that removed the pieces, so close cannot find them gone while
        // their buffers are still on the way to the owner.
        m_callbacks += 1;
    }
    for (SpeakerBuffer* buffer : finished) {
        buffer->queueLink = nullptr;
        owner->bufferDone(buffer);
    }
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        m_callbacks -= 1;
    }
    m_callbacksDone.notify_all();
    pump();
}
