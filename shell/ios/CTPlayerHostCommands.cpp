// The platform player's host commands, the device description and the
// platform's capability answers.
#include "shell/ios/CTPlayer.h"

#include "host/base/DeviceProfile.h"
#include "host/found/UserDefaults.h"
#include "host/ui/Device.h"
#include "host/ui/Screen.h"
#include "player/classic/model/ScriptObject.h"
#include "player/core/globals/HostCapabilities.h"
#include "player/display/list/DisplayList.h"
#include "player/foundation/numeric/ClassicNumberParsing.h"
#include "player/foundation/text/PreferredLanguages.h"
#include "shell/ios/CTUtilities.h"
#include "shell/ios/platform/ScreenManager.h"

#include <cstdio>
#include <cstring>
#include <sstream>
#include <strings.h>
#include <sys/utsname.h>

namespace {

// Matched without regard to case, as the command names after it are.
constexpr const char* kCommandPrefix = "QXCommand:";
// The scale modes "allowscale" switches between.
constexpr uint32_t kScaleModeShowAll = 0;
constexpr uint32_t kScaleModeNoScale = 3;
// Versions below this report the "Quillanova" name, this one and later "Telvo".
constexpr int kFirstTelvoVersion = 9;

bool sameCommand(const char* a, const char* b)
{
    return ::strcasecmp(a, b) == 0;
}

// Keeps ASCII letters, digits, '.' and '-' and writes any other byte as '%' with two hex digits:
// "iOS 5.1" becomes "iOS%205.1". A character of two UTF-8 bytes becomes two escapes.
std::string percentEscaped(const std::string& text)
{
    std::string out;
    // Room for '%', two digits and the terminator. The unsigned loop variable keeps %02X at two
    // digits, where a negative char would print more.
    char escape[4];
    for (unsigned char c : text) {
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '-') {
            out.push_back(static_cast<char>(c));
        } else {
            std::snprintf(escape, sizeof escape, "%%%02X", c);
            out += escape;
        }
    }
    return out;
}

// Empty parts are dropped, so "en;;fr;" gives "en" and "fr", and null gives an empty list.
std::vector<std::string> splitAtSemicolons(const char* text)
{
    std::vector<std::string> parts;
    std::stringstream stream(text ? text : "");
    std::string part;
    while (std::getline(stream, part, ';')) {
        if (!part.empty())
            parts.push_back(part);
    }
    return parts;
}

}  // namespace

// Answers 1 when the command is dealt with here and 0 when it is not: a null command, one without
// the prefix, "quit" or "exec".
int CTPlayer::handleHostCommand(const char* command, const char* args, bool flag)
{
    (void)flag;
    const size_t prefix = std::strlen(kCommandPrefix);
    // A command shorter than the prefix cannot match, so past this test the name after the prefix
    // lies within the string, empty at the least.
    if (!command || ::strncasecmp(command, kCommandPrefix, prefix) != 0)
        return 0;
    const char* name = command + prefix;
    // Quitting is the core player's; running programs is refused.
    if (sameCommand(name, "quit") || sameCommand(name, "exec"))
        return 0;
    if (sameCommand(name, "allowscale")) {
        if (DisplayList* list = mainDisplayList()) {
            // Null arguments are read as empty text before they reach parseBoolean.
            const uint32_t mode = parseBoolean(args ? args : "") ? kScaleModeShowAll : kScaleModeNoScale;
            // Clears the scale-mode bits before setting the new ones, so the other stage settings
            // keep their values.
            list->stageSettings = (list->stageSettings & ~DisplayList::kScaleModeMask) | mode;
            relayoutViews(2);
        }
        return 1;
    }
    if (sameCommand(name, "showmenu")) {
        // Without a display list nothing is stored, yet the command still counts as handled.
        if (DisplayList* list = mainDisplayList())
            list->showDefaultContextMenu = parseBoolean(args ? args : "") ? 1 : 0;
        return 1;
    }
    // "fullscreen", "trapAllKeys" and any other name: handled, nothing to do.
    return 1;
}

// A machine name in the device profile wins over the kernel's. Nothing is answered when the
// profile has none and uname fails or gives an empty name.
std::optional<std::string> CTPlayer::machine()
{
    const std::string profiled = host::DeviceProfile::current().machine;
    if (!profiled.empty())
        return profiled;
    struct utsname names;
    if (::uname(&names) != 0 || !names.machine[0])
        return std::nullopt;
    return std::string(names.machine);
}

// Joins system name, version and machine with single spaces, skipping empty parts so that no
// double space appears. "iOS", an empty version and "iPad1,1" give "iOS iPad1,1", or
// "iOS%20iPad1%2C1" when escaped.
std::string CTPlayer::osDescription(bool escape)
{
    const host::Device& device = host::Device::current();
    std::string text;
    for (const std::string& part : {device.systemName(), device.systemVersion(), machine().value_or("")}) {
        if (part.empty())
            continue;
        if (!text.empty())
            text.push_back(' ');
        text += part;
    }
    return escape ? percentEscaped(text) : text;
}

