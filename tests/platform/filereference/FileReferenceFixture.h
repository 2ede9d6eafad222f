// The file references' test player: owners that record what they hear, a
// byte array over a vector, and the core player's hooks with the host's
// scripted dialogs behind them (never zenity), a collector and a security
// context table for the contexts content runs in, and a temporary folder.
#pragma once

#include "host/ui/FileDialogs.h"
#include "platform/filereference/BrowseInfo.h"
#include "platform/filereference/FileDialogHooks.h"
#include "platform/filereference/FileReference.h"
#include "platform/filereference/FileReferenceManager.h"
#include "platform/files/CTFileManager.h"
#include "platform/files/PlatformFileReference.h"
#include "player/security/SecurityContext.h"
#include "tests/support/security/FakeSecurityPlayer.h"
#include "tests/support/vmcore/CollectorTest.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace fileref {

// A file that hands every call on to a real one (owned): tests change the
// reads.
class ForwardingFile : public IZinthFileReadOnly {
public:
    // Takes ownership of the file, which must have been allocated with new because the destructor
    // deletes it. Nothing else may delete that file while the wrapper exists.
    explicit ForwardingFile(IZinthFileReadOnly* file) : m_file(file) {}
    ~ForwardingFile() override { delete m_file; }
    // A copy would hold the same pointer, and the second destructor would then delete the file
    // again.
    ForwardingFile(const ForwardingFile&) = delete;
    ForwardingFile& operator=(const ForwardingFile&) = delete;
    bool getPosition(int64_t* position) override { return m_file->getPosition(position); }
    bool getSize(int64_t* size) override { return m_file->getSize(size); }
    bool seek(int64_t offset, int origin, int64_t* newPosition) override
    {
        return m_file->seek(offset, origin, newPosition);
    }
    bool read(void* buffer, int32_t count, int32_t* countRead) override
    {
        return m_file->read(buffer, count, countRead);
    }
    const ZinthFileString& getPath() const override { return m_file->getPath(); }
    int32_t getLastError() const override { return m_file->getLastError(); }
    bool truncateAtPosition() override { return m_file->truncateAtPosition(); }

private:
    IZinthFileReadOnly* m_file;
};

// A ByteArray stand-in: the bytes, its position and its reference count.
class VectorBytes final : public FileReferenceBytes {
public:
    VectorBytes() = default;
    explicit VectorBytes(std::vector<uint8_t> data) : bytes(std::move(data)) {}
    // Retain and release only count; a count of zero frees nothing. A test can therefore still
    // read the bytes afterwards and compare the count with the value it expects.
    void retainBytes() override { ++references; }
    void releaseBytes() override { --references; }
    uint32_t length() const override { return static_cast<uint32_t>(bytes.size()); }
    uint32_t position() const override { return positionValue; }
    void setPosition(uint32_t position) override { positionValue = position; }
    // Changes capacity only, so length() stays as it was until writeAt grows the vector. The error
    // text is written only on refusal, which a test switches on with refuseReserve.
    bool reserve(uint32_t count, std::string* error) override
    {
        if (refuseReserve) {
            *error = "Error #1000";
            return false;
        }
        bytes.reserve(count);
        return true;
    }
    // Writes at an absolute position and leaves positionValue alone. Writing past the end grows
    // the vector and zero-fills the gap: with 3 bytes held, 2 bytes written at position 5 make the
    // length 7, and bytes 3 and 4 are zero.
    void writeAt(uint32_t position, const uint8_t* data, uint32_t count) override
    {
        if (bytes.size() < position + count)
            bytes.resize(position + count);
        std::copy(data, data + count, bytes.begin() + position);
    }
    uint32_t readAt(uint32_t position, uint8_t* data, uint32_t count) const override
    {
        // Has to come before the subtraction below: both operands there are unsigned, so a
        // position past the end would wrap to a huge remaining count.
        if (position >= bytes.size())
            return 0;
        // A read near the end is short: with 10 bytes held, asking for 5 at position 8 copies and
        // returns 2.
        const uint32_t n = std::min<uint32_t>(count, static_cast<uint32_t>(bytes.size()) - position);
        std::copy(bytes.begin() + position, bytes.begin() + position + n, data);
        return n;
    }

    // Byte arrays are not owners: nothing happens when the test ends.
    void collect() {}

