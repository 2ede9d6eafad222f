// The bits of a compatibility record (the first word of the record that
// AvmCore::currentCompatibilityFlags answers) that the value classes test:
// behaviour that differs between content versions. The record of builtin
// code has every bit set.
#pragma once

#include <cstdint>

namespace tolvane {

enum CompatibilityFlag : uint32_t {
    // new on a slot that holds an object which is neither a class nor a
    // function constructs it anyway (TypeError 1007 for null) instead of
    // raising TypeError 1115.
    kCompatConstructAnySlotObject = 0x02,
    // The index rules of Vector.
    kCompatVectorIndexRules = 0x04,
    // bugzilla(504525) answers true.
    kCompatBugzilla504525 = 0x08,
    // "stringToNumberStopsAtEnd": the digit scan of number parsing stops at
    // the end of the number.
    kCompatStringToNumberStopsAtEnd = 0x10,
    // The numeric comparison of the array sort.
    kCompatNumericSortCompare = 0x20,
    // "signedZeroMinMax": Math.max and Math.min tell the signed zeros apart.
    kCompatSignedZeroMinMax = 0x100,
    // Indexed access of ByteArray.
    kCompatByteArrayIndexedAccess = 0x200,
    // localeCompare compares with the text of null and undefined.
    kCompatLocaleCompareNullText = 0x400,
    // decodeURI and decodeURIComponent accept four-byte UTF-8 sequences.
    kCompatDecodeFourByteUtf8 = 0x1000,
};

}  // namespace tolvane
