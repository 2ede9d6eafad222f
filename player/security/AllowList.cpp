/*
 * Both append forms allocate an entry and hand it to link, which chains it behind the tail, so the
 * list keeps call order and adding never walks it.
 */
#include "player/security/AllowList.h"

void AllowList::appendWildcard(bool insecure)
{
    auto* entry = new AllowListEntry;
    entry->wildcard = true;
    entry->insecure = insecure;
    link(entry);
}

void AllowList::append(const UrlResolution& url, bool insecure)
{
    auto* entry = new AllowListEntry;
    entry->url = url;
    entry->insecure = insecure;
    link(entry);
}

void AllowList::link(AllowListEntry* entry)
{
    if (m_tail)
        m_tail->next = entry;
    else
        m_head = entry;
    m_tail = entry;
}

void AllowList::clear()
{
    while (m_head) {
        AllowListEntry* next = m_head->next;
        delete m_head;
        m_head = next;
    }
    // A tail left set would make the next link write into a freed entry.
    m_tail = nullptr;
}
