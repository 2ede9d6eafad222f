/*
 * Reads a device description from name=value text and holds the one the process currently uses.
 * parse works line by line through a key table, stores each value by its field, then checks that
 * no key is missing and that the values fit together; the first problem ends it with a message.
 * read feeds a file's contents to parse. The current profile is separate, lock-guarded state that
 * falls back to the built-in phone when none is set.
 */
#include "host/base/DeviceProfile.h"

#include <array>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <fstream>
#include <mutex>
#include <sstream>

namespace host {

namespace {

// Tells storeProfileValue which member a key fills, and so whether its value is text, an idiom or
// a number.
enum class ProfileField {
    Model,
    Machine,
    SystemName,
    SystemVersion,
    Idiom,
    ScreenWidth,
    ScreenHeight,
    Scale,
    StatusBarHeight,
    KeyboardHeightPortrait,
    KeyboardHeightLandscape,
};

struct ProfileKey {
    std::string_view name;
    ProfileField field;
};

// Serves as both the list of accepted names and the list of required ones. A key added here must
// then appear in each profile text, and needs its own case in storeProfileValue.
constexpr std::array<ProfileKey, 11> kProfileKeys{{
    {"model", ProfileField::Model},
    {"machine", ProfileField::Machine},
    {"systemName", ProfileField::SystemName},
    {"systemVersion", ProfileField::SystemVersion},
    {"idiom", ProfileField::Idiom},
    {"screenWidth", ProfileField::ScreenWidth},
    {"screenHeight", ProfileField::ScreenHeight},
    {"scale", ProfileField::Scale},
    {"statusBarHeight", ProfileField::StatusBarHeight},
    {"keyboardHeightPortrait", ProfileField::KeyboardHeightPortrait},
    {"keyboardHeightLandscape", ProfileField::KeyboardHeightLandscape},
}};

// Largest screen side in points a profile may give; the scale is bounded too,
// so that pixel sizes stay well inside 32 bits.
constexpr float kMaxScreenSide = 16384;
// With both limits reached, a side is 131072 pixels.
constexpr float kMaxScale = 8;

// Dropping the carriage return lets files with CRLF line ends parse. The result is a view into the
// caller's text, not a copy.
std::string_view trimBlanks(std::string_view text) {
    const auto first = text.find_first_not_of(" \t\r");
    if (first == std::string_view::npos) {
        return {};
    }
    const auto last = text.find_last_not_of(" \t\r");
    return text.substr(first, last - first + 1);
}

// The whole text has to be one finite number: "20" passes, while "20pt", an empty value, "inf" and
// "nan" are refused. from_chars ignores the locale, so the decimal sign is a point everywhere.
bool parseNumber(std::string_view text, float& out) {
    const char* end = text.data() + text.size();
    auto [ptr, ec] = std::from_chars(text.data(), end, out);
    return ec == std::errc() && ptr == end && std::isfinite(out);
}

bool fail(std::string* error, int line, const std::string& why) {
    if (error) {
        *error = line > 0 ? "line " + std::to_string(line) + ": " + why : why;
    }
    return false;
}

// Works in two passes over the field: text and idiom are settled in the first switch, and whatever
// reaches its default must parse as a number before the second switch stores it.
bool storeProfileValue(DeviceProfile& profile, ProfileField field, std::string_view value,
                       std::string* error, int line) {
    float number = 0;
    switch (field) {
    case ProfileField::Model: profile.model = value; return true;
    case ProfileField::Machine: profile.machine = value; return true;
    case ProfileField::SystemName: profile.systemName = value; return true;
    case ProfileField::SystemVersion: profile.systemVersion = value; return true;
    case ProfileField::Idiom:
        if (value == "phone") {
            profile.idiom = InterfaceIdiom::Phone;
        } else if (value == "pad") {
            profile.idiom = InterfaceIdiom::Pad;
        } else {
            return fail(error, line, "idiom must be phone or pad");
        }
        return true;
    default: break;
    }
    if (!parseNumber(value, number)) {
        return fail(error, line, "not a number: " + std::string(value));
    }
    switch (field) {
    case ProfileField::ScreenWidth: profile.screenWidth = number; break;
    case ProfileField::ScreenHeight: profile.screenHeight = number; break;
    case ProfileField::Scale: profile.scale = number; break;
    case ProfileField::StatusBarHeight: profile.statusBarHeight = number; break;
    case ProfileField::KeyboardHeightPortrait: profile.keyboardHeightPortrait = number; break;
    case ProfileField::KeyboardHeightLandscape: profile.keyboardHeightLandscape = number; break;
    default: break;
    }
    return true;
}

// Runs after all lines are read, because the limits depend on several values and the keys may come
// in any order.
bool checkProfileRanges(const DeviceProfile& p, std::string* error) {
    if (!(p.screenWidth > 0 && p.screenWidth <= kMaxScreenSide && p.screenHeight > 0 &&
          p.screenHeight <= kMaxScreenSide)) {
        return fail(error, 0, "screen size out of range");
    }
    if (!(p.scale > 0 && p.scale <= kMaxScale)) {
        return fail(error, 0, "scale out of range");
    }
    // Using the shorter and longer side makes the limits independent of how the screen size is
    // given. For 320 by 480, the status bar must stay below 320, the portrait keyboard may reach
    // 480 and the landscape one 320.
    const float shortSide = std::fmin(p.screenWidth, p.screenHeight);
    const float longSide = std::fmax(p.screenWidth, p.screenHeight);
    if (!(p.statusBarHeight >= 0 && p.statusBarHeight < shortSide)) {
        return fail(error, 0, "status bar height out of range");
    }
    if (!(p.keyboardHeightPortrait >= 0 && p.keyboardHeightPortrait <= longSide &&
          p.keyboardHeightLandscape >= 0 && p.keyboardHeightLandscape <= shortSide)) {
        return fail(error, 0, "keyboard height out of range");
    }
    // A line "model=" gets through the line stage, since text values are stored as they come, so
    // emptiness is caught here.
    if (p.model.empty()) {
        return fail(error, 0, "empty model");
    }
    return true;
}

// Guards both the pointer below and the profile it leads to.
std::mutex g_profileLock;
// Null until the first setCurrent, and empty after resetCurrent; current treats both as "use the
// built-in phone".
std::optional<DeviceProfile>* g_currentProfile = nullptr;  // never freed: read until exit

}  // namespace

std::optional<DeviceProfile> DeviceProfile::parse(std::string_view text, std::string* error) {
    DeviceProfile profile;
    std::array<bool, kProfileKeys.size()> seen{};
    int lineNumber = 0;
    while (!text.empty()) {
        // Blank and comment lines count too, so reported numbers match the file.
        ++lineNumber;
        const auto newline = text.find('\n');
        // Without a final newline, find gives npos and substr takes the rest, so the last line is
        // still read.
        const std::string_view line = trimBlanks(text.substr(0, newline));
        text = newline == std::string_view::npos ? std::string_view{} : text.substr(newline + 1);
        // A # starts a comment only at the front of a line: in "scale=2 # double" it belongs to
        // the value, which then fails as a number.
        if (line.empty() || line.front() == '#') {
            continue;
        }
        // The first equals sign splits the line, so "model=a=b" gives the value "a=b".
        const auto equals = line.find('=');
        if (equals == std::string_view::npos) {
            fail(error, lineNumber, "expected name=value");
            return std::nullopt;
        }
        const std::string_view name = trimBlanks(line.substr(0, equals));
        const std::string_view value = trimBlanks(line.substr(equals + 1));
        size_t index = 0;
        // Names must match exactly, including case. The index found also selects the key's slot in
        // seen.
        while (index < kProfileKeys.size() && kProfileKeys[index].name != name) {
            ++index;
        }
        if (index == kProfileKeys.size()) {
            fail(error, lineNumber, "unknown key: " + std::string(name));
            return std::nullopt;
        }
        // A repeated key is an error, even with the same value, so neither line silently wins.
        if (seen[index]) {
            fail(error, lineNumber, "key given twice: " + std::string(name));
            return std::nullopt;
        }
        seen[index] = true;
        if (!storeProfileValue(profile, kProfileKeys[index].field, value, error, lineNumber)) {
            return std::nullopt;
        }
    }
    // Nothing is filled in by default; the first missing key in table order is the one reported.
    for (size_t i = 0; i < kProfileKeys.size(); ++i) {
        if (!seen[i]) {
            fail(error, 0, "missing key: " + std::string(kProfileKeys[i].name));
            return std::nullopt;
        }
    }
    if (!checkProfileRanges(profile, error)) {
        return std::nullopt;
    }
    return profile;
}

std::optional<DeviceProfile> DeviceProfile::read(const std::string& path, std::string* error) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        fail(error, 0, "cannot open " + path);
        return std::nullopt;
    }
    std::ostringstream contents;
    contents << in.rdbuf();
    return parse(contents.str(), error);
}

