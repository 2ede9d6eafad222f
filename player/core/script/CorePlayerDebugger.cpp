// The player's debugger lines, its action hook and the hold on host
// commands. This system attaches no debugger: the player keeps the state
// content sets (the debugger state its first debug tag decides, debugging
// switched on with a password digest, the movies set up for it) and reports
// no connection, so trace records and debugging information go nowhere.
#include "player/core/CorePlayer.h"
#include "player/core/globals/CoreGlobals.h"
#include "player/core/globals/SettingsManager.h"
#include "player/foundation/text/ZinthString.h"

bool CoreScriptPart::debuggingAllowed() const
{
    return m_glob && m_glob->debuggerPlayer();
}

int CoreSwfAnswers::debuggerState()
{
    return m_debuggerState;
}

void CoreSwfAnswers::setDebuggerState(int state)
{
    // 0 (classic content), 1 (ActionScript 3 content) or undecided.
    m_debuggerState = state == 0 || state == 1 ? state : kDebuggerUndecided;
}

bool CoreSwfAnswers::debuggerMayEnable()
{
    return debuggingAllowed() && !m_debugger.connected();
}

void CoreSwfAnswers::enableDebugger(const char* passwordDigest)
{
    m_debugger.enable(true);
    m_debugger.setPassword(passwordDigest);
}

void CoreSwfAnswers::connectMovieDebugger(ScriptPlayer* movie)
{
    m_debugger.addMovie(movie);
}

void CoreSwfAnswers::debuggerMovieCleared(ScriptPlayer* movie)
{
    m_debugger.movieCleared(movie);
}

void CoreSwfAnswers::debuggerMovieGone(ScriptPlayer* movie)
{
    m_debugger.movieGone(movie);
}

void CoreSwfAnswers::debugInfoLoaded(ScriptPlayerHandle* target, const uint8_t* data, int32_t length)
{
    // The information is for a connected debugger; the hook keeps nothing.
    (void)target, (void)data, (void)length;
}

bool CoreSecurityAnswers::debuggerConnected()
{
    return m_debugger.connected();
}

void CoreSecurityAnswers::debuggerTrace(int category, int code, const char* first, const char* second)
{
    // Trace records go to a connected debugger only.
    (void)category, (void)code, (void)first, (void)second;
}

void CoreSwfAnswers::runActionHook(ScriptThread* timeline)
{
    if (m_actionHook)
        m_actionHook(timeline, &self());
}

int16_t CoreSwfAnswers::actionsManagerBusy()
{
    // The platform's actions manager never runs actions.
    return static_cast<int16_t>(m_actionsManager ? m_actionsManager->isRunningActions(0) : 0);
}

namespace {

constexpr const char* kDebuggerLocalhost = "debuggerLocalhost";
constexpr const char* kDebuggerMachine = "debuggerMachine";
constexpr const char* kDebuggerDontShow = "debuggerDontShow";
constexpr const char* kDebuggerListen = "debuggerListenForConnection";
constexpr const char* kDebuggerPort = "debuggerPort";

}  // namespace

// While the player reads or writes its own settings it trusts itself and
// reports no violations; both bytes are put back afterwards.
class CoreScriptPart::DebuggerSettingsScope {
public:
    explicit DebuggerSettingsScope(CorePlayer* player)
        : m_player(player), m_trust(player->m_trustA), m_report(player->violationReportFlag())
    {
        player->m_trustA = 1;
        player->setViolationReportFlag(0);
    }
    ~DebuggerSettingsScope()
    {
        m_player->m_trustA = m_trust;
        m_player->setViolationReportFlag(m_report);
    }
    DebuggerSettingsScope(const DebuggerSettingsScope&) = delete;
    DebuggerSettingsScope& operator=(const DebuggerSettingsScope&) = delete;

private:
    CorePlayer* m_player;
    uint8_t m_trust;
    uint8_t m_report;
};

void CoreScriptPart::readDebuggerSettings(DebuggerSettings& out)
{
    out = DebuggerSettings{};
    SettingsManager* manager = settingsManager();
    if (!manager)
        return;
    DebuggerSettingsScope scope(&self());
    SettingsAccess& settings = manager->access();
    out.localhost = settings.getBoolSetting(kDebuggerLocalhost);
    ZinthString machine;
    settings.getStringSetting(kDebuggerMachine, machine);
    out.machine = settings.lookup(kDebuggerMachine).isUndefined() || !machine.buffer()
                          ? std::string()
                          : std::string(machine.buffer(), static_cast<size_t>(machine.length()));
    out.dontShow = settings.getBoolSetting(kDebuggerDontShow);
    out.listenForConnection = settings.getBoolSetting(kDebuggerListen);
    const ScriptAtom port = settings.lookup(kDebuggerPort);
    out.port = port.isUndefined() ? 0 : atomToNumber(port, false);
}

void CoreScriptPart::writeDebuggerSettings(const DebuggerSettings& settings)
{
    SettingsManager* manager = settingsManager();
    if (!manager)
        return;
    DebuggerSettingsScope scope(&self());
    SettingsAccess& access = manager->access();
    access.setBoolSetting(kDebuggerLocalhost, settings.localhost);
    access.setStringSetting(kDebuggerMachine, settings.machine.c_str());
    access.setBoolSetting(kDebuggerDontShow, settings.dontShow);
    access.setBoolSetting(kDebuggerListen, settings.listenForConnection);
    access.setNumberSetting(kDebuggerPort, settings.port);
}
