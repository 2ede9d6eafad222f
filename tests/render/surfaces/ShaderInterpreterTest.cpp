// The shader interpreter object: construction from IR, the checks that keep
// a hostile program from reaching the interpreter's own state, register
// addressing above the file, constants and the worker copies.
#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <string>
#include <vector>

#include "render/surfaces/shaders/AlignedAlloc.h"
#include "render/surfaces/shaders/SSMIR.h"
#include "tests/support/shaders/IrProgram.h"
#include "tests/support/shaders/ShaderRig.h"

namespace {

using shader_test::IrProgram;
using shader_test::ShaderRig;
using shader_test::TestImage;
using namespace shaders;

// Runs a program one batch of four lanes with nothing bound.
void runOnce(ShaderRig& rig, int lanes = 4)
{
    // The arguments are columns, rows and lanes a batch, so passing the lane count twice makes the
    // row exactly one batch long.
    rig->run(lanes, 1, lanes);
}

// The image is filled with 0x5A so that a stray store would show. Position 4 proves that the run
// did advance over the row; a refused program leaves it at 0.
TEST(ShaderInterpreterTest, HeaderAndEndOfBatchOnlyRunsAndWritesNothing)
{
    TestImage out(4, 1, ChannelDescriptor::kFourBytes);
    std::fill(out.bytes.begin(), out.bytes.end(), 0x5A);
    ChannelDescriptors block;
    block.channel[0] = out.descriptor();
    ShaderRig rig(IrProgram(3).endBatch(), block);
    ASSERT_TRUE(rig->hasProgram());
    rig->run(4, 1, 4);
    EXPECT_EQ(rig->position, 4);
    for (uint8_t b : out.bytes)
        EXPECT_EQ(b, 0x5A);
}

TEST(ShaderInterpreterTest, ConstructionSetsTheRecordsAndTheConstantVectors)
{
    // The highest register is 7, so the file holds registers 0 to 7 and the bias, the first number
    // past it, is 8. The second argument comes back as programFlag.
    ShaderRig rig(IrProgram(7, 1).endBatch());
    ASSERT_TRUE(rig->hasProgram());
    EXPECT_EQ(rig->registerBias, 8u);
    EXPECT_EQ(rig->channelCount, kChannelCount);
    EXPECT_EQ(rig->programFlag, 1);
    EXPECT_EQ(rig->conditionStack, nullptr);
    EXPECT_EQ(rig->progressCounter, nullptr);
    for (const ChannelRecord& c : rig->channels) {
        EXPECT_EQ(c.samplingOffset[0], -0.5f);
        EXPECT_EQ(c.samplingOffset[1], -0.5f);
        EXPECT_EQ(c.flags, 0u);
    }
    const float expected[8] = {1.0f / 255.0f, 256.0f, 255.0f, 1.0f, -1.0f, 0.5f, 3.0f, 8388608.0f};
    // EXPECT_FLOAT_EQ below tolerates a few units in the last place, so the factor 1/255 is also
    // held to its exact bits. Sampling results are compared bit for bit against this same pattern.
    EXPECT_EQ(std::bit_cast<uint32_t>(std::bit_cast<float>(rig->constants[0][0])), 0x3B808081u);
    for (int v = 0; v < 8; ++v) {
        for (int l = 0; l < 4; ++l)
            EXPECT_FLOAT_EQ(std::bit_cast<float>(rig->constants[v][l]), expected[v]) << v;
    }
    // The register file lies right in front of the interpreter, 16-byte aligned.
    EXPECT_EQ(reinterpret_cast<uintptr_t>(rig.get()) % 16, 0u);
    // Register numbers run on without a gap from the file into the object: 0 to 7 are the file and
    // 8 is the interpreter's own first 16 bytes. That is what lets a program name interpreter
    // state by number, and why construction has to check register numbers.
    EXPECT_EQ(rig->registerAddress(8), reinterpret_cast<std::byte*>(rig.get()));
    EXPECT_EQ(rig->block(), static_cast<void*>(rig->registerAddress(0)));
}

TEST(ShaderInterpreterTest, RegistersAboveTheFileReadConstantsAndChannelCoordinates)
{
    // N = 3; register 4 + 112 + 2 is the constant 255.0, register 4 + 7 + 1
    // channel 1's y lanes; 4 + 0 is channel 0's x lanes, which a program may
    // write.
    IrProgram p(3);
    // A channel record spans seven registers, so channel 1's y lanes are at state offset 7 + 1 =
    // 8, which is register 12 here. The constant is at offset 112 + 2 = 114, register 118.
    p.op(kMove, 1, p.stateRegister(SSMIR::kConstantUnit + 2));
    p.op(kMove, 2, p.stateRegister(7 + 1));
    // This move has to follow the one that loads r1, since it passes the 255.0 on to channel 0's x
    // lanes.
    p.op(kMove, p.stateRegister(0), 1);
    p.endBatch();
    ShaderRig rig(p);
    ASSERT_TRUE(rig->hasProgram());
    // A different value in each lane would expose a read that spreads one lane over all four. The
    // lanes are set after construction, because construction sets up the channel records.
    for (int l = 0; l < 4; ++l)
        rig->channels[1].y[l] = 10.0f + static_cast<float>(l);
    runOnce(rig);
    for (int l = 0; l < 4; ++l) {
        EXPECT_EQ(rig.floatAt(1, l), 255.0f);
        EXPECT_EQ(rig.floatAt(2, l), 10.0f + static_cast<float>(l));
        EXPECT_EQ(rig->channels[0].x[l], 255.0f);
    }
}

TEST(ShaderInterpreterTest, LaterConstantRecordForARegisterWins)
{
    // Both records target r1 and take effect in program order, so 5.0 replaces 2.0.
    ShaderRig rig(IrProgram(3).constant(1, 2.0f).constant(1, 5.0f).endBatch());
    runOnce(rig);
    for (int l = 0; l < 4; ++l)
        EXPECT_EQ(rig.floatAt(1, l), 5.0f);
}

// A program that fails the construction check holds no program, so a run
// touches nothing; each row is one way of reaching past the register file
// or the interpreter's tables.
TEST(ShaderInterpreterTest, HostileProgramsAreRefused)
{
    constexpr uint32_t N = 7;
    // State offsets count from here: offset 0 is register 8, channel 0's data pointer at offset 6
    // is register 14, and channel 3's, at 3 * 7 + 6 = 27, is register 35.
    const uint32_t above = N + 1;
    struct Case {
        const char* name;
        IrProgram program;
    };
    // Adds the end of batch after the edit, so that a row is refused for its edit and not for a
    // missing end. The row about a missing end of batch builds its program without this helper.
    const auto with = [](auto edit) {
        IrProgram p(N);
        edit(p);
        p.endBatch();
        return p;
    };
    // Sampling and output writes use four registers in a row, so their first register may be at
    // most N - 3 = 4. Sampling into N - 2 = 5 reaches register 8, and writing from N - 1 = 6
    // reaches register 9, both past 7. The nesting capacity is carried by the outermost if; the
    // inner ones pass 0.
    const Case cases[] = {
        {"dst on channel 0's data pointer", with([&](IrProgram& p) { p.op(kMove, above + 6, 1); })},
        {"dst on channel 0's steps", with([&](IrProgram& p) { p.op(kAdd, above + 4, 1, 2); })},
        {"dst on a constant vector", with([&](IrProgram& p) { p.op(kMove, above + SSMIR::kConstantUnit, 1); })},
        {"dst on the descriptors", with([&](IrProgram& p) { p.op(kMove, above + 120, 1); })},
        {"srcA on channel 3's data pointer", with([&](IrProgram& p) { p.op(kMove, 1, above + 3 * 7 + 6); })},
        {"srcA far above", with([&](IrProgram& p) { p.op(kMove, 1, 0x7FFFFFFFu); })},
        {"srcB on the descriptors", with([&](IrProgram& p) { p.op(kAdd, 1, 2, above + 121); })},
        {"srcC past the state", with([&](IrProgram& p) { p.select(1, 2, 3, above + 200); })},
        {"if condition past the state", with([&](IrProgram& p) { p.ifTrue(above + 140, 1).endIf(); })},
        {"sample into registers past the file", with([&](IrProgram& p) { p.sample(N - 2, 1, 1, 2); })},
        {"write output from registers past the file", with([&](IrProgram& p) { p.writeOutput(N - 1); })},
        {"sample channel 16", with([&](IrProgram& p) { p.sample(1, 16, 1, 2); })},
        {"channel x of channel 16", with([&](IrProgram& p) { p.channelX(1, 16); })},
        {"channel y of channel 255", with([&](IrProgram& p) { p.channelY(1, 255); })},
        {"unknown opcode 0x8C", with([&](IrProgram& p) { p.raw(0x8C, 0, 0, 0, 1, 1, 1, 1); })},
        {"unknown opcode 0xFF", with([&](IrProgram& p) { p.raw(0xFF, 0, 0, 0, 0, 0, 0, 0); })},
        {"constant into the state", with([&](IrProgram& p) { p.constant(above + 113, 1.0f); })},
        {"capacity 2 with 3 nested ifs",
         with([&](IrProgram& p) { p.ifTrue(1, 2).ifTrue(1, 0).ifTrue(1, 0).endIf().endIf().endIf(); })},
        {"capacity above the record count", with([&](IrProgram& p) { p.ifTrue(1, 0xFFFFFFFFu).endIf(); })},
        {"if never closed", with([&](IrProgram& p) { p.ifTrue(1, 1); })},
        {"end if without if", with([&](IrProgram& p) { p.endIf(); })},
        {"else without if", with([&](IrProgram& p) { p.orElse(); })},
        {"no end of batch", IrProgram(N).op(kAdd, 1, 2, 3)},
        {"two output writes a batch", with([&](IrProgram& p) { p.writeOutput(1).writeOutput(1); })},
        {"output write inside a block", with([&](IrProgram& p) { p.ifTrue(1, 1).writeOutput(1).endIf(); })},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestImage out(4, 1, ChannelDescriptor::kFourBytes);
        ChannelDescriptors block;
        block.channel[0] = out.descriptor();
        ShaderRig rig(c.program, block);
        EXPECT_FALSE(rig->hasProgram());
        // Taken after construction and compared bytewise after the run, so that any change the run
        // makes to the lanes, steps or data pointer of channel 0 is noticed.
        const ChannelRecord before = rig->channels[0];
        rig->run(4, 1, 4);
        EXPECT_EQ(rig->position, 0);
        EXPECT_EQ(std::memcmp(&before, &rig->channels[0], sizeof before), 0);
    }
}

TEST(ShaderInterpreterTest, DamagedHeadersAreRefused)
{
    // An acceptable program of three records: header, add, end of batch. Each case damages its own
    // copy, and the untouched bytes are constructed at the end to show that the refusals come from
    // the edits.
    std::vector<uint8_t> good = IrProgram(3).op(kAdd, 1, 2, 3).endBatch().bytes();
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
    };
    std::vector<Case> cases;
    const auto edited = [&](const char* name, auto edit) {
        std::vector<uint8_t> b = good;
        edit(b);
        cases.push_back({name, b});
    };
    edited("first byte not the header", [](std::vector<uint8_t>& b) { b[0] = kEndBatch; });
    edited("count 0", [](std::vector<uint8_t>& b) { std::fill(b.begin() + 4, b.begin() + 8, 0); });
    // Bytes 4 to 7 hold the count, lowest byte first. The bytes hold three records, so a count of
    // 4 runs past them.
    edited("count past the bytes", [](std::vector<uint8_t>& b) { b[4] = 4; });
    edited("truncated last record", [](std::vector<uint8_t>& b) { b.resize(b.size() - 1); });
    // The three low bytes of the register bound become 0xFF, which turns the 3 into 16777215.
    edited("register bound past the limit", [](std::vector<uint8_t>& b) { b[12] = 0xFF, b[13] = 0xFF, b[14] = 0xFF; });
    edited("empty", [](std::vector<uint8_t>& b) { b.clear(); });
    for (Case& c : cases) {
        SCOPED_TRACE(c.name);
        // An empty program is passed as a null pointer with size 0, whatever data() of an empty
        // vector would return. A register count of 0 is the answer for a refused program.
        const ShaderIR ir{c.bytes.empty() ? nullptr : c.bytes.data(), c.bytes.size()};
        EXPECT_EQ(SSMIR::registerCount(&ir), 0);
        ShaderRig rig(c.bytes);
        // Refusal still yields an interpreter object, one that holds no program, so callers have
        // to ask hasProgram() and not test the pointer.
        ASSERT_NE(rig.get(), nullptr);
        EXPECT_FALSE(rig->hasProgram());
    }
    ShaderRig rig(good);
    EXPECT_TRUE(rig->hasProgram());
}

