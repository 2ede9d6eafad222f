// The buffer a movie's header allocates: a large one asks the system for
// large pages over its whole-page part (the load then takes a few faults per
// megabyte instead of hundreds). Checked in the flags of the mapping that
// holds the buffer, where the system has large pages at all.
#include "tests/player/swf/SwfTest.h"
#include "tests/support/swf/SwfCorruption.h"
#include "tests/support/swf/SwfMovieBuilder.h"
#include "tests/support/swf/SwfTags.h"

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

using namespace swftest;

constexpr uintptr_t kLargePage = uintptr_t{2} << 20;

// The VmFlags line of the mapping that holds address, or "" when none does.
std::string mappingFlags(uintptr_t address) {
    std::ifstream maps("/proc/self/smaps");
    std::string line;
    bool inside = false;
    while (std::getline(maps, line)) {
        uintptr_t from = 0;
        uintptr_t to = 0;
        char dash = 0;
        std::istringstream range(line);
        if (range >> std::hex >> from >> dash >> to && dash == '-') {
            inside = address >= from && address < to;
        } else if (inside && line.rfind("VmFlags:", 0) == 0) {
            return line;
        }
    }
    return "";
}

bool hasLargePageFlag(const std::string& flags) {
    return flags.find(" hg") != std::string::npos;
}

class MovieBufferTest : public SwfTest {};

TEST_F(MovieBufferTest, LargeBuffersAskForLargePages) {
    if (!std::filesystem::exists("/sys/kernel/mm/transparent_hugepage/enabled")) {
        GTEST_SKIP() << "no large pages on this system";
    }
    // (Where a small buffer lands, memory advised for an earlier large one
    // may keep its advice; so only the large case is checked.)
    SwfMovieBuilder builder;
    builder.add(fileAttributes(0)).add(showFrame()).add(end());
    for (const uint32_t declared : {uint32_t{4} << 20, uint32_t{12} << 20}) {
        SCOPED_TRACE(declared);
        const std::vector<uint8_t> file = withFileLength(builder.bytes(), declared);
        ScriptPlayer* m = movie("m");
        m->pushData(file.data(), static_cast<int32_t>(file.size()));
        ASSERT_EQ(m->m_loadState, 0);
        ASSERT_EQ(m->m_fileLength, static_cast<int32_t>(declared));
        const auto start = reinterpret_cast<uintptr_t>(m->m_script->data);
        const uintptr_t firstWhole = (start + kLargePage - 1) & ~(kLargePage - 1);
        const std::string flags = mappingFlags(firstWhole);
        EXPECT_TRUE(hasLargePageFlag(flags)) << flags;
        destroy(m);
    }
}

}  // namespace
