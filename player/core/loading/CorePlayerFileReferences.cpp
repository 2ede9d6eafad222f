// The player's side of file references: its manager (made on first use
// through createFileReferenceManager, serviced by the play step after the
// local connection managers, destroyed at shut-down), the host's file
// dialogs it runs, and its answers to the references.
#include "player/core/CorePlayer.h"

#include "platform/files/CTFileManager.h"
#include "platform/filereference/FileReferenceManager.h"
#include "player/core/script/PlayerAvmCore.h"
#include "player/security/SecurityCallbackData.h"
#include "player/security/SecurityContext.h"

// ---- The player's manager

void CorePlatformAnswers::setFileDialogs(host::FileDialogs* dialogs)
{
    m_fileDialogs = dialogs;
}

FileReferencePlayerServices& CorePlatformAnswers::fileReferenceServices()
{
    if (!m_fileReferenceAnswers) {
        if (!m_fileDialogs) {
            m_ownFileDialogs = host::makeFileDialogs();
            m_fileDialogs = m_ownFileDialogs.get();
        }
        m_fileReferenceAnswers = std::make_unique<CoreFileReferenceAnswers>(*this, *m_fileDialogs);
    }
    return *m_fileReferenceAnswers;
}

FileReferenceManager* CorePlatformAnswers::fileReferenceManager()
{
    // A player that has shut down makes no new manager.
    if (!m_fileReferenceManager && !m_shutDown)
        m_fileReferenceManager = createFileReferenceManager(&fileReferenceServices());
    return m_fileReferenceManager;
}

const std::vector<std::string>& CorePlatformAnswers::fileReferenceAlerts() const
{
    static const std::vector<std::string> kNone;
    return m_fileReferenceAnswers ? m_fileReferenceAnswers->alerts() : kNone;
}

void CorePlatformAnswers::serviceFileReferences()
{
    FileReferenceManager* manager = m_fileReferenceManager;
    if (!manager)
        return;
    m_fileReferenceAnswers->deliverUploadDecisions(*manager);
    manager->service(m_fileReferenceAnswers.get());
}

CoreClassicFileReferenceAnswers* CorePlatformAnswers::classicFileReferenceAnswers()
{
    if (!m_classicFileReferenceAnswers && !m_shutDown)
        m_classicFileReferenceAnswers = std::make_unique<CoreClassicFileReferenceAnswers>(self());
    return m_classicFileReferenceAnswers.get();
}

void CorePlatformAnswers::destroyFileReferenceManager()
{
    // The manager answers a dialog that is still up as cancelled and stops
    // its dialog, load and save threads before it goes; the answers and the
    // dialogs they run go after it.
    if (FileReferenceManager* gone = m_fileReferenceManager) {
        m_fileReferenceManager = nullptr;
        delete gone;
    }
    // Classic owners the manager let go of may have called through these
    // answers until here; the classic natives find none from now on.
    m_classicFileReferenceAnswers.reset();
    m_fileReferenceAnswers.reset();
    m_fileDialogs = m_ownFileDialogs ? nullptr : m_fileDialogs;
    m_ownFileDialogs.reset();
}

// ---- The answers

CoreFileReferenceAnswers::CoreFileReferenceAnswers(CorePlatformAnswers& player, host::FileDialogs& dialogs)
    : m_player(player), m_hooks(dialogs)
{
}

int32_t CoreFileReferenceAnswers::prepareOpenDialog(int32_t, bool multiple, SecurityContext*,
                                                    const FileFilterList* filters, const char* initialPath,
                                                    const std::string*)
{
    return m_hooks.prepareOpenDialog(multiple, filters, initialPath);
}

std::optional<std::vector<std::string>> CoreFileReferenceAnswers::openDialogResult(int32_t, SecurityContext*, bool)
{
    return m_hooks.openDialogResult();
}

