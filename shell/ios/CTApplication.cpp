/*
 * Makes the shell's application on first call and hands out the system's.
 */
#include "shell/ios/CTApplication.h"

#include "host/ui/Application.h"

CTApplication& CTApplication::shared()
{
    static CTApplication application;
    return application;
}

host::Application& CTApplication::system()
{
    return *host::Application::shared();
}
