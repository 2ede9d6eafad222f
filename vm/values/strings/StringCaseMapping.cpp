// toLowerCase and toUpperCase of a whole string: unit by unit, one unit for
// one, into a new string of the same length that is dropped again when no
// unit changed.
#include "vm/values/strings/String.h"

#include "vm/gc/GC.h"
#include "vm/values/strings/UnicodeCase.h"

#include <cstring>

namespace tolvane {
namespace {

using CaseMap = uint16_t (*)(uint16_t);

// The units of a string that was just created to be filled.
template <class Unit>
Unit* unitsToFill(String* string)
{
    return static_cast<Unit*>(const_cast<void*>(string->chars()));
}

// Maps count units into out; answers whether any unit changed.
template <class In, class Out>
bool mapUnits(const In* in, Out* out, int32_t count, CaseMap map)
{
    bool changed = false;
    for (int32_t i = 0; i < count; ++i) {
        const uint16_t mapped = map(in[i]);
        assert(mapped <= static_cast<Out>(~Out{0}) && "an 8-bit result holds every mapped unit");
        out[i] = static_cast<Out>(mapped);
        changed |= mapped != in[i];
    }
    return changed;
}

String* mapCase(String* string, CaseMap map)
{
    const int32_t length = string->length();
    if (length == 0)
        return string;
    // Every Latin-1 unit but 0xFF maps inside 0x00..0xFE, and ASCII into ASCII.
    const bool wide = !string->is8Bit() || std::memchr(string->chars8(), 0xFF, static_cast<size_t>(length));
    const int32_t width = wide ? String::kWidth16 : String::kWidth8;
    String* result = String::createDynamic(Krgc::GC::GetGC(string), nullptr, length, width,
                                           string->is8Bit() && string->isSevenBit(), 0);
    // The allocation may have given the string a buffer of its own: read its
    // characters afterwards.
    const CodeUnitView in = string->view();
    const bool changed = in.visit([&](auto* units, int32_t) {
        return wide ? mapUnits(units, unitsToFill<uint16_t>(result), length, map)
                    : mapUnits(units, unitsToFill<uint8_t>(result), length, map);
    });
    return changed ? result : string;
}

}  // namespace

String* String::toLowerCase()
{
    return mapCase(this, unicodeToLowerCase);
}

String* String::toUpperCase()
{
    return mapCase(this, unicodeToUpperCase);
}

}  // namespace tolvane
