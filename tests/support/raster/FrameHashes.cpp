/*
 * Checks a canvas against a table of known frame hashes and explains a mismatch. frameMismatch
 * reads the table, compares hashes and returns nothing when they match. Only on a mismatch does it
 * run the reference script, which dumps the expected frame to a temporary file, and look for the
 * first pixel that differs. Failing to get that frame still yields a message with both hashes.
 */
#include "tests/support/raster/FrameHashes.h"

#include <cstdio>
#include <cstdlib>
#include <unistd.h>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <vector>

namespace raster_test {

namespace {

// The reference's frame as raw rows, or empty when it cannot be had.
std::vector<uint8_t> referenceFrame(const std::string& name, const FrameReference& reference) {
    const std::filesystem::path file =
        std::filesystem::temp_directory_path() / ("raster-reference-" + std::to_string(::getpid()) + ".raw");
    // The quotes keep a path with spaces as one argument, and the script's own output is
    // discarded.
    const std::string command = reference.python + " '" + reference.scriptPath + "' --dump '" + name + "' '" +
                                file.string() + "' >/dev/null 2>&1";
    if (std::system(command.c_str()) != 0)
        return {};
    std::ifstream in(file, std::ios::binary);
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::filesystem::remove(file);
    return bytes;
}

std::string hex(uint64_t value) {
    std::ostringstream out;
    out << std::hex << value;
    return out.str();
}

}  // namespace

std::map<std::string, uint64_t> readFrameHashes(const std::string& tablePath)
{
    std::map<std::string, uint64_t> hashes;
    std::ifstream file(tablePath);
    std::string line;
    while (std::getline(file, line)) {
        // Blank lines and # lines are skipped. Other lines hold a name and a hexadecimal hash, so
        // "ff" is read as 255; a hash that is not a number makes stoull throw. A repeated name
        // keeps its last hash, and a table that cannot be opened gives an empty map.
        if (line.empty() || line[0] == '#')
            continue;
        std::istringstream fields(line);
        std::string name;
        std::string hash;
        fields >> name >> hash;
        hashes[name] = std::stoull(hash, nullptr, 16);
    }
    return hashes;
}

std::optional<std::string> frameMismatch(MemoryCanvas& canvas, const std::string& name, const FrameReference& reference)
{
    const std::map<std::string, uint64_t> hashes = readFrameHashes(reference.tablePath);
    const auto entry = hashes.find(name);
    if (entry == hashes.end())
        return name + ": no entry in " + reference.tablePath;
    const uint64_t hash = canvas.hashRows();
    if (hash == entry->second)
        return std::nullopt;
    std::string message = name + ": hash " + hex(hash) + ", table " + hex(entry->second);
    const std::vector<uint8_t> expected = referenceFrame(name, reference);
    const int32_t size = MemoryCanvas::bytesPerPixel(canvas.pixelFormat());
    // An empty result from a failed script is caught here too, before the loops index into the
    // bytes.
    if (expected.size() != static_cast<size_t>(canvas.width()) * canvas.height() * size)
        return message + " (the reference frame could not be had)";
    for (int32_t y = 0; y < canvas.height(); ++y) {
        for (int32_t x = 0; x < canvas.width(); ++x) {
            const uint8_t* ours = canvas.pixelAddress(x, y);
            // The dump is read as tightly packed rows, with no padding between them, whereas the
            // canvas finds its own address for each pixel.
            const uint8_t* theirs = expected.data() + (static_cast<size_t>(y) * canvas.width() + x) * size;
            uint32_t a = 0;
            uint32_t b = 0;
            // Runs from the last byte to the first, so byte 0 ends up lowest: the bytes 10 20 30
            // 40 in hexadecimal become 40302010 in the message.
            for (int32_t k = size - 1; k >= 0; --k) {
                a = a << 8 | ours[k];
                b = b << 8 | theirs[k];
            }
            if (a != b)
                return message + "; first differing pixel (" + std::to_string(x) + ", " + std::to_string(y) +
                       "): " + hex(a) + ", reference " + hex(b);
        }
    }
    return message + " (the reference's frame has the same pixels: the table is stale)";
}

}  // namespace raster_test
