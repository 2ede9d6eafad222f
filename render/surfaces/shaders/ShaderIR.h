// The shader IR as the software interpreter consumes it: an array of 20-byte
// little-endian records, the first of them the header, and the channel
// descriptors a caller binds images with.
#pragma once

#include <cstddef>
#include <cstdint>

namespace shaders {

// One record: `opcode`, the flag bytes `b1` (operation flags), `b2`
// (component mask) and `b3` (channel), then the words `dst`, `srcA`,
// `srcB` and `srcC` (a constant's bits for kConstant).
inline constexpr size_t kRecordSize = 20;
inline constexpr size_t kRecordDst = 4;
inline constexpr size_t kRecordSrcA = 8;
inline constexpr size_t kRecordSrcB = 12;
inline constexpr size_t kRecordSrcC = 16;
// Header words: the record count (header included) and the highest register.
inline constexpr size_t kHeaderCount = kRecordDst;
inline constexpr size_t kHeaderHighestRegister = kRecordSrcB;

// The opcodes with a meaning of their own; 0x22-0x2F and 0x3E-0x80 are
// accepted and do nothing, anything above kIf + 2 is refused.
enum Opcode : uint8_t {
    kMove = 0x00,
    kAdd = 0x01,
    kSub = 0x02,
    kMul = 0x03,
    kDiv = 0x04,
    kMin = 0x05,
    kMax = 0x06,
    kMod = 0x07,
    kPow = 0x08,
    kStep = 0x09,
    kAtan2 = 0x0A,
    kAbs = 0x0B,
    kRcp = 0x0C,
    kSin = 0x0D,
    kCos = 0x0E,
    kTan = 0x0F,
    kAsin = 0x10,
    kAcos = 0x11,
    kAtan = 0x12,
    kSign = 0x13,
    kSqrt = 0x14,
    kRsqrt = 0x15,
    kExp = 0x16,
    kExp2 = 0x17,
    kLog = 0x18,
    kLog2 = 0x19,
    kFloor = 0x1A,
    kCeil = 0x1B,
    kFract = 0x1C,
    kEqual = 0x1D,
    kNotEqual = 0x1E,
    kLessThan = 0x1F,
    kLessEqual = 0x20,
    kFloatToInt = 0x21,
    kIntAdd = 0x30,
    kIntSub = 0x31,
    kIntMul = 0x32,
    kIntDiv = 0x33,
    kNot = 0x34,
    kOr = 0x35,
    kAnd = 0x36,
    kXor = 0x37,
    kIntEqual = 0x38,
    kIntNotEqual = 0x39,
    kIntLessThan = 0x3A,
    kIntLessEqual = 0x3B,
    kIntToFloat = 0x3C,
    kClearWhereZero = 0x3D,
    kHeader = 0x81,
    kEndBatch = 0x82,
    kConstant = 0x83,
    kSample = 0x84,
    kChannelX = 0x85,
    kChannelY = 0x86,
    kWriteOutput = 0x87,
    kSelect = 0x88,
    kIf = 0x89,
    kElse = 0x8A,
    kEndIf = 0x8B,
};

// Sampling flag (b1 of kSample): linear filtering.
inline constexpr uint8_t kSampleLinear = 1;

// A program as bytes: the records and the number of bytes that hold them
// (a header claiming more records than the bytes hold is refused).
struct ShaderIR {
    const uint8_t* bytes = nullptr;
    size_t size = 0;
};

// A channel descriptor: an image bound to a channel. format: low nibble the
// kind (0 four 8-bit channels stored B, G, R, A; 1 the same as 16-bit values
// on the 0..255 scale; 2 32-bit floats in channel order), high nibble the
// number of channels. stride: bytes from a row to the next, negative for a
// bottom-up image whose data then points at its last row. data null: not
// bound.
struct ChannelDescriptor {
    int16_t width = 0;
    int16_t height = 0;
    uint8_t format = 0;
    int32_t stride = 0;
    uint8_t* data = nullptr;

    static constexpr uint8_t kKind8Bit = 0;
    static constexpr uint8_t kKind16Bit = 1;
    static constexpr uint8_t kKindFloat = 2;
    static constexpr uint8_t kFourBytes = 0x40;
    static constexpr uint8_t kFourShorts = 0x41;
    static constexpr uint8_t makeFormat(int channels, uint8_t kind)
    {
        return static_cast<uint8_t>((channels & 0xF) << 4 | (kind & 0xF));
    }
    uint8_t kind() const { return format & 0xF; }
    int channels() const { return format >> 4; }
};

inline constexpr int kChannelCount = 16;

// The block of descriptors the interpreter is made with.
struct ChannelDescriptors {
    ChannelDescriptor channel[kChannelCount];
};

}  // namespace shaders
