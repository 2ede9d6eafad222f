// Small helpers of the bundle cases: a temporary folder removed afterwards,
// files written into it, and text in the encodings the readers take.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

#include <unistd.h>

class FoundTempFolder {
public:
    // mkdtemp replaces the X characters in place, so pattern holds the real folder name after the
    // call. It needs writable memory, which the local string gives it.
    FoundTempFolder() {
        std::string pattern = testing::TempDir() + "host_found_XXXXXX";
        if (!mkdtemp(pattern.data())) {
            ADD_FAILURE() << "mkdtemp failed";
        }
        m_path = pattern;
    }
    // The error_code overload keeps remove_all from throwing out of a destructor; a folder that
    // cannot be removed is left behind without failing the case.
    ~FoundTempFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(m_path, ignored);
    }
    // A copy would remove the same folder a second time, perhaps while the other object still uses
    // it.
    FoundTempFolder(const FoundTempFolder&) = delete;
    FoundTempFolder& operator=(const FoundTempFolder&) = delete;

    const std::string& path() const { return m_path; }
    std::string operator/(std::string_view relative) const { return m_path + "/" + std::string(relative); }

    // Writes a file (making its folders) and answers its path.
    std::string write(std::string_view relative, std::string_view bytes) const {
        const std::string file = *this / relative;
        std::filesystem::create_directories(std::filesystem::path(file).parent_path());
        // The stream closes when the method returns, so a reader given the path does not meet
        // bytes still held in a buffer.
        std::ofstream out(file, std::ios::binary);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        return file;
    }

private:
    std::string m_path;
};

// UTF-8 text as UTF-16 bytes, optionally after a byte-order mark.
inline std::string foundUtf16Bytes(std::string_view utf8, bool bigEndian, bool withMark) {
    std::string out;
    auto unit = [&](uint32_t u) {
        const char high = static_cast<char>(u >> 8);
        const char low = static_cast<char>(u & 0xFF);
        out.push_back(bigEndian ? high : low);
        out.push_back(bigEndian ? low : high);
    };
    if (withMark) {
        unit(0xFEFF);
    }
    for (size_t i = 0; i < utf8.size();) {
        const auto lead = static_cast<unsigned char>(utf8[i]);
        uint32_t cp;
        size_t length;
        // The lead byte alone gives the sequence length. The text must be whole, well-formed
        // UTF-8, since continuation bytes are taken unchecked.
        if (lead < 0x80) {
            cp = lead;
            length = 1;
        } else if (lead < 0xE0) {
            cp = lead & 0x1F;
            length = 2;
        } else if (lead < 0xF0) {
            cp = lead & 0x0F;
            length = 3;
        } else {
            cp = lead & 0x07;
            length = 4;
        }
        for (size_t k = 1; k < length; ++k) {
            cp = cp << 6 | (static_cast<unsigned char>(utf8[i + k]) & 0x3F);
        }
        i += length;
        // Code points from 0x10000 up become a surrogate pair: U+1F3E0 less 0x10000 is 0xF3E0,
        // which gives 0xD800 + 0x3C = 0xD83C and 0xDC00 + 0x3E0 = 0xDFE0.
        if (cp >= 0x10000) {
            cp -= 0x10000;
            unit(0xD800 + (cp >> 10));
            unit(0xDC00 + (cp & 0x3FF));
        } else {
            unit(cp);
        }
    }
    return out;
}
