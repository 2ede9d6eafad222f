// Real use of the desktop classes as the application's start-up uses them,
// in process: a test bundle in a temporary folder with its descriptor
// "META-INF/OXU/application.xml" (the 2.6 namespace), the application
// object made by the player core, the descriptor read through File and
// FileStream objects constructed by signature (open, size, readBytes,
// close), the initial window opened with NativeWindowInitOptions and
// NativeWindow on a recording platform window, the start-up "status" and
// "invoke" dispatched before the movie's script exists, and a built movie
// whose frame-1 script reads the application object and listens to
// "invoke" and "exiting". Its listener still gets the start-up invoke (the
// replay); an exit dispatches "exiting" once. Then the file rows run in C++
// on real files of the bundle's storage: resolve, write a file in "Local
// Store", read it back with the stream, copy it asynchronously and list
// the folder.
#include "deskapp.ids.h"
#include "tests/api/desktop/RecordingDesktopHost.h"
#include "tests/library/api/DesktopClassesFixture.h"

#include "api/desktop/WindowInitOptionsObject.h"
#include "api/desktop/WindowObject.h"
#include "api/filesystem/FileStream.h"
#include "api/filesystem/FileStreamObject.h"
#include "platform/background/BackgroundWorkManager.h"
#include "player/display/node/SObject.h"
#include "player/foundation/platform/ASyncManager.h"
#include "player/swf/ScriptPlayer.h"
#include "tests/library/api/PlayerApplicationBlock.h"
#include "tests/support/swf/SwfControlTags.h"
#include "tests/support/swf/SwfMovieBuilder.h"
#include "tests/support/swf/SwfScriptTags.h"
#include "tests/support/vmcore/CapturedStream.h"
#include "vm/compiled/ApplicationDescriptors.h"
#include "vm/values/arrays/ArrayObject.h"
#include "vm/values/bytes/ByteArrayObject.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdarg>
#include <thread>
#include <string>
#include <vector>

namespace tolvane {
namespace desktop_real_use_test {

constexpr const char* kNamespace = "http://ns.telvo.com/oxu/application/2.6";
constexpr int32_t kApiVersion26 = 671;

// A descriptor of about 3 KB.
std::string descriptorText()
{
    std::string text = std::string("<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<application xmlns=\"") + kNamespace +
                       "\">\n  <id>com.example.desk</id>\n  <version>1.2.3</version>\n  <filename>Desk</filename>\n"
                       "  <initialWindow>\n    <content>main.swf</content>\n    <title>Desk \xE2\x80\x94 main</title>\n"
                       "  </initialWindow>\n  <description>";
    while (text.size() < 3000)
        text += "A desk for the tests of the desktop classes. ";
    return text + "</description>\n</application>\n";
}

class DesktopRealUseTest : public DesktopClassesFixture {
protected:
    void SetUp() override
    {
        // The movie's compiled block is installed before the core starts,
        // as the application's compiled code is.
        static const AotAbcInfo* const blocks[] = {&aot::deskapp::kAbcInfo};
        ApplicationDescriptors::install(blocks, 1);
        DesktopClassesFixture::SetUp();
        if (HasFatalFailure())
            return;
        m_previousHost = DesktopHost::install(&host);
        m_traceRoot = std::make_unique<Krgc::GCRoot>(gc, &trace, sizeof trace);
        trace = new (gc) CapturedStream();
        core->setTraceOutput(trace);
    }
    void TearDown() override
    {
        if (core)
            core->setTraceOutput(nullptr);
        trace = nullptr;
        m_traceRoot.reset();
        ApplicationDescriptors::install(nullptr, 0);
        DesktopHost::install(m_previousHost);
        DesktopClassesFixture::TearDown();
    }

