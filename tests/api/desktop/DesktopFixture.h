// A headless core player with the API block for the desktop natives: a
// temporary folder that holds the player's application folders (the API
// file manager's root) and the user's trash (XDG_DATA_HOME), a desktop host
// whose platform windows record what reaches them, File objects made
// through their class with a path and flags of the test's choice, and the
// player's message pump run until the background works' completions are in.
#pragma once

#include "api/desktop/ApplicationObject.h"
#include "api/desktop/DesktopHost.h"
#include "api/desktop/WindowObject.h"
#include "api/filesystem/FileObject.h"
#include "platform/background/BackgroundWorkManager.h"
#include "platform/files/CTFileManager.h"
#include "player/core/CorePlayer.h"
#include "player/foundation/platform/ASyncManager.h"
#include "player/security/SandboxType.h"
#include "player/security/SecurityDomain.h"
#include "tests/api/desktop/RecordingDesktopHost.h"
#include "tests/api/display/DisplayFixture.h"
#include "vm/values/strings/StringUtf8Buffer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace tolvane {

class DesktopFixture : public DisplayFixture {
protected:
    static constexpr int32_t kFileClassId = 405;
    static constexpr int32_t kFileStreamClassId = 334;
    static constexpr int32_t kNativeWindowClassId = 372;
    static constexpr int32_t kInitOptionsClassId = 154;
    static constexpr uint32_t kProgrammatic = 0x08;
    static constexpr uint32_t kLocalStore = 0x10;
    static constexpr uint32_t kTemporary = 0x20;
    static constexpr uint32_t kAppResource = 0x40;

    void SetUp() override
    {
        char pattern[] = "/tmp/zinth-desktop-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        folder = pattern;
        const char* saved = std::getenv("XDG_DATA_HOME");
        m_savedDataHome = saved ? std::optional<std::string>(saved) : std::nullopt;
        ::setenv("XDG_DATA_HOME", (folder + "/data").c_str(), 1);
        DisplayFixture::SetUp();
        if (HasFatalFailure())
            return;
        // Content of the newest version, which sees every member.
        core->setConfiguredApiVersion(PlayerAvmCore::kLastApiVersion);
        player->getApiFileManager()->setRootFolder((folder + "/home").c_str());
        m_previousHost = DesktopHost::install(&host);
        m_sandboxRoot = std::make_unique<Krgc::GCRoot>(gc, &m_sandboxes, sizeof m_sandboxes);
        applicationCode = sandboxed(kSandboxApplication);
    }
    void TearDown() override
    {
        DesktopHost::install(m_previousHost);
        m_sandboxes = {};
        m_sandboxRoot.reset();
        DisplayFixture::TearDown();
        if (m_savedDataHome)
            ::setenv("XDG_DATA_HOME", m_savedDataHome->c_str(), 1);
        else
            ::unsetenv("XDG_DATA_HOME");
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }

    // A code context whose security domain has the sandbox type (its access
    // decisions forced open), kept until the test ends.
    PlayerCodeContext* sandboxed(int32_t sandboxType)
    {
        auto* domain = new (gc) SecurityDomain(nullptr, sandboxType, UrlResolution(), true);
        auto* context = new (gc) SecurityContext(nullptr, nullptr, UrlResolution(), 10, true, false, domain, domain);
        context->setForcedDecision(SecurityContext::kForceAllow);
        const size_t slot = m_sandboxCount++ % kSandboxSlots;
        m_sandboxes.domains[slot] = domain;
        m_sandboxes.contexts[slot] = context;
        m_sandboxes.code[slot] = codeContextFor(context);
        return m_sandboxes.code[slot];
    }
    // Runs the body as application content.
    Thrown runAsApplication(const std::function<void()>& body) { return run(body, applicationCode); }

    // The application object, made as the player core makes it.
    ApplicationObject* makeApplication()
    {
        ScriptObject* made = nullptr;
        const Thrown thrown = runAsApplication(
            [&] { made = core->createNativeApplication(toplevel, str("2.6.0.19120"), 19120, true); });
        EXPECT_FALSE(thrown.raised) << thrown.className << " " << thrown.message;
        return made ? keep(dynamic_cast<ApplicationObject*>(made)) : nullptr;
    }

    // ---- Files on disk
    std::string path(const std::string& name) const { return folder + "/" + name; }
    void writeFile(const std::string& name, const std::string& bytes)
    {
        std::filesystem::create_directories(std::filesystem::path(path(name)).parent_path());
        std::ofstream out(path(name), std::ios::binary);
        out << bytes;
    }
    std::string readFile(const std::string& name)
    {
        std::ifstream in(path(name), std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    bool exists(const std::string& name) const
    {
        std::error_code ignored;
        return std::filesystem::symlink_status(path(name), ignored).type() != std::filesystem::file_type::not_found;
    }

    // ---- File objects
    ClassClosure* fileClassObject() { return toplevel->resolveClassById(kFileClassId); }
    FileClass* fileClass() { return static_cast<FileClass*>(fileClassObject()); }
    // A File constructed by running code with no path.
    FileObject* emptyFile()
    {
        FileObject* made = nullptr;
        const Thrown thrown =
            run([&] { made = static_cast<FileObject*>(toplevel->constructWithSignature(fileClassObject(), "")); });
        EXPECT_FALSE(thrown.raised) << thrown.message;
        return made ? keep(made) : nullptr;
    }
    // A File of the absolute path with the flags (the low four bits added,
    // as every File path carries them) and the redline.
    FileObject* file(const std::string& absolute, uint32_t flags = kProgrammatic, uint32_t redline = 0)
    {
        FileObject* made = emptyFile();
        if (made)
            made->setFileInfo(core->newStringFromUtf8CString(absolute.c_str()), flags, redline);
        return made;
    }
    FileObject* fileIn(const std::string& name, uint32_t flags = kProgrammatic) { return file(path(name), flags); }

    // ---- The background works
    // Pumps the player's messages until the works are done (at most the
    // seconds given); false when they do not end.
    bool finishBackgroundWork(int seconds = 60)
    {
        BackgroundWorkManager* work = player->existingBackgroundWork();
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
        while (std::chrono::steady_clock::now() < until) {
            if (work && work->isQueueEmpty() && work->runningCount() == 0 && work->pendingCompletions() == 0)
                return true;
            if (!work)
                return true;
            player->asyncManager()->pump(50);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return false;
    }

    // ---- Values
    // The UTF-8 form of a string.
    std::string text(String* s)
    {
        if (!s)
            return "null";
        StringUtf8Buffer utf8(s);
        return std::string(utf8.c_str(), static_cast<size_t>(utf8.length()));
    }
    std::string text(Atom value)
    {
        if (atomIsNull(value) || isUndefinedAtom(value))
            return "null";
        return text(core->atomToString(value));
    }
    String* str(const std::string& value) { return core->newStringFromUtf8CString(value.c_str()); }

    std::string folder;
    RecordingDesktopHost host;
    PlayerCodeContext* applicationCode = nullptr;

private:
    static constexpr size_t kSandboxSlots = 6;
    struct Sandboxes {
        SecurityDomain* domains[kSandboxSlots];
        SecurityContext* contexts[kSandboxSlots];
        PlayerCodeContext* code[kSandboxSlots];
    } m_sandboxes = {};
    size_t m_sandboxCount = 0;
    std::unique_ptr<Krgc::GCRoot> m_sandboxRoot;
    std::optional<std::string> m_savedDataHome;
    DesktopHost* m_previousHost = nullptr;
};

}  // namespace tolvane
