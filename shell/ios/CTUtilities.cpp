/*
 * Holds the shell's device helpers: orientation, display scale, battery level, name tables, line
 * splitting, error alerts and the exit. The changing values sit in one process-wide UtilityState,
 * which resetProcessState puts back to its defaults. A rotation takes two steps:
 * interfaceWillRotateToOrientation posts a notice and schedules a timer, and only
 * interfaceDidRotateToOrientation stores the new value. Battery answers are read afresh from the
 * power-supply folder on each call, and a file that is absent or malformed gives no value rather
 * than zero.
 */
#include "shell/ios/CTUtilities.h"

#include "host/base/ProcessExit.h"
#include "host/found/Bundle.h"
#include "host/runloop/NotificationCenter.h"
#include "host/runloop/Timer.h"
#include "host/ui/Alert.h"
#include "host/ui/Screen.h"
#include "shell/ios/CTAppDescriptor.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace {

constexpr const char* kDefaultPowerSupplyFolder = "/sys/class/power_supply";

struct UtilityState {
    // 1 is portrait in the numbering of stringForInterfaceOrientation.
    int32_t orientation = 1;
    // Empty until scale() first works it out, then kept.
    std::optional<float> scale;
    std::string powerSupplyFolder = kDefaultPowerSupplyFolder;
    void* tracer = nullptr;
    bool tracerDisabled = false;
};

UtilityState& utilityState()
{
    static UtilityState state;
    return state;
}

// The object the rotation notifications carry: the class itself.
const char s_utilitiesClass = 0;