// Its values are not run through checkProfileRanges but meet its limits: 20 is below 320, 216
// within 480 and 162 within 320.
DeviceProfile DeviceProfile::builtInPhone() {
    DeviceProfile profile;
    profile.model = "iPhone";
    profile.machine = "iPhone2,1";
    profile.systemName = "iPhone OS";
    profile.systemVersion = "4.3";
    profile.idiom = InterfaceIdiom::Phone;
    profile.screenWidth = 320;
    profile.screenHeight = 480;
    profile.scale = 1;
    profile.statusBarHeight = 20;
    profile.keyboardHeightPortrait = 216;
    profile.keyboardHeightLandscape = 162;
    return profile;
}

// Returns a copy made under the lock, so a later setCurrent does not change what the caller holds.
DeviceProfile DeviceProfile::current() {
    std::lock_guard<std::mutex> hold(g_profileLock);
    if (g_currentProfile && g_currentProfile->has_value()) {
        return **g_currentProfile;
    }
    return builtInPhone();
}

// Stores the profile as given; the range checks belong to parse, so a profile built by hand has to
// keep those limits itself.
void DeviceProfile::setCurrent(const DeviceProfile& profile) {
    std::lock_guard<std::mutex> hold(g_profileLock);
    if (!g_currentProfile) {
        g_currentProfile = new std::optional<DeviceProfile>();
    }
    *g_currentProfile = profile;
}

void DeviceProfile::resetCurrent() {
    std::lock_guard<std::mutex> hold(g_profileLock);
    if (g_currentProfile) {
        // Empties the optional but keeps its allocation, which the next setCurrent reuses.
        g_currentProfile->reset();
    }
}

}  // namespace host
