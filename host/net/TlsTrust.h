// Which certificates a TLS client trusts. By default the system's CA store;
// a file of PEM certificates instead (a test's own CA for a loopback server)
// replaces the store. Peers are verified either way, and their names
// checked: there is no setting that turns verification off.
#pragma once

#include <string>

namespace host {

struct TlsTrust {
    // Empty: the system's CA store.
    std::string caFile;
};

}  // namespace host