int32_t CoreFileReferenceAnswers::prepareSaveDialog(SecurityContext*, const char* defaultName,
                                                    const char* initialPath, const std::string*)
{
    return m_hooks.prepareSaveDialog(defaultName, initialPath);
}

void CoreFileReferenceAnswers::enterModal()
{
    ++m_modalDepth;
    m_player.holdFrames();
}

void CoreFileReferenceAnswers::leaveModal()
{
    // A leave without its entry must not lift another holder's hold.
    if (m_modalDepth == 0)
        return;
    --m_modalDepth;
    m_player.releaseFrames();
}

SecurityContext* CoreFileReferenceAnswers::activeSecurityContext()
{
    return m_player.activeSecurityContext();
}

void* CoreFileReferenceAnswers::activeCodeContext()
{
    tolvane::PlayerAvmCore* core = tolvane::PlayerAvmCore::ofOpaque(m_player.m_avmCore);
    return core ? core->currentCodeContext() : nullptr;
}

void* CoreFileReferenceAnswers::classicCodeContext(SecurityContext*)
{
    return nullptr;
}

bool CoreFileReferenceAnswers::transfersEnabled(SecurityContext* context)
{
    return context && context->contentVersion() > 9 && context->isAS3();
}

FileReferenceManager* CoreFileReferenceAnswers::fileReferenceManager()
{
    return m_player.fileReferenceManager();
}

URLStreamPlayerServices* CoreFileReferenceAnswers::urlStreamPlayer()
{
    return &m_player;
}

CoreFileManager* CoreFileReferenceAnswers::playerFileManager()
{
    return m_player.getApiFileManager();
}

CoreFileManager* CoreFileReferenceAnswers::createThreadFileManager()
{
    return new CTFileManager();
}

namespace {

// The upload decision's completion: noted for the next tick. The record is
// completed only while its player lives (shut-down deletes waiting records
// without calling back).
void uploadSecurityDecided(SecurityCallbackData* record, int32_t decision)
{
    auto* player = static_cast<CorePlayer*>(record->player());
    const auto requestId = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(record->userData()));
    static_cast<CoreFileReferenceAnswers&>(player->fileReferenceServices())
            .noteUploadDecision(requestId, decision == SecurityCallbackData::kDecisionAllowed);
}

}  // namespace

void CoreFileReferenceAnswers::checkUploadSecurity(uint32_t requestId, SecurityContext* context,
                                                   const char* requesterUrl, const char* targetUrl,
                                                   const char* rootUrl)
{
    auto* decision = new SecurityCallbackData(&m_player, context, &uploadSecurityDecided, requesterUrl, targetUrl,
                                              rootUrl, targetUrl, 1, true, false);
    decision->setUserData(reinterpret_cast<void*>(static_cast<uintptr_t>(requestId)));
    m_player.checkURLSecurity(decision);
}

void CoreFileReferenceAnswers::deliverUploadDecisions(FileReferenceManager& manager)
{
    if (m_uploadDecisions.empty())
        return;
    std::vector<std::pair<uint32_t, bool>> decided;
    decided.swap(m_uploadDecisions);
    for (const auto& [requestId, allowed] : decided)
        manager.uploadDecision(requestId, allowed);
}

void CoreFileReferenceAnswers::reportUncaughtError(SecurityContext*, const std::string& error)
{
    if (tolvane::PlayerAvmCore* core = tolvane::PlayerAvmCore::ofOpaque(m_player.m_avmCore))
        core->writeConsoleLine(error.c_str());
}

void CoreFileReferenceAnswers::showErrorAlert(const char* title, const char* message, bool fatal)
{
    const std::string line = std::string(title ? title : "") + ": " + (message ? message : "");
    m_alerts.push_back(line + (fatal ? " (fatal)" : ""));
    if (tolvane::PlayerAvmCore* core = tolvane::PlayerAvmCore::ofOpaque(m_player.m_avmCore))
        core->writeConsoleLine(line.c_str());
}
