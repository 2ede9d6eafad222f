// The fake player's URL request queue for policy files: each queued request
// of the policy-file kind is fetched with libcurl and its end handed to the
// policy-file manager (requested URL, final URL, success, body and the
// headers of the last response). Redirects are followed by hand, and every
// URL on the way must name the loopback address: the tests never leave this
// machine (a URL elsewhere fails the fetch without a connection).
#pragma once

#include "player/security/PolicyFileManager.h"

#include <string>

class FakeSecurityPlayer;

// Header lookup over a raw response header block (status line first).
class RawResponseHeaders : public PolicyResponseHeaders {
public:
    explicit RawResponseHeaders(std::string block) : m_block(std::move(block)) {}
    virtual ~RawResponseHeaders() = default;
    bool findHeaderValue(const char* name, ZinthString& value) const override;

private:
    std::string m_block;
};

struct PolicyFetchResult {
    std::string finalUrl;
    bool success = false;
    std::string body;
    std::string headers;
};

// One GET with redirects followed on the loopback address.
PolicyFetchResult fetchOnLoopback(const std::string& url);

// Serves the queued policy-file requests (also those queued while serving)
// and returns how many were fetched.
int servePolicyRequests(FakeSecurityPlayer& player);

bool isLoopbackUrl(const std::string& url);
