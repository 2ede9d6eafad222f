#include "vm/core/OpcodeTable.h"

#include "vm/core/AbcOpcodes.h"

#include <array>

namespace tolvane {

namespace {

// "0xNN" with a NUL, for every code.
constexpr size_t kHexNameBytes = sizeof("0x00");

constexpr auto kHexNames = [] {
    constexpr char kDigits[] = "0123456789ABCDEF";
    std::array<std::array<char, kHexNameBytes>, kOpcodeCount> names{};
    for (size_t code = 0; code < kOpcodeCount; ++code)
        names[code] = {'0', 'x', kDigits[code >> 4], kDigits[code & 0xF], '\0'};
    return names;
}();

constexpr std::array<OpcodeInfo, kOpcodeCount> buildTable()
{
    std::array<OpcodeInfo, kOpcodeCount> table{};
    for (size_t code = 0; code < kOpcodeCount; ++code)
        table[code] = OpcodeInfo{-1, 0, 0, 0, kHexNames[code].data()};
#define ABC_OPCODE_ENTRY(mnemonic, code, operands, canThrow, stack) \
    table[code] = OpcodeInfo{operands, canThrow, stack, 0, #mnemonic};
    ABC_OPCODE_LIST(ABC_OPCODE_ENTRY)
#undef ABC_OPCODE_ENTRY
    return table;
}

}  // namespace

constinit const std::array<OpcodeInfo, kOpcodeCount> opcodeInfo = buildTable();

}  // namespace tolvane
