// The allow lists that content fills through allowDomain and
// allowInsecureDomain: contexts of SWF 8 and later keep their own, older
// content keeps them on its domains. Entries are appended at the tail and
// freed with their owner.
#pragma once

#include "player/security/UrlResolution.h"

struct AllowListEntry {
    // The entry was "*".
    bool wildcard = false;
    // The allowed domain's URL (empty for a wildcard).
    UrlResolution url;
    // Added by allowInsecureDomain, or by allowDomain from content that does
    // not use strict domains.
    bool insecure = false;
    AllowListEntry* next = nullptr;
};

class AllowList {
public:
    AllowList() = default;
    ~AllowList() { clear(); }
    AllowList(const AllowList&) = delete;
    AllowList& operator=(const AllowList&) = delete;

    // A wildcard entry, or an entry for the URL.
    void appendWildcard(bool insecure);
    void append(const UrlResolution& url, bool insecure);
    void clear();

    const AllowListEntry* head() const { return m_head; }
    bool empty() const { return m_head == nullptr; }

private:
    void link(AllowListEntry* entry);

    AllowListEntry* m_head = nullptr;
    AllowListEntry* m_tail = nullptr;
};
