// One character cell of a classic text field: the UTF-16 code unit and the
// indices of its character and paragraph formats in the field's tables.
#pragma once

#include <cstdint>

struct EChar {
    uint16_t code;
    uint16_t charFormat;
    uint16_t paraFormat;
};

static_assert(sizeof(EChar) == 6, "cells are three 16-bit words");

constexpr uint16_t kCharLineFeed = 10;
constexpr uint16_t kCharCarriageReturn = 13;

constexpr bool isParagraphEnd(uint16_t code) {
    return code == kCharLineFeed || code == kCharCarriageReturn;
}
