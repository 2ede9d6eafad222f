// The command stream of the drawing recorder: record types, their lengths in
// 32-bit words and the byte position of every field.
//
// Records lie back to back in one buffer of 32-bit words; byte 0 is the
// type, byte 1 the length in words, and every reader steps by that length.
// Records that hold pointers (gradient, bitmap and shader fills) give each
// pointer as many words as a pointer takes on this host, so their lengths
// follow from sizeof(void*); pointer fields are read and written with
// memcpy because a record may start on any word.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace drawing {

using Word = uint32_t;

constexpr size_t kPointerWords = sizeof(void*) / sizeof(Word);
static_assert(kPointerWords * sizeof(Word) == sizeof(void*));

enum CommandType : uint8_t {
    kCommandSolidFill = 0,
    kCommandGradientFill = 1,
    kCommandMove = 2,
    kCommandLine = 3,
    kCommandCurve = 4,
    kCommandLineStyle = 5,
    kCommandEndFill = 6,
    kCommandBitmapFill = 7,
    kCommandShaderFill = 8,
    kCommandPath = 9,
    kCommandTriangles = 10,
    kCommandMarker = 11,
};
constexpr int kCommandTypeCount = 12;

// Field positions in bytes from the record's start.
namespace field {
constexpr size_t kType = 0;
constexpr size_t kLength = 1;
// Solid fill.
constexpr size_t kSolidNoColour = 4;
constexpr size_t kSolidLineFlag = 5;
constexpr size_t kSolidAlpha = 6;
constexpr size_t kSolidColour = 8;
// Gradient fill.
constexpr size_t kGradientNoFill = 4;
constexpr size_t kGradientLineFlag = 5;
constexpr size_t kGradientKind = 6;
constexpr size_t kGradientMatrix = 8;
constexpr size_t kGradientRecord = kGradientMatrix + sizeof(void*);
constexpr size_t kGradientOptions = kGradientRecord + sizeof(void*);
// Move, line, curve.
constexpr size_t kMoveImplicit = 2;
constexpr size_t kLinePen = 3;
constexpr size_t kX = 4;
constexpr size_t kY = 8;
constexpr size_t kAnchorX = 12;
constexpr size_t kAnchorY = 16;
// Line style.
constexpr size_t kStyleNoLine = 2;
constexpr size_t kStyleMiter = 4;
constexpr size_t kStyleFlags = 6;
constexpr size_t kStyleWidth = 8;
constexpr size_t kStyleAlpha = 10;
constexpr size_t kStyleColour = 12;
// Bitmap and shader fills.
constexpr size_t kFillAlwaysOne = 4;
constexpr size_t kFillLineFlag = 5;
constexpr size_t kBitmapClamp = 6;
constexpr size_t kBitmapSmooth = 7;
constexpr size_t kFillMatrix = 8;
constexpr size_t kBitmapLink = kFillMatrix + sizeof(void*);
constexpr size_t kShaderReference = kFillMatrix + sizeof(void*);
constexpr size_t kShaderInterpreters = kShaderReference + sizeof(void*);
// Path: command range, coordinate range, winding, continuation.
constexpr size_t kPathFirstCommand = 4;
constexpr size_t kPathEndCommand = 8;
constexpr size_t kPathFirstCoordinate = 12;
constexpr size_t kPathEndCoordinate = 16;
constexpr size_t kPathWinding = 20;
constexpr size_t kPathContinuation = 24;
// Triangles: vertex, index and uvt ranges, culling.
constexpr size_t kTrianglesFirstVertex = 4;
constexpr size_t kTrianglesEndVertex = 8;
constexpr size_t kTrianglesFirstIndex = 12;
constexpr size_t kTrianglesEndIndex = 16;
constexpr size_t kTrianglesFirstUvt = 20;
constexpr size_t kTrianglesEndUvt = 24;
constexpr size_t kTrianglesCulling = 28;
}  // namespace field

constexpr size_t wordsFor(size_t bytes) {
    return (bytes + sizeof(Word) - 1) / sizeof(Word);
}

// Words per record type.
constexpr uint8_t kCommandWords[kCommandTypeCount] = {
    3,
    static_cast<uint8_t>(wordsFor(field::kGradientOptions + sizeof(Word))),
    3,
    3,
    5,
    4,
    1,
    static_cast<uint8_t>(wordsFor(field::kBitmapLink + sizeof(void*))),
    static_cast<uint8_t>(wordsFor(field::kShaderInterpreters + sizeof(void*))),
    7,
    8,
    1,
};
// With one-word pointers the lengths are 5, 4 and 5.
static_assert(kCommandWords[kCommandGradientFill] == 3 + 2 * kPointerWords);
static_assert(kCommandWords[kCommandBitmapFill] == 2 + 2 * kPointerWords);
static_assert(kCommandWords[kCommandShaderFill] == 2 + 3 * kPointerWords);
static_assert(field::kTrianglesCulling + sizeof(Word) == kCommandWords[kCommandTriangles] * sizeof(Word));
static_assert(field::kPathContinuation + sizeof(Word) == kCommandWords[kCommandPath] * sizeof(Word));

// The first buffer and its growth.
constexpr size_t kFirstBufferWords = 280;
constexpr size_t kGrowthNumerator = 3;
constexpr size_t kGrowthDenominator = 2;
// A buffer of this many words or more aborts as an object too large.
constexpr size_t kMaxBufferWords = size_t{1} << 30;

// Stroke flags of a line style.
constexpr uint16_t kStrokeScaleMask = 0x6;
constexpr uint16_t kStrokeScaleVertical = 0x2;
constexpr uint16_t kStrokeScaleHorizontal = 0x4;
constexpr uint16_t kStrokeScaleNone = 0x6;
constexpr uint16_t kStrokeJointMask = 0x30;
constexpr uint16_t kStrokeJointMiter = 0x20;

// Alphas are percent x 255; opaque is 25500.
constexpr int32_t kOpaqueAlpha = 25500;
// Widths are clamped to 255 pixels, 5100 twips.
constexpr int32_t kMaxWidthPixels = 255;
constexpr int32_t kTwipsPerPixel = 20;
// Gradients take at most 16 stops with ratios 0..255.
constexpr int32_t kMaxGradientStops = 16;
constexpr int32_t kMaxGradientRatio = 255;

}  // namespace drawing

namespace drawing {

// Field access at a byte position of a record.
template <typename T>
inline T readField(const Word* record, size_t byte)
{
    T value;
    std::memcpy(&value, reinterpret_cast<const uint8_t*>(record) + byte, sizeof(T));
    return value;
}
template <typename T>
inline void writeField(Word* record, size_t byte, T value)
{
    std::memcpy(reinterpret_cast<uint8_t*>(record) + byte, &value, sizeof(T));
}
inline uint8_t recordType(const Word* record)
{
    return readField<uint8_t>(record, field::kType);
}
inline uint8_t recordWords(const Word* record)
{
    return readField<uint8_t>(record, field::kLength);
}
// The record after this one: every reader steps by the length byte.
inline const Word* nextRecord(const Word* record)
{
    return record + recordWords(record);
}

}  // namespace drawing