TEST(ShaderInterpreterTest, CopyToWorkerCopiesRecordsIntoTheWorkersOwnState)
{
    TestImage out(4, 1, ChannelDescriptor::kFourBytes);
    ChannelDescriptors block;
    block.channel[0] = out.descriptor();
    // The last argument asks for the worker copies; the rig built with false further down has
    // none.
    ShaderRig rig(IrProgram(3).endBatch(), block, true);
    SSMIR& first = *rig;
    first.channels[2].x[1] = 42.0f;
    first.descriptors[3].width = 9;
    // Index 0 stands for the first interpreter itself, so nothing is copied and its state stays as
    // it was. Workers have the indices 1 to 15; 16 and -1 give null.
    EXPECT_EQ(first.copyToWorker(0), &first);
    EXPECT_EQ(first.channels[2].x[1], 42.0f);
    EXPECT_EQ(first.copyToWorker(16), nullptr);
    EXPECT_EQ(first.copyToWorker(-1), nullptr);
    for (int k = 1; k <= 15; ++k) {
        SCOPED_TRACE(k);
        SSMIR* worker = first.copyToWorker(k);
        ASSERT_NE(worker, nullptr);
        EXPECT_NE(worker, &first);
        EXPECT_EQ(worker, first.workers()[k]);
        EXPECT_EQ(worker->channels[2].x[1], 42.0f);
        EXPECT_EQ(worker->descriptors[3].width, 9);
        // The descriptor is copied but the pixels behind it are shared: a worker writes into the
        // same image. Registers and program are separate, so that workers running at the same time
        // do not overwrite each other's values.
        EXPECT_EQ(worker->descriptors[0].data, out.bytes.data());
        // Its own registers and program.
        EXPECT_NE(worker->registerAddress(0), first.registerAddress(0));
        EXPECT_NE(worker->program, first.program);
    }
    // Without workers, index 1 gives null while index 0 still gives the interpreter itself.
    ShaderRig single(IrProgram(3).endBatch(), block, false);
    EXPECT_EQ(single->copyToWorker(1), nullptr);
    EXPECT_EQ(single->copyToWorker(0), single.get());
}

TEST(ShaderInterpreterTest, AlignedAllocAlignsAndFreesNull)
{
    // The size of 100 is not a multiple of 8, 16, 64 or 4096, so the allocator may not demand
    // that. Filling all 100 bytes shows that the whole block is usable from the aligned address.
    for (size_t alignment : {8u, 16u, 64u, 4096u}) {
        void* p = alignedAlloc(100, alignment);
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % alignment, 0u);
        std::memset(p, 0xCD, 100);
        alignedFree(p);
    }
    // Adding 16 to this size wraps around to 11, so an unchecked sum would return a tiny block for
    // a huge request. The next line refuses 24 because an alignment has to be a power of two.
    EXPECT_EQ(alignedAlloc(SIZE_MAX - 4, 16), nullptr);
    EXPECT_EQ(alignedAlloc(16, 24), nullptr);
    alignedFree(nullptr);
}

}  // namespace
