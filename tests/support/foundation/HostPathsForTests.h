// The device's folders inside a temporary home for one test's scope: while
// an object lives, every file manager's lookup of the home, documents,
// desktop, application support, caches, temporary and bundle folders
// answers a folder below a fresh temporary directory, which the object
// removes (links inside it are removed, never followed) when it goes.
//
// Header only: a test program that uses it links the file manager
// (player_security) itself.
#pragma once

#include "player/security/OSXFileManager.h"

#include <cstdlib>
#include <filesystem>
#include <string>

class HostPathsForTests {
public:
    using Folder = OSXFileManager::Folder;

    HostPathsForTests()
    {
        const char* base = std::getenv("TMPDIR");
        std::string pattern = std::string(base && *base == '/' ? base : "/tmp") + "/zinth-host-XXXXXX";
        m_root = ::mkdtemp(pattern.data()) ? pattern : std::string();
        for (Folder folder : {Folder::Home, Folder::Temporary, Folder::Bundle})
            std::filesystem::create_directories(path(folder));
        m_previousActive = s_active;
        s_active = this;
        m_previousLookup = OSXFileManager::setFolderLookup(&lookup);
    }
    ~HostPathsForTests()
    {
        OSXFileManager::setFolderLookup(m_previousLookup);
        s_active = m_previousActive;
        std::error_code ignored;
        if (!m_root.empty())
            std::filesystem::remove_all(m_root, ignored);
    }
    HostPathsForTests(const HostPathsForTests&) = delete;
    HostPathsForTests& operator=(const HostPathsForTests&) = delete;

    // The temporary directory everything lies in.
    const std::string& root() const { return m_root; }
    // Where the lookup puts the folder (the application folders are made by
    // the file manager on first use).
    std::string path(Folder folder) const
    {
        switch (folder) {
        case Folder::Home:
            return m_root + "/home";
        case Folder::Documents:
            return m_root + "/home/Documents";
        case Folder::Desktop:
            return m_root + "/home/Desktop";
        case Folder::ApplicationSupport:
            return m_root + "/home/Library/Application Support";
        case Folder::Caches:
            return m_root + "/home/Library/Caches";
        case Folder::Temporary:
            return m_root + "/tmp";
        case Folder::Bundle:
            return m_root + "/bundle";
        }
        return std::string();
    }

private:
    static bool lookup(Folder folder, std::string& out)
    {
        if (!s_active || s_active->m_root.empty())
            return false;
        out = s_active->path(folder);
        return true;
    }

    inline static HostPathsForTests* s_active = nullptr;
    HostPathsForTests* m_previousActive = nullptr;
    OSXFileManager::FolderLookup m_previousLookup = nullptr;
    std::string m_root;
};
