// The software pixel-shader interpreter: a scalar program evaluated over a
// batch of up to four pixels (lanes) at once. Every register is four 32-bit
// lanes, a float or an integer each; every instruction is applied to the
// active lanes.
//
// An interpreter lives in one block with its register file (registers 0 to
// N, 16 bytes each) right in front of it (createInterpreters, through the
// foundation's interpreter sets). Register numbers above N address the
// interpreter's own state in 16-byte units; on this host that state holds
// pointers, so only the units a program may read are reachable: the constant
// vectors and the first six units of each channel record (coordinates,
// steps, sampling offsets); of those, programs may write only the
// coordinate units.
//
// Programs are outside input. Construction checks every record (register
// numbers, channel numbers, opcodes, the nesting of conditional blocks
// against the condition stack's capacity, an end-of-batch record so that
// every row ends, at most one output write and none inside a conditional
// block so that a row's writes stay within the row, the record count
// against the bytes); a program that fails
// leaves `program` null and every run returns at once.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "player/foundation/platform/ShaderInterpreterSets.h"
#include "render/surfaces/shaders/ShaderIR.h"

namespace shaders {

class SSMIR;

// A record of the program decoded at construction: its operation and its
// registers resolved to addresses in this interpreter.
struct Instruction {
    uint32_t (*operation)(SSMIR&, const Instruction&, uint32_t index);
    std::byte* d = nullptr;
    const std::byte* a = nullptr;
    const std::byte* b = nullptr;
    const std::byte* c = nullptr;
    // The constant's bits (kConstant), the stack capacity (kIf).
    uint32_t word = 0;
    uint8_t opcode = 0;
    uint8_t flags = 0;
    uint8_t mask = 0;
    uint8_t channel = 0;
};

// An operation answers the index of the next instruction, or kEndPass.
using Operation = uint32_t (*)(SSMIR&, const Instruction&, uint32_t index);
inline constexpr uint32_t kEndPass = UINT32_MAX;

// The interpreter's operations in their fixed order, one per instruction
// kind (63 in all).
struct OperationTable {
    void (*completeDestructor)(SSMIR*);
    void (*deletingDestructor)(SSMIR*);
    Operation header, move, endBatch;
    void (*runBegin)(SSMIR&);
    void (*runEnd)(SSMIR&);
    Operation floatToInt;
    Operation add, sub, mul, div, min, max, mod, pow, step, atan2;
    Operation abs, rcp, sin, cos, tan, asin, acos, atan, sign, sqrt, rsqrt, exp, exp2, log, log2, floor;
    Operation fract, ceil;
    Operation equal, notEqual, lessThan, lessEqual;
    Operation intToFloat;
    Operation intAdd, intSub, intMul, intDiv, bitNot, bitOr, bitAnd, bitXor;
    Operation intEqual, intNotEqual, intLessThan, intLessEqual;
    Operation clearWhereZero, select;
    Operation openCondition, invertCondition, clearCondition;
    Operation sampleWithCoordinates, directFetch, readChannelX, readChannelY, writeOutput;
};
inline constexpr size_t kOperationCount = 63;
static_assert(sizeof(OperationTable) == kOperationCount * sizeof(void*));

// A channel: the lanes' coordinates, how they move, and the data pointer.
// The first six 16-byte units are all floats (programs may read them as
// registers); the seventh holds the data pointer and is never reachable.
struct ChannelRecord {
    float x[4];
    float y[4];
    float rowStartX[4];
    float rowStartY[4];
    float pixelStep[2];
    float rowStep[2];
    float batchStep[2];
    float samplingOffset[2];
    uintptr_t data;
    int32_t step;
    int32_t rowSkip;
    uint32_t flags;

    static constexpr uint32_t kCoordinatesInUse = 1;
    static constexpr uint32_t kDirectFetch = 2;
    static constexpr uint32_t kDataFixed = 4;
    static constexpr uint32_t kDataMoves = 8;
    // Units a program may read, and of those the ones it may write.
    static constexpr uint32_t kReadableUnits = 6;
    static constexpr uint32_t kWritableUnits = 4;
    static constexpr uint32_t kUnits = 7;
};
static_assert(offsetof(ChannelRecord, data) == 16 * ChannelRecord::kReadableUnits);

// An open conditional block: its mask (1: the lane is switched off) and, in
// the outermost entry, the index of the if that opened it.
struct ConditionEntry {
    uint32_t mask;
    uint32_t index;
};

class alignas(kShaderInterpreterAlignment) SSMIR {
public:
    // Above this many registers a program is refused (the register file
    // would outgrow any real shader's).
    static constexpr uint32_t kMaxRegisters = 1u << 16;
    // The unit of register N + 1 + k for the constant vectors' first k.
    static constexpr uint32_t kConstantUnit = kChannelCount * ChannelRecord::kUnits;
    static constexpr int kConstantVectors = 8;

