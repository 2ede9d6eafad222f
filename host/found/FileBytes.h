// Reading a whole file of outside bytes with a size bound, for the readers
// of this folder.
#pragma once

#include <cstddef>
#include <optional>
#include <string>

namespace host {

// The whole of a file of at most maxBytes bytes; none (with the reason) when
// it cannot be opened or read, is not a regular file, or is larger.
std::optional<std::string> readWholeFile(const std::string& path, size_t maxBytes, std::string* error);
// The same from an open descriptor (left open); `name` labels the reasons.
std::optional<std::string> readWholeDescriptor(int fd, const std::string& name, size_t maxBytes, std::string* error);

}  // namespace host
