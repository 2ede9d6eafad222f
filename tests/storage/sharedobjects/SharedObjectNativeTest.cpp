// The script operations through the native entry: getLocal's find and
// create with their refusals (one table), flush (with the data's image
// telling a change), close deferred inside a handler, getSize against a
// hand-derived length, clear, deleteAll and getDiskUsage, and the delete path
// of shared data.
#include "SharedObjectTest.h"

#include "SharedObjectNativeCall.h"
#include "storage/sharedobjects/SharedObjectNative.h"

namespace {

using namespace sharedobjectnative;

// Drives the operations as a script would, by method number, receiver and atoms. System has to be
// a real script object because refusals are reported to its onStatus, which services records in
// calls.
class SharedObjectNativeTest : public SharedObjectTest {
protected:
    void SetUp() override {
        SharedObjectTest::SetUp();
        services->global = newObject();
        system = newObject();
        set(services->global, "System", atomOf(system));
        services->context = web("http://example.com/games/game.swf", "example.com");
    }

    ScriptAtom call(uint32_t method, ScriptAtom self, std::vector<ScriptAtom> args) {
        // The argument vector outlives the handler call, so argv stays valid throughout. argc is
        // its size, so a shorter list stands for trailing arguments left out.
        return callSharedObjectHandler([this](NativeCallInfo* info) { sharedObjectNative(*registry, info); },
                                       player.get(), method, self, std::move(args));
    }
    // getLocal as classic content does it: find, else a new object and create.
    ScriptAtom getLocal(const char* name, ScriptAtom secure = ScriptAtom::undefined()) {
        // Find takes the name first and secure third. Create takes the new object ahead of these,
        // so each moves up by one.
        const ScriptAtom found = call(kGetLocalFind, ScriptAtom::undefined(), {str(name), ScriptAtom::undefined(), secure});
        if (found.isObject()) {
            return found;
        }
        ScriptObject* object = newObject();
        // Anything but true counts as a refusal and comes back as undefined, so callers need only
        // test isObject.
        if (call(kGetLocalCreate, ScriptAtom::undefined(), {atomOf(object), str(name), ScriptAtom::undefined(), secure}) !=
            ScriptAtom::boolean(true)) {
            return ScriptAtom::undefined();
        }
        return atomOf(object);
    }
    // Looked up on each use, since clear puts a new object under "data" and a pointer kept from
    // before would show the old one.
    ScriptObject* dataOfObject(ScriptAtom so) { return get(so.objectValue(), "data").objectValue(); }
    // The codes of the status reports System.onStatus received.
    std::vector<std::string> failures() {
        std::vector<std::string> codes;
        for (const auto& c : services->calls) {
            // Reports sent to a shared object's own onStatus have another receiver and are left
            // out.
            if (c.receiver == system && c.name == "onStatus" && c.first.isObject()) {
                codes.push_back(textOf(c.first.objectValue(), "code") + "/" + textOf(c.first.objectValue(), "level") +
                                "/" + textOf(c.first.objectValue(), "description"));
            }
        }
        return codes;
    }

