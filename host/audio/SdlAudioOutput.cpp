/*
 * Plays queued sound through SDL's pull model. enqueue copies the owner's bytes into a bounded
 * queue, and SDL's audio thread drains it through pull, which reports each finished buffer's tag
 * so that the owner can queue another. The device opens paused, so nothing is pulled until start.
 * m_mutex guards the queue and the volume, which both threads use.
 */
#include "host/audio/SdlAudioOutput.h"

#include <SDL.h>

#include <algorithm>
#include <cstring>

SdlAudioOutput::~SdlAudioOutput()
{
    close();
}

bool SdlAudioOutput::open(const AudioFormat& format, BufferDone done, void* context)
{
    if (m_device)
        return false;
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0)
        return false;
    m_subsystemStarted = true;
    // Stored before the device exists, because SDL's thread reads them once pulls begin.
    m_format = format;
    m_done = done;
    m_context = context;
    SDL_AudioSpec wanted;
    SDL_zero(wanted);
    wanted.freq = format.sampleRate;
    // Unsigned 8-bit or signed 16-bit samples; SDL converts to what the
    // hardware plays.
    wanted.format = format.bitsPerSample == 8 ? AUDIO_U8 : AUDIO_S16SYS;
    wanted.channels = static_cast<Uint8>(format.channels);
    // SDL pulls an eighth of a buffer at a time: the device holds little
    // beyond the queue, and a played buffer is reported within about 6 ms.
    wanted.samples = static_cast<Uint16>(std::max(64, format.framesPerBuffer() / 8));
    wanted.callback = &SdlAudioOutput::pull;
    wanted.userdata = this;
    SDL_AudioSpec obtained;
    m_device = SDL_OpenAudioDevice(nullptr, 0, &wanted, &obtained, 0);
    if (m_device == 0) {
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        m_subsystemStarted = false;
        return false;
    }
    return true;
}

bool SdlAudioOutput::start()
{
    if (!m_device)
        return false;
    SDL_PauseAudioDevice(m_device, 0);
    return SDL_GetAudioDeviceStatus(m_device) == SDL_AUDIO_PLAYING;
}

// Answers the milliseconds of sound queued ahead of this buffer, or -1 when it is not taken:
// device closed, negative length or queue full. With 4410 frames ahead at 22050 Hz the answer is
// 200.
int32_t SdlAudioOutput::enqueue(const void* bytes, int32_t length, int32_t tag)
{
    if (!m_device || length < 0)
        return -1;
    std::lock_guard<std::mutex> guard(m_mutex);
    if (static_cast<int32_t>(m_queue.size()) >= m_format.bufferCount)
        return -1;
    size_t bytesAhead = 0;
    // The front buffer may be partly played, so only its unread bytes count.
    for (const Queued& queued : m_queue)
        bytesAhead += queued.bytes.size() - queued.read;
    // Bytes beyond the format's buffer size are dropped.
    const int32_t kept = std::min(length, m_format.bufferBytes);
    const uint8_t* begin = static_cast<const uint8_t*>(bytes);
    m_queue.push_back(Queued{std::vector<uint8_t>(begin, begin + kept), tag, 0});
    const int64_t framesAhead = static_cast<int64_t>(bytesAhead) / m_format.bytesPerFrame();
    return static_cast<int32_t>(framesAhead * 1000 / m_format.sampleRate);
}

void SdlAudioOutput::pull(void* self, uint8_t* stream, int length)
{
    static_cast<SdlAudioOutput*>(self)->pullInto(stream, length);
}

// Fills one request, crossing buffers as needed: for 1000 bytes with 600 left in the front buffer,
// it copies 600, reports that buffer, then takes 400 from the next. A buffer queued from the
// callback can serve the same request.
void SdlAudioOutput::pullInto(uint8_t* stream, int length)
{
    while (length > 0) {
        // -1 stands for "nothing finished in this pass", so tags need to be zero or more to be
        // reported.
        int32_t finishedTag = -1;
        {
            std::lock_guard<std::mutex> guard(m_mutex);
            if (m_queue.empty()) {
                // Unsigned 8-bit samples rest at 0x80, not 0. The whole remainder becomes silence
                // and counts as late once.
                std::memset(stream, m_format.bitsPerSample == 8 ? 0x80 : 0, static_cast<size_t>(length));
                m_late.fetch_add(1);
                return;
            }
            Queued& front = m_queue.front();
            const size_t take = std::min(static_cast<size_t>(length), front.bytes.size() - front.read);
            if (m_volume >= 1.0f) {
                std::memcpy(stream, front.bytes.data() + front.read, take);
            } else {
                const bool narrow = m_format.bitsPerSample == 8;
                // SDL_MixAudioFormat adds to what is already there, so the target must hold
                // silence first.
                std::memset(stream, narrow ? 0x80 : 0, take);
                SDL_MixAudioFormat(stream, front.bytes.data() + front.read, narrow ? AUDIO_U8 : AUDIO_S16SYS,
                                   static_cast<Uint32>(take),
                                   static_cast<int>(m_volume * SDL_MIX_MAXVOLUME));
            }
            front.read += take;
            stream += take;
            length -= static_cast<int>(take);
            // An empty buffer gets here with take 0 and finishes at once, so it cannot stall the
            // loop.
            if (front.read == front.bytes.size()) {
                finishedTag = front.tag;
                m_queue.pop_front();
            }
        }
        // The owner queues the next buffer from the callback: the queue's
        // lock is not held across it.
        if (finishedTag >= 0) {
            m_played.fetch_add(1);
            if (m_done)
                m_done(m_context, finishedTag);
        }
    }
}

void SdlAudioOutput::close()
{
    if (m_device) {
        // Closed before m_mutex is taken: SDL waits for its audio thread here, and a pull still
        // running may need that lock.
        SDL_CloseAudioDevice(m_device);
        m_device = 0;
    }
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        m_queue.clear();
    }
    if (m_subsystemStarted) {
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        m_subsystemStarted = false;
    }
}

void SdlAudioOutput::setVolume(float volume)
{
    std::lock_guard<std::mutex> guard(m_mutex);
    m_volume = std::clamp(volume, 0.0f, 1.0f);
}

float SdlAudioOutput::volume() const
{
    std::lock_guard<std::mutex> guard(m_mutex);
    return m_volume;
}

const char* SdlAudioOutput::driverName() const
{
    return m_device ? SDL_GetCurrentAudioDriver() : nullptr;
}
