// Generated hostile AMF0 values for the readers of command messages, each
// as the fourth value of an "onStatus" command (name, transaction id 0,
// null): nesting 100,000 objects deep, a long string as large as a 24-bit
// message size lets it be, an object of 1,000,000 properties, an object
// followed by 500 values more, and references to indices never made.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace testsupport {

struct HostileAmfCase {
    const char* what;
    std::vector<uint8_t> payload;
};

// "onStatus", 0, null, then the given value bytes.
inline std::vector<uint8_t> amfStatusWith(const std::vector<uint8_t>& value)
{
    std::vector<uint8_t> out = {0x02, 0x00, 0x08, 'o', 'n', 'S', 't', 'a', 't', 'u', 's',
                                0x00, 0, 0, 0, 0, 0, 0, 0, 0, 0x05};
    out.insert(out.end(), value.begin(), value.end());
    return out;
}

inline std::vector<HostileAmfCase> hostileAmfStatusCases()
{
    std::vector<HostileAmfCase> cases;
    {
        std::vector<uint8_t> value;
        constexpr int kDepth = 100000;
        for (int k = 0; k < kDepth; ++k)
            value.insert(value.end(), {0x03, 0x00, 0x01, 'a'});
        value.push_back(0x05);
        for (int k = 0; k < kDepth; ++k)
            value.insert(value.end(), {0x00, 0x00, 0x09});
        cases.push_back({"nesting 100,000 deep", amfStatusWith(value)});
    }
    {
        constexpr uint32_t kLength = 0xFFFFFF - 64;
        std::vector<uint8_t> value = {0x0C, kLength >> 24, (kLength >> 16) & 0xFF, (kLength >> 8) & 0xFF,
                                      kLength & 0xFF};
        value.resize(value.size() + kLength, 'x');
        cases.push_back({"a string of almost 16 MB", amfStatusWith(value)});
    }
    {
        std::vector<uint8_t> value = {0x03};
        for (uint32_t k = 0; k < 1000000; ++k) {
            const std::string name = "p" + std::to_string(k);
            value.push_back(0);
            value.push_back(static_cast<uint8_t>(name.size()));
            value.insert(value.end(), name.begin(), name.end());
            value.insert(value.end(), {0x01, 0x01});
        }
        value.insert(value.end(), {0x00, 0x00, 0x09});
        cases.push_back({"1,000,000 properties", amfStatusWith(value)});
    }
    {
        std::vector<uint8_t> value = {0x03, 0x00, 0x04, 'c', 'o', 'd', 'e', 0x02, 0x00, 0x01, 'x', 0x00, 0x00, 0x09};
        for (int k = 0; k < 500; ++k)
            value.insert(value.end(), {0x01, 0x00});
        cases.push_back({"more than 64 values", amfStatusWith(value)});
    }
    {
        std::vector<uint8_t> value = {0x03, 0x00, 0x01, 'r', 0x07, 0xFF, 0xFE, 0x00, 0x00, 0x09, 0x07, 0x12, 0x34};
        cases.push_back({"references to unknown indices", amfStatusWith(value)});
    }
    return cases;
}

}  // namespace testsupport
