/*
 * Turns a program's raw records into an array of decoded instructions and prepares the state they
 * run on. headerCount vets the header before other fields are read, and registerCount uses it to
 * place the register file in front of the object. The constructor then calls decode, which
 * resolves register numbers to addresses and sets program only when every record passes. A refused
 * program still gives a constructed object, so callers ask hasProgram. copyToWorker later passes
 * channel records and descriptors on to another member of the set.
 */
#include "render/surfaces/shaders/SSMIR.h"

#include <bit>
#include <cassert>
#include <cstring>

#include "render/surfaces/shaders/AlignedAlloc.h"

namespace shaders {

namespace {

// Does no bounds check: callers pass records below headerCount, or record 0 once the size is known
// to cover it.
uint8_t byteAt(const ShaderIR& ir, size_t record, size_t offset)
{
    return ir.bytes[record * kRecordSize + offset];
}

// Built byte by byte, low byte first, so neither the host's byte order nor the alignment of the
// bytes matters: 01 02 00 00 reads as 513.
uint32_t wordAt(const ShaderIR& ir, size_t record, size_t offset)
{
    const uint8_t* p = ir.bytes + record * kRecordSize + offset;
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
           static_cast<uint32_t>(p[3]) << 24;
}

// The record count of an acceptable header, else 0.
uint32_t headerCount(const ShaderIR* ir)
{
    if (!ir || !ir->bytes || ir->size < kRecordSize || byteAt(*ir, 0, 0) != kHeader)
        return 0;
    const uint32_t count = wordAt(*ir, 0, kHeaderCount);
    // The count includes the header, which is record 0. Dividing the size avoids a product that
    // could overflow, and a trailing partial record is not counted.
    if (count == 0 || count > ir->size / kRecordSize)
        return 0;
    // Keeps the highest number at 65535 or below, so the registers take at most 1 MiB and highest
    // + 1 cannot wrap.
    if (wordAt(*ir, 0, kHeaderHighestRegister) >= SSMIR::kMaxRegisters)
        return 0;
    return count;
}

// What a record's fields name, by opcode.
enum Use : uint8_t {
    kReadsA = 1,
    kReadsB = 2,
    kReadsC = 4,
    kWritesD = 8,
    kReadsD = 16,
    kNamesChannel = 32,
    kFourFromD = 64,
};

// Tells decode which fields to resolve. An opcode that returns 0 has its operand pointers left
// null, so its operation must not touch them; a new opcode that uses registers has to be listed
// here.
uint8_t usesOf(uint8_t opcode)
{
    switch (opcode) {
    case kMove:
    case kAbs: case kRcp: case kSin: case kCos: case kTan: case kAsin: case kAcos: case kAtan:
    case kSign: case kSqrt: case kRsqrt: case kExp: case kExp2: case kLog: case kLog2:
    case kFloor: case kCeil: case kFract: case kFloatToInt: case kNot: case kIntToFloat:
    case kClearWhereZero:
        return kReadsA | kWritesD;
    case kAdd: case kSub: case kMul: case kDiv: case kMin: case kMax: case kMod: case kPow:
    case kStep: case kAtan2: case kEqual: case kNotEqual: case kLessThan: case kLessEqual:
    case kIntAdd: case kIntSub: case kIntMul: case kIntDiv: case kOr: case kAnd: case kXor:
    case kIntEqual: case kIntNotEqual: case kIntLessThan: case kIntLessEqual:
        return kReadsA | kReadsB | kWritesD;
    case kSelect:
        return kReadsA | kReadsB | kReadsC | kWritesD;
    case kConstant:
        return kWritesD;
    case kSample:
        return kReadsA | kReadsB | kFourFromD | kNamesChannel;
    case kChannelX:
    case kChannelY:
        return kWritesD | kNamesChannel;
    case kWriteOutput:
        return kFourFromD;
    case kIf:
        return kReadsD;
    default:
        return 0;
    }
}

}  // namespace

SSMIR::SSMIR(const ShaderIR* ir, const ShaderIR* description, const ChannelDescriptors* block)
    : m_operationTable(&kOperations)
{
    assert(ir == description);
    (void)description;
    // Construction: channel records zeroed with the sampling offset, the
    // descriptors copied, the rest cleared.
    std::memset(channels, 0, sizeof(channels));
    for (ChannelRecord& channel : channels) {
        channel.samplingOffset[0] = -0.5f;
        channel.samplingOffset[1] = -0.5f;
    }
    std::memset(constants, 0, sizeof(constants));
    if (block)
        std::memcpy(descriptors, block->channel, sizeof(descriptors));
    for (SSMIR*& worker : m_interpreters)
        worker = nullptr;
    // The register file sits right in front of the interpreter in its block.
    m_registers = reinterpret_cast<std::byte*>(this) - shaderRegisterAreaSize(registerCount(ir));
    // On failure program stays null and the constant vectors stay zero. On success the decoded
    // addresses point into this object and its own registers, so the decoded array cannot serve
    // another interpreter.
    if (headerCount(ir) == 0 || !decode(*ir))
        return;
    programFlag = byteAt(*ir, 0, 1) != 0 ? 1 : 0;
    const float vectors[kConstantVectors] = {std::bit_cast<float>(0x3B808081u), 256.0f, 255.0f, 1.0f,
                                             -1.0f, 0.5f, 3.0f, 8388608.0f};
    for (int v = 0; v < kConstantVectors; ++v) {
        for (uint32_t& lane : constants[v])
            lane = std::bit_cast<uint32_t>(vectors[v]);
    }
}

SSMIR::~SSMIR()
{
    // Either pointer may still be null: the stack is allocated by the first if that runs, and
    // program only by a successful decode.
    alignedFree(conditionStack);
    alignedFree(program);
}

int SSMIR::registerCount(const ShaderIR* description)
{
    return headerCount(description) ? static_cast<int>(wordAt(*description, 0, kHeaderHighestRegister)) : 0;
}

// Checks every record and resolves its registers; false leaves no program.
bool SSMIR::decode(const ShaderIR& ir)
{
    const uint32_t count = headerCount(&ir);
    const uint32_t highest = wordAt(ir, 0, kHeaderHighestRegister);
    registerBias = highest + 1;

    // A register's address, or null when a program may not reach it.
    const auto resolve = [&](uint32_t r, bool write) -> std::byte* {
        // With highest 5, register 5 is 80 bytes into the file and register 6 is unit 0, the x
        // coordinates of channel 0. Register 10 is unit 4, which may be read but not written, and
        // register 12 is unit 6, which holds the data pointer and gives null either way.
        if (r <= highest)
            return m_registers + 16 * static_cast<size_t>(r);
        // Cannot wrap, since r is above highest here and so at least registerBias.
        const uint64_t unit = static_cast<uint64_t>(r) - registerBias;
        if (unit < kConstantUnit) {
            const uint64_t within = unit % ChannelRecord::kUnits;
            if (within >= (write ? ChannelRecord::kWritableUnits : ChannelRecord::kReadableUnits))
                return nullptr;
            return reinterpret_cast<std::byte*>(&channels[unit / ChannelRecord::kUnits]) + 16 * within;
        }
        if (!write && unit < kConstantUnit + kConstantVectors)
            return reinterpret_cast<std::byte*>(constants[unit - kConstantUnit]);
        return nullptr;
    };

    auto* decoded = static_cast<Instruction*>(alignedAlloc(sizeof(Instruction) * count, alignof(Instruction)));
    if (!decoded)
        return false;
    uint32_t depth = 0;
    uint32_t deepest = 0;
    bool firstIf = true;
    bool endsBatches = false;
    uint32_t writes = 0;
    bool valid = true;
    for (uint32_t i = 0; i < count && valid; ++i) {
        Instruction& in = decoded[i];
        in = Instruction{};
        in.opcode = byteAt(ir, i, 0);
        in.flags = byteAt(ir, i, 1);
        in.mask = byteAt(ir, i, 2);
        in.channel = byteAt(ir, i, 3);
        in.operation = operationForOpcode(in.opcode);
        if (!in.operation) {
            valid = false;
            break;
        }
        const uint32_t dst = wordAt(ir, i, kRecordDst);
        const uint32_t srcA = wordAt(ir, i, kRecordSrcA);
        const uint8_t uses = usesOf(in.opcode);
        if ((uses & kNamesChannel) && in.channel >= kChannelCount)
            valid = false;
        // The assignment inside the condition is intended: a null address makes the record
        // invalid, and once valid is false no further operand is resolved.
        if (uses & kReadsA)
            valid = valid && (in.a = resolve(srcA, false));
        if (uses & kReadsB)
            valid = valid && (in.b = resolve(wordAt(ir, i, kRecordSrcB), false));
        if (uses & kReadsC)
            valid = valid && (in.c = resolve(wordAt(ir, i, kRecordSrcC), false));
        if (uses & kWritesD)
            valid = valid && (in.d = resolve(dst, true));
        if (uses & kReadsD) {
            // An if names its condition register in the destination field; it is stored as operand
            // a because openCondition reads it from there.
            in.a = resolve(dst, false);
            valid = valid && in.a;
        }
        // Four registers from D: all in the program's register file.
        if (uses & kFourFromD) {
            // Subtracting after the first comparison avoids the wrap that dst + 3 could have. With
            // highest 5, dst 2 covers registers 2 to 5 and passes, while dst 3 is refused.
            valid = valid && dst <= highest && highest - dst >= 3;
            if (valid)
                in.d = m_registers + 16 * static_cast<size_t>(dst);
        }
        switch (in.opcode) {
        case kConstant:
            in.word = wordAt(ir, i, kRecordSrcC);
            break;
        case kEndBatch:
            endsBatches = true;
            break;
        case kWriteOutput:
            // Every write moves the output on by a batch of pixels: a second
            // write, or one inside a conditional block (run once per lane),
            // would run past the row.
            valid = valid && writes++ == 0 && depth == 0;
            break;
        case kIf:
            if (firstIf) {
                // The first if gives the stack's capacity; no program nests
                // deeper than it has records.
                firstIf = false;
                // For an if, source A is the stack capacity, not a register. Later ifs may carry
                // other values, which are ignored.
                if (srcA > count)
                    valid = false;
                m_conditionCapacity = srcA;
            }
            if (++depth > deepest)
                deepest = depth;
            break;
        case kElse:
            valid = valid && depth > 0;
            break;
        case kEndIf:
            // A stray end if wraps depth to its maximum, but valid is already false by then, so
            // the loop stops and the program is refused.
            valid = valid && depth > 0;
            --depth;
            break;
        default:
            break;
        }
    }
    // Blocks close, nest no deeper than the stack holds, and every row ends
    // (a program without an end of batch would never move on).
    if (!valid || depth != 0 || deepest > m_conditionCapacity || !endsBatches) {
        alignedFree(decoded);
        m_conditionCapacity = 0;
        return false;
    }
    // Set only after all checks, so a non-null program means that every operand address and the
    // nesting have been verified.
    program = decoded;
    m_instructionCount = count;
    return true;
}

SSMIR* SSMIR::copyToWorker(int k)
{
    if (k < 0 || k >= kShaderInterpreterSetSize - 1)
        return nullptr;
    if (k == 0)
        return m_interpreters[0] ? m_interpreters[0] : this;
    SSMIR* worker = m_interpreters[k];
    if (!worker)
        return nullptr;
    // Only these two arrays are carried over. The worker keeps its own registers, decoded program
    // and run fields such as spanLength.
    std::memcpy(worker->channels, channels, sizeof(channels));
    std::memcpy(worker->descriptors, descriptors, sizeof(descriptors));
    return worker;
}

SSMIR* createInterpreters(const ShaderIR& program, const ChannelDescriptors& descriptors, bool several)
{
    try {
        return createShaderInterpreters<SSMIR>(&program, &program, &descriptors, several);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

void destroyInterpreters(SSMIR* first)
{
    destroyShaderInterpreters(first);
}

}  // namespace shaders
