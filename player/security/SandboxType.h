// The sandbox types of security domains; the names are what scripts read
// as the sandbox type.
#pragma once

#include <cstdint>

enum SandboxType : int32_t {
    kSandboxRemote = 0,
    kSandboxLocalWithFile = 1,
    kSandboxLocalWithNetwork = 2,
    kSandboxLocalTrusted = 3,
    kSandboxRuntime = 4,
    kSandboxApplication = 5,
};

// "remote", "localWithFile", "localWithNetwork", "localTrusted", "runtime",
// "application"; null for any other value.
const char* sandboxTypeName(int32_t type);
