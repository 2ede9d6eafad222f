#pragma once

// The numbers of the ABC 46.16 block format that test blocks are written with.

#include <cstdint>

namespace abctest {

constexpr uint16_t kMinorVersion = 16;
constexpr uint16_t kMajorVersion = 46;

enum class NsKind : uint8_t {
    Namespace = 0x08,
    Package = 0x16,
    PackageInternal = 0x17,
    Protected = 0x18,
    Explicit = 0x19,
    StaticProtected = 0x1A,
    Private = 0x05,
};

enum class MnKind : uint8_t {
    QName = 0x07,
    QNameA = 0x0D,
    RTQName = 0x0F,
    RTQNameA = 0x10,
    RTQNameL = 0x11,
    RTQNameLA = 0x12,
    Multiname = 0x09,
    MultinameA = 0x0E,
    MultinameL = 0x1B,
    MultinameLA = 0x1C,
    TypeName = 0x1D,
};

// Kinds of constant values (slot values and optional parameters); the namespace
// kinds above are value kinds too.
enum class ConstKind : uint8_t {
    Undefined = 0x00,
    Utf8 = 0x01,
    Int = 0x03,
    UInt = 0x04,
    Double = 0x06,
    False = 0x0A,
    True = 0x0B,
    Null = 0x0C,
};

enum class TraitKind : uint8_t {
    Slot = 0,
    Method = 1,
    Getter = 2,
    Setter = 3,
    Class = 4,
    Function = 5,
    Const = 6,
};

// Trait attributes: the high nibble of a trait's kind byte.
namespace TraitAttr {
constexpr uint8_t Final = 0x1;
constexpr uint8_t Override = 0x2;
constexpr uint8_t Metadata = 0x4;
}  // namespace TraitAttr

namespace MethodFlag {
constexpr uint8_t NeedArguments = 0x01;
constexpr uint8_t NeedActivation = 0x02;
constexpr uint8_t NeedRest = 0x04;
constexpr uint8_t HasOptional = 0x08;
constexpr uint8_t IgnoreRest = 0x10;
constexpr uint8_t Native = 0x20;
constexpr uint8_t SetDxns = 0x40;
constexpr uint8_t HasParamNames = 0x80;
}  // namespace MethodFlag

namespace ClassFlag {
constexpr uint8_t Sealed = 0x01;
constexpr uint8_t Final = 0x02;
constexpr uint8_t Interface = 0x04;
constexpr uint8_t ProtectedNs = 0x08;
}  // namespace ClassFlag

}  // namespace abctest
