/*
 * Decides which URLs belong to a domain, and looks after the domain's name table, its queue of
 * pending decisions and its link to the context table. The domain reaches the collector and the
 * core services through that table, so it needs a live one for matching and for making objects.
 * Small helpers beside it name sandbox types and meta-policies and hold the local enforcement
 * setting.
 */
#include "player/security/SecurityDomain.h"

#include "player/foundation/tables/RCObjectScriptNameHashTable.h"
#include "player/foundation/text/CStringMatch.h"
#include "player/security/LocalEnforcement.h"
#include "player/security/SecurityCallbackData.h"
#include "player/security/SecurityContextTable.h"
#include "player/security/SecurityDecisionCallout.h"
#include "player/security/SecurityPlayerServices.h"

#include <cstring>

// The names stand in the order of the type values: 0 gives "remote", 4 gives "runtime", and -1 or
// 6 gives null, where metaPolicyName gives an empty string.
const char* sandboxTypeName(int32_t type)
{
    static const char* const kNames[] = {"remote",       "localWithFile", "localWithNetwork",
                                         "localTrusted", "runtime",       "application"};
    if (type < 0 || type >= static_cast<int32_t>(sizeof(kNames) / sizeof(kNames[0])))
        return nullptr;
    return kNames[type];
}

const char* metaPolicyName(int32_t value)
{
    switch (value) {
    case kMetaPolicyAll:
        return "all";
    case kMetaPolicyByContentType:
        return "by-content-type";
    case kMetaPolicyByFtpFilename:
        return "by-ftp-filename";
    case kMetaPolicyMasterOnly:
        return "master-only";
    case kMetaPolicyNone:
        return "none";
    default:
        return "";
    }
}

// The first read locks the value, so every later reader gets the same answer: after a read that
// gave true, setting false changes nothing.
bool readLocalSecurityEnforcement(LocalSecurityEnforcement& enforcement)
{
    enforcement.m_set = true;
    enforcement.m_locked = true;
    return enforcement.m_enforce;
}

void setLocalSecurityEnforcement(LocalSecurityEnforcement& enforcement, bool enforce)
{
    if (!enforcement.m_locked)
        enforcement.m_enforce = enforce;
    enforcement.m_set = true;
}

SecurityDomain::SecurityDomain(SecurityContextTable* table, int32_t type, const UrlResolution& url, bool exact)
    : m_type(type)
    , m_url(url)
    , m_exact(exact)
    , m_table(table)
    , m_exactSettings(exact)
{
}

SecurityDomain::~SecurityDomain()
{
    if (m_element && m_table)
        m_table->unlinkDomain(m_element);
    dropPending();
}

void SecurityDomain::makeRuntimeSandbox()
{
    m_type = kSandboxRuntime;
    m_privileged = true;
    SecurityPlayerServices* core = &m_table->services();
    m_callout = new (m_table->gc(), 0) MerkanRuntimeSecurityDecisionCallout(core);
}

bool SecurityDomain::matchesUrl(const char* text, bool exact)
{
    if (!text)
        text = "";
    const char* interfaceUrl = m_table->services().playerInterfaceUrl();
    const bool textIsInterface = interfaceUrl && *interfaceUrl && std::strcmp(text, interfaceUrl) == 0;
    // If either side is the player interface, both must be. Without an interface URL, an interface
    // domain therefore matches nothing.
    if (textIsInterface || m_playerInterface)
        return textIsInterface == m_playerInterface;
    if (SecurityDecisionCallout* callout = m_callout) {
        const int32_t answer = callout->matchesUrl(this, text, exact);
        // Only 0 and 1 settle the match; "no opinion" (2) goes on to the checks below.
        if (answer == 0 || answer == 1)
            return answer == 1;
    }
    // All file URLs count as one origin here, whatever their paths and the exact flag.
    if (m_url.m_protocol == UrlResolution::kProtocolFile) {
        UrlResolution other;
        other.set(text, nullptr, false);
        return other.m_protocol == UrlResolution::kProtocolFile;
    }
    return m_table->services().originMatches(text, m_url, exact);
}

void SecurityDomain::clearRootLinks()
{
    m_rootDomainLink = nullptr;
    m_secondCoreLink = nullptr;
}

// The function passed counts only on the call that makes the table; later calls return the
// existing one.
ScriptNameHashTable* SecurityDomain::nameTable(ScriptNameHashTable::FoldedNameFn foldedName)
{
    constexpr int kNameTableSlots = 16;
    if (!m_nameTable)
        m_nameTable = new (m_table->gc()) RCObjectScriptNameHashTable(kNameTableSlots, foldedName);
    return m_nameTable;
}

void SecurityDomain::deleteNameTable()
{
    delete m_nameTable;
    m_nameTable = nullptr;
}

void SecurityDomain::appendPending(SecurityCallbackData* record)
{
    // The record becomes the tail, and dropPending walks until a null link, so an old link must
    // not remain.
    record->setNextWaiting(nullptr);
    if (m_pendingTail)
        m_pendingTail->setNextWaiting(record);
    else
        m_pendingHead = record;
    m_pendingTail = record;
    m_pendingQueued = true;
}

void SecurityDomain::dropPending()
{
    SecurityCallbackData* record = m_pendingHead;
    // The queue is emptied before any record is deleted, so it never points at a deleted one.
    m_pendingHead = nullptr;
    m_pendingTail = nullptr;
    m_pendingQueued = false;
    while (record) {
        // The link lies in the record, so it is read before the delete.
        SecurityCallbackData* next = record->nextWaiting();
        delete record;
        record = next;
    }
}
