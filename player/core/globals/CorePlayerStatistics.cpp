// The capabilities query string and the statistics line: how the player
// describes itself to content, and how it measures its frames, script and
// render time and heap once a frame with a line every ten seconds.
#include "player/core/globals/AdminSettings.h"
#include "player/core/globals/CapabilitiesRecord.h"
#include "player/core/globals/CoreGlobals.h"
#include "player/core/CorePlayer.h"
#include "player/display/list/DisplayList.h"
#include "player/foundation/platform/VirtualGlobals.h"
#include "player/swf/ScriptPlayer.h"
#include "vm/core/ElapsedClock.h"
#include "vm/gc/GC.h"
#include "vm/gc/GCHeap.h"

#include <cmath>
#include <cstdio>

namespace {

// Every space of the text becomes "%20"; with commas also every ','
// becomes "%2C".
std::string escapeQueryPart(const std::string& text, bool commas)
{
    std::string out;
    for (char c : text) {
        if (c == ' ')
            out += "%20";
        else if (commas && c == ',')
            out += "%2C";
        else
            out += c;
    }
    return out;
}

const char* tf(bool value)
{
    return value ? "t" : "f";
}

constexpr int32_t kHeapSampleInterval = 1000;
constexpr int32_t kStatisticsInterval = 10000;

}  // namespace

std::string CoreGlobalsPart::capabilitiesPlatformPart(int version)
{
    (void)version;
    return "&M=Zinth Player&R=0x0&COL=color&AR=1.0&OS=Linux&L=en";
}

void CoreClassicAnswers::buildCapabilitiesQuery()
{
    m_capabilitiesQuery = std::make_unique<CapabilitiesQueryText>();
    ScriptPlayer* root = rootMovie();
    std::string platform = escapeQueryPart(capabilitiesPlatformPart(root ? root->m_version : 0), false);
    std::string version = escapeQueryPart(CapabilitiesRecord::kVersionText, true);
    bool debugger = m_glob && m_glob->debuggerPlayer();
    bool avDisabled = avHardwareDisabled();
    bool localDisabled = localFileReadDisabled();
    double dpi = screenDpi();
    std::string& q = m_capabilitiesQuery->text;
    q = "A=t&SA=t&SV=t&EV=t&MP3=t&AE=t&VE=t&ACC=f&PR=f&SP=f&SB=f";
    q += std::string("&DEB=") + tf(debugger);
    q += "&V=" + version + platform;
    q += "&PT=Desktop";
    q += std::string("&AVD=") + tf(avDisabled) + "&LFD=" + tf(localDisabled) + "&WD=t&TLS=t&ML=5.1";
    q += "&DP=" + std::to_string(static_cast<int32_t>(dpi));
}

// The administrator switches and the screen resolution that the capabilities
// query and the classic capabilities object report.
bool CoreGlobalsPart::avHardwareDisabled()
{
    return m_glob && AdminSettings::isAVHardwareDisabled(*m_glob, nullptr);
}

bool CoreGlobalsPart::localFileReadDisabled()
{
    return m_glob && AdminSettings::isLocalFileReadDisabled(*m_glob, nullptr);
}

double CoreGlobalsPart::screenDpi()
{
    return m_glob && m_glob->virtualGlobals() ? m_glob->virtualGlobals()->getScreenDPI() : 72;
}

const char* CoreGlobalsPart::capabilitiesQuery() const
{
    return m_capabilitiesQuery ? m_capabilitiesQuery->text.c_str() : nullptr;
}

void CoreGlobalsPart::capabilitiesNative(int32_t methodIndex, bool thisIsObject, CapabilitiesRecord* record, double* number)
{
    if (methodIndex == 0 && thisIsObject && record) {
        *record = CapabilitiesRecord{};
        record->version = CapabilitiesRecord::kPlatformVersionText;
        record->isDebugger = m_glob && m_glob->debuggerPlayer();
        if (m_glob && m_glob->virtualGlobals())
            record->screenDPI = static_cast<int32_t>(m_glob->virtualGlobals()->getScreenDPI());
    } else if (methodIndex == 1 && number) {
        // The platform globals' word: the configured screen DPI.
        *number = m_glob ? static_cast<double>(m_glob->config().screenDPI) : 72.0;
    }
}

void CoreGlobalsPart::resetStatistics()
{
    m_statsStart = 0;
    m_statsMark = 0;
    m_statsFrames = 0;
    m_statsSkips = 0;
    m_statsHeapMax = 0;
    m_statsHeapSampleTime = 0;
    m_statsReportTime = 0;
    m_statsRenderTime = 0;
    m_statsScriptTime = 0;
}

uint64_t CoreGlobalsPart::statisticsHeapBytes()
{
    Krgc::GCHeap* heap = m_gc ? m_gc->heap() : nullptr;
    if (!heap)
        return 0;
    uint64_t pages = heap->pagesInUse() + heap->freePages();
    uint64_t released = heap->decommittedPages();
    return (pages > released ? pages - released : 0) * 4096;
}

void CoreGlobalsPart::sampleStatistics()
{
    if (m_statsStart == 0)
        m_statsStart = getElapsedMilliseconds();
    int32_t now = getElapsedMilliseconds();
    m_statsRenderTime += now - m_statsMark;
    m_statsScriptTime += m_statsMark - m_tickTime;
    if (m_tickTime - m_statsHeapSampleTime > kHeapSampleInterval) {
        m_statsHeapSampleTime = m_tickTime;
        uint64_t bytes = statisticsHeapBytes();
        uint32_t clamped = bytes > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(bytes);
        if (clamped > m_statsHeapMax)
            m_statsHeapMax = clamped;
    }
    if (m_tickTime - m_statsReportTime > kStatisticsInterval) {
        requestStatistics(2);
        m_statsReportTime = m_tickTime;
    }
}

void CoreGlobalsPart::requestStatistics(int request)
{
    // The platform player writes the line for a request from content (1)
    // and for the periodic request of the sampler (2).
    if (request != 1 && request != 2)
        return;
    ++m_statsRequests;
    writeStatisticsLine();
}

std::string CoreGlobalsPart::writeStatisticsLine()
{
    ScriptPlayer* root = rootMovie();
    DisplayList* list = mainDisplayList();
    const char* mode = list && list->getRenderInterface() ? "gpu" : "cpu";
    int vm = root && root->m_isAS3 ? 3 : 2;
    int32_t width = 0;
    int32_t height = 0;
    if (root && root->m_headerRead) {
        width = (root->m_frameRect.xmax - root->m_frameRect.xmin) / 20;
        height = (root->m_frameRect.ymax - root->m_frameRect.ymin) / 20;
    }
    int32_t time = m_tickTime - m_statsStart;
    // Rounded to two decimals before formatting; a time of 0 divides as
    // doubles do.
    double average = std::floor((m_statsFrames * 1000.0 / time + 0.005) * 100) / 100;
    char line[2048];
    std::snprintf(line, sizeof line,
                  "ver=%d,mode=%s,vm=%d,w=%d,h=%d,expfps=%f,avgfps=%f,time=%d,frames=%d,skips=%d,heap=%d,script=%d,"
                  "render=%d,url=\"%s\"\r\n",
                  currentVersion(), mode, vm, width, height, root ? root->m_frameRate : 0.0, average, time,
                  m_statsFrames, m_statsSkips, static_cast<int32_t>(m_statsHeapMax >> 10), m_statsScriptTime,
                  m_statsRenderTime, root ? root->m_url.url() : "");
    if (m_glob)
        m_glob->formatMessage(0, "%s", line);
    return line;
}
