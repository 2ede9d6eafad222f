/*
 * Copies a SWF file into a system block, hands that copy to the movie and sets the loading fields
 * by hand, so no header parsing runs.
 */
#include "tests/support/swfplayer/InstalledMovie.h"

#include "vm/gc/SystemAlloc.h"

#include <cstring>

namespace swftest {

void installMovieData(ScriptPlayer* movie, std::span<const uint8_t> file, size_t firstTag, uint16_t frameCount) {
    // The version byte of the file header.
    constexpr size_t kVersionByte = 3;
    auto* data = static_cast<uint8_t*>(Krgc::systemAlloc(file.size(), 0));
    std::memcpy(data, file.data(), file.size());
    movie->adoptMovieData(data, static_cast<int32_t>(file.size()));
    movie->m_scriptLength = static_cast<int32_t>(file.size());
    movie->m_firstTagPos = static_cast<int32_t>(firstTag);
    movie->m_pos = movie->m_firstTagPos;
    // The file must hold at least 4 bytes, as the version is read from index 3.
    movie->m_version = file[kVersionByte];
    movie->m_frameCount = frameCount;
    movie->m_framesLoaded = kWholeFileFrames;
    movie->m_headerRead = 1;
}

}  // namespace swftest
