#pragma once
// A test program's own fontconfig configuration: a temporary folder with a
// fontconfig file that lists only the font folders the program names (the
// system's configuration, whose parsing leaks inside the library, is never
// loaded, and lookups do not depend on the machine's fonts), made the
// current configuration before any test runs.

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace tyk::test {

// The DejaVu faces every device-font test uses.
inline constexpr const char* kDejaVuDir = "/usr/share/fonts/truetype/dejavu";

// (family asked for, family that stands in for it).
using FontAliases = std::vector<std::pair<std::string, std::string>>;

// Writes dir/fonts.conf listing fontDirs, a cache folder in dir and an
// alias rule per pair; answers its path.
std::string writeFontConfig(const std::string& dir, const std::vector<std::string>& fontDirs,
                            const FontAliases& aliases);
// Makes the file fontconfig's current configuration; false when it cannot
// be loaded.
bool useFontConfig(const std::string& confPath);

// A test environment that makes a folder named after prefix and the process,
// lets writeFiles fill it (answering the fontconfig file) and makes that file
// current; the folder goes when the program ends.
class PrivateFontConfig : public ::testing::Environment {
public:
    using Writer = std::function<std::string(const std::string& dir)>;
    PrivateFontConfig(std::string prefix, Writer writeFiles);
    // Only the DejaVu faces, with aliases.
    static PrivateFontConfig* dejaVu(std::string prefix, FontAliases aliases = {});

    void SetUp() override;
    void TearDown() override;

    std::filesystem::path dir;

private:
    std::string m_prefix;
    Writer m_write;
};

} // namespace tyk::test