// Builds the platform's share of the capability query string. Version 9 with a 320 by 460 frame
// starts "&M=Telvo%20iOS&R=320x460&COL=color&AR=1.0&OS=", and the languages go last.
std::string CTPlayer::capabilitiesPlatformPart(int version)
{
    // This is the application frame, while platformCapabilities uses the main screen's bounds, so
    // the two resolutions can differ.
    const host::Rect frame = host::Screen::main().applicationFrame();
    char text[1024];
    std::snprintf(text, sizeof text, "&M=%s%s%s&R=%dx%d&COL=%s&AR=%s&OS=%s&L=%s",
                  version >= kFirstTelvoVersion ? "Telvo" : "Quillanova", "%20", "iOS",
                  static_cast<int>(frame.size.width), static_cast<int>(frame.size.height), "color", "1.0",
                  osDescription(true).c_str(), languageCode());
    std::string out = text;
    // Appended to the string instead of being formatted into the buffer, so the 1024-byte bound
    // does not apply to the language list.
    const ZinthString languages = preferredLanguages();
    out += "&LS=";
    out += languages.buffer() ? languages.buffer() : "";
    return out;
}

// Fields not assigned here keep the defaults of PlatformCapabilities, the resolution among them
// when the main screen cannot be described.
CTPlayer::PlatformCapabilities CTPlayer::platformCapabilities(int version)
{
    PlatformCapabilities answers;
    // The resolution is the main screen's size in pixels as the screen
    // natives see it.
    if (const std::unique_ptr<ScreenInfo> screen = PlatformScreenManager::describeMainScreen()) {
        answers.screenResolutionX = screen->bounds.xmax - screen->bounds.xmin;
        answers.screenResolutionY = screen->bounds.ymax - screen->bounds.ymin;
    }
    const float scale = CTUtilities::scale();
    const host::Device& device = host::Device::current();
    // atof reads the leading number only: "4.3.5" gives 4.3. Text without a number gives 0 and so
    // takes the branch for systems before 4.
    const double systemVersion = std::atof(device.systemVersion().c_str());
    // The order decides the result: an old system answers 163 whatever the device, then a Pad
    // answers 132 whatever its scale. 326 needs both a screen scale of 2 and CTUtilities::scale()
    // of 2, which in turn needs the descriptor's "high" display mode; a 2x screen without it
    // answers 163.
    if (systemVersion < 4)
        answers.screenDPI = 163;
    else if (device.userInterfaceIdiom() == host::InterfaceIdiom::Pad)
        answers.screenDPI = 132;
    else if (host::Screen::main().scale() == 2 && scale == 2)
        answers.screenDPI = 326;
    else
        answers.screenDPI = 163;
    // The machine the player runs on, from the kernel; the query string's
    // "OS=" field keeps the device description.
    answers.os = hostCapabilityOs();
    answers.cpuArchitecture = hostCapabilityArchitecture();
    answers.language = languageCode();
    answers.manufacturer = version < kFirstTelvoVersion ? "Quillanova iOS" : "Telvo iOS";
    answers.languages = splitAtSemicolons(preferredLanguages().buffer());
    return answers;
}

// Copies the answers of platformCapabilities onto the script object under their script names; a
// null object is left alone.
void CTPlayer::fillCapabilities(ScriptObject* capabilities, int version)
{
    if (!capabilities)
        return;
    const PlatformCapabilities answers = platformCapabilities(version);
    capabilities->setNumberByCString("screenResolutionX", answers.screenResolutionX);
    capabilities->setNumberByCString("screenResolutionY", answers.screenResolutionY);
    capabilities->setNumberByCString("pixelAspectRatio", answers.pixelAspectRatio);
    capabilities->setNumberByCString("screenDPI", answers.screenDPI);
    capabilities->setStringByCString("os", answers.os.c_str());
    capabilities->setStringByCString("screenColor", answers.screenColor.c_str());
    capabilities->setStringByCString("language", answers.language.c_str());
    capabilities->setStringByCString("cpuArchitecture", answers.cpuArchitecture.c_str());
    capabilities->setStringByCString("manufacturer", answers.manufacturer.c_str());
    // If no array can be made, "languages" is left unset and the remaining properties are still
    // written.
    if (ScriptObject* languages = newArrayObject(static_cast<int>(answers.languages.size()))) {
        for (const std::string& language : answers.languages) {
            ScriptAtom entry;
            entry.setCString(this, language.c_str(), version);
            languages->appendElement(entry, 0);
        }
        capabilities->setVariableByCString("languages", ScriptAtom::object(languages), 0);
    }
    capabilities->setBooleanByCString("hasIME", answers.hasIME);
    capabilities->setBooleanByCString("supports32BitProcesses", answers.supports32BitProcesses);
    capabilities->setBooleanByCString("supports64BitProcesses", answers.supports64BitProcesses);
}
