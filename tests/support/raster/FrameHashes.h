// The table of expected frame hashes (name, FNV-1a 64 of the rows) that the
// independent reference model writes and checks, and the comparison of a
// drawn canvas with it. On a mismatch the reference model is asked for its
// frame, so that the message names the first differing pixel and both values.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>

#include "tests/support/raster/MemoryCanvas.h"

namespace raster_test {

// Where the table, the reference script and the interpreter that runs it are.
struct FrameReference {
    std::string tablePath;
    std::string scriptPath;
    std::string python;
};

// name -> hash of a table file ('#' lines are comments).
std::map<std::string, uint64_t> readFrameHashes(const std::string& tablePath);

// Empty when the canvas's row hash is the table's for name; otherwise what
// differs: a missing entry, or the first pixel that differs from the
// reference's frame with both values.
std::optional<std::string> frameMismatch(MemoryCanvas& canvas, const std::string& name, const FrameReference& reference);

}  // namespace raster_test
