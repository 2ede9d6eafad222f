// A folder of its own under the test's temporary directory, removed with
// everything in it when the test ends; files are written and read whole.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace core_test_files {

// The constructor creates a uniquely named directory and the object owns it until its destructor
// deletes the tree; the other methods take paths relative to it.
class TempFolder {
public:
    TempFolder()
    {
        std::string pattern = ::testing::TempDir() + "corefilesXXXXXX";
        // mkdtemp replaces the XXXXXX in place, so it needs a writable buffer, and returns null on
        // failure; m_path then stays empty and the destructor removes nothing.
        char* made = mkdtemp(pattern.data());
        EXPECT_NE(made, nullptr);
        m_path = made ? made : "";
    }
    ~TempFolder()
    {
        std::error_code ignored;
        if (!m_path.empty())
            std::filesystem::remove_all(m_path, ignored);
    }
    // A copy would delete the folder while the other object still uses it.
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const std::string& path() const { return m_path; }
    std::string file(const std::string& relative) const { return m_path + "/" + relative; }

    void write(const std::string& relative, const std::string& bytes) const
    {
        std::filesystem::create_directories(std::filesystem::path(file(relative)).parent_path());
        // The temporary stream closes at the end of this statement, so a following read sees all
        // the bytes.
        std::ofstream(file(relative), std::ios::binary) << bytes;
    }
    std::string read(const std::string& relative) const
    {
        std::ifstream in(file(relative), std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    bool exists(const std::string& relative) const { return std::filesystem::exists(file(relative)); }

private:
    std::string m_path;
};

}  // namespace core_test_files
