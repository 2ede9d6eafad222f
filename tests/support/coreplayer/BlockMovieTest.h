// A headless core player whose script core is started before its movie,
// with its generated blocks (one or more) installed as the application's compiled code and
// the core's trace output captured: the fixture of the tests that play a
// built movie carrying that block's stub in a DoABC tag.
#pragma once

#include "tests/player/core/CoreTest.h"

#include "library/api/ApiLibrary.h"
#include "library/core/CoreLibrary.h"
#include "player/core/PlayerAvmCore.h"
#include "player/display/node/SObject.h"
#include "player/swf/ScriptPlayer.h"
#include "tests/support/vmcore/CapturedStream.h"
#include "vm/compiled/AotAbcInfo.h"
#include "vm/compiled/ApplicationDescriptors.h"
#include "vm/gc/GCRoot.h"

#include <cstdint>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <memory>
#include <span>
#include <vector>

namespace coreplayer_test {

// The bytes of a file the build wrote (a block's stub).
inline std::vector<uint8_t> fileBytes(const char* path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class BlockMovieTest : public CoreTest {
protected:
    explicit BlockMovieTest(const tolvane::AotAbcInfo* block) : m_blocks{block} {}
    // Several blocks: each movie's DoABC tag finds its own by its stub.
    explicit BlockMovieTest(std::initializer_list<const tolvane::AotAbcInfo*> blocks) : m_blocks(blocks) {}

    void SetUp() override
    {
        CoreTest::SetUp();
        tolvane::ApplicationDescriptors::install(m_blocks.data(), static_cast<uint32_t>(m_blocks.size()));
        tolvane::registerCoreLibrary();
        tolvane::registerApiLibrary();
        // The core exists before the movie so that its console has its
        // trace output from the first line on.
        player->createVmCore();
        core = tolvane::PlayerAvmCore::of(player->scriptCore());
        m_traceRoot = std::make_unique<Krgc::GCRoot>(gc, &trace, sizeof trace);
        trace = new (gc) tolvane::CapturedStream();
        core->setTraceOutput(trace);
    }
    void TearDown() override
    {
        if (core)
            core->setTraceOutput(nullptr);
        trace = nullptr;
        m_traceRoot.reset();
        tolvane::ApplicationDescriptors::install(nullptr, 0);
        CoreTest::TearDown();
    }

    // Loads the file as the root movie and plays it (at most four ticks)
    // until its document class has run: the root node has its script object
    // and a child. The movie is stored in movie; the trace is kept.
    void playUntilDocumentRuns(std::span<const uint8_t> file, ScriptPlayer*& movie)
    {
        movie = loadRootMovie(player.get(), file);
        ASSERT_NE(movie, nullptr);
        for (int tick = 0; tick < 4; ++tick) {
            tickOneFrame(player.get(), clock);
            SObject* root = movie->rootNode();
            if (root && root->getScriptObject() && root->firstChild.value())
                break;
        }
        SObject* root = movie->rootNode();
        ASSERT_NE(root, nullptr);
        ASSERT_NE(root->getScriptObject(), nullptr) << trace->text;
    }

    tolvane::PlayerAvmCore* core = nullptr;
    tolvane::CapturedStream* trace = nullptr;

private:
    std::vector<const tolvane::AotAbcInfo*> m_blocks;
    std::unique_ptr<Krgc::GCRoot> m_traceRoot;
};

}  // namespace coreplayer_test
