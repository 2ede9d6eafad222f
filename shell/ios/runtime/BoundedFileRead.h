// The whole of a bounded regular file: the descriptor start-up reads the
// application's descriptor through it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace runtime {

// The whole file when it is a regular file of at most limit bytes.
bool readBoundedFile(const std::string& path, size_t limit, std::vector<uint8_t>& out);

}  // namespace runtime
