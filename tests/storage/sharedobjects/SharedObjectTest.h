// The fixture of the shared-object tests: the classic test player, a
// temporary documents folder, a file seam whose single steps can be made to
// fail, and the player services the store asks for.
#pragma once

#include "storage/sharedobjects/SharedDataLinks.h"
#include "storage/sharedobjects/SharedObject.h"
#include "storage/sharedobjects/SharedObjectFiles.h"
#include "storage/sharedobjects/SharedObjectPlayerServices.h"
#include "storage/sharedobjects/SharedObjectRegistry.h"
#include "tests/player/classic/ClassicTest.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

// The file seam with a switch per step of the atomic replace.
class SwitchableFiles : public SharedObjectFiles {
public:
    // Each switch makes one step answer false to the store while the other steps go on working, so
    // a test can stop the replace at a chosen point. renames counts attempts, including those that
    // failRename refuses.
    bool failWrite = false;
    bool failSyncFile = false;
    bool failRename = false;
    bool failSyncFolder = false;
    int renames = 0;
    bool writeWhole(const std::string& path, const uint8_t* bytes, size_t n) override {
        // Only the first n / 2 bytes are handed to the base class, 5 of 11 for example. Its own
        // answer is dropped, because this branch reports failure in any case.
        if (failWrite) {
            // A short write, as a full disk leaves it.
            SharedObjectFiles::writeWhole(path, bytes, n / 2);
            return false;
        }
        return SharedObjectFiles::writeWhole(path, bytes, n);
    }
    // The switch is tested first, so a sync that is meant to fail never reaches the base class.
    bool syncFile(const std::string& path) override { return !failSyncFile && SharedObjectFiles::syncFile(path); }
    bool rename(const std::string& from, const std::string& to) override {
        // Counted before the switch is read, so a test can tell a rename that was tried and
        // refused (1) from one that was never reached (0).
        ++renames;
        return !failRename && SharedObjectFiles::rename(from, to);
    }
    bool syncFolder(const std::string& path) override { return !failSyncFolder && SharedObjectFiles::syncFolder(path); }
};

// Answers the store from public fields that a test may change between calls or from within onCall.
// What the store asked is recorded in calls, limitAskedFor and reaps.
class TestSharedObjectServices final : public SharedObjectPlayerServices {
public:
    // The player is kept as a plain pointer and not owned, so it must outlive these services.
    TestSharedObjectServices(TestClassicPlayer* classic, std::string documents)
        : m_classic(classic), m_documents(std::move(documents)) {}
    ClassicPlayer* sharedObjectClassicPlayer() override { return m_classic; }
    SharedObjectFiles& sharedObjectFiles() override { return files; }
    int32_t sharedObjectStorageLimit(const std::string& domain) override {
        limitAskedFor = domain;
        return storageLimit;
    }
    bool sharedObjectDocumentsFolder(std::string& out) override {
        // The folder is copied out even when it is empty; only the result tells the caller that
        // there is none.
        out = m_documents;
        return !m_documents.empty();
    }
    bool sharedObjectRandomBytes(uint8_t* out, int n) override {
        // Predictable bytes: seed 3 gives 3, 10, 17 and so on, wrapping at 256. They are filled in
        // even when randomWorks is false, so only the result reports the failure.
        for (int i = 0; i < n; ++i) {
            out[i] = static_cast<uint8_t>(randomSeed + i * 7);
        }
        return randomWorks;
    }
    bool sharedObjectHeapAborting() override { return aborting; }
    bool sharedObjectCallerContext(SharedObjectContext& out) override {
        out = context;
        return hasContext;
    }
    int32_t sharedObjectAllowNetworking() override { return allowNetworking; }
    bool allowsLocalSharedObjects() override { return storageAllowed; }
    bool sharedObjectCallMethod(ScriptObject* receiver, const char* name, const ScriptAtom* args, int argc) override {
        // A call without arguments is recorded with undefined as its first value, and args is not
        // read.
        const ScriptAtom first = argc > 0 ? args[0] : ScriptAtom::undefined();
        const bool scalar = first.isStringType() || first.isNumberType();
        // Recorded before onCall runs, so the hook already finds this call at the back of calls.
        calls.push_back({receiver, name, first, scalar ? m_classic->text(first) : std::string()});
        // The hook runs inside the store's own call, which lets a test change state at that
        // moment. handles is asked afterwards and therefore sees what the hook changed.
        if (onCall) {
            onCall();
        }
        return !handles || handles(receiver, name);
    }
    ScriptObject* sharedObjectGlobal() override { return global; }
    void sharedObjectReap() override { ++reaps; }
    SharedObjectConnection* sharedObjectConnectionOf(ScriptObject* connectionObject) override {
        // find is used rather than the index operator, so asking for an unknown object answers
        // null and adds no entry.
        const auto found = connections.find(connectionObject);
        return found == connections.end() ? nullptr : found->second;
    }
    double sharedObjectFrameIntervalMs() override { return frameIntervalMs; }