    std::vector<uint8_t> bytes;
    // Starts away from zero, so code that rewinds the array to 0 makes a visible change.
    uint32_t positionValue = 7;
    int references = 0;
    bool refuseReserve = false;
};

// One event as an owner heard it. The owners fill it with brace lists in field order, so
// reordering the fields changes what those lists mean. Sizes stay 0 except for "progress", and
// errorId stays 0 except for the two error events.
struct Heard {
    std::string type;
    double loaded = 0;
    double total = 0;
    int32_t errorId = 0;
    int tick = 0;
};

// The ActionScript owner of a reference and its weak cell.
class RecordingOwner : public FileReferenceScriptOwner, public FileReferenceOwnerCell {
public:
    // The counter is read through the pointer at each event, so it must outlive the owner. Passing
    // the address of the fixture's ticks stamps events with the frame they arrived in; without a
    // counter every stamp is 0.
    explicit RecordingOwner(const int* tick = nullptr) : m_tick(tick) {}
    // One object plays both the owner and the weak cell that points at it. Once collected, the
    // cell answers null, although the object still exists and its record can be read.
    FileReferenceScriptOwner* owner() const override { return alive ? const_cast<RecordingOwner*>(this) : nullptr; }
    void retainOwner() override { ++references; }
    void releaseOwner() override { --references; }
    void dispatchEvent(const char* type) override { heard.push_back({type, 0, 0, 0, now()}); }
    void dispatchProgress(double loaded, double total) override
    {
        heard.push_back({"progress", loaded, total, 0, now()});
    }
    void dispatchIOError(int32_t errorId, const char*) override { heard.push_back({"ioError", 0, 0, errorId, now()}); }
    // Null texts are stored as empty strings, so a test cannot tell the two apart. Only the texts
    // of the latest security error are kept, while each error gets its own entry in heard.
    void dispatchSecurityError(int32_t errorId, const char* first, const char* second) override
    {
        heard.push_back({"securityError", 0, 0, errorId, now()});
        securityTexts = {first ? first : "", second ? second : ""};
    }
    void forgetManager() override { managerForgotten = true; }
    // Empties the weak cell without destroying anything. Calling it again is harmless, which
    // matters because a derived fixture may run the collect list before the base TearDown runs it
    // once more.
    void collect() { alive = false; }

    std::vector<std::string> types() const
    {
        std::vector<std::string> out;
        for (const Heard& h : heard)
            out.push_back(h.type);
        return out;
    }
    // Counts exact type matches; each comparison adds 0 or 1. Repeated events are all counted, so
    // this can prove that an ending was heard just once, where has() cannot.
    int count(const std::string& type) const
    {
        int n = 0;
        for (const Heard& h : heard)
            n += h.type == type;
        return n;
    }
    bool has(const std::string& type) const { return count(type) > 0; }

    bool alive = true;
    int references = 0;
    bool managerForgotten = false;
    std::vector<Heard> heard;
    std::vector<std::string> securityTexts;

private:
    int now() const { return m_tick ? *m_tick : 0; }
    const int* m_tick;
};

// The older-style counterpart of RecordingOwner: object and handle in one, with each callback
// flattened to a line of text. It also serves as a list whose entries are further owners of the
// same type.
class RecordingClassicOwner : public FileReferenceClassicList, public FileReferenceClassicHandle {
public:
    FileReferenceClassicOwner* object() const override
    {
        return alive ? const_cast<RecordingClassicOwner*>(this) : nullptr;
    }
    void retainOwner() override { ++references; }
    void releaseOwner() override { --references; }
    // The extra argument follows the method name after one space; when it is null, the name stands
    // alone with no trailing space.
    void callback(const char* method, const char* extra) override
    {
        calls.push_back(std::string(method) + (extra ? std::string(" ") + extra : std::string()));
    }
    void callbackProgress(double done, double total) override
    {
        // The casts drop any fraction, so 12.0 of 40.0 is recorded as "onProgress 12/40".
        calls.push_back("onProgress " + std::to_string(int64_t(done)) + "/" + std::to_string(int64_t(total)));
    }
    SecurityContext* securityContext() const override { return context; }
    // Gives null until a test sets manager. New entries do not inherit it, so an entry cannot
    // append entries of its own unless its manager is set too.
    FileReference* appendNewClassicFileReference() override
    {
        if (!manager)
            return nullptr;
        auto handle = std::make_unique<RecordingClassicOwner>();
        FileReference* ref = manager->createClassicReference(handle.get());
        // Moving the unique_ptr keeps the handle at the same address, so the raw pointer handed to
        // createClassicReference stays valid for as long as this list lives.
        entries.push_back(std::move(handle));
        refs.push_back(ref);
        return ref;
    }
    void collect()
    {
        alive = false;
        // The entries are not registered with the fixture, so the list must pass the collection
        // on; otherwise their handles would still report a live owner at shut-down.
        for (auto& entry : entries)
            entry->collect();
    }

