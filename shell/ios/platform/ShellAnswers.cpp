/*
 * Fills the lower layers' hook slots with the shell's functions, choosing the clipboard and menu
 * ones by the installed profile. The profile is read once per install, so it has to be set before
 * installShellAnswers runs or the install repeated.
 */
#include "shell/ios/platform/ShellAnswers.h"

#include "api/display/InteractiveObject.h"
#include "shell/ios/platform/CTClipboard.h"
#include "shell/ios/platform/CTFileUpload.h"
#include "shell/ios/platform/CTMenu.h"
#include "shell/ios/platform/PlatformNetworkDetector.h"
#include "shell/ios/platform/ScreenManager.h"
#include "shell/ios/runtime/ResourceManager.h"
#include "shell/ios/text/TextCaretAnswers.h"

namespace {

ShellAnswerProfile& installedProfile()
{
    // A local static is made on first use, so the profile can be set even during static
    // initialisation.
    static ShellAnswerProfile profile = ShellAnswerProfile::Ios;
    return profile;
}

}  // namespace

void setShellAnswerProfile(ShellAnswerProfile profile)
{
    installedProfile() = profile;
}

ShellAnswerProfile shellAnswerProfile()
{
    return installedProfile();
}

void installShellAnswers()
{
    tolvane::InteractiveObject::editStringSource() = &rsc::editStringFor;
    // Without a factory the script side makes this host's own clipboard and
    // menus.
    const bool ios = installedProfile() == ShellAnswerProfile::Ios;
    // Null is assigned too, so installing again under Host removes the iOS factories.
    tolvane::Clipboard::factory() = ios ? &tolvane::CTClipboard::create : nullptr;
    Menu::factory() = ios ? &CTMenu::create : nullptr;
    MenuItem::factory() = ios ? &CTMenuItem::create : nullptr;
    // The wrapper is needed because create returns a ScreenManager pointer and the hook wants a
    // ScreenSource one.
    ScreenSource::factory() = [] { return static_cast<ScreenSource*>(ScreenManager::create()); };
    installTextCaretAnswers();
    CTFileUpload::install();
    PlatformNetworkDetector::install();
}
