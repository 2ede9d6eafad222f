// The builtin type codes a Traits carries: which builtin class, if any, it
// describes. The core's conversions and type tests decide by them without
// looking further into the Traits.
#pragma once

#include <cstdint>

namespace tolvane {

// Code 0 stands for the untyped `*`, which has no Traits; no Traits carries
// it. Code 26 is carried by every Traits that is none of the builtin types
// (the classes of content and of the API packages, activations, scripts).
enum BuiltinType : int32_t {
    kBuiltinAny = 0,
    kBuiltinArray = 1,
    kBuiltinBoolean = 2,
    kBuiltinClass = 3,
    kBuiltinDate = 4,
    kBuiltinError = 5,
    kBuiltinFunction = 6,
    kBuiltinInt = 7,
    kBuiltinMath = 8,
    kBuiltinMethodClosure = 9,
    kBuiltinNamespace = 10,
    kBuiltinNull = 11,
    kBuiltinNumber = 12,
    kBuiltinObject = 13,
    kBuiltinQName = 14,
    kBuiltinRegExp = 15,
    kBuiltinString = 16,
    kBuiltinUint = 17,
    kBuiltinVector = 18,
    kBuiltinVectorDouble = 19,
    kBuiltinVectorInt = 20,
    kBuiltinVectorObject = 21,
    kBuiltinVectorUint = 22,
    kBuiltinVoid = 23,
    kBuiltinXMLList = 24,
    kBuiltinXML = 25,
    kBuiltinNone = 26,
};

// A set of builtin type codes: bit (code) for each member.
constexpr uint32_t builtinTypeBit(BuiltinType type)
{
    return uint32_t{1} << type;
}

}  // namespace tolvane