// The message names by number (index 0 is number 1).
constexpr const char* kLocalizedIds[] = {
    "IDS_CONSOLE_CASE",
    "IDS_CONSOLE_SANDBOX",
    "IDS_CONSOLE_NOT_PERMITTED",
    "IDS_CONSOLE_TITLE",
    "IDS_CONSOLE_QXCOMMAND_HALTED",
    "IDS_CONSOLE_URL_HALTED",
    "IDS_CONSOLE_SECURITY_CONTEXT",
    "IDS_CONSOLE_SECURITY_NULL",
    "IDS_CONSOLE_SECURITY_PLAYER",
    "IDS_CONSOLE_WARN_NO_PROP",
    "IDS_CONSOLE_WARN_NOT_A_FUNC",
    "IDS_CONSOLE_WARN_NOT_DEFINED",
    "IDS_CONSOLE_WARN_400",
    "IDS_CONSOLE_WARN_401",
    "IDS_CONSOLE_WARN_402",
    "IDS_CONSOLE_WARN_403",
    "IDS_CONSOLE_WARN_404",
    "IDS_CONSOLE_WARN_405",
    "IDS_CONSOLE_WARN_406",
    "IDS_CONSOLE_WARN_500",
    "IDS_CONSOLE_WARN_501",
    "IDS_CONSOLE_WARN_502",
    "IDS_CONSOLE_WARN_503",
    "IDS_CONSOLE_WARN_504",
    "IDS_CONSOLE_WARN_505",
    "IDS_CONSOLE_WARN_NO_CONNECT",
    "IDS_CONSOLE_WARN_FAIL_ALLOCATE_URL",
    "IDS_CONSOLE_WARN_CORRUPT_DATA",
    "IDS_CONSOLE_WARN_FAIL_PLACE",
    "IDS_CONSOLE_WARN_FAIL_PLACE_MISSING_CHAR",
    "IDS_CONSOLE_WARN_FTP_FILE",
    "IDS_CONSOLE_WARN_HTTP_REQUEST",
    "IDS_CONSOLE_WARN_HTTP_QUERY",
    "IDS_CONSOLE_WARN_HTTP_SEND",
    "IDS_CONSOLE_WARN_NET_CONNECT",
    "IDS_CONSOLE_WARN_NET_OPEN",
    "IDS_CONSOLE_WARN_UNKNOWN_DOWNLOAD_TYPE",
    "IDS_CONSOLE_WARN_BAD_PORT",
    "IDS_CONSOLE_WARN_WARNING_LIMIT",
    "IDS_CONSOLE_WARN_UNDECLARED_PROP",
    "IDS_CONSOLE_WARN_UNDECLARED_VAR",
    "IDS_CONSOLE_WARN_SOCKET_ERROR",
    "IDS_CONSOLE_WARN_STACK",
    "IDS_CONSOLE_WARN_HOST",
    "IDS_CONSOLE_WARN_GENERIC_HOST",
    "IDS_CONSOLE_WARN_EXCEPTION",
    "IDS_CONSOLE_WARN_HTTP_STATUS",
    "IDS_CONSOLE_WARN_NO_URL",
    "IDS_CONSOLE_SECURITY_DIALOG",
    "IDS_CONSOLE_LOCAL_OUTBOUND",
    "IDS_CONSOLE_LOCAL_INBOUND",
    "IDS_CONSOLE_WARN_AVM1_LOADED_AVM2",
    "IDS_CONSOLE_WINDOW_HALTED",
    "IDS_CONSOLE_ALLOW_NETWORK",
    "IDS_CONSOLE_NO_POLICY_FILE",
    "IDS_CONSOLE_BAD_POLICY_FILE",
    "IDS_CONSOLE_PREFIX_OK",
    "IDS_CONSOLE_PREFIX_WARNING",
    "IDS_CONSOLE_PREFIX_ERROR",
    "IDS_CONSOLE_GOOD_POLICY_FILE",
    "IDS_CONSOLE_BAD_POLICY_FILE_TYPE",
    "IDS_CONSOLE_NO_POLICY_FILE_TYPE",
    "IDS_CONSOLE_POLICY_FILE_NO_HEADERS",
    "IDS_CONSOLE_POLICY_FILE_REDIRECT",
    "IDS_CONSOLE_POLICY_FILE_CROSS_DOMAIN",
    "IDS_CONSOLE_TOP_URL",
    "IDS_CONSOLE_META_POLICY_HDR_UNKNOWN",
    "IDS_CONSOLE_META_POLICY_HDR_FTP",
    "IDS_CONSOLE_META_POLICY_HDR_CONFLICT",
    "IDS_CONSOLE_META_POLICY_HDR_PREV",
    "IDS_CONSOLE_POLICY_FILE_NONE_THIS_RSP",
    "IDS_CONSOLE_POLICY_FILE_SITE_NONMASTER",
    "IDS_CONSOLE_META_POLICY_BAD_BY_TYPE",
    "IDS_CONSOLE_META_POLICY_BAD_BY_FTP",
    "IDS_CONSOLE_META_POLICY_BAD_THIS_RESPONSE",
    "IDS_CONSOLE_META_POLICY_FILE_UNKNOWN",
    "IDS_CONSOLE_META_POLICY_FILE_PREV",
    "IDS_CONSOLE_META_POLICY_DEFAULT",
    nullptr,  // 79 has no name
    "IDS_CONSOLE_POLICY_FILE_SOCK_TIMEOUT",
    "IDS_CONSOLE_META_POLICY_IMPLICIT",
    "IDS_CONSOLE_META_POLICY_REJECT",
    "IDS_CONSOLE_POLICY_FILE_TOO_BIG",
    "IDS_CONSOLE_MASTER_SELF_INVALIDATED",
    "IDS_CONSOLE_POLICY_FILE_BAD_PORT_SPEC",
    "IDS_CONSOLE_POLICY_FILE_BAD_ALLOW",
    "IDS_CONSOLE_REQUEST_ALLOWED_BY_POLICY",
    "IDS_CONSOLE_REQUEST_DENIED_NO_POLICY",
    "IDS_CONSOLE_SOCKET_UNAVAILABLE",
    "IDS_CONSOLE_NO_ASFUNCTION",
    "IDS_CONSOLE_POLICY_BAD_SECURE_ATTR",
    "IDS_CONSOLE_POLICY_SOCK_SECURE_ATTR",
    "IDS_CONSOLE_POLICY_REASON_DATA",
    "IDS_CONSOLE_POLICY_REASON_HEADERS",
    "IDS_CONSOLE_QUESTIONABLE_SCRIPTING",
    "IDS_CONSOLE_WARN_ALLOW_NEVER",
    "IDS_CONSOLE_WARN_ALLOW_SAMEDOM",
    "IDS_CONSOLE_WARN_3D_SURFACE_TOO_BIG",
    "IDS_CONSOLE_WARN_FILTER_TOO_BIG",
    "IDS_CONSOLE_FORCE_DOWNLOAD_WAS_SET",
    "IDS_CONSOLE_USER_ACTION_REQUIRED",
};
// Stops the build when an entry is added or lost, which would shift the number of each name after
// it.
static_assert(sizeof kLocalizedIds / sizeof kLocalizedIds[0] == 101);

// Reads the first line only and strips spaces and line ends from its end, not its start. A file
// that cannot be opened or is empty gives nothing, while a blank first line gives an empty string.
std::optional<std::string> readTrimmed(const std::filesystem::path& path)
{
    std::ifstream in(path);
    std::string text;
    if (!in || !std::getline(in, text))
        return std::nullopt;
    while (!text.empty() && (text.back() == ' ' || text.back() == '\n' || text.back() == '\r'))
        text.pop_back();
    return text;
}