    ClassClosure* classNamed(const char* name) { return apiClassNamed(name); }
    ScriptObject* constructed(const char* name, const char* signature, ...)
    {
        va_list args;
        va_start(args, signature);
        ScriptObject* made = toplevel->constructWithSignatureV(classNamed(name), signature, args);
        va_end(args);
        return keep(made);
    }
    std::vector<std::string> traceLines()
    {
        std::vector<std::string> lines;
        size_t start = 0;
        while (start < trace->text.size()) {
            const size_t end = trace->text.find('\n', start);
            lines.push_back(trace->text.substr(start, end == std::string::npos ? std::string::npos : end - start));
            if (end == std::string::npos)
                break;
            start = end + 1;
        }
        return lines;
    }
    // Ticks until the async works of the player are done.
    void tickUntilWorkDone()
    {
        for (int i = 0; i < 2000; ++i) {
            BackgroundWorkManager* work = player->existingBackgroundWork();
            if (!work || (work->isQueueEmpty() && work->runningCount() == 0 && work->pendingCompletions() == 0))
                return;
            player->asyncManager()->pump(20);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        ADD_FAILURE() << "the background works did not end";
    }

    RecordingDesktopHost host;
    CapturedStream* trace = nullptr;

private:
    DesktopHost* m_previousHost = nullptr;
    std::unique_ptr<Krgc::GCRoot> m_traceRoot;
};

TEST_F(DesktopRealUseTest, TheApplicationStartsFromItsBundleAndPlaysItsMovie)
{
    // The bundle.
    const std::string bundle = path("Desk.app");
    writeFile("Desk.app/META-INF/OXU/application.xml", descriptorText());
    ASSERT_GE(descriptorText().size(), 3000u);

    // The application object, as the player core makes it for the shell.
    core->setConfiguredApiVersion(kApiVersion26);
    core->setApplicationID(core->newStringFromUtf8CString("com.example.desk"));
    core->setPublisherID(core->newStringFromUtf8CString(""));
    ApplicationObject* application = makeApplication();
    ASSERT_NE(application, nullptr);

    // The descriptor through the read road: a FileStream and a File made by
    // signature, opened for reading, size bytes read, decoded, closed.
    ScriptObject* descriptor = nullptr;
    const Raised read = asApplication([&] {
        ScriptObject* stream = constructed("zinth.filesystem.FileStream", "");
        ScriptObject* file =
            constructed("zinth.filesystem.File", "s", (bundle + "/META-INF/OXU/application.xml").c_str());
        toplevel->callMethodWithSignature(stream, "open", "oa", file, kNullStringAtom);
        const double size = core->atomToNumber(toplevel->getPublicProperty(file, "size"));
        ScriptObject* bytes = keep(toplevel->constructWithSignature(toplevel->byteArrayClass(), ""));
        toplevel->callMethodWithSignature(stream, "readBytes", "ouu", bytes, 0u, static_cast<uint32_t>(size));
        const Atom textAtom =
            static_cast<ByteArrayObject*>(bytes)->readUTFBytes(static_cast<uint32_t>(size))->toAtom();
        // As the runtime's own method frame gives it, the default XML
        // namespace of a script environment is in force for the parse.
        MethodFrameGuard runtimeFrame(core, toplevel->playerglobalEnv());
        descriptor = keep(toplevel->constructWithSignature(toplevel->xmlClass(), "a", textAtom));
        toplevel->callMethodWithSignature(stream, "close", "");
        EXPECT_TRUE(static_cast<FileStreamObject*>(stream)->stream()->streamClosed());
    });
    ASSERT_FALSE(read.raised) << read.className << " " << read.id;
    ASSERT_NE(descriptor, nullptr);
    application->setApplicationDescriptor(static_cast<XMLObject*>(descriptor));
    application->setApplicationVersion(core->newStringFromUtf8CString("1.2.3"));

    // The initial window: options set, copied into a second record, the
    // application directory, the window and its title.
    WindowObject* window = nullptr;
    const Raised opened = asApplication([&] {
        ScriptObject* first = constructed("zinth.display.NativeWindowInitOptions", "");
        toplevel->setPublicProperty(first, "type", str("normal"));
        toplevel->setPublicProperty(first, "systemChrome", str("standard"));
        for (const char* flag : {"transparent", "minimizable", "maximizable", "resizable"})
            toplevel->setPublicProperty(first, flag, kFalseAtom);
        ScriptObject* copy = constructed("zinth.display.NativeWindowInitOptions", "");
        for (const char* name : {"systemChrome", "transparent", "type", "minimizable", "maximizable", "resizable"})
            toplevel->setPublicProperty(copy, name, toplevel->getPublicProperty(first, name));
        application->setApplicationDirectory(
            static_cast<FileObject*>(constructed("zinth.filesystem.File", "s", bundle.c_str())));
        window = static_cast<WindowObject*>(constructed("zinth.display.NativeWindow", "o", copy));
        window->setTitle(core->newStringFromUtf8CString("Desk \xE2\x80\x94 main"));
    });
    ASSERT_FALSE(opened.raised) << opened.className << " " << opened.id;
    ASSERT_NE(window, nullptr);
    ASSERT_NE(host.lastWindow, nullptr);
    EXPECT_EQ(core->initialWindow(), window);
    EXPECT_EQ(host.lastWindow->title, "Desk \xE2\x80\x94 main");
    EXPECT_EQ(host.lastWindow->m_type, WindowInitOptions::kTypeNormal);
    EXPECT_EQ(host.lastWindow->m_systemChrome, WindowInitOptions::kChromeStandard);
    EXPECT_FALSE(host.lastWindow->m_minimizable || host.lastWindow->m_maximizable ||
                 host.lastWindow->m_resizable || host.lastWindow->m_transparent);

    // The start-up events, before any script of the movie exists.
    application->setStartupContinuation([&](ApplicationObject*) { window->activate(); });
    const Raised started = asApplication([&] {
        ScriptObject* status = constructed("zinth.events.StatusEvent", "SbbSS", core->internConstantCString("status"),
                                           0, 0, core->internConstantCString("primary"),
                                           core->internConstantCString("status"));
        toplevel->callMethodWithSignature(application, "dispatchEvent", "o", status);
        ScriptObject* arguments = keep(toplevel->constructWithSignature(
            static_cast<ClassClosure*>(toplevel->arrayClass.value()), ""));
        for (const char* argument : {"one", "two"}) {
            const Atom value = core->newStringFromUtf8CString(argument)->toAtom();
            static_cast<ArrayObject*>(arguments)->push(&value, 1);
        }
        ScriptObject* current = constructed("zinth.filesystem.File", "s", folder.c_str());
        ScriptObject* invoke = constructed("zinth.events.InvokeEvent", "SbbooS", core->internConstantCString("invoke"),
                                           0, 0, current, arguments, core->internConstantCString("standard"));
        toplevel->callMethodWithSignature(application, "dispatchEvent", "o", invoke);
    });
    ASSERT_FALSE(started.raised) << started.className << " " << started.id;

    // The movie: its frame-1 script runs, then the replay reaches it.
    const std::vector<uint8_t> stub = readApplicationStub(ZINTH_DESKAPP_STUB);
    swftest::SwfMovieBuilder b;
    b.version(10).frameRate(0x1800);
    b.add(swftest::fileAttributes());
    b.add(swftest::doAbc2(0, "deskapp", stub));
    b.add(swftest::showFrame());
    b.add(swftest::showFrame());
    b.add(swftest::end());
    // The root clip's constructor calls Sprite's directly: the class is made
    // first, as a movie's own classes over Sprite make it.
    ASSERT_NE(classNamed("zinth.display.Sprite"), nullptr);
    ScriptPlayer* movie = coreplayer_test::loadRootMovie(player.get(), b.bytes(), "app:/main.swf");
    ASSERT_NE(movie, nullptr);
    for (int tick = 0; tick < 3; ++tick)
        coreplayer_test::tickOneFrame(player.get(), clock);
    SObject* root = movie->rootNode();
    ASSERT_NE(root, nullptr);
    application->rootContentReady(root->getScriptObject());
    for (int tick = 0; tick < 3; ++tick)
        coreplayer_test::tickOneFrame(player.get(), clock);
    EXPECT_EQ(host.lastWindow->calls.back(), "activate");

    // The exit.
    EXPECT_FALSE(asApplication([&] { application->dispatchExiting(); }).raised);
    const std::vector<std::string> expected = {
        "id com.example.desk",
        "runtime 2.6.0.19120 19120",
        "descriptor true",
        "invoke one,two standard",
        "exiting",
    };
    EXPECT_EQ(traceLines(), expected) << trace->text;

    // ---- The file rows on the bundle's storage.
    ScriptObject* fileClass = classNamed("zinth.filesystem.File");
    FileObject* store = nullptr;
    FileObject* note = nullptr;
    ASSERT_FALSE(asApplication([&] {
        store = keep(static_cast<FileObject*>(atomToObject(toplevel->getPublicProperty(fileClass, "applicationStorageDirectory"))));
        note = keep(static_cast<FileObject*>(atomToObject(
            toplevel->callMethodWithSignature(store, "resolvePath", "s", "notes/today.txt"))));
    }).raised);
    EXPECT_EQ(note->nativePath(), folder + "/home/Library/Application Support/com.example.desk/Local Store/notes/today.txt");
    EXPECT_EQ(utf8(toplevel->getPublicProperty(note, "url")), "app-storage:/notes/today.txt");
    // Written through the file manager the streams use.
    const std::string content = "Written in the Local Store.\n";
    {
        CTFileManager* files = player->getApiFileManager();
        const ZinthFileString notePath(note->nativePath().c_str());
        ASSERT_TRUE(createParentDirectory(files, notePath));
        IZinthFileReadWriteTemp* out = files->openFile(notePath, 0x32);
        ASSERT_NE(out, nullptr);
        EXPECT_TRUE(out->write(content.data(), static_cast<int32_t>(content.size())));
        delete out;
    }
    // Read back with a stream opened by the read road.
    std::string readBack;
    ASSERT_FALSE(asApplication([&] {
        ScriptObject* stream = constructed("zinth.filesystem.FileStream", "");
        toplevel->callMethodWithSignature(stream, "open", "oa", note, str("read"));
        const double size = core->atomToNumber(toplevel->getPublicProperty(note, "size"));
        ScriptObject* bytes = keep(toplevel->constructWithSignature(toplevel->byteArrayClass(), ""));
        toplevel->callMethodWithSignature(stream, "readBytes", "ouu", bytes, 0u, static_cast<uint32_t>(size));
        readBack = utf8(static_cast<ByteArrayObject*>(bytes)->readUTFBytes(static_cast<uint32_t>(size))->toAtom());
        toplevel->callMethodWithSignature(stream, "close", "");
    }).raised);
    EXPECT_EQ(readBack, content);
    // Copied asynchronously, then the folder listed.
    std::vector<std::string> events;
    FileObject* folderOfNotes = nullptr;
    ASSERT_FALSE(asApplication([&] {
        folderOfNotes = keep(static_cast<FileObject*>(atomToObject(
            toplevel->callMethodWithSignature(store, "resolvePath", "s", "notes"))));
    }).raised);
    listen(note, "complete", [&](EventObject*) {
        events.push_back("copied");
        EXPECT_FALSE(asApplication([&] { folderOfNotes->getDirectoryListingAsync(); }).raised);
    });
    listen(folderOfNotes, "directoryListing", [&](EventObject* e) {
        auto* list = static_cast<ArrayObject*>(atomToObject(toplevel->getPublicProperty(e, "files")));
        std::vector<std::string> names;
        for (uint32_t i = 0; list && i < list->getLength(); ++i)
            names.push_back(static_cast<FileObject*>(atomToObject(list->getUintProperty(i)))->fileName());
        std::sort(names.begin(), names.end());
        std::string line = "listed";
        for (const std::string& name : names)
            line += " " + name;
        events.push_back(line);
    });
    ASSERT_FALSE(asApplication([&] {
        ScriptObject* copy = atomToObject(toplevel->callMethodWithSignature(store, "resolvePath", "s", "notes/copy.txt"));
        toplevel->callMethodWithSignature(note, "copyToAsync", "o", copy);
    }).raised);
    tickUntilWorkDone();
    tickUntilWorkDone();
    EXPECT_EQ(events, (std::vector<std::string>{"copied", "listed copy.txt today.txt"}));
}

}  // namespace desktop_real_use_test
}  // namespace tolvane