    // A method call the store made. Nothing holds the first argument for
    // the collector once the call returns: a string's or number's text is
    // read from firstText, taken during the call (empty for other values).
    struct Call {
        ScriptObject* receiver;
        std::string name;
        ScriptAtom first;
        std::string firstText;
    };
    SharedObjectContext context;
    bool hasContext = true;
    int32_t allowNetworking = 0;
    bool storageAllowed = true;
    std::vector<Call> calls;
    std::function<void()> onCall;
    // Whether a receiver has the method called (every one when not set).
    std::function<bool(ScriptObject*, const std::string&)> handles;
    ScriptObject* global = nullptr;
    int reaps = 0;
    // The classic connection objects the test made, with their sides.
    std::map<ScriptObject*, SharedObjectConnection*> connections;
    // Twelve frames a second, about 83.3 ms each.
    double frameIntervalMs = 1000.0 / 12;

    SwitchableFiles files;
    int32_t storageLimit = -2;
    std::string limitAskedFor;
    uint8_t randomSeed = 3;
    bool randomWorks = true;
    bool aborting = false;

private:
    TestClassicPlayer* m_classic;
    std::string m_documents;
};

class SharedObjectTest : public ClassicTest {
protected:
    void SetUp() override {
        ClassicTest::SetUp();
        char pattern[] = "/tmp/zinth-so-XXXXXX";
        // mkdtemp writes the final name over the X characters, so pattern has to be a writable
        // array and not a pointer to a literal.
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        temp = pattern;
        documents = temp + "/Documents";
        std::filesystem::create_directories(documents);
        // Links of watched data go with their objects, as on the core player.
        player->linkReleaser = freeParentLinks;
        // The folder exists before the services name it, and the services exist before the
        // registry receives their plain pointer.
        services = std::make_unique<TestSharedObjectServices>(player.get(), documents);
        registry = std::make_unique<SharedObjectRegistry>(services.get());
    }
    void TearDown() override {
        // The reverse of the set-up: the registry goes while its services and the player still
        // exist, and the player's own fixture is torn down last.
        registry.reset();
        services.reset();
        std::error_code ignored;
        // Gives the owner full rights on the top folder again, in case a test took them away,
        // since remove_all could not empty it otherwise. The error code overloads keep a failed
        // clean-up from throwing.
        std::filesystem::permissions(temp, std::filesystem::perms::owner_all, ignored);
        std::filesystem::remove_all(temp, ignored);
        ClassicTest::TearDown();
    }

