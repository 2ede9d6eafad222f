// The globals' output: standard error, the category log files, the leak
// report, and the local trust lists.
#include "player/core/globals/CoreGlobals.h"

#include "player/foundation/platform/CoreFileManager.h"
#include "player/security/OSXFileManager.h"
#include "player/foundation/text/ZinthString.h"
#include "vm/gc/GCHeap.h"
#include "vm/gc/HeapEntryFrame.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace {

std::string formatV(const char* format, va_list args)
{
    va_list copy;
    va_copy(copy, args);
    int n = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    if (n <= 0)
        return {};
    std::string text(static_cast<size_t>(n), '\0');
    std::vsnprintf(text.data(), text.size() + 1, format, args);
    return text;
}

}  // namespace

std::string CoreGlobals::writeStderr(CoreFileManager*, const char* format, ...)
{
    std::lock_guard<std::recursive_mutex> hold(m_outputLock);
    va_list args;
    va_start(args, format);
    std::string text = formatV(format, args);
    va_end(args);
    std::fwrite(text.data(), 1, text.size(), stderr);
    std::fflush(stderr);
    return text;
}

bool CoreGlobals::formatMessage(int category, const char* format, ...)
{
    constexpr int kCategories = static_cast<int>(std::size(kLogCategoryFiles));
    if (category < 0 || category >= kCategories || !(m_config.logCategoryMask & (1 << category)) || !m_logFiles)
        return false;
    if (Krgc::GCHeap::instance() && Krgc::GCHeap::mustNotEnter())
        return false;
    char buffer[2048];
    va_list args;
    va_start(args, format);
    std::vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    bool written = false;
    Krgc::HeapEntryFrame frame;
    frame.run([&] { written = writeLogFile(m_logFiles.get(), kLogCategoryFiles[category], buffer, 0); });
    return written;
}

bool CoreGlobals::writeLeakReport(CoreFileManager* files, uint64_t leakedBytes)
{
    static constexpr char kPrefix[] = "Leaked bytes: ";
    ZinthFileString path;
    if (!files || !files->getLogsDirectory(path))
        return false;
    path.appendPathCString("leaks.txt");
    IZinthFileAppendOnly* file = files->openForAppend(path, 1);
    if (!file)
        return false;
    // The count follows only when the whole prefix was written.
    bool ok = file->append(kPrefix, static_cast<int32_t>(sizeof kPrefix - 1));
    if (ok) {
        char digits[24];
        int n = std::snprintf(digits, sizeof digits, "%llu", static_cast<unsigned long long>(leakedBytes));
        ok = file->append(digits, n);
    }
    delete file;
    return ok;
}

int32_t CoreGlobals::localTrustLevel(CoreFileManager* files, const char* url)
{
    std::lock_guard<std::recursive_mutex> hold(m_outputLock);
    // Nothing fills the trust lists on this platform: loading only marks
    // them loaded.
    m_trustLoaded = true;
    auto* platformFiles = dynamic_cast<OSXFileManager*>(files);
    if (!platformFiles || !url)
        return 0;
    ZinthString path;
    if (!platformFiles->urlToPath(url, path, false, true))
        return 0;
    const char* text = path.buffer();
    size_t length = std::strlen(text);
    auto matches = [&](const std::string& entry) {
        if (entry.empty() || entry.size() > length || std::strncmp(entry.c_str(), text, entry.size()) != 0)
            return false;
        return entry.size() == length || text[entry.size()] == '/';
    };
    for (const std::string& entry : m_adminTrust) {
        if (matches(entry))
            return 3;
    }
    if (m_config.allowUserLocalTrust) {
        for (const std::string& entry : m_userTrust) {
            if (matches(entry))
                return 3;
        }
    }
    return 0;
}

bool CoreGlobals::trustFlag()
{
    std::lock_guard<std::recursive_mutex> hold(m_outputLock);
    m_trustLoaded = true;
    return m_trustFlag;
}
