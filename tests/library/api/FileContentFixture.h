// Files named and changed by application content: the desktop classes'
// player with an application directory ("bundle", holding assets/logo.png
// and a link "escape" out of it to "outside") and the storage directory of
// the application "com.example.desk", both inside the temporary folder.
// Members run late-bound as application content; the internal members of
// File are reached directly, as the API library reaches them.
#pragma once

#include "tests/library/api/DesktopClassesFixture.h"

#include "library/api/events/EventPattern.h"
#include "platform/background/BackgroundWorkManager.h"
#include "player/foundation/platform/ASyncManager.h"
#include "vm/values/arrays/ArrayClass.h"
#include "vm/values/arrays/ArrayObject.h"

#include <gtest/gtest.h>

#include <chrono>
#include <initializer_list>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace tolvane {

// The static members of File by method index.
namespace fileMethods = aot::api::File::staticMethod;

class FileContentFixture : public DesktopClassesFixture {
protected:
    void SetUp() override
    {
        DesktopClassesFixture::SetUp();
        if (HasFatalFailure())
            return;
        core->setApplicationID(core->newStringFromUtf8CString("com.example.desk"));
        core->setPublisherID(core->newStringFromUtf8CString(""));
        std::filesystem::create_directories(path("bundle/assets"));
        writeFile("bundle/assets/logo.png", "png");
        writeFile("outside/secret", "secret");
        ASSERT_EQ(::symlink(path("outside").c_str(), path("bundle/escape").c_str()), 0);
        application = makeApplication();
        ASSERT_NE(application, nullptr);
        fileClass = apiClass("zinth.filesystem.File");
        ASSERT_NE(fileClass, nullptr);
        FileObject* directory = newFile(text(path("bundle")));
        ASSERT_NE(directory, nullptr);
        application->setApplicationDirectory(directory);
        storage = folder + "/home/Library/Application Support/com.example.desk/Local Store";
    }

    // new File(argument) as application content; null with the error in
    // lastError.
    FileObject* newFile(Atom argument)
    {
        Atom made = kNullObjectAtom;
        lastError = asApplication([&] {
            Atom argv[] = {fileClass->toAtom(), argument};
            made = static_cast<ClassClosure*>(fileClass)->construct(1, argv);
        });
        return isNonNullObject(made) ? keep(static_cast<FileObject*>(atomToObject(made))) : nullptr;
    }
    std::string nativePathOf(FileObject* f) { return f ? f->nativePath() : "(none)"; }
    Atom get(ScriptObject* object, const char* name)
    {
        Atom value = kUndefinedAtom;
        lastError = asApplication([&] { value = toplevel->getPublicProperty(object, name); });
        return value;
    }
    void set(ScriptObject* object, const char* name, Atom value)
    {
        lastError = asApplication([&] { toplevel->setPublicProperty(object, name, value); });
    }
    FileObject* fileOf(Atom value)
    {
        return isNonNullObject(value) ? static_cast<FileObject*>(atomToObject(value)) : nullptr;
    }
    Atom callOn(ScriptObject* object, const char* name, std::initializer_list<Atom> args)
    {
        Atom result = kUndefinedAtom;
        lastError = asApplication([&] { result = invoke(object, name, std::vector<Atom>(args)); });
        return result;
    }
    FileObject* storageDirectory()
    {
        FileObject* directory = fileOf(get(fileClass, "applicationStorageDirectory"));
        EXPECT_NE(directory, nullptr) << lastError.className << " " << lastError.id;
        return directory ? keep(directory) : nullptr;
    }
    // A file of the storage directory resolved by content.
    FileObject* inStorage(const char* relative)
    {
        FileObject* directory = storageDirectory();
        FileObject* f = directory ? fileOf(callOn(directory, "resolvePath", {text(relative)})) : nullptr;
        EXPECT_NE(f, nullptr) << relative << ": " << lastError.className << " " << lastError.id;
        return f ? keep(f) : nullptr;
    }

    // ---- The internal static members of File, called as the library calls
    // them (errors in lastError).
    FileClass* files() { return static_cast<FileClass*>(fileClass); }
    std::string normalizePath(const std::string& given, std::vector<std::string> components = {},
                              bool withComponents = false, bool keepDepth = false)
    {
        std::string out = "(raised)";
        lastError = asApplication([&] {
            ArrayObject* list = nullptr;
            if (withComponents) {
                list = static_cast<ArrayClass*>(toplevel->arrayClass.value())->newArray();
                for (const std::string& c : components) {
                    const Atom part = text(c);
                    list->push(&part, 1);
                }
            }
            String* result = aot::api::File::normalizePath(files(), core->newStringFromUtf8CString(given.c_str()),
                                                          list, keepDepth,
                                                          aot::api::apiDirectEnv(fileMethods::normalizePath));
            out = utf8(result ? result->toAtom() : kNullStringAtom);
        });
        return out;
    }
    bool pathIsRelative(const std::string& given)
    {
        bool answer = false;
        lastError = asApplication([&] {
            answer = aot::api::File::pathIsRelative(files(), core->newStringFromUtf8CString(given.c_str()),
                                                    aot::api::apiDirectEnv(fileMethods::pathIsRelative));
        });
        return answer;
    }
    // The class as a set-up with another separator sees it (the product's
    // separator is "/"); the line ending stays what the initialiser chose.
    void useSeparator(const char* separator)
    {
        aot::api::storeSlot(fileClass, aot::api::File::staticSlot::_separator, str(separator));
    }
    // A File carrying the path, flags and redline as the library stores them.
    FileObject* fileWithInfo(const std::string& stored, uint32_t flags, uint32_t redline)
    {
        FileObject* made = nullptr;
        lastError = asApplication([&] {
            made = aot::api::File::getFile(files(), core->newStringFromUtf8CString(stored.c_str()), flags, redline,
                                           aot::api::apiDirectEnv(fileMethods::getFile));
        });
        return made ? keep(made) : nullptr;
    }

    // ---- The background work manager
    BackgroundWorkManager* workManager() { return player->backgroundWork(); }
    // Delivers completions until the manager has nothing queued, running or
    // undelivered.
    bool finishBackgroundWork(int seconds = 60)
    {
        BackgroundWorkManager* work = player->existingBackgroundWork();
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
        while (std::chrono::steady_clock::now() < until) {
            if (!work || (work->isQueueEmpty() && work->runningCount() == 0 && work->pendingCompletions() == 0))
                return true;
            player->asyncManager()->pump(50);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return false;
    }

    static constexpr uint32_t kProgrammatic = 8;
    static constexpr uint32_t kLocalStore = 16;
    static constexpr uint32_t kTemp = 32;
    static constexpr uint32_t kAppResource = 64;

    ApplicationObject* application = nullptr;
    ScriptObject* fileClass = nullptr;
    std::string storage;
};

}  // namespace tolvane