    // description is the program itself (its header gives the register
    // file's size); the descriptors are copied.
    SSMIR(const ShaderIR* program, const ShaderIR* description, const ChannelDescriptors* descriptors);
    ~SSMIR();
    SSMIR(const SSMIR&) = delete;
    SSMIR& operator=(const SSMIR&) = delete;

    // The highest register of an acceptable header, else 0.
    static int registerCount(const ShaderIR* description);

    // k = 0: this interpreter; 1..15: its worker copy k with this one's
    // channel records and descriptors copied in, null when there is none;
    // null above 15.
    SSMIR* copyToWorker(int k);

    // Evaluates the program over rowCount rows of spanLength pixels, lanes
    // (1 to 4) pixels a batch (SSMIRRun.cpp).
    void run(int spanLength, int rowCount, int lanes);
    // One row.
    void pass();
    // Opcode 0x82: position moves on by laneCount, the channels with it.
    void endBatch();

    // Whether construction accepted the program.
    bool hasProgram() const { return program != nullptr; }
    uint32_t instructionCount() const { return m_instructionCount; }
    // Lane i of register r, for tests and callers that read results; r must
    // be a register of the file (0 to N).
    std::byte* registerAddress(uint32_t r) { return m_registers + 16 * static_cast<size_t>(r); }
    SSMIR* const* workers() const { return m_interpreters; }
    void* block() const { return m_allocation; }

    // The fields callers fill before a run, and the run's state.
    ChannelRecord channels[kChannelCount];
    uint32_t constants[kConstantVectors][4];
    ChannelDescriptor descriptors[kChannelCount];
    int32_t spanLength = 0;
    int32_t rowCount = 0;
    int32_t position = 0;
    int32_t firstLane = 0;
    int32_t endLane = 0;
    int32_t laneCount = 0;
    Instruction* program = nullptr;
    uint32_t registerBias = 0;
    int32_t channelCount = kChannelCount;
    uint8_t programFlag = 0;
    std::atomic<uint32_t>* progressCounter = nullptr;
    const std::atomic<uint8_t>* cancelFlag = nullptr;
    ConditionEntry* conditionStack = nullptr;
    uint32_t conditionDepth = 0;
    uint32_t conditionMask = 0;

    // What the foundation's interpreter sets keep in each interpreter: its
    // block, the set (in the first one: entry 0 itself, 1 to 16 the worker
    // copies) and the operation table.
    void* m_allocation = nullptr;
    SSMIR* m_interpreters[kShaderInterpreterSetSize];
    const OperationTable* m_operationTable;
    const OperationTable* m_savedOperationTable = nullptr;
    static inline const OperationTable* s_baseOperationTable = nullptr;

    static const OperationTable kOperations;

private:
    friend struct Operations;

    bool decode(const ShaderIR& ir);
    void rowEnd();

    std::byte* m_registers = nullptr;
    uint32_t m_instructionCount = 0;
    uint32_t m_conditionCapacity = 0;
    // Open entries whose mask is 1: conditionMask is non-zero exactly when
    // this is, so a block opens and closes in constant time at any depth.
    uint32_t m_switchedOff = 0;
    int32_t m_currentLane = 0;
};

// The operation of kOperations that runs an opcode (the sample opcode's
// chooses between sampling and direct fetch at run time); null for an
// opcode above the last.
Operation operationForOpcode(uint8_t opcode);

// A set of interpreters for the program: one, or 17 when the work may run
// on the render workers; null when the memory cannot be had. The program may
// be refused all the same (hasProgram).
SSMIR* createInterpreters(const ShaderIR& program, const ChannelDescriptors& descriptors, bool several);
void destroyInterpreters(SSMIR* first);

}  // namespace shaders
