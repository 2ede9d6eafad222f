// Meta-policies: a server's statement of which of its policy files may be
// used at all, kept per security domain once for HTTP policy files and once
// for socket policy files, with where the value came from.
#pragma once

#include <cstdint>

enum MetaPolicyValue : int32_t {
    kMetaPolicyUnknown = 0,
    kMetaPolicyAll = 1,
    kMetaPolicyByContentType = 2,
    kMetaPolicyByFtpFilename = 3,
    kMetaPolicyMasterOnly = 4,
    kMetaPolicyNone = 5,
};

enum MetaPolicySource : int32_t {
    META_SOURCE_UNKNOWN = 0,
    // An HTTP policy file arrived without response headers (value "all").
    META_SOURCE_NO_HEADERS = 1,
    // HTTP: the first accepted file had no policy content type ("master-only");
    // socket: after the first socket policy fetch ("all").
    META_SOURCE_DEFAULT = 2,
    // HTTP: the first accepted file had a policy content type ("by-content-type").
    META_SOURCE_IMPLIED = 3,
    // An "X-Permitted-Cross-Domain-Policies" header.
    META_SOURCE_HEADER = 4,
    // The site-control element of the master policy file.
    META_SOURCE_MASTER = 5,
};

struct MetaPolicy {
    int32_t value = kMetaPolicyUnknown;
    int32_t source = META_SOURCE_UNKNOWN;
};

// "all", "by-content-type", "by-ftp-filename", "master-only", "none"; the
// empty text for any other value.
const char* metaPolicyName(int32_t value);
