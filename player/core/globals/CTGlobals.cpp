/*
 * Sets up the process-wide platform state from the first player's services and takes it down
 * again. The virtual globals are registered before the configuration files are read, and
 * unregistered before they are deleted.
 */
#include "player/core/globals/CTGlobals.h"

#include "player/foundation/platform/CorePlayerServices.h"
#include "vm/core/ElapsedClock.h"
#include "player/foundation/platform/VirtualGlobals.h"

CTGlobals* CTGlobals::s_platformGlobals = nullptr;

CTGlobals::CTGlobals() = default;

CTGlobals::~CTGlobals() noexcept
{
    // Skips globals that were never initialised or are already released, so the release does not
    // run twice.
    if (s_platformGlobals == this)
        platformRelease();
}

void CTGlobals::platformInit(CorePlayerServices& firstPlayer)
{
    s_platformGlobals = this;
    // A repeated call keeps the existing virtual globals, and likewise the existing critical
    // sections below.
    if (!m_virtualGlobals)
        m_virtualGlobals = firstPlayer.createVirtualGlobals();
    if (m_virtualGlobals)
        setVirtualGlobals(m_virtualGlobals, false);
    initElapsedClock();

    ZinthString folder;
    if (firstPlayer.configurationFolder(folder)) {
        if (folder.length() > 0) {
            for (const char* name : {kFirstConfigurationFile, kSecondConfigurationFile}) {
                ZinthString path(folder);
                // The length test above makes the last index valid. Both "/a" and "/a/" lead to
                // "/a/krs.cfg".
                if (path.buffer()[path.length() - 1] != '/')
                    path.appendChar('/');
                path.append(name);
                firstPlayer.readConfigurationFile(path.buffer());
            }
        }
        m_configurationFolder = folder;
    }

    for (std::optional<PlatformCriticalSection>& section : m_criticalSections) {
        if (!section)
            section.emplace();
    }
}

void CTGlobals::platformRelease()
{
    s_platformGlobals = nullptr;
    // A section's destructor releases its mutex when it is valid and free.
    for (std::optional<PlatformCriticalSection>& section : m_criticalSections)
        section.reset();
    // Unregistered only if still the current ones, and before the delete, so no dangling pointer
    // stays registered.
    if (virtualGlobals() == m_virtualGlobals)
        setVirtualGlobals(nullptr, false);
    delete m_virtualGlobals;
    m_virtualGlobals = nullptr;
}
