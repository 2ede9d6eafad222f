// Programs are outside input: random and mutated IR through construction and
// a 16 x 16 run on bound and unbound channels, and megabyte and deeply
// nested programs within a time bound. The images are exactly sized heap
// blocks, so under asan a read or write outside them fails; the
// interpreter's descriptors and program must come out of every run as they
// went in.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <random>
#include <vector>

#include "render/surfaces/shaders/SSMIR.h"
#include "render/surfaces/shaders/ShaderSpans.h"
#include "tests/support/shaders/IrProgram.h"
#include "tests/support/shaders/ShaderRig.h"
#include "tests/support/timing/ThreadCpuTime.h"

namespace {

using shader_test::IrProgram;
using shader_test::ShaderRig;
using shader_test::TestImage;
using namespace shaders;

int iterations()
{
    const char* value = std::getenv("ZINTH_SHADER_IR_FUZZ_ITERATIONS");
    const int n = value ? std::atoi(value) : 0;
    return n > 0 ? n : 400;
}

// A plausible program: arithmetic, sampling, conditionals and an output
// write, registers within N = 24 and now and then above it.
IrProgram randomProgram(std::mt19937& random)
{
    constexpr uint32_t N = 24;
    IrProgram p(N);
    const auto reg = [&]() -> uint32_t {
        const uint32_t pick = random() % 64;
        if (pick == 0)
            return static_cast<uint32_t>(N + 1 + random() % 140);  // the interpreter's state, readable or not
        return static_cast<uint32_t>(random() % (N + 1));
    };
    const int count = 1 + static_cast<int>(random() % 40);
    int depth = 0;
    bool wrote = false;
    for (int i = 0; i < count; ++i) {
        switch (random() % 9) {
        case 0:
            p.constantBits(reg(), random());
            break;
        case 1:
            p.sample(random() % (N - 3), static_cast<uint8_t>(random() % 5), reg(), reg(), random() & 1,
                     static_cast<uint8_t>(random() & 0xF));
            break;
        case 2:
            if (random() & 1)
                p.channelX(reg(), static_cast<uint8_t>(random() % 4));
            else
                p.channelY(reg(), static_cast<uint8_t>(random() % 4));
            break;
        case 3:
            p.ifTrue(reg(), 8);
            ++depth;
            break;
        case 4:
            if (depth > 0) {
                if (random() & 1)
                    p.orElse();
                p.endIf();
                --depth;
            }
            break;
        case 5:
            // One write, outside blocks, as acceptable programs have it.
            if (depth == 0 && !wrote)
                p.writeOutput(random() % (N - 3), static_cast<uint8_t>(random() & 0xF));
            wrote = true;
            break;
        case 6:
            p.select(reg(), reg(), reg(), reg());
            break;
        default: {
            static const uint8_t ops[] = {kMove, kAdd, kSub, kMul, kDiv, kMin, kMax, kMod, kPow, kStep, kAtan2,
                                          kAbs, kRcp, kSin, kSqrt, kRsqrt, kExp2, kLog2, kFloor, kFract, kEqual,
                                          kLessThan, kFloatToInt, kIntAdd, kIntDiv, kNot, kXor, kIntLessEqual,
                                          kIntToFloat, kClearWhereZero, 0x25, 0x70};
            p.op(ops[random() % std::size(ops)], reg(), reg(), reg());
            break;
        }
        }
    }
    while (depth-- > 0)
        p.endIf();
    p.endBatch();
    return p;
}

// Random edits of the bytes: opcodes, register words, channel bytes,
// counts, truncation.
void mutate(std::vector<uint8_t>& bytes, std::mt19937& random)
{
    const int edits = 1 + static_cast<int>(random() % 4);
    for (int e = 0; e < edits && bytes.size() >= kRecordSize; ++e) {
        const size_t record = random() % (bytes.size() / kRecordSize);
        uint8_t* r = bytes.data() + record * kRecordSize;
        switch (random() % 6) {
        case 0:
            r[0] = static_cast<uint8_t>(random());
            break;
        case 1:
            r[3] = static_cast<uint8_t>(random() % 20);
            break;
        case 2: {
            const uint32_t v = random() % 3 == 0 ? random() : random() % 200;
            std::memcpy(r + 4 + 4 * (random() % 4), &v, 4);
            break;
        }
        case 3:
            bytes.resize(bytes.size() - random() % kRecordSize);
            break;
        case 4:
            bytes[4] = static_cast<uint8_t>(random());
            break;
        default:
            r[1] = static_cast<uint8_t>(random());
            r[2] = static_cast<uint8_t>(random());
            break;
        }
    }
}

struct Images {
    TestImage out{16, 16, ChannelDescriptor::kFourBytes};
    TestImage bytes{5, 7, ChannelDescriptor::kFourBytes, true};
    TestImage shorts{3, 2, ChannelDescriptor::kFourShorts};
    TestImage floats{4, 4, ChannelDescriptor::makeFormat(3, ChannelDescriptor::kKindFloat)};

