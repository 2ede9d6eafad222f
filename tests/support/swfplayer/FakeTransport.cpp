/*
 * Cuts a file into copied blocks and feeds them to a movie one at a time, so a test can look at
 * the movie between two pushes. The total, the blocks and the end of the load are separate calls,
 * and the test decides their order.
 */
#include "tests/support/swfplayer/FakeTransport.h"

#include "player/swf/ScriptPlayer.h"

#include <algorithm>
#include <random>

void FakeTransport::announceTotal(int32_t total) {
    m_movie->setBytesTotal(total);
}

std::vector<std::vector<uint8_t>> FakeTransport::randomBlocks(std::span<const uint8_t> file, uint32_t seed, size_t min,
                                                              size_t max) {
    std::mt19937 random(seed);
    // A max below min counts as min, so min 8 with max 4 gives blocks of 8.
    std::uniform_int_distribution<size_t> size(std::max<size_t>(min, 1), std::max(min, max));
    std::vector<std::vector<uint8_t>> blocks;
    for (size_t at = 0; at < file.size();) {
        // The last block is cut to what is left: size 4 on a 10-byte file gives 4, 4 and 2.
        const size_t n = std::min(size(random), file.size() - at);
        blocks.emplace_back(file.begin() + static_cast<std::ptrdiff_t>(at),
                            file.begin() + static_cast<std::ptrdiff_t>(at + n));
        at += n;
    }
    return blocks;
}

std::vector<std::vector<uint8_t>> FakeTransport::fixedBlocks(std::span<const uint8_t> file, size_t size) {
    return randomBlocks(file, 0, size, size);
}

void FakeTransport::push(const std::vector<std::vector<uint8_t>>& blocks, const std::function<void(size_t)>& afterBlock) {
    for (size_t i = 0; i < blocks.size(); ++i) {
        m_movie->pushData(blocks[i].data(), static_cast<int32_t>(blocks[i].size()));
        if (afterBlock) {
            afterBlock(i);
        }
    }
}

void FakeTransport::finish(bool success, int version) {
    m_movie->endOfData();
    m_movie->onLoadComplete(success, version);
}
