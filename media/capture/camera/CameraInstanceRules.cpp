#include "media/capture/camera/CameraInstanceRules.h"

#include <cerrno>
#include <cstdlib>

int32_t activityLevelForMotion(int32_t motion)
{
    int64_t level = (10000 - int64_t {100} * motion) / 60;
    return static_cast<int32_t>(level < 0 ? 0 : (level > 100 ? 100 : level));
}

bool CameraActivity::update(bool moving, uint32_t now, int32_t motionTimeout)
{
    if (moving) {
        lastActiveTime = now;
        if (active)
            return false;
        active = true;
        return true;
    }
    if (!active || static_cast<int64_t>(now - lastActiveTime) < motionTimeout)
        return false;
    active = false;
    return true;
}

std::string chooseDefaultCamera(std::string& saved, const std::function<std::optional<std::string>(int32_t)>& nameAt)
{
    for (int32_t i = 0; i <= 9998; ++i) {
        std::optional<std::string> name = nameAt(i);
        if (!name)
            return "0";
        if (name->empty())
            continue;
        if (!saved.empty()) {
            if (*name == saved)
                return std::to_string(i);
            continue;
        }
        std::string lower = *name;
        for (char& c : lower) {
            if (c >= 'A' && c <= 'Z')
                c = static_cast<char>(c - 'A' + 'a');
        }
        if (lower.find("vfw") != std::string::npos || lower.find("ati") != std::string::npos)
            continue;
        saved = *name;
        return std::to_string(i);
    }
    return "0";
}

std::optional<int32_t> cameraListPosition(const std::string& indexText)
{
    if (indexText.empty() || indexText.size() > 11)
        return std::nullopt;
    errno = 0;
    char* end = nullptr;
    long value = std::strtol(indexText.c_str(), &end, 10);
    if (errno != 0 || !end || *end != '\0' || value < INT32_MIN || value > INT32_MAX)
        return std::nullopt;
    if (std::to_string(value) != indexText)
        return std::nullopt;
    return static_cast<int32_t>(value);
}
