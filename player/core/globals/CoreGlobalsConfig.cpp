// The two configuration files: "krs.cfg", the administrator's settings, and
// "oem.cfg", the device maker's. Both are lines of name=value entries read
// once by the first acquire of the globals.
//
// A line ends at CR or LF. At a line's start every character that is
// neither '#' nor an ASCII letter is skipped; '#' makes the rest of the
// line a comment; the first letter starts an entry, which goes to the
// file's key handler. A key matches when the entry begins with it (ASCII
// case ignored); the first key of the table that matches wins, and the
// value starts right after the key. Every value parser first skips a run of
// '=' and ' ' and never reads past the line's end.
#include "player/core/globals/CoreGlobals.h"

#include "player/foundation/platform/CoreFileManager.h"
#include "player/foundation/platform/VirtualGlobals.h"
#include "vm/core/VerboseFlags.h"
#include "vm/gc/SystemAlloc.h"

#include <algorithm>
#include <cstring>

namespace {

// Bytes above 0x7F are not letters, whatever the locale, so UTF-8 bytes ahead of an entry are
// skipped like punctuation.
bool isAsciiLetter(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

char asciiLower(char c)
{
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// The value after the key when the entry begins with it; null otherwise.
const char* matchKey(const char* entry, const char* lineEnd, const char* key)
{
    // The line end is tested before each character is read, so an entry shorter than the key is a
    // mismatch. A key with nothing after it still matches and returns lineEnd, not null: the value
    // is then empty, which parseBool reads as false and parseInteger as 0.
    const char* at = entry;
    for (const char* k = key; *k; ++k, ++at) {
        if (at == lineEnd || asciiLower(*at) != asciiLower(*k))
            return nullptr;
    }
    return at;
}

const char* skipAssign(const char* value, const char* lineEnd)
{
    while (value < lineEnd && (*value == '=' || *value == ' '))
        ++value;
    return value;
}

bool startsWith(const char* value, const char* lineEnd, const char* word)
{
    size_t n = std::strlen(word);
    // The length is compared first, because the text runs on into the next line and strncmp alone
    // could match across the line end. The comparison respects case, unlike that of the keys.
    return static_cast<size_t>(lineEnd - value) >= n && std::strncmp(value, word, n) == 0;
}

bool parseBool(const char* value, const char* lineEnd)
{
    value = skipAssign(value, lineEnd);
    // These are prefix tests: "10" and "yes please" are true, while "True", "on" and an empty
    // value are false.
    return startsWith(value, lineEnd, "1") || startsWith(value, lineEnd, "true") || startsWith(value, lineEnd, "yes");
}

// Decimal in 64 bits, saturated: a long run of digits cannot overflow.
int64_t parseInteger64(const char* value, const char* lineEnd)
{
    value = skipAssign(value, lineEnd);
    // skipAssign stops at a tab, so tabs between the sign of assignment and the number are passed
    // here.
    while (value < lineEnd && (*value == ' ' || *value == '\t'))
        ++value;
    bool negative = false;
    // Either sign is consumed, but only '-' sets the flag.
    if (value < lineEnd && (*value == '-' || *value == '+'))
        negative = *value++ == '-';
    // The cap of 2^40 lies far above the 32-bit range, so callers that clamp still see an
    // oversized number as oversized. It is also small enough that the next step, cap * 10 + 9, and
    // the callers' factors of 1000 and 256 fit in 64 bits.
    constexpr int64_t kCap = int64_t{1} << 40;
    int64_t magnitude = 0;
    // Reading stops at the first character that is not a digit: "12abc" gives 12, and text without
    // digits gives 0, which callers can't tell from a written 0.
    while (value < lineEnd && *value >= '0' && *value <= '9') {
        magnitude = std::min<int64_t>(magnitude * 10 + (*value - '0'), kCap);
        ++value;
    }
    return negative ? -magnitude : magnitude;
}

int32_t parseInteger(const char* value, const char* lineEnd)
{
    // Clamps instead of truncating: "9999999999" becomes 2147483647, not the low 32 bits.
    return static_cast<int32_t>(std::clamp<int64_t>(parseInteger64(value, lineEnd), INT32_MIN, INT32_MAX));
}

std::string parseString(const char* value, const char* lineEnd)
{
    value = skipAssign(value, lineEnd);
    const char* end = value;
    while (end < lineEnd && *end != '\r' && *end != '\n')
        ++end;
    // Spaces at the end are dropped while those inside stay. A '#' within a value is kept too,
    // since it starts a comment only ahead of an entry.
    while (end > value && end[-1] == ' ')
        --end;
    return std::string(value, end);
}

// Megabytes to 4096-byte pages, clamped to the 32-bit page count.
uint32_t megabytesToPages(int64_t megabytes)
{
    // Zero and negative sizes give 0, which the heap limit setters treat as "take the heap's
    // current limit".
    if (megabytes <= 0)
        return 0;
    // Multiplied in 64 bits: 64 megabytes are 16384 pages, while 16777216 megabytes would be 2^32
    // pages and are clamped to UINT32_MAX.
    uint64_t pages = static_cast<uint64_t>(megabytes) * CoreGlobals::kPagesPerMegabyte;
    return static_cast<uint32_t>(std::min<uint64_t>(pages, UINT32_MAX));
}

// The text is placed in a URL as its host, so characters such as '/', ':' and '@' are refused.
// Otherwise a value could end in an accepted domain and yet have that domain in its path.
bool isSettingsHostText(const std::string& host)
{
    if (host.empty())
        return false;
    return std::all_of(host.begin(), host.end(), [](char c) {
        return isAsciiLetter(c) || (c >= '0' && c <= '9') || c == '-' || c == '.';
    });
}

bool hasSuffix(const std::string& text, const char* suffix)
{
    // The size test comes first because the unsigned subtraction would wrap for a text shorter
    // than the suffix.
    size_t n = std::strlen(suffix);
    return text.size() >= n && text.compare(text.size() - n, n, suffix) == 0;
}

void pushFront(std::vector<std::string>& list, std::string entry)
{
    list.insert(list.begin(), std::move(entry));
}

}  // namespace

void CoreGlobals::resetConfiguration()
{
    // Replaces m_config alone; the heap limits read from the device file are kept in members of
    // their own and stay.
    m_config = CoreConfiguration{};
}

bool CoreGlobals::readConfigFile(CoreFileManager* files, const ZinthFileString& path, KeyHandler handler)
{
    // The buffer belongs to this function and is freed below, so a handler must copy what it
    // keeps, as parseString does. An empty file still counts as read.
    char* text = readTextFileUtf8(files, path);
    if (!text)
        return false;
    const char* at = text;
    const char* end = text + std::strlen(text);
    while (at < end) {
        const char* line = at;
        // This skip also runs over line breaks, blank lines and digits, so line may point at the
        // previous line's CR or LF while at points at the entry's first letter.
        while (at < end && *at != '#' && !isAsciiLetter(*at))
            ++at;
        const char* lineEnd = at;
        while (lineEnd < end && *lineEnd != '\r' && *lineEnd != '\n')
            ++lineEnd;
        if (at < end && *at != '#')
            (this->*handler)(line, at, lineEnd);
        // Continues at the CR or LF itself, which the next skip passes, so CR LF pairs yield no
        // empty entry. The loop advances each time, as an entry or comment is at least one
        // character long.
        at = lineEnd;
    }
    Krgc::systemFree(text);
    return true;
}

bool CoreGlobals::readAdminConfig(CoreFileManager* files, const ZinthFileString& folder)
{
    if (folder.isEmpty())
        return false;
    ZinthFileString path(folder);
    path.appendPathCString(kAdminConfigFile);
    return readConfigFile(files, path, &CoreGlobals::handleAdminKey);
}

bool CoreGlobals::readOemConfig(CoreFileManager* files, const ZinthFileString& folder)
{
    if (folder.isEmpty())
        return false;
    ZinthFileString path(folder);
    path.appendPathCString(kOemConfigFile);
    return readConfigFile(files, path, &CoreGlobals::handleOemKey);
}

bool CoreGlobals::readConfigFileByName(CoreFileManager* files, const char* path)
{
    if (!path || !*path)
        return false;
    const char* slash = std::strrchr(path, '/');
    const char* name = slash ? slash + 1 : path;
    // The name is compared with case, so "OEM.CFG" is read with the administrator's keys.
    KeyHandler handler = std::strcmp(name, kOemConfigFile) == 0 ? &CoreGlobals::handleOemKey : &CoreGlobals::handleAdminKey;
    return readConfigFile(files, ZinthFileString(path), handler);
}

// Entries matching none of the keys are ignored. As matching is by prefix and the first hit wins,
// a new key that begins with an existing one must be tested before it.
void CoreGlobals::handleAdminKey(const char*, const char* entry, const char* lineEnd)
{
    CoreConfiguration& c = m_config;
    const char* v = nullptr;
    // On a match v is left at the start of the value, so each branch may use it without a null
    // check.
    auto key = [&](const char* name) { return (v = matchKey(entry, lineEnd, name)) != nullptr; };

    if (key("SettingsHost")) {
        std::string host = parseString(v, lineEnd);
        // A host that fails either test leaves both URLs as they were. The dot put before the
        // domain admits subdomains but not a longer name that merely ends in the same letters.
        if (isSettingsHostText(host) &&
            std::any_of(std::begin(kSettingsDomains), std::end(kSettingsDomains), [&](const char* domain) {
                return host == domain || hasSuffix(host, (std::string(".") + domain).c_str());
            })) {
            c.settingsUrl = "https://" + host + "/zinthplayer/";
            c.settingsHostUrl = "https://" + host;
        }
    } else if (key("AVHardwareDisable")) {
        c.avHardwareDisable = parseBool(v, lineEnd);
    } else if (key("LocalFileReadDisable")) {
        c.localFileReadDisable = parseBool(v, lineEnd);
    } else if (key("AVHardwareEnabledDomain")) {
        std::string domain = parseString(v, lineEnd);
        if (!domain.empty())
            pushFront(c.avHardwareEnabledDomains, domain);
    } else if (key("RTMFPP2PDisable")) {
        c.rtmfpP2PDisable = parseBool(v, lineEnd);
    } else if (key("RTMFPTURNProxy")) {
        c.rtmfpTurnProxy = parseString(v, lineEnd);
    } else if (key("RTMFPGroupsDisable")) {
        c.rtmfpGroupsDisable = parseBool(v, lineEnd);
    } else if (key("MuteAccelerometer")) {
        // Either answer marks the setting as configured; -1 remains only when the key is absent.
        c.muteAccelerometer = parseBool(v, lineEnd) ? 1 : 0;
    } else if (key("DisableSockets")) {
        c.disableSockets = parseBool(v, lineEnd);
    } else if (key("EnableSocketsTo")) {
        pushFront(c.socketHosts, parseString(v, lineEnd));
    } else if (key("FileUploadDisable")) {
        c.fileUploadDisable = parseBool(v, lineEnd);
    } else if (key("FileDownloadDisable")) {
        c.fileDownloadDisable = parseBool(v, lineEnd);
    } else if (key("FileUploadEnabledDomain")) {
        pushFront(c.uploadDomains, parseString(v, lineEnd));
    } else if (key("FileDownloadEnabledDomain")) {
        pushFront(c.downloadDomains, parseString(v, lineEnd));
    } else if (key("AutoUpdateDisable")) {
        c.autoUpdateDisable = parseBool(v, lineEnd);
    } else if (key("AutoUpdateInterval")) {
        c.autoUpdateInterval = parseInteger(v, lineEnd);
    } else if (key("AutoUpdateVersionUrl")) {
        c.autoUpdateVersionUrl = parseString(v, lineEnd);
    } else if (key("ProductDisabled")) {
        std::string product = parseString(v, lineEnd);
        std::transform(product.begin(), product.end(), product.begin(), asciiLower);
        // Repeated entries add up: "Foo" and then "Bar" give "foo,bar".
        c.productDisabled = c.productDisabled ? *c.productDisabled + "," + product : product;
    } else if (key("ProductDownloadBaseUrl")) {
        std::string url = parseString(v, lineEnd);
        // A value without a bracketed tag gets the default one, and entries are joined in reading
        // order: "x" and then "[a]y" give "[default]x[a]y".
        if (url.find('[') == std::string::npos)
            url = "[default]" + url;
        c.productDownloadBaseUrl = c.productDownloadBaseUrl.value_or("") + url;
    } else if (key("LocalStorageLimit")) {
        int32_t limit = parseInteger(v, lineEnd);
        // A number outside 0 to 5 keeps the earlier limit instead of being clamped.
        if (limit >= 0 && limit <= 5)
            c.localStorageLimit = limit;
    } else if (key("LegacyDomainMatching")) {
        int32_t value = parseInteger(v, lineEnd);
        // Stored shifted by 2 so that 0 can mean not configured: 0 becomes 2 and 1 becomes 3.
        // Other numbers change nothing.
        if (value == 0 || value == 1)
            c.legacyDomainMatching = value == 0 ? 2 : 3;
    } else if (key("FullScreenDisable")) {
        c.fullScreenDisable = parseBool(v, lineEnd);
    } else if (key("OverrideUserInvokedActions")) {
        c.overrideUserInvokedActions = parseBool(v, lineEnd);
    } else if (key("LocalFileLegacyAction")) {
        std::string action = parseString(v, lineEnd);
        std::transform(action.begin(), action.end(), action.begin(), asciiLower);
        // Compared in lower case and as a whole word; other words leave the earlier choice in
        // place.
        if (action == "allow")
            c.localFileLegacyAction = 3;
        else if (action == "deny")
            c.localFileLegacyAction = 2;
    } else if (key("AllowUserLocalTrust")) {
        c.allowUserLocalTrust = parseBool(v, lineEnd);
    } else if (key("Convert8kAnd16kAudio")) {
        c.convert8kAnd16kAudio = parseBool(v, lineEnd);
    } else if (key("CacheSizeBindings")) {
        c.vmSettings.cacheSizes.bindings = static_cast<uint16_t>(parseInteger(v, lineEnd));
    } else if (key("CacheSizeMethods")) {
        c.vmSettings.cacheSizes.methods = static_cast<uint16_t>(parseInteger(v, lineEnd));
    } else if (key("CacheSizeMetadata")) {
        c.vmSettings.cacheSizes.metadata = static_cast<uint16_t>(parseInteger(v, lineEnd));
    } else if (key("EnableIncrementalValidation")) {
        c.gcSettings.incrementalValidation = parseBool(v, lineEnd);
    } else if (key("DisableIncrementalGC")) {
        // The key disables while the field enables, hence the negation.
        c.gcSettings.incremental = !parseBool(v, lineEnd);
    } else if (key("ThirdPartyStorage")) {
        c.thirdPartyStorage = parseBool(v, lineEnd) ? 1 : 2;
    } else if (key("ScriptStuckTimeout")) {
        // Seconds to milliseconds, multiplied in 64 bits before clamping: 30 gives 30000, while
        // 3000000 would give 3000000000 and is held at 2147483647.
        c.scriptStuckTimeout = static_cast<int32_t>(std::clamp<int64_t>(parseInteger64(v, lineEnd) * 1000, INT32_MIN, INT32_MAX));
    } else if (key("DisableDeviceFontEnumeration")) {
        c.disableDeviceFontEnumeration = parseBool(v, lineEnd);
    } else if (key("FullFramerateWhenInvisible")) {
        c.fullFramerateWhenInvisible = parseBool(v, lineEnd);
    } else if (key("AS3JIT")) {
        int32_t value = parseInteger(v, lineEnd);
        // 0 maps to 2, 2 maps to 1, and every other number, 1 included, maps to 0. Text without
        // digits reads as 0 and so gives 2.
        c.vmSettings.runmode = value == 0 ? 2 : value == 2 ? 1 : 0;
    } else if (key("AS3Verbose")) {
        // A true value turns on all the flags; anything else is taken as a list of flag words.
        if (parseBool(v, lineEnd)) {
            c.vmSettings.verbose_vb = 0xFFFFFFFFu;
        } else {
            std::string words = parseString(v, lineEnd);
            const char* unknown = nullptr;
            c.vmSettings.verbose_vb = tolvane::parseVerboseFlags(words.c_str(), &unknown);
        }
    } else if (key("DisableAVM1Loading")) {
        c.disableAVM1Loading = parseBool(v, lineEnd) ? 1 : 2;
    } else if (key("AssetCacheSize")) {
        // Recorded so that handleOemKey can tell a configured size, even 0, from the default.
        c.assetCacheSizeSet = true;
        c.assetCacheSize = parseInteger(v, lineEnd);
    } else if (key("OverrideGPUValidation")) {
        c.overrideGPUValidation = parseBool(v, lineEnd);
    } else if (key("EnableFileLogging")) {
        // A decimal bit mask: 5 has bits 0 and 2 set and so selects log categories 0 and 2.
        c.logCategoryMask = parseInteger(v, lineEnd);
    } else if (key("LimitFramerate")) {
        c.limitFramerate = parseBool(v, lineEnd);
    }
}

void CoreGlobals::handleOemKey(const char* line, const char* entry, const char* lineEnd)
{
    CoreConfiguration& c = m_config;
    const char* v = nullptr;
    auto key = [&](const char* name) { return (v = matchKey(entry, lineEnd, name)) != nullptr; };

    if (key("ScreenDPI")) {
        c.screenDPI = static_cast<uint32_t>(parseInteger(v, lineEnd));
    } else if (key("HeapSoftLimit")) {
        // A zero page count adopts the heap's current limit.
        m_heapSoftLimit = megabytesToPages(parseInteger64(v, lineEnd));
        // Passing 0 keeps the copy stored just above and sends it to the heap: "64" stores 16384
        // pages, which become the heap's limit.
        setHeapSoftLimit(0);
    } else if (key("HeapHardLimit")) {
        m_heapHardLimit = megabytesToPages(parseInteger64(v, lineEnd));
        setHeapHardLimit(0);
    } else if (key("AssetCacheSize")) {
        int32_t size = parseInteger(v, lineEnd);
        // The smaller size wins once one is set: 50 from the administrator and 20 here give 20,
        // and so do 20 and 50. This relies on the administrator's file being read first, because
        // its handler overwrites the size without comparing.
        c.assetCacheSize = c.assetCacheSizeSet ? std::min(c.assetCacheSize, size) : size;
        c.assetCacheSizeSet = true;
    } else if (key("AdaptRateEnable")) {
        c.adaptRateEnable = parseBool(v, lineEnd);
    } else if (key("AdaptRateMinRender")) {
        c.adaptRateMinRender = parseInteger(v, lineEnd);
    } else if (key("AdaptRateTrigger")) {
        c.adaptRateTrigger = parseInteger(v, lineEnd);
    } else if (key("AdaptRateMax")) {
        c.adaptRateMax = parseInteger(v, lineEnd);
    } else if (key("GPUMinSizePixels")) {
        // Negative numbers become 0 before the cast, which would turn -1 into 4294967295.
        c.gpuMinSizePixels = static_cast<uint32_t>(std::max(parseInteger(v, lineEnd), 0));
    } else if (key("FullScreenExitMessage")) {
        c.fullScreenExitMessage = parseString(v, lineEnd);
    } else if (m_virtualGlobals) {
        // Device keys unknown here go to the platform, when there is one. The length is passed
        // because the entry is not terminated at its line end.
        m_virtualGlobals->handleOemKey(line, entry, static_cast<int32_t>(lineEnd - entry));
    }
}