    bool alive = true;
    int references = 0;
    SecurityContext* context = nullptr;
    FileReferenceManager* manager = nullptr;
    std::vector<std::string> calls;
    std::vector<std::unique_ptr<RecordingClassicOwner>> entries;
    std::vector<FileReference*> refs;
};

// A newer-generation FileReferenceList with its "fileList".
class RecordingList final : public FileReferenceListOwner, public FileReferenceListCell {
public:
    FileReferenceListOwner* owner() const override { return alive ? const_cast<RecordingList*>(this) : nullptr; }
    void retainOwner() override {}
    void releaseOwner() override {}
    void dispatchEvent(const char* type) override { heard.push_back(type); }
    void dispatchProgress(double, double) override {}
    void dispatchIOError(int32_t, const char*) override {}
    void dispatchSecurityError(int32_t, const char*, const char*) override {}
    void forgetManager() override {}
    // The manager must be set before the first call, as it is used without a check. owners and
    // fileList grow together, so index i in one belongs to index i in the other.
    FileReference* appendNewFileReference() override
    {
        auto entry = std::make_unique<RecordingOwner>();
        FileReference* ref = manager->createReference(entry.get());
        owners.push_back(std::move(entry));
        fileList.push_back(ref);
        return ref;
    }
    uint32_t fileListLength() const override { return static_cast<uint32_t>(fileList.size()); }
    FileReference* fileListAt(uint32_t index) const override
    {
        return index < fileList.size() ? fileList[index] : nullptr;
    }
    // Collects the entries' owners along with the list, since keep() registers only the list
    // itself.
    void collect()
    {
        alive = false;
        for (auto& entry : owners)
            entry->collect();
    }
    SecurityContext* listSecurityContext() const override { return context; }
    void* listCodeContext() const override { return codeContext; }

    bool alive = true;
    FileReferenceManager* manager = nullptr;
    SecurityContext* context = nullptr;
    void* codeContext = nullptr;
    std::vector<std::string> heard;
    std::vector<std::unique_ptr<RecordingOwner>> owners;
    std::vector<FileReference*> fileList;
};

// The core player's hooks.
class TestFilePlayer final : public FileReferencePlayerServices {
public:
    TestFilePlayer() : hooks(dialogs) {}

    bool fileDialogsRunOnThread() override { return dialogsOnThread; }
    // Records the mode and forwards the choice of multiple files, the filters and the initial
    // path. The context and the last string are dropped, so the scripted dialogs cannot depend on
    // them.
    int32_t prepareOpenDialog(int32_t mode, bool multiple, SecurityContext*, const FileFilterList* filters,
                              const char* initialPath, const std::string*) override
    {
        preparedModes.push_back(mode);
        return hooks.prepareOpenDialog(multiple, filters, initialPath);
    }
    bool runOpenDialog() override { return hooks.runOpenDialog(); }
    std::optional<std::vector<std::string>> openDialogResult(int32_t, SecurityContext*, bool) override
    {
        return hooks.openDialogResult();
    }
    int32_t prepareSaveDialog(SecurityContext*, const char* defaultName, const char* initialPath,
                              const std::string*) override
    {
        return hooks.prepareSaveDialog(defaultName, initialPath);
    }
    bool runSaveDialog() override { return hooks.runSaveDialog(); }
    SaveTarget* saveDialogResult() override { return hooks.saveDialogResult(); }
    void cancelRunningDialog() override { hooks.cancelRunningDialog(); }
    // Depth goes back to 0 when enters and leaves balance, while modalEntries only grows. Together
    // they show both that a modal state was entered and that it was left.
    void enterModal() override { ++modalDepth, ++modalEntries; }
    void leaveModal() override { --modalDepth; }

