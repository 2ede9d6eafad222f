// A transport for the movie-loading tests: it announces the total, pushes
// a file into a movie in blocks (whole, by byte, by fixed sizes or in seeded
// random cuts), runs a check after every block, and ends the load the way
// the URL stream does: endOfData, then onLoadComplete.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <vector>

class ScriptPlayer;

class FakeTransport {
public:
    explicit FakeTransport(ScriptPlayer* movie) : m_movie(movie) {}

    void announceTotal(int32_t total);
    // The blocks a file is cut into: sizes of min to max bytes chosen by
    // the seed (the same seed, the same cuts).
    static std::vector<std::vector<uint8_t>> randomBlocks(std::span<const uint8_t> file, uint32_t seed, size_t min,
                                                          size_t max);
    static std::vector<std::vector<uint8_t>> fixedBlocks(std::span<const uint8_t> file, size_t size);
    // Pushes every block; afterBlock (when set) runs after each with its
    // index.
    void push(const std::vector<std::vector<uint8_t>>& blocks,
              const std::function<void(size_t)>& afterBlock = nullptr);
    // endOfData, then onLoadComplete (which may delete the movie).
    void finish(bool success, int version);

private:
    ScriptPlayer* m_movie;
};