    ChannelDescriptors block(bool bindInputs)
    {
        ChannelDescriptors d;
        d.channel[0] = out.descriptor();
        if (bindInputs) {
            d.channel[1] = bytes.descriptor();
            d.channel[2] = shorts.descriptor();
            d.channel[3] = floats.descriptor();
        }
        return d;
    }
};

void runChecked(const std::vector<uint8_t>& bytes, bool bindInputs)
{
    Images images;
    std::mt19937 fill(7);
    for (auto* image : {&images.bytes, &images.shorts, &images.floats}) {
        for (uint8_t& b : image->bytes)
            b = static_cast<uint8_t>(fill());
    }
    const ChannelDescriptors block = images.block(bindInputs);
    ShaderRig rig(bytes, block);
    ASSERT_NE(rig.get(), nullptr);
    Instruction* const program = rig->program;
    for (ChannelRecord& c : rig->channels)
        placeLanes(c, 0.0f, 0.0f);
    runRect(*rig, 16, 16);
    EXPECT_EQ(rig->program, program);
    EXPECT_EQ(std::memcmp(rig->descriptors, block.channel, sizeof block.channel), 0);
    EXPECT_EQ(rig->cancelFlag, nullptr);
    EXPECT_EQ(rig->progressCounter, nullptr);
}

TEST(ShaderFuzzTest, RandomAndMutatedProgramsConstructAndRunSafely)
{
    std::mt19937 random(0x151);
    const int n = iterations();
    int accepted = 0;
    for (int i = 0; i < n; ++i) {
        SCOPED_TRACE(i);
        std::vector<uint8_t> bytes = randomProgram(random).bytes();
        if (i % 2)
            mutate(bytes, random);
        {
            ShaderRig probe(bytes);
            accepted += probe->hasProgram() ? 1 : 0;
        }
        runChecked(bytes, true);
        runChecked(bytes, false);
        if (HasFatalFailure())
            return;
    }
    // The generator makes mostly acceptable programs: the runs did run.
    EXPECT_GT(accepted, n / 4);
}

// A megabyte of records: one long acceptable program, and one refused at
// its last record; either way construction takes well under a second, and
// a batch of the long one runs within the bound too.
TEST(ShaderFuzzTest, AMegabyteProgramConstructsOrIsRefusedWithinASecond)
{
    constexpr size_t kRecords = (1u << 20) / kRecordSize;
    std::mt19937 random(3);
    IrProgram p(64);
    for (size_t i = 1; i + 2 < kRecords; ++i)
        p.op(static_cast<uint8_t>(kAdd + random() % 4), random() % 65, random() % 65, random() % 65);
    p.endBatch();
    std::vector<uint8_t> good = p.bytes();
    ASSERT_GE(good.size(), (1u << 20) - 2 * kRecordSize);
    std::vector<uint8_t> bad = good;
    bad[bad.size() - 2 * kRecordSize] = 0xFE;  // an unknown opcode at the end

    const double start = testsupport::threadCpuSeconds();
    {
        ShaderRig rig(good);
        EXPECT_TRUE(rig->hasProgram());
        rig->run(4, 1, 4);
        EXPECT_EQ(rig->position, 4);
    }
    {
        ShaderRig rig(bad);
        EXPECT_FALSE(rig->hasProgram());
    }
    EXPECT_LT(testsupport::threadCpuSeconds() - start, 1.0 * testsupport::kSanitizerSlowdown);
}

// Conditional blocks nested as deep as a megabyte of records allows: the
// check and the run keep no per-level recursion and no per-level scan.
TEST(ShaderFuzzTest, DeeplyNestedConditionalsRunWithinTheBound)
{
    constexpr uint32_t kDepth = (1u << 20) / kRecordSize / 2 - 2;
    IrProgram deep(4);
    deep.constantBits(1, 1);
    deep.ifTrue(1, kDepth);
    for (uint32_t i = 1; i < kDepth; ++i)
        deep.ifTrue(1, 0);
    deep.op(kIntAdd, 2, 2, 1);
    for (uint32_t i = 0; i < kDepth; ++i)
        deep.endIf();
    deep.endBatch();
    std::vector<uint8_t> refused = deep.bytes();
    // Capacity one short of the nesting: refused.
    const uint32_t capacity = kDepth - 1;
    std::memcpy(refused.data() + 2 * kRecordSize + kRecordSrcA, &capacity, 4);

    const double start = testsupport::threadCpuSeconds();
    {
        ShaderRig rig(deep);
        ASSERT_TRUE(rig->hasProgram());
        for (int l = 0; l < 4; ++l)
            rig.setBits(2, l, 0);
        rig->run(4, 2, 4);
        // Every lane went through the innermost add once per row.
        for (int l = 0; l < 4; ++l)
            EXPECT_EQ(rig.bitsAt(2, l), 2u);
        EXPECT_EQ(rig->conditionDepth, 0u);
    }
    {
        ShaderRig rig(refused);
        EXPECT_FALSE(rig->hasProgram());
    }
    EXPECT_LT(testsupport::threadCpuSeconds() - start, 1.0 * testsupport::kSanitizerSlowdown);
}

}  // namespace
