// Test helpers for results allocated with Krgc::systemAlloc: ownership that
// frees them, and conversions to comparable std types.
#pragma once

#include "vm/gc/SystemAlloc.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

struct SystemFreeDeleter {
    void operator()(void* p) const { Krgc::systemFree(p); }
};

template <typename T>
using Owned = std::unique_ptr<T, SystemFreeDeleter>;

inline std::string textOf(const char* s) {
    return s ? std::string(s) : std::string("<null>");
}

// The units of a zero-terminated UTF-16 string, terminator excluded.
inline std::vector<uint16_t> unitsOf(const uint16_t* units) {
    std::vector<uint16_t> out;
    for (; units && *units; ++units) {
        out.push_back(*units);
    }
    return out;
}

// A zero-terminated copy of units, for passing to the functions under test.
inline std::vector<uint16_t> terminated(std::vector<uint16_t> units) {
    units.push_back(0);
    return units;
}
