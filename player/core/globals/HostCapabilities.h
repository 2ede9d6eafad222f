// The capability answers that describe the machine the player runs on: the
// operating-system text and the processor family of the classic
// capabilities object, both from the kernel's uname.
#pragma once

#include <string>
#include <string_view>

// "Linux", the kernel release and the machine, joined by blanks; a part the
// kernel does not give is left out with its blank.
std::string hostCapabilityOs();
// The processor family of the running machine (hostCapabilityArchitectureOf
// of the kernel's machine name).
std::string hostCapabilityArchitecture();
// The processor family of a kernel machine name: "x86" for x86-64 and the
// 32-bit x86 names, "ARM" for the ARM names (aarch64, arm64, arm...), any
// other name as it is.
std::string hostCapabilityArchitectureOf(std::string_view machine);