    // A web movie's context.
    static SharedObjectContext web(const std::string& url, const std::string& domain) {
        SharedObjectContext c;
        // The movie is its own root, so both addresses are the same.
        c.url = c.rootUrl = url;
        c.domain = domain;
        return c;
    }
    SharedObjectPaths paths(const SharedObjectContext& c, const std::string& name, bool secure = false,
                            const std::string* localPath = nullptr) {
        SharedObjectPaths p;
        // A refusal fails the test but does not stop it; p is then returned as buildPaths left it.
        EXPECT_TRUE(SharedObject::buildPaths(*registry, c, nullptr, nullptr, localPath, name, true, secure, &p))
            << name;
        return p;
    }
    // getLocal's create on a new classic object kept by the test player.
    SharedObject* getLocal(const std::string& name, bool secure = false,
                           const SharedObjectContext& c = web("http://example.com/games/game.swf", "example.com")) {
        // Looks for an open object under the same key first, so asking twice for one name gives
        // the same record. If the paths can't be built here, control falls through to paths()
        // below, which reports the failure.
        if (SharedObjectPaths p; SharedObject::buildPaths(*registry, c, nullptr, nullptr, nullptr, name, false,
                                                          secure, &p)) {
            if (SharedObject* found = registry->find(p.key, nullptr, false, secure)) {
                return found;
            }
        }
        return registry->createLocal(paths(c, name, secure), c, name, newObject(), secure);
    }
    ScriptObject* dataOf(SharedObject* so) { return get(so->m_object, "data").objectValue(); }

    static std::vector<uint8_t> readBytes(const std::string& path) {
        // A file that can't be opened yields an empty vector, the same as an empty file, so a test
        // that cares must check for existence itself.
        std::ifstream in(path, std::ios::binary);
        return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
    }
    static void writeBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
        // Makes the parent folders first, so an image can be planted before the store has created
        // any of them.
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }

    std::string temp;
    std::string documents;
    std::unique_ptr<TestSharedObjectServices> services;
    std::unique_ptr<SharedObjectRegistry> registry;
};

// Big-endian bytes for hand-derived images.
struct ImageBuilder {
    std::vector<uint8_t> out;
    ImageBuilder& u8(uint8_t v) {
        out.push_back(v);
        return *this;
    }
    // High byte first: 0x00BF is stored as 00 BF. u32 builds on this and keeps the same order.
    ImageBuilder& u16(uint16_t v) { return u8(static_cast<uint8_t>(v >> 8)).u8(static_cast<uint8_t>(v)); }
    ImageBuilder& u32(uint32_t v) { return u16(static_cast<uint16_t>(v >> 16)).u16(static_cast<uint16_t>(v)); }
    ImageBuilder& raw(const std::string& s) {
        out.insert(out.end(), s.begin(), s.end());
        return *this;
    }
    // The length in bytes comes first, in 16 bits, so s may hold at most 65535 bytes.
    ImageBuilder& str(const std::string& s) { return u16(static_cast<uint16_t>(s.size())).raw(s); }
    ImageBuilder& dbl(double x) {
        uint64_t bits;
        // Copies the bit pattern instead of converting the value: 1.0 becomes 3F F0 followed by
        // six zero bytes.
        std::memcpy(&bits, &x, 8);
        return u32(static_cast<uint32_t>(bits >> 32)).u32(static_cast<uint32_t>(bits));
    }
    ImageBuilder& bytes(const std::vector<uint8_t>& b) {
        out.insert(out.end(), b.begin(), b.end());
        return *this;
    }
};

// A whole file: tag 2 around the header and body given, tag 3 when a long
// name is given.
inline std::vector<uint8_t> fileImage(uint16_t version, const std::string& name, const std::vector<uint8_t>& body,
                                      const std::string& longName = std::string()) {
    // The inner part is built first because its size has to be written ahead of it.
    ImageBuilder inner;
    inner.raw("WKSO").u16(version);
    // From version 4 on, four zero bytes stand between the version and the name.
    if (version >= 4) {
        inner.u32(0);
    }
    inner.str(name).bytes(body);
    ImageBuilder file;
    // The tag number sits above six low bits that are all set: 2 * 64 + 63 is 0xBF, and the real
    // length follows in 32 bits. For version 3, name "a" and no body that length is 4 + 2 + 2 + 1
    // = 9.
    file.u16(0x00BF).u32(static_cast<uint32_t>(inner.out.size())).bytes(inner.out);
    if (!longName.empty()) {
        // The two extra bytes are the 16-bit length that str writes in front of the name; 0xFF is
        // 3 * 64 + 63.
        file.u16(0x00FF).u32(static_cast<uint32_t>(longName.size() + 2)).str(longName);
    }
    return file.out;
}
