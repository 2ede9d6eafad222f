// The messages of the policy-file log: their ids, levels and localisation
// keys. The platform supplies the texts by key; ids without a key of their
// own (79, 103, 104 and every id above 101) map to "IDS_<?>".
#pragma once

enum PolicyLogLevel : int {
    kPolicyLogOk = 0,
    kPolicyLogSilent = 1,
    kPolicyLogWarning = 2,
    kPolicyLogError = 3,
};

enum PolicyFileMessageId : int {
    IDS_CONSOLE_NO_POLICY_FILE = 55,
    IDS_CONSOLE_BAD_POLICY_FILE = 56,
    IDS_CONSOLE_PREFIX_OK = 57,
    IDS_CONSOLE_PREFIX_WARNING = 58,
    IDS_CONSOLE_PREFIX_ERROR = 59,
    IDS_CONSOLE_GOOD_POLICY_FILE = 60,
    IDS_CONSOLE_BAD_POLICY_FILE_TYPE = 61,
    IDS_CONSOLE_NO_POLICY_FILE_TYPE = 62,
    IDS_CONSOLE_POLICY_FILE_NO_HEADERS = 63,
    IDS_CONSOLE_POLICY_FILE_REDIRECT = 64,
    IDS_CONSOLE_POLICY_FILE_CROSS_DOMAIN = 65,
    IDS_CONSOLE_META_POLICY_HDR_UNKNOWN = 67,
    IDS_CONSOLE_META_POLICY_HDR_FTP = 68,
    IDS_CONSOLE_META_POLICY_HDR_CONFLICT = 69,
    IDS_CONSOLE_META_POLICY_HDR_PREV = 70,
    IDS_CONSOLE_POLICY_FILE_NONE_THIS_RSP = 71,
    IDS_CONSOLE_POLICY_FILE_SITE_NONMASTER = 72,
    IDS_CONSOLE_META_POLICY_BAD_BY_TYPE = 73,
    IDS_CONSOLE_META_POLICY_BAD_BY_FTP = 74,
    IDS_CONSOLE_META_POLICY_BAD_THIS_RESPONSE = 75,
    IDS_CONSOLE_META_POLICY_FILE_UNKNOWN = 76,
    IDS_CONSOLE_META_POLICY_FILE_PREV = 77,
    IDS_CONSOLE_META_POLICY_DEFAULT = 78,
    // A socket connection to a high port of the requester's own host that
    // no policy file allowed.
    kPolicyMessageSocketOwnHost = 79,
    IDS_CONSOLE_POLICY_FILE_SOCK_TIMEOUT = 80,
    IDS_CONSOLE_META_POLICY_IMPLICIT = 81,
    IDS_CONSOLE_META_POLICY_REJECT = 82,
    IDS_CONSOLE_POLICY_FILE_TOO_BIG = 83,
    IDS_CONSOLE_MASTER_SELF_INVALIDATED = 84,
    IDS_CONSOLE_POLICY_FILE_BAD_PORT_SPEC = 85,
    IDS_CONSOLE_POLICY_FILE_BAD_ALLOW = 86,
    IDS_CONSOLE_REQUEST_ALLOWED_BY_POLICY = 87,
    IDS_CONSOLE_REQUEST_DENIED_NO_POLICY = 88,
    IDS_CONSOLE_SOCKET_UNAVAILABLE = 89,
    IDS_CONSOLE_POLICY_BAD_SECURE_ATTR = 91,
    IDS_CONSOLE_POLICY_SOCK_SECURE_ATTR = 92,
    IDS_CONSOLE_POLICY_REASON_DATA = 93,
    IDS_CONSOLE_POLICY_REASON_HEADERS = 94,
    // A policy file whose final URL has non-ASCII bytes before its query.
    kPolicyMessageNonAsciiPolicyUrl = 103,
    // A request whose target URL has non-ASCII bytes before its query.
    kPolicyMessageNonAsciiTargetUrl = 104,
};

// The localisation key of a message id ("IDS_<?>" for ids without one).
const char* policyFileMessageKey(int id);
