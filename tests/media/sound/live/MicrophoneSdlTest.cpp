// SDL2 capture on SDL's dummy driver (never a real device): a device is
// opened and read where the driver offers capture, and skipped with a
// message otherwise.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <thread>
#include <vector>

#include "host/audio/AudioInput.h"
#include "host/audio/SdlAudioInput.h"

namespace {

TEST(MicrophoneSdlTest, DummyDriverCaptureOpensAndDeliversWholeChunksOrIsSkipped)
{
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    const std::vector<std::string> names = listAudioInputs("sdl");
    SdlAudioInput input(names.empty() ? std::string() : names.front());
    // Malformed requests are refused before SDL is asked.
    EXPECT_FALSE(input.open(8000, 0));
    EXPECT_FALSE(input.open(8000, 511));
    EXPECT_FALSE(input.open(0, 512));
    if (!input.open(8000, 512))
        GTEST_SKIP() << "SDL's dummy driver offers no capture device here (" << names.size() << " listed)";
    EXPECT_TRUE(input.isOpen());
    EXPECT_FALSE(input.open(8000, 512));  // already open
    std::vector<int16_t> chunk(256, 1);
    bool got = false;
    // The driver captures in real time: allow a loaded machine 5 s for 32 ms.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!(got = input.readChunk(chunk.data())) && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    EXPECT_TRUE(got);
    input.close();
    EXPECT_FALSE(input.isOpen());
    EXPECT_FALSE(input.readChunk(chunk.data()));
}

}  // namespace