// The first battery the kernel lists (in name order), or none.
std::optional<std::filesystem::path> firstBattery()
{
    // With an error code the iterator's constructor does not throw for a missing folder; the
    // listing is just empty and no battery is found.
    std::error_code error;
    std::vector<std::filesystem::path> sources;
    for (const auto& entry : std::filesystem::directory_iterator(utilityState().powerSupplyFolder, error))
        sources.push_back(entry.path());
    // Directory order is unspecified, so sorting makes the choice repeatable: "BAT0" is taken
    // before "BAT1".
    std::sort(sources.begin(), sources.end());
    for (const std::filesystem::path& source : sources) {
        // An unreadable type compares unequal to "Battery", so that source is skipped.
        if (readTrimmed(source / "type") == std::optional<std::string>("Battery"))
            return source;
    }
    return std::nullopt;
}

// The whole text must be a number: "87" gives 87, while "87%" gives nothing because stof used only
// two of its three characters.
std::optional<float> numberIn(const std::filesystem::path& path)
{
    std::optional<std::string> text = readTrimmed(path);
    if (!text || text->empty())
        return std::nullopt;
    // stof throws on text that is no number and on a value out of range; both become no value.
    try {
        size_t used = 0;
        const float value = std::stof(*text, &used);
        return used == text->size() ? std::optional<float>(value) : std::nullopt;
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

}  // namespace

// Keeps answering the old orientation between the two steps of a rotation.
int32_t CTUtilities::orientation()
{
    return utilityState().orientation;
}

// 3 and 4 are the two landscape values in the interface numbering.
bool CTUtilities::orientationIsLandscape()
{
    const int32_t current = orientation();
    return current == 3 || current == 4;
}

// Only the address matters, as an identity for posting and observing; the value behind it is not
// read.
const void* CTUtilities::notificationObject()
{
    return &s_utilitiesClass;
}

// A rotation to the stored orientation posts nothing. Otherwise observers of the first notice
// still read the old value, since storing the new one is left to the timer.
void CTUtilities::interfaceWillRotateToOrientation(int32_t orientation)
{
    if (orientation == utilityState().orientation)
        return;
    host::NotificationCenter::defaultCenter().post(kWillRotateNotification, notificationObject());
    host::Timer::scheduleSeconds(kRotationNoticeSeconds, false,
                                 [orientation](host::Timer&) { interfaceDidRotateToOrientation(orientation); });
}

void CTUtilities::interfaceDidRotateToOrientation(int32_t orientation)
{
    // Stored before the notice is posted, so observers that ask for the orientation get the new
    // one.
    utilityState().orientation = orientation;
    host::NotificationCenter::defaultCenter().post(kDidRotateNotification, notificationObject());
}

// Device orientations count from 0, so the number is the index. Do not mix them with interface
// orientations: 3 is landscape left here but landscape right there.
std::string CTUtilities::stringForDeviceOrientation(int32_t orientation)
{
    static constexpr const char* kNames[] = {
        "UIDeviceOrientationUnknown",        "UIDeviceOrientationPortrait",
        "UIDeviceOrientationPortraitUpsideDown", "UIDeviceOrientationLandscapeLeft",
        "UIDeviceOrientationLandscapeRight", "UIDeviceOrientationFaceUp",
        "UIDeviceOrientationFaceDown",
    };
    if (orientation < 0 || orientation > 6)
        return "UIDeviceOrientation<?>";
    return kNames[orientation];
}

// Interface orientations count from 1, hence the index one lower; 0 gives the placeholder.
std::string CTUtilities::stringForInterfaceOrientation(int32_t orientation)
{
    static constexpr const char* kNames[] = {
        "UIInterfaceOrientationPortrait",
        "UIInterfaceOrientationPortraitUpsideDown",
        "UIInterfaceOrientationLandscapeRight",
        "UIInterfaceOrientationLandscapeLeft",
    };
    if (orientation < 1 || orientation > 4)
        return "UIInterfaceOrientation<?>";
    return kNames[orientation - 1];
}

std::string CTUtilities::stringForLocalizedId(int32_t id)
{
    // The range is tested before the table is indexed. Number 5 reads index 4,
    // "IDS_CONSOLE_QXCOMMAND_HALTED"; 0, 102 and the unnamed 79 give the placeholder.
    if (id < 1 || id > 101 || !kLocalizedIds[id - 1])
        return "IDS_<?>";
    return kLocalizedIds[id - 1];
}

// The first call fixes the answer until resetProcessState. A call made before the descriptor is
// active therefore keeps 1.0 even if that descriptor asks for "high".
float CTUtilities::scale()
{
    UtilityState& state = utilityState();
    if (!state.scale)
        state.scale = isHighResSupported() ? host::Screen::main().scale() : 1.0f;
    return *state.scale;
}

bool CTUtilities::isHighResSupported()
{
    CTAppDescriptor* descriptor = CTAppDescriptor::activeDescriptor();
    return descriptor && descriptor->displayMode() == "high";
}

// Opens no connection; it only tells whether a battery is listed.
bool CTUtilities::establishIOKitConnection()
{
    return firstBattery().has_value();
}

// The battery's percentage is its current capacity out of a maximum of 100.
std::optional<float> CTUtilities::powerSourceGet(const std::string& key)
{
    std::optional<std::filesystem::path> battery = firstBattery();
    if (!battery)
        return std::nullopt;
    // Read before the key is looked at, so even the constant maximum is withheld when the charge
    // cannot be read. With "87" in the file, the current capacity is 87 and the maximum 100; an
    // unknown key gives nothing.
    std::optional<float> percent = numberIn(*battery / "capacity");
    if (!percent)
        return std::nullopt;
    if (key == kCurrentCapacityKey)
        return percent;
    if (key == kMaxCapacityKey)
        return 100.0f;
    return std::nullopt;
}

std::optional<float> CTUtilities::maxCapacity()
{
    return establishIOKitConnection() ? powerSourceGet(kMaxCapacityKey) : std::nullopt;
}

std::optional<float> CTUtilities::currentCapacity()
{
    return establishIOKitConnection() ? powerSourceGet(kCurrentCapacityKey) : std::nullopt;
}

// Takes effect at the next battery reading, as the folder's listing is not kept.
void CTUtilities::setPowerSupplyFolder(std::string folder)
{
    utilityState().powerSupplyFolder = std::move(folder);
}

void CTUtilities::setTracer(void* tracer)
{
    utilityState().tracer = tracer;
}

void CTUtilities::setTracerDisabled(bool disabled)
{
    utilityState().tracerDisabled = disabled;
}

// Each value takes eight lowercase digits and a space, so 1 and 255 give "00000001 000000ff " with
// the space at the end.
std::string CTUtilities::hexString(const std::vector<uint32_t>& values)
{
    std::string text;
    char element[16];
    for (uint32_t value : values) {
        const int length = std::snprintf(element, sizeof element, "%08x ", value);
        // Tested before appending, so the text never grows past the capacity. Too many values end
        // the process instead of giving a shortened text.
        if (text.size() + static_cast<size_t>(length) > kHexStringCapacity) {
            std::fputs(kHexStringOverflow, stderr);
            // Inside the class this name means CTUtilities::exit, so the ending goes through
            // host::processExit and not the C library.
            exit(1);
        }
        text.append(element, static_cast<size_t>(length));
    }
    return text;
}

// Empty lines are dropped, so "a\n\nb\n" gives "a" and "b". Only '\n' separates; a '\r' before it
// stays in the line.
std::vector<std::string> CTUtilities::linesInString(const std::string& text)
{
    std::vector<std::string> lines;
    size_t start = 0;
    while (start <= text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        if (end > start)
            lines.push_back(text.substr(start, end - start));
        // Steps past the newline. When none was found, end is the text's size, so start becomes
        // size + 1 and the loop stops: for "ab", end is 2 and start 3.
        start = end + 1;
    }
    return lines;
}

// A missing bundle, an empty name, a file that cannot be opened and a file without text all give
// the same empty list.
std::vector<std::string> CTUtilities::linesInBundleFile(const std::string& name)
{
    std::shared_ptr<host::Bundle> bundle = host::Bundle::main();
    // Refuses two dots anywhere in the name, so "a..b" gives no lines either.
    if (!bundle || name.empty() || name.find("..") != std::string::npos)
        return {};
    std::ifstream in(bundle->path() + "/" + name, std::ios::binary);
    if (!in)
        return {};
    std::ostringstream text;
    text << in.rdbuf();
    return linesInString(text.str());
}

// A fatal error does not end the process here: a timer does, after kRotationNoticeSeconds. The
// caller therefore gets control back and must cope with running on until then.
void CTUtilities::errorWithTitle(const std::string& title, const std::string& message, bool fatal)
{
    std::shared_ptr<host::Alert> alert = host::Alert::make(title, message, nullptr, kAlertCancelTitle);
    alert->show();
    if (fatal)
        host::Timer::scheduleSeconds(kRotationNoticeSeconds, false, [](host::Timer&) { exit(1); });
}

void CTUtilities::exit(int status)
{
    host::processExit(status);
}

void CTUtilities::resetProcessState()
{
    // Also drops the cached scale, so the next scale() asks the descriptor and the screen again.
    utilityState() = UtilityState();
}
