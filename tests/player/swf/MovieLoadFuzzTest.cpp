// Mutated movies through the whole intake: FWS and CWS files with flipped
// bytes (header fields included), cut short or with lying lengths, and
// mutated sniff inputs, pushed in random splits and ended. Nothing may
// crash (the asan preset checks every access); a load either goes on or
// ends with a negative load state or a quit request. The iteration count
// comes from ZINTH_SWF_LOAD_FUZZ_ITERATIONS.
#include "tests/player/swf/SwfTest.h"
#include "tests/support/swf/SwfCorruption.h"
#include "tests/support/swf/SwfMovieBuilder.h"
#include "tests/support/swf/SwfTags.h"
#include "tests/support/swfplayer/FakeTransport.h"

#include <cstdlib>
#include <random>
#include <string>
#include <vector>

namespace {

using namespace swftest;

int iterations() {
    const char* text = std::getenv("ZINTH_SWF_LOAD_FUZZ_ITERATIONS");
    const int n = text ? std::atoi(text) : 0;
    return n > 0 ? n : 1500;
}

SwfMovieBuilder fuzzMovie() {
    SwfMovieBuilder movie;
    movie.add(fileAttributes(kAttrActionScript3)).add(setBackgroundColor({1, 2, 3}));
    for (int frame = 0; frame < 4; ++frame) {
        movie.add(frameLabel("f" + std::to_string(frame))).add(metadata(std::string(30u + 17u * frame, 'q')));
        movie.add(showFrame());
    }
    movie.add(end());
    return movie;
}

class MovieLoadFuzzTest : public SwfTest {};

TEST_F(MovieLoadFuzzTest, MutatedMoviesFailCleanly) {
    const SwfMovieBuilder builder = fuzzMovie();
    const std::vector<uint8_t> sources[] = {builder.bytes(), builder.bytes(Compression::Zlib)};
    const std::string sniffs[] = {"FWS", "CWS", "<?xml", "GIF89a", std::string("\x89PNG\r\n\x1a\n", 8), "\xFF\xD8\xFF",
                                  "RIFF", "\xFF\xFB\x90\x00"};
    std::mt19937 random(46);
    const int n = iterations();
    int failures = 0;
    for (int i = 0; i < n; ++i) {
        std::vector<uint8_t> file = sources[i % 2];
        const uint32_t seed = static_cast<uint32_t>(random());
        switch (i % 5) {
        case 0:
            file = flipBytes(file, seed, 1 + seed % 6, 0);
            break;
        case 1:
            file = flipBytes(file, seed, 1 + seed % 4);
            break;
        case 2:
            file = withFileLength(file, seed % 3 ? seed % 4096 : seed);
            break;
        case 3:
            file = truncatedAt(file, seed % file.size());
            break;
        default: {
            const std::string& head = sniffs[seed % std::size(sniffs)];
            std::vector<uint8_t> mutated(head.begin(), head.end());
            mutated.insert(mutated.end(), file.begin() + 3, file.end());
            file = flipBytes(mutated, seed, seed % 3, 0);
            break;
        }
        }
        ScriptPlayer* m = movie("fuzz");
        m->m_version = 8 + static_cast<int>(seed % 3);
        m->m_loadFlags = (i % 7 == 0) ? ScriptPlayer::kLoadAsEventSound
                         : (i % 11 == 0) ? ScriptPlayer::kLoadAsStreamingSound
                                         : 0;
        if (i % 3 == 0) {
            player->setRootMovie(m);
        }
        player->setQuitRequested(false);
        FakeTransport transport(m);
        if (seed % 2) {
            transport.announceTotal(static_cast<int32_t>(file.size()));
        }
        transport.push(FakeTransport::randomBlocks(file, seed, 1, 1 + seed % 200));
        transport.finish(true, 10);
        EXPECT_LE(m->m_loadState, 0);
        if (m->m_loadState < 0 || player->quitRequested()) {
            ++failures;
        }
        EXPECT_LE(m->m_scriptLength, std::max(m->m_fileLength, 0) + 0) << i;
        player->setRootMovie(nullptr);
        destroy(m);
        player->calls.clear();
    }
    EXPECT_GT(failures, 0) << "the mutations reach the failure paths";
}

}  // namespace
