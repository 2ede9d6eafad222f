#include "shell/ios/platform/ShellAnswers.h"

#include "api/display/InteractiveObject.h"
#include "shell/ios/platform/CTClipboard.h"
#include "shell/ios/platform/CTFileUpload.h"
#include "shell/ios/platform/CTMenu.h"
#include "shell/ios/platform/PlatformNetworkDetector.h"
#include "shell/ios/platform/ScreenManager.h"
#include "shell/ios/runtime/ResourceManager.h"
#include "shell/ios/text/TextCaretAnswers.h"

void installShellAnswers()
{
    tolvane::InteractiveObject::editStringSource() = &rsc::editStringFor;
    tolvane::Clipboard::factory() = &tolvane::CTClipboard::create;
    Menu::factory() = &CTMenu::create;
    MenuItem::factory() = &CTMenuItem::create;
    ScreenSource::factory() = [] { return static_cast<ScreenSource*>(ScreenManager::create()); };
    installTextCaretAnswers();
    CTFileUpload::install();
    PlatformNetworkDetector::install();
}
