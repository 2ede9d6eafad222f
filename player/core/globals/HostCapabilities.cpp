/*
 * Each answer asks uname afresh and keeps no state; when the call fails, the system text shrinks
 * to "Linux" and the processor family is empty.
 */
#include "player/core/globals/HostCapabilities.h"

#include <sys/utsname.h>

namespace {

constexpr const char* kSystemName = "Linux";

}  // namespace

std::string hostCapabilityOs()
{
    std::string text = kSystemName;
    struct utsname names;
    if (::uname(&names) != 0)
        return text;
    for (const char* part : {names.release, names.machine}) {
        if (!part[0])
            continue;
        text.push_back(' ');
        text += part;
    }
    return text;
}

std::string hostCapabilityArchitecture()
{
    struct utsname names;
    if (::uname(&names) != 0)
        return "";
    return hostCapabilityArchitectureOf(names.machine);
}

std::string hostCapabilityArchitectureOf(std::string_view machine)
{
    // Names are compared exactly, case included; a name outside both lists, such as "riscv64",
    // falls through unchanged.
    if (machine == "x86_64" || machine == "amd64" || machine == "i386" || machine == "i486" || machine == "i586" ||
        machine == "i686")
        return "x86";
    // The prefix test also takes versioned names such as "armv7l".
    if (machine == "aarch64" || machine == "arm64" || machine.starts_with("arm"))
        return "ARM";
    return std::string(machine);
}