    ScriptObject* system = nullptr;
};

TEST_F(SharedObjectNativeTest, GetLocalRefusals) {
    const std::string failed = "SharedObject.Failed/error/Could not create shared object.";
    // Each refused row has a partner that succeeds and differs in one field: http against https,
    // networking 2 without and with privilege, storage false against the plain row.
    const struct {
        const char* what;
        std::string url;
        bool secure;
        int32_t networking;
        bool privileged;
        bool storage;
        bool made;
    } cases[] = {
        {"plain", "http://example.com/g.swf", false, 0, false, true, true},
        {"secure from http", "http://example.com/g.swf", true, 0, false, true, false},
        {"secure from https", "https://example.com/g.swf", true, 0, false, true, true},
        {"networking none", "http://example.com/g.swf", false, 2, false, true, false},
        {"networking none, privileged", "http://example.com/g.swf", false, 2, true, true, true},
        {"storage refused", "http://example.com/g.swf", false, 0, false, false, false},
    };
    for (const auto& c : cases) {
        services->context = web(c.url, "example.com");
        services->context.privileged = c.privileged;
        services->allowNetworking = c.networking;
        services->storageAllowed = c.storage;
        services->calls.clear();
        const ScriptAtom so = getLocal("x", ScriptAtom::boolean(c.secure));
        EXPECT_EQ(so.isObject(), c.made) << c.what;
        // A refused getLocal makes two native calls, find and then create, and must still give
        // exactly one report.
        EXPECT_EQ(failures(), c.made ? std::vector<std::string>{} : std::vector<std::string>{failed}) << c.what;
        if (c.made) {
            SharedObject* record = sharedObjectOf(so.objectValue());
            ASSERT_NE(record, nullptr) << c.what;
            EXPECT_EQ(so.objectValue()->kind(), kKindSharedObject);
            EXPECT_EQ(get(so.objectValue(), "data").objectValue()->kind(), ScriptObject::kKindSharedObjectData);
            EXPECT_EQ(record->m_file.substr(record->m_file.size() - 4), c.secure ? ".ssl" : ".sol") << c.what;
        }
        // The rows share the name "x"; an object left alive could be found by the next row, which
        // would then skip the create step.
        registry->destroyAll();
    }
}

TEST_F(SharedObjectNativeTest, FindReturnsTheLiveObject) {
    const ScriptAtom first = getLocal("x");
    ASSERT_TRUE(first.isObject());
    const int reaps = services->reaps;
    EXPECT_EQ(call(kGetLocalFind, ScriptAtom::undefined(), {str("x")}), first);
    EXPECT_EQ(services->reaps, reaps + 1) << "a found object is looked up again after a reap";
    EXPECT_TRUE(call(kGetLocalFind, ScriptAtom::undefined(), {str("y")}).isUndefined());
    EXPECT_TRUE(call(kGetLocalFind, ScriptAtom::undefined(), {str("a b")}).isUndefined());
    // Creating on an object that already is a shared object fails.
    EXPECT_EQ(call(kGetLocalCreate, ScriptAtom::undefined(), {first, str("z")}), ScriptAtom::boolean(false));
}

TEST_F(SharedObjectNativeTest, FlushWritesWhatChanged) {
    const ScriptAtom so = getLocal("game");
    // A plain store on the data: no hook marks it, the image shows it.
    set(dataOfObject(so), "level", num(3));
    EXPECT_EQ(call(kFlush, so, {}), ScriptAtom::boolean(true));
    SharedObject* record = sharedObjectOf(so.objectValue());
    ASSERT_TRUE(std::filesystem::exists(record->m_file));
    const auto written = std::filesystem::last_write_time(record->m_file);
    const auto bytes = readBytes(record->m_file);
    // Moved back an hour so that a second write shows even where file times are too coarse to
    // separate two quick writes.
    std::filesystem::last_write_time(record->m_file, written - std::chrono::hours(1));
    EXPECT_EQ(call(kFlush, so, {num(0)}), ScriptAtom::boolean(true));
    EXPECT_EQ(std::filesystem::last_write_time(record->m_file), written - std::chrono::hours(1))
        << "nothing changed: nothing written";
    // A limit of 100 bytes and a minimum above it.
    services->storageLimit = 100;
    // The image is 43 bytes (22 of header, 4 of version word, 17 for "level") and would fit in
    // 100; the requested 500 is what fails.
    EXPECT_EQ(call(kFlush, so, {num(500)}), ScriptAtom::boolean(false));
    services->storageLimit = -2;
    // The next player reads it back.
    registry->destroyAll();
    const ScriptAtom again = getLocal("game");
    EXPECT_EQ(get(dataOfObject(again), "level").numberValue(), 3);
    // Same bytes as after the first flush: neither the skipped flush, the refused one nor the
    // reload altered the file.
    EXPECT_EQ(readBytes(sharedObjectOf(again.objectValue())->m_file), bytes);
}

TEST_F(SharedObjectNativeTest, GetSizeIsTheWholeImage) {
    const ScriptAtom so = getLocal("game");
    // Empty data counts as 0, not as the 26 bytes that header and version word would take.
    EXPECT_EQ(call(kGetSize, so, {}).numberValue(), 0);
    set(dataOfObject(so), "a", num(1));
    // 6 (tag) + 4 ("WKSO") + 2 (version) + 4 (reserved) + 6 (name) + 4
    // (version word) + 13 (name "a", number marker, 8 bytes, state byte).
    EXPECT_EQ(call(kGetSize, so, {}).numberValue(), 39);
    // Functions are not stored and not counted.
    set(dataOfObject(so), "f", atomOf(function([](NativeCallInfo&) { return ScriptAtom::undefined(); })));
    EXPECT_EQ(call(kGetSize, so, {}).numberValue(), 39);
}

TEST_F(SharedObjectNativeTest, CloseInsideAHandlerIsDeferred) {
    const ScriptAtom so = getLocal("game");
    SharedObject* record = sharedObjectOf(so.objectValue());
    set(dataOfObject(so), "level", num(4));
    // Set by hand, this puts the record in the state raiseStatus gives it while a handler runs.
    record->m_inCallback = true;
    call(kClose, so, {});
    EXPECT_TRUE(record->m_deferredClose);
    EXPECT_FALSE(std::filesystem::exists(record->m_file)) << "not closed (closing flushes)";
    record->m_inCallback = false;
    // With the mark off, the frame service carries out the waiting close, and that close's flush
    // makes the file appear.
    registry->service(SharedObjectRegistry::kServiceFrame);
    EXPECT_FALSE(record->m_deferredClose);
    EXPECT_TRUE(std::filesystem::exists(record->m_file));
    set(dataOfObject(so), "level", num(5));
    // This close is asked for outside a handler. The object still takes stores after its first
    // close, and the value read back must be 5, not the 4 already on disk.
    call(kClose, so, {});
    registry->destroyAll();
    EXPECT_EQ(get(dataOfObject(getLocal("game")), "level").numberValue(), 5);
}

TEST_F(SharedObjectNativeTest, StatusReportsGoToOnStatusInsideACallback) {
    const ScriptAtom so = getLocal("game");
    SharedObject* record = sharedObjectOf(so.objectValue());
    bool inside = false;
    // Runs while the onStatus call is in progress, when m_inCallback should be set; a look after
    // raiseStatus returns would find it cleared.
    services->onCall = [&] {
        inside = record->m_inCallback;
        // A close asked for by the handler waits for the next service.
        call(kClose, so, {});
    };
    services->calls.clear();
    record->raiseStatus("SharedObject.Flush.Failed", "error", "why", nullptr);
    ASSERT_EQ(services->calls.size(), 1u);
    EXPECT_EQ(services->calls[0].receiver, so.objectValue());
    EXPECT_EQ(services->calls[0].name, "onStatus");
    ScriptObject* info = services->calls[0].first.objectValue();
    EXPECT_EQ(textOf(info, "code"), "SharedObject.Flush.Failed");
    EXPECT_EQ(textOf(info, "level"), "error");
    EXPECT_EQ(textOf(info, "description"), "why");
    // The null passed for details leaves the property out instead of storing an empty one.
    EXPECT_EQ(info->findVariableByCString("details"), nullptr);
    EXPECT_TRUE(inside);
    EXPECT_FALSE(record->m_inCallback);
    // raiseStatus does not carry out the close on its way out; the mark stays for the next
    // service.
    EXPECT_TRUE(record->m_deferredClose);
}

TEST_F(SharedObjectNativeTest, ClearEmptiesDataAndFile) {
    const ScriptAtom so = getLocal("game");
    // Kept for comparison: clear replaces the data object instead of emptying it, so this pointer
    // then no longer leads to the live data.
    ScriptObject* before = dataOfObject(so);
    set(before, "level", num(4));
    ASSERT_EQ(call(kFlush, so, {}), ScriptAtom::boolean(true));
    SharedObject* record = sharedObjectOf(so.objectValue());
    ASSERT_TRUE(std::filesystem::exists(record->m_file));
    services->storageLimit = -1;  // forced: the limit does not count
    call(kClear, so, {});
    EXPECT_NE(dataOfObject(so), before);
    EXPECT_EQ(dataOfObject(so)->recordCount(), 0u);
    EXPECT_FALSE(std::filesystem::exists(record->m_file));
    EXPECT_FALSE(record->m_dirty);
}

TEST_F(SharedObjectNativeTest, DeleteAllAndDiskUsageArePrivileged) {
    const ScriptAtom so = getLocal("game");
    set(dataOfObject(so), "level", num(4));
    ASSERT_EQ(call(kFlush, so, {}), ScriptAtom::boolean(true));
    EXPECT_TRUE(call(kGetDiskUsage, ScriptAtom::undefined(), {str("http://example.com/")}).isUndefined());
    services->context.privileged = true;
    // The file holds 43 bytes but 1024 are reported, so usage is not the plain byte count. The
    // host asked about is a subdomain of the one that stored the file.
    EXPECT_EQ(call(kGetDiskUsage, ScriptAtom::undefined(), {str("http://a.example.com/")}).numberValue(), 1024);
    EXPECT_TRUE(call(kGetDiskUsage, ScriptAtom::undefined(), {num(1)}).isUndefined()) << "a URL string only";
    // Runs with the privilege set above. The file goes, while the live record still knows its
    // path.
    EXPECT_EQ(call(kDeleteAll, ScriptAtom::undefined(), {str("http://example.com/")}).numberValue(), 0);
    EXPECT_FALSE(std::filesystem::exists(sharedObjectOf(so.objectValue())->m_file));
}

TEST_F(SharedObjectNativeTest, DeletingSharedData) {
    const ScriptAtom so = getLocal("game");
    ScriptObject* data = dataOfObject(so);
    set(data, "kept", ScriptAtom::undefined(), ScriptVariable::kHidden);
    set(data, "hidden", num(1), ScriptVariable::kHidden);
    set(data, "plain", num(2));
    // Refusal takes both conditions, hidden and undefined. A hidden property with a value and a
    // visible one are both deleted below.
    EXPECT_FALSE(deleteSharedDataProperty(data, name("kept")));
    EXPECT_NE(data->findVariableByCString("kept"), nullptr);
    EXPECT_TRUE(deleteSharedDataProperty(data, name("hidden")));
    EXPECT_TRUE(deleteSharedDataProperty(data, name("plain")));
    EXPECT_EQ(data->findVariableByCString("plain"), nullptr);
    // False is also the answer for a property that does not exist, so by itself it does not say
    // that something was kept.
    EXPECT_FALSE(deleteSharedDataProperty(data, name("never")));
}

TEST_F(SharedObjectNativeTest, RemoteOperationsOnALocalObjectAndUnknownMethods) {
    const ScriptAtom so = getLocal("game");
    // A local object never connects; send and setFps answer nothing.
    EXPECT_EQ(call(kConnect, so, {atomOf(newObject())}), ScriptAtom::boolean(false));
    // The braces give the three values one type, which the list of a range loop needs. 99 stands
    // for a number with no operation behind it.
    for (uint32_t method : {uint32_t{kSend}, uint32_t{kSetFps}, uint32_t{99}}) {
        EXPECT_TRUE(call(method, so, {num(1)}).isUndefined()) << method;
    }
    EXPECT_TRUE(call(kFlush, atomOf(newObject()), {}).isUndefined()) << "not a shared object";
}

}  // namespace
