// A fresh temporary folder for one test, removed with everything in it.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <string>

namespace hosttest {

class TempFolder {
public:
    TempFolder() {
        std::string pattern = (std::filesystem::temp_directory_path() / "hostui-XXXXXX").string();
        // mkdtemp replaces the X's in place, so pattern then holds the real name. On failure
        // m_path stays empty.
        if (mkdtemp(pattern.data())) {
            m_path = pattern;
        }
    }
    ~TempFolder() {
        std::error_code ignored;
        if (!m_path.empty()) {
            // The error_code overload reports failures without throwing, which a destructor must
            // not do.
            std::filesystem::remove_all(m_path, ignored);
        }
    }
    // A copy would remove the folder while the other object still uses it.
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const std::string& path() const { return m_path; }
    std::string file(const std::string& name) const { return (std::filesystem::path(m_path) / name).string(); }

private:
    std::string m_path;
};

}  // namespace hosttest