    SecurityContext* activeSecurityContext() override { return activeContext; }
    void* activeCodeContext() override { return activeCode; }
    void* classicCodeContext(SecurityContext*) override { return classicCode; }
    // A null context counts as disabled, as does one that is not AS3.
    bool transfersEnabled(SecurityContext* context) override { return context && context->isAS3(); }

    FileReferenceManager* fileReferenceManager() override { return manager; }
    URLStreamPlayerServices* urlStreamPlayer() override { return streams; }
    CoreFileManager* playerFileManager() override { return &files; }
    // Each call allocates a new manager, separate from the player's own files member, and counts
    // it.
    CoreFileManager* createThreadFileManager() override
    {
        ++threadManagers;
        return new CTFileManager();
    }
    // Increments before returning, so the first id is 1 and a 0 can be told from an issued id.
    uint32_t nextSecurityRequestId() override { return ++requestCounter; }
    // Only records the request, with a null URL stored as empty. No decision is given here, so an
    // upload waiting on one needs the test to supply it under the recorded id.
    void checkUploadSecurity(uint32_t requestId, SecurityContext*, const char*, const char* targetUrl,
                             const char*) override
    {
        uploadChecks.push_back({requestId, targetUrl ? targetUrl : ""});
    }
    void reportUncaughtError(SecurityContext*, const std::string& error) override { uncaught.push_back(error); }
    // Joins the parts with bars, as in "title|message|not fatal". Title and message must not be
    // null, because both are turned into strings directly.
    void showErrorAlert(const char* title, const char* message, bool fatal) override
    {
        alerts.push_back(std::string(title) + "|" + message + "|" + (fatal ? "fatal" : "not fatal"));
    }

    FileReferenceManager* manager = nullptr;
    URLStreamPlayerServices* streams = nullptr;
    // Must stay declared before hooks: members are built in declaration order, and the constructor
    // hands dialogs to hooks.
    host::ScriptedFileDialogs dialogs;
    FileDialogHooks hooks;
    bool dialogsOnThread = true;
    int modalDepth = 0;
    int modalEntries = 0;
    std::vector<int32_t> preparedModes;
    SecurityContext* activeContext = nullptr;
    void* activeCode = nullptr;
    void* classicCode = nullptr;
    CTFileManager files;
    // Atomic because a file manager made for a thread may be requested away from the main thread
    // while the test reads the count.
    std::atomic<int> threadManagers{0};
    uint32_t requestCounter = 0;
    std::vector<std::pair<uint32_t, std::string>> uploadChecks;
    std::vector<std::string> uncaught;
    std::vector<std::string> alerts;
};

