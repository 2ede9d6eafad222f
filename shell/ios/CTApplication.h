// The application as the shell sees it: the system's application object
// with the one thing the shell adds, the platform player it runs.
#pragma once

class CTPlayer;

namespace host {
class Application;
}

class CTApplication {
public:
    // The process's one instance.
    static CTApplication& shared();
    // The system's application behind it.
    static host::Application& system();

    CTPlayer* platformPlayer() const { return m_player; }
    void setPlatformPlayer(CTPlayer* player) { m_player = player; }
    // Actions sent along the responder chain are not taken by the shell.
    bool sendAction(const char* action, void* target, void* sender) const
    {
        (void)action, (void)target, (void)sender;
        return false;
    }
    // The system version query of the application category: the shell
    // answers nothing.
    void getSystemVersion(int* major, int* minor, int* bugFix) const { (void)major, (void)minor, (void)bugFix; }

private:
    CTPlayer* m_player = nullptr;
};
