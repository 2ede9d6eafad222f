// Runs written tags through a timeline as the tag dispatch does: the bytes
// are kept in an exactly sized block that outlives the run (records point
// into it), each tag is read from its header, handed to the handler, and
// left at its end.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <random>
#include <vector>

#include "player/swf/ScriptPlayer.h"
#include "tests/player/swf/SwfTest.h"
#include "tests/support/swf/SwfTagWriter.h"

struct TagRunner {
    template <class Dispatch>
    void run(ScriptPlayer* target, const std::vector<swftest::SwfTag>& tags, Dispatch dispatch)
    {
        swftest::SwfTagWriter w;
        for (const swftest::SwfTag& tag : tags)
            w.write(tag);
        const std::vector<uint8_t> bytes = w.take();
        blocks.push_back(std::make_unique<uint8_t[]>(bytes.size()));
        uint8_t* block = blocks.back().get();
        std::copy(bytes.begin(), bytes.end(), block);
        const auto size = static_cast<int32_t>(bytes.size());
        target->attachData(block, 0, size);
        while (target->m_pos < size) {
            const int32_t code = target->getTag(size);
            ASSERT_GE(code, 0);
            dispatch(target, code);
            target->m_pos = target->m_tagEnd;
        }
    }

    // Installs the tags as a timeline's data, in an exactly sized block: the
    // tag limit is the block's end and the first tag at 0. Returns the tag
    // start positions.
    std::vector<int32_t> install(ScriptThread* t, const std::vector<swftest::SwfTag>& tags)
    {
        swftest::SwfTagWriter w;
        std::vector<int32_t> starts;
        for (const swftest::SwfTag& tag : tags)
            starts.push_back(static_cast<int32_t>(w.write(tag)));
        const std::vector<uint8_t> bytes = w.take();
        blocks.push_back(std::make_unique<uint8_t[]>(bytes.size()));
        std::copy(bytes.begin(), bytes.end(), blocks.back().get());
        const auto size = static_cast<int32_t>(bytes.size());
        t->attachData(blocks.back().get(), 0, size);
        t->m_scriptLength = size;
        t->m_firstTagPos = 0;
        return starts;
    }

    std::vector<std::unique_ptr<uint8_t[]>> blocks;
};

// The iterations of the definition-tag mutation runs: 1500, or
// ZINTH_SWF_DEFS_FUZZ_ITERATIONS for a longer run.
inline uint64_t definitionFuzzIterations()
{
    if (const char* text = std::getenv("ZINTH_SWF_DEFS_FUZZ_ITERATIONS"))
        return std::strtoull(text, nullptr, 10);
    return 1500;
}

// Up to maxFlips bytes of each body XORed with a nonzero mask, and one body
// in four cut at a random length.
inline void mutateTags(std::vector<swftest::SwfTag>* tags, std::mt19937* random, int maxFlips)
{
    for (swftest::SwfTag& tag : *tags) {
        if (tag.body.empty())
            continue;
        const int flips = static_cast<int>((*random)() % static_cast<uint32_t>(maxFlips + 1));
        for (int k = 0; k < flips; ++k)
            tag.body[(*random)() % tag.body.size()] ^= static_cast<uint8_t>(1 + (*random)() % 255);
        if ((*random)() % 4 == 0)
            tag.body.resize((*random)() % tag.body.size());
    }
}

// The fixture of the definition-tag tests: a SWF 10 movie that is its own
// timeline, and a runner of tags through it.
class DefinitionTagsTest : public SwfTest {
protected:
    void SetUp() override
    {
        SwfTest::SetUp();
        m = movie("movie");
        m->m_movie = m;
        m->m_version = 10;
    }

    ScriptPlayer* m = nullptr;
    TagRunner m_runner;
};
