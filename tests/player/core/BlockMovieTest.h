// A headless core player whose script core is started before its movie,
// with one generated block installed as the application's compiled code and
// the core's trace output captured: the fixture of the tests that play a
// built movie carrying that block's stub in a DoABC tag.
#pragma once

#include "tests/player/core/CoreTest.h"

#include "library/api/ApiLibrary.h"
#include "library/core/CoreLibrary.h"
#include "player/core/PlayerAvmCore.h"
#include "tests/support/vmcore/CapturedStream.h"
#include "vm/compiled/AotAbcInfo.h"
#include "vm/compiled/ApplicationDescriptors.h"
#include "vm/gc/GCRoot.h"

#include <cstdint>
#include <fstream>
#include <iterator>
#include <memory>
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

    void SetUp() override
    {
        CoreTest::SetUp();
        tolvane::ApplicationDescriptors::install(m_blocks, 1);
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

    tolvane::PlayerAvmCore* core = nullptr;
    tolvane::CapturedStream* trace = nullptr;

private:
    const tolvane::AotAbcInfo* m_blocks[1];
    std::unique_ptr<Krgc::GCRoot> m_traceRoot;
};

}  // namespace coreplayer_test