class FileReferenceTest : public tolvane::CollectorTest {
protected:
    void SetUp() override
    {
        // Runs first because the security player below is built on the collector, gc.
        CollectorTest::SetUp();
        security = std::make_unique<FakeSecurityPlayer>(gc);
        context = security->securityContextTable().contextForUrlWithOptions(
            "http://content.example/movie.swf", 10, true, 1, SecurityMovie{}, false, nullptr, false);
        ASSERT_NE(context, nullptr);
        player.activeContext = context;
        player.activeCode = &codeMarker;
        manager = std::make_unique<PlatformFileReferenceManager>(&player);
        player.manager = manager.get();
        // The process id and the test name keep test processes running in parallel out of each
        // other's folders.
        folder = std::filesystem::temp_directory_path() /
                 ("fileref-" + std::to_string(::getpid()) + "-" +
                  ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // Process ids are reused, so a run that died early may have left a folder of the same
        // name; its files would upset checks on the folder's contents.
        std::filesystem::remove_all(folder);
        std::filesystem::create_directories(folder);
    }
    void TearDown() override
    {
        for (const std::function<void()>& collect : collectAtEnd)
            collect();
        // Destroyed while the player, the security context and the owners still exist, since its
        // shut-down may reach them. The owners stay in held until the fixture itself is destroyed.
        manager.reset();
        std::error_code ignored;
        // A test may have taken away the folder's permissions, and its entries cannot be removed
        // without write access. The error-code overloads keep a missing folder from throwing out
        // of TearDown.
        std::filesystem::permissions(folder, std::filesystem::perms::owner_all, ignored);
        std::filesystem::remove_all(folder, ignored);
        security.reset();
        CollectorTest::TearDown();
    }

    // Byte i is i * 31 + seed, cut to 8 bits: with seed 1 the file starts 1, 32, 63, and byte 9 is
    // 280 - 256 = 24. pattern() yields the same bytes for the same size and seed, so it serves as
    // the expected content. The stream closes on return, which flushes the file.
    std::string file(const std::string& name, size_t size, uint8_t seed = 1)
    {
        std::string path = (folder / name).string();
        std::ofstream out(path, std::ios::binary);
        std::vector<char> bytes(size);
        for (size_t i = 0; i < size; ++i)
            bytes[i] = static_cast<char>((i * 31 + seed) & 0xFF);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        return path;
    }
    static std::vector<uint8_t> pattern(size_t size, uint8_t seed = 1)
    {
        std::vector<uint8_t> bytes(size);
        for (size_t i = 0; i < size; ++i)
            bytes[i] = static_cast<uint8_t>((i * 31 + seed) & 0xFF);
        return bytes;
    }
    // A file that is missing or cannot be opened reads as an empty vector, just like an empty
    // file; check existence separately where the difference matters.
    static std::vector<uint8_t> contents(const std::string& path)
    {
        std::ifstream in(path, std::ios::binary);
        return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
    }

    // Owners live in the fixture, so that they outlive the manager (as
    // collected objects outlive the player's shut-down in the player).
    // At the end of a test every owner is collected first, so the manager's
    // shut-down destroys every reference.
    template <typename Owner, typename... Args>
    Owner& keep(Args... args)
    {
        // The arguments were taken by value, so anything to be shared, such as a tick counter,
        // must be passed as a pointer.
        auto owner = std::make_shared<Owner>(args...);
        // The shared pointer to void keeps the deleter of the real type, so owners of different
        // types share one vector and are still destroyed properly. Growing the vector does not
        // move them, so returned references stay good.
        held.push_back(owner);
        Owner* raw = owner.get();
        collectAtEnd.push_back([raw] { raw->collect(); });
        return *raw;
    }

    // One tick of the player's frame.
    void tick()
    {
        // Counts before the service call, so events dispatched during the first tick are stamped
        // 1, and 0 means before any tick.
        ++ticks;
        manager->service(&player);
    }
    // Ticks until the condition holds (false after the time bound: a fault
    // ends the test instead of hanging it).
    template <typename Condition>
    bool tickUntil(Condition done, int seconds = 60)
    {
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
        // The condition is tested first, so one that already holds costs no tick. The time bound
        // is checked only between ticks and cannot interrupt a service call that blocks.
        while (!done()) {
            if (std::chrono::steady_clock::now() > deadline)
                return false;
            tick();
            // Gives dialog and file threads a chance to run, since the loop otherwise spins
            // without sleeping.
            std::this_thread::yield();
        }
        return true;
    }
    // A reference with an ActionScript owner that records the events.
    FileReference* newReference(RecordingOwner& owner) { return manager->createReference(&owner); }
    // Browses one file with the scripted answer and ticks until "select".
    bool pick(FileReference* ref, RecordingOwner& owner, const std::string& path)
    {
        // Drops earlier events; a "select" left from a previous pick would end the wait below at
        // once.
        owner.heard.clear();
        // The answer has to be queued before browse, which may start the dialog straight away.
        player.dialogs.answerPaths({path});
        if (!manager->browse(ref, nullptr))
            return false;
        // "cancel" also ends the wait, so a dismissed dialog returns false promptly instead of
        // using up the time bound.
        return tickUntil([&] { return owner.has("select") || owner.has("cancel"); }) && owner.has("select");
    }

    // Declared before the manager, hence destroyed after it, as members are destroyed in reverse
    // order.
    std::vector<std::shared_ptr<void>> held;
    std::vector<std::function<void()>> collectAtEnd;
    std::unique_ptr<FakeSecurityPlayer> security;
    SecurityContext* context = nullptr;
    // The manager keeps this player's address, so the player must remain declared ahead of it.
    TestFilePlayer player;
    std::unique_ptr<PlatformFileReferenceManager> manager;
    std::filesystem::path folder;
    // Only its address is used, as a distinct non-null code context; the value has no meaning.
    int codeMarker = 0;
    int ticks = 0;
};

}  // namespace fileref
