// The FileReference and FileFilter natives that work without a dialog: the
// FileFilter texts as script constructs and reads them, the filter list a
// browse builds from its array (2097 for every malformed array), and a
// reference's name and dates over a real file in a temporary folder (2037
// before a path is set, IOError for a missing file, the TimeClip of a time
// out of the date range); the operations' argument, interaction and
// sequence checks, a browse through the scripted dialogs with the
// reference's properties before and after it, the device's download alert,
// and an upload to a URL that is not HTTP.
#include "tests/api/net/AnswerFunction.h"
#include "tests/api/net/NetFixture.h"

#include "host/ui/FileDialogs.h"
#include "platform/filereference/FileReference.h"
#include "platform/filereference/FileReferenceManager.h"
#include "platform/files/PlatformFileReference.h"
#include "vm/values/bytes/ByteArrayClass.h"
#include "vm/values/bytes/ByteArrayObject.h"

#include "api/net/FileFilterObject.h"
#include "api/net/FileReferenceListObject.h"
#include "api/net/FileReferenceObject.h"
#include "vm/values/dates/DateObject.h"
#include "vm/values/strings/StringUtf8Buffer.h"

#include <gtest/gtest.h>

#include <iterator>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace tolvane {
namespace file_reference_natives_test {

constexpr int32_t kFileReferenceClassId = 343;
constexpr int32_t kFileFilterClassId = 16;
constexpr int32_t kFileReferenceListClassId = 344;

class FileReferenceNativesTest : public NetFixture {
protected:
    void SetUp() override
    {
        char pattern[] = "/tmp/zinth-fileref-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        folder = pattern;
        NetFixture::SetUp();
        // Before the first reference makes the player's manager.
        player->setFileDialogs(&dialogs);
        // The player's running content, as its frame and event scripts set
        // it: the references remember it and pump their loads and saves for
        // it (ActionScript 3 content of version 10).
        player->m_activeSecurityContext = ownContext;
    }
    void TearDown() override
    {
        AnswerFunction::behaviours().clear();
        NetFixture::TearDown();
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }

    // A FileFilter constructed by running code; a null text is passed as
    // null.
    FileFilterObject* filter(const char* description, const char* extension, const char* macType = nullptr)
    {
        ClassClosure* cls = toplevel->resolveClassById(kFileFilterClassId);
        FileFilterObject* made = nullptr;
        const Thrown thrown = run([&] {
            auto atom = [&](const char* s) { return s ? str(s)->toAtom() : kNullObjectAtom; };
            Atom argv[] = {cls->toAtom(), atom(description), atom(extension), atom(macType)};
            made = dynamic_cast<FileFilterObject*>(atomToObject(cls->construct(3, argv)));
        });
        EXPECT_FALSE(thrown.raised) << thrown.className << " " << thrown.message;
        EXPECT_NE(made, nullptr);
        keep(made);
        return made;
    }
    // An object of the class constructed by running code with no arguments.
    template <class Object> Object* construct(int32_t classId)
    {
        ClassClosure* cls = toplevel->resolveClassById(classId);
        Object* made = nullptr;
        const Thrown thrown = run([&] {
            Atom argv[] = {cls->toAtom()};
            made = dynamic_cast<Object*>(atomToObject(cls->construct(0, argv)));
        });
        EXPECT_FALSE(thrown.raised) << thrown.className << " " << thrown.message;
        EXPECT_NE(made, nullptr);
        keep(made);
        return made;
    }
    FileReferenceObject* reference() { return construct<FileReferenceObject>(kFileReferenceClassId); }
    FileReferenceListObject* referenceList() { return construct<FileReferenceListObject>(kFileReferenceListClassId); }
    std::string textOf(String* s) { return s ? text(s) : "<null>"; }

    // Records each event of the types on the reference as "type" or, for an
    // error event, "type text".
    void listen(EventDispatcherObject* ref, std::initializer_list<const char*> types)
    {
        for (const char* type : types) {
            const std::string name = type;
            m_behaviours.push_back(
                    std::make_unique<AnswerFunction::Behaviour>([this, name](Atom, const std::vector<Atom>& arguments) {
                        std::string line = name;
                        if (name == "ioError" && !arguments.empty() && isObjectAtom(arguments[0]))
                            line += " "
                                    + text(core->atomToString(
                                            toplevel->getPublicProperty(atomToObject(arguments[0]), "text")));
                        events.push_back(line);
                        return kUndefinedAtom;
                    }));
            AnswerFunction* f = keep(AnswerFunction::make(toplevel, m_behaviours.back().get()));
            const Thrown thrown
                    = run([&] { ref->addEventListener(core->internConstantCString(type), f, false, 0, false); });
            ASSERT_FALSE(thrown.raised) << thrown.message;
        }
    }
    // Services the player's references until the condition holds (the
    // dialog answers on a thread of its own); false after ten seconds.
    bool serviceUntil(const std::function<bool()>& done)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!done()) {
            if (std::chrono::steady_clock::now() > end)
                return false;
            run([&] { player->serviceFileReferences(); });
        }
        return true;
    }
    // A file of the text in the temporary folder.
    std::string makeFile(const std::string& name, const std::string& bytes)
    {
        const std::string path = folder + "/" + name;
        std::ofstream(path, std::ios::binary) << bytes;
        return path;
    }
    // A reference the user chose through the scripted dialog.
    FileReferenceObject* chosen(const std::string& path)
    {
        FileReferenceObject* ref = reference();
        dialogs.answerPaths({path});
        player->m_userActionFlag = 1;
        const Thrown thrown = run([&] { EXPECT_TRUE(ref->browse(nullptr)); });
        player->m_userActionFlag = 0;
        EXPECT_FALSE(thrown.raised) << thrown.className << " " << thrown.message;
        // The select notification ends the browse's operation.
        EXPECT_TRUE(serviceUntil([&] { return ref->hasPath() && ref->fileReference()->activeOperation == 0; }));
        return ref;
    }

    ByteArrayObject* byteArray(const std::string& bytes = {})
    {
        ByteArrayObject* made = nullptr;
        const Thrown thrown = run([&] {
            ClassClosure* cls = toplevel->byteArrayClass();
            Atom argv[] = {cls->toAtom()};
            made = dynamic_cast<ByteArrayObject*>(atomToObject(cls->construct(0, argv)));
            if (!bytes.empty())
                made->byteArray().write(bytes.data(), static_cast<uint32_t>(bytes.size()));
        });
        EXPECT_FALSE(thrown.raised) << thrown.message;
        return keep(made);
    }
    static std::string bytesOf(ByteArrayObject* array)
    {
        const ByteArray& a = array->byteArray();
        return std::string(reinterpret_cast<const char*>(a.buffer()), a.length());
    }
    static std::string fileText(const std::string& path)
    {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    host::ScriptedFileDialogs dialogs;
    std::vector<std::string> events;
    std::string folder;

private:
    std::vector<std::unique_ptr<AnswerFunction::Behaviour>> m_behaviours;
};

TEST_F(FileReferenceNativesTest, FiltersKeepTheirTextsAndTheSettersReplaceThem)
{
    FileFilterObject* images = filter("Images", "*.png;*.jpg", "PNGf");
    EXPECT_EQ(textOf(images->get_description()), "Images");
    EXPECT_EQ(textOf(images->get_extension()), "*.png;*.jpg");
    EXPECT_EQ(textOf(images->get_macType()), "PNGf");
    FileFilterObject* plain = filter("Text", "*.txt");
    EXPECT_EQ(textOf(plain->get_macType()), "<null>");
    const Thrown thrown = run([&] {
        plain->set_description(str("Notes"));
        plain->set_macType(str("TEXT"));
    });
    ASSERT_FALSE(thrown.raised) << thrown.message;
    EXPECT_EQ(textOf(plain->get_description()), "Notes");
    EXPECT_EQ(textOf(plain->get_macType()), "TEXT");
}

TEST_F(FileReferenceNativesTest, TheFilterListTakesWellFormedArraysAndRefusesTheRest)
{
    FileFilterObject* images = filter("Images", "*.png;*.jpg");
    FileFilterObject* text = filter("Text", "*.txt");
    FileFilterObject* imagesMac = filter("Images", "*.png", "PNGf");
    FileFilterObject* textMac = filter("Text", "*.txt", "TEXT");
    FileFilterObject* noDescription = filter("", "*.txt");
    FileFilterObject* nullExtension = filter("Text", nullptr);
    FileFilterObject* emptyMac = filter("Text", "*.txt", "");
    ScriptObject* notAFilter = requestClass();
    struct Case {
        const char* name;
        ArrayObject* filters;
        std::optional<std::vector<std::string>> entries;  // none: 2097
    };
    const Case cases[] = {
        {"no array", nullptr, std::vector<std::string>{}},
        {"empty array", array({}), std::vector<std::string>{}},
        {"two plain filters", array({images, text}),
         std::vector<std::string>{"Images|*.png;*.jpg|", "Text|*.txt|"}},
        {"macTypes on every filter", array({imagesMac, textMac}),
         std::vector<std::string>{"Images|*.png|PNGf", "Text|*.txt|TEXT"}},
        {"an empty macType counts as none", array({text, emptyMac}),
         std::vector<std::string>{"Text|*.txt|", "Text|*.txt|"}},
        {"empty description", array({noDescription}), std::nullopt},
        {"null extension", array({images, nullExtension}), std::nullopt},
        {"only the first has a macType", array({imagesMac, text}), std::nullopt},
        {"only the second has a macType", array({text, imagesMac}), std::nullopt},
        {"an element that is no FileFilter", array({images, notAFilter}), std::nullopt},
        {"a null element", array({images, nullptr}), std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<FileFilterList> list;
        const Thrown thrown = run([&] { list = buildFileFilterList(toplevel, c.filters); });
        if (!c.entries) {
            EXPECT_TRUE(thrown.raised);
            EXPECT_EQ(thrown.className, "ArgumentError");
            EXPECT_EQ(thrown.id, 2097);
            continue;
        }
        ASSERT_FALSE(thrown.raised) << thrown.message;
        if (c.entries->empty()) {
            EXPECT_EQ(list, nullptr);
            continue;
        }
        ASSERT_NE(list, nullptr);
        std::vector<std::string> got;
        for (const FileFilterEntry& e : *list)
            got.push_back(e.description + "|" + e.extension + "|" + e.macType);
        EXPECT_EQ(got, *c.entries);
    }
}

TEST_F(FileReferenceNativesTest, NameAndDatesNeedAPathAndComeFromTheFile)
{
    FileReferenceObject* ref = reference();
    for (const char* getter : {"name", "creationDate", "modificationDate"}) {
        SCOPED_TRACE(getter);
        const Thrown thrown = run([&] {
            if (std::string(getter) == "name")
                ref->get_name();
            else if (std::string(getter) == "creationDate")
                ref->get_creationDate();
            else
                ref->get_modificationDate();
        });
        EXPECT_TRUE(thrown.raised);
        EXPECT_EQ(thrown.className, "IllegalOperationError");
        EXPECT_EQ(thrown.id, 2037);
    }

    const std::string file = folder + "/notes ä.txt";
    std::ofstream(file) << "some bytes";
    // 2001-09-09 01:46:40.123456789 UTC: the milliseconds are truncated.
    const struct timespec times[2] = {{1000000000, 123456789}, {1000000000, 123456789}};
    ASSERT_EQ(::utimensat(AT_FDCWD, file.c_str(), times, 0), 0);
    run([&] { ref->setFileInfo(str(file), 0x01, 0); });
    String* name = nullptr;
    DateObject* modified = nullptr;
    DateObject* created = nullptr;
    const Thrown read = run([&] {
        name = ref->get_name();
        modified = ref->get_modificationDate();
        created = ref->get_creationDate();
    });
    ASSERT_FALSE(read.raised) << read.className << " " << read.message;
    EXPECT_EQ(StringUtf8Buffer(name).c_str(), std::string("notes ä.txt"));
    EXPECT_EQ(modified->valueOf(), 1000000000123.0);
    // The birth time is the file's making, which lies after the test began.
    EXPECT_GE(created->valueOf(), 1.7e12);

    std::filesystem::remove(file);
    const Thrown missing = run([&] { ref->get_modificationDate(); });
    EXPECT_TRUE(missing.raised);
    EXPECT_EQ(missing.className, "IOError");
    EXPECT_NE(missing.id, 0);
}

TEST_F(FileReferenceNativesTest, TimesOutOfTheDateRangeGiveAnInvalidDate)
{
    const double inf = std::numeric_limits<double>::infinity();
    const struct {
        double ms;
        double clipped;  // NaN: invalid
    } cases[] = {
        {0.0, 0.0},           {-0.0, 0.0},         {1.9, 1.0},         {-1.9, -1.0},
        {8.64e15, 8.64e15},   {-8.64e15, -8.64e15}, {8.64e15 + 2, NAN}, {-8.64e15 - 2, NAN},
        {inf, NAN},           {-inf, NAN},          {NAN, NAN},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.ms);
        const double got = FileReferenceObject::clipTime(c.ms);
        if (std::isnan(c.clipped)) {
            EXPECT_TRUE(std::isnan(got));
        } else {
            EXPECT_EQ(got, c.clipped);
            EXPECT_FALSE(std::signbit(got) && got == 0.0);
        }
    }
}

TEST_F(FileReferenceNativesTest, PropertiesNeedASelectionAndThenReadTheChosenFile)
{
    using Getter = std::function<std::string(FileReferenceObject*)>;
    const struct {
        const char* name;
        Getter read;
    } getters[] = {
            {"name", [&](FileReferenceObject* r) { return textOf(r->get_name()); }},
            {"type", [&](FileReferenceObject* r) { return textOf(r->get_type()); }},
            {"creator", [&](FileReferenceObject* r) { return textOf(r->get_creator()); }},
            {"size", [](FileReferenceObject* r) { return std::to_string(static_cast<int64_t>(r->get_size())); }},
            {"modificationDate",
                    [](FileReferenceObject* r) {
                        return std::to_string(static_cast<int64_t>(r->get_modificationDate()->valueOf()));
                    }},
    };
    FileReferenceObject* fresh = reference();
    for (const auto& getter : getters) {
        SCOPED_TRACE(getter.name);
        const Thrown thrown = run([&] { getter.read(fresh); });
        EXPECT_EQ(thrown.className, "IllegalOperationError");
        EXPECT_EQ(thrown.id, 2037);
    }

    const std::string bytes(12345, 'x');
    const std::string path = makeFile("report.final.txt", bytes);
    const struct timespec times[2] = {{1500000000, 0}, {1500000000, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
    FileReferenceObject* ref = chosen(path);
    ASSERT_TRUE(ref->hasPath());
    EXPECT_EQ(ref->nativePath(), path);
    EXPECT_EQ(ref->getSelectionFlags() & FileReferenceObject::kFlagSelected, FileReferenceObject::kFlagSelected);
    const std::string expected[]
            = {"report.final.txt", ".txt", "<null>", std::to_string(bytes.size()), "1500000000000"};
    size_t i = 0;
    for (const auto& getter : getters) {
        SCOPED_TRACE(getter.name);
        std::string got;
        const Thrown thrown = run([&] { got = getter.read(ref); });
        ASSERT_FALSE(thrown.raised) << thrown.className << " " << thrown.message;
        EXPECT_EQ(got, expected[i++]);
    }
    ASSERT_EQ(dialogs.requests().size(), 1u);
    EXPECT_EQ(dialogs.requests()[0].kind, host::FileDialogRequest::kOpenOne);
}

TEST_F(FileReferenceNativesTest, BrowseNeedsUserInteractionOneDialogAndWellFormedFilters)
{
    FileReferenceObject* first = reference();
    FileReferenceObject* second = reference();
    Thrown thrown = run([&] { first->browse(nullptr); });
    EXPECT_EQ(thrown.className, "IllegalOperationError");
    EXPECT_EQ(thrown.id, 2176);

    player->m_userActionFlag = 1;
    // A malformed filter array ends the operation it took.
    thrown = run([&] { first->browse(array({filter("", "*.txt")})); });
    EXPECT_EQ(thrown.className, "ArgumentError");
    EXPECT_EQ(thrown.id, 2097);

    dialogs.answerHeld({makeFile("held.txt", "h")});
    bool started = false;
    thrown = run([&] { started = first->browse(array({filter("Text", "*.txt")})); });
    ASSERT_FALSE(thrown.raised) << thrown.className << " " << thrown.message;
    EXPECT_TRUE(started);
    thrown = run([&] { second->browse(nullptr); });
    EXPECT_EQ(thrown.className, "IllegalOperationError");
    EXPECT_EQ(thrown.id, 2041);
    // The reference that browses holds its operation meanwhile.
    thrown = run([&] { first->upload(request(true, "http://127.0.0.1/"), str("Filedata"), false); });
    EXPECT_EQ(thrown.id, 2174);
    player->m_userActionFlag = 0;

    ASSERT_TRUE(dialogs.waitForDialogs(1, 10000));
    dialogs.release();
    ASSERT_TRUE(serviceUntil([&] { return first->hasPath(); }));
    EXPECT_EQ(first->fileName(), "held.txt");
    EXPECT_FALSE(second->hasPath());
    const std::vector<host::FileDialogRequest> shown = dialogs.requests();
    ASSERT_EQ(shown.size(), 1u);
    ASSERT_EQ(shown[0].filters.size(), 1u);
    EXPECT_EQ(shown[0].filters[0].description, "Text");
}

TEST_F(FileReferenceNativesTest, UploadAndDownloadRefuseBadArgumentsAndFreeTheOperation)
{
    const std::string path = makeFile("up.bin", "payload");
    FileReferenceObject* ref = chosen(path);
    FileReferenceObject* fresh = reference();
    auto withMethod = [&](const char* method, const char* url = "http://127.0.0.1:9/up") {
        URLRequestObject* req = request(true, url);
        const Thrown set = run([&] { req->setMethod(str(method)); });
        EXPECT_FALSE(set.raised) << set.message;
        return req;
    };
    URLRequestObject* bytesData = withMethod("POST");
    run([&] {
        ClassClosure* cls = toplevel->byteArrayClass();
        bytesData->set_data(cls->construct(0, std::vector<Atom>{cls->toAtom()}.data()));
    });
    static const uint8_t nul[] = {'a', 0, 'b'};
    using Call = std::function<void()>;
    const struct {
        const char* name;
        Call call;
        bool trusted;
        const char* className;
        int32_t id;
    } cases[] = {
            {"upload without a request", [&] { ref->upload(nullptr, str("Filedata"), false); }, false, "TypeError",
                    2007},
            {"upload without a field name", [&] { ref->upload(withMethod("POST"), nullptr, false); }, false,
                    "TypeError", 2007},
            {"upload with an empty field name", [&] { ref->upload(withMethod("POST"), str(""), false); }, false,
                    "ArgumentError", 2085},
            {"upload with PUT", [&] { ref->upload(withMethod("PUT"), str("Filedata"), false); }, false, "ArgumentError",
                    2004},
            {"unencoded upload with get", [&] { ref->uploadUnencoded(withMethod("get")); }, false, "ArgumentError",
                    2004},
            {"unencoded upload with GET", [&] { ref->uploadUnencoded(withMethod("GET")); }, false, "ArgumentError",
                    2004},
            {"upload of ByteArray data", [&] { ref->upload(bytesData, str("Filedata"), false); }, false,
                    "ArgumentError", 2127},
            {"upload of nothing chosen", [&] { fresh->upload(withMethod("POST"), str("Filedata"), false); }, false,
                    "IllegalOperationError", 2037},
            {"unencoded PUT of nothing chosen", [&] { fresh->uploadUnencoded(withMethod("PUT")); }, false,
                    "IllegalOperationError", 2037},
            {"download without a request", [&] { ref->download(nullptr, nullptr); }, true, "TypeError", 2007},
            {"download outside a user interaction", [&] { ref->download(withMethod("GET"), nullptr); }, false,
                    "IllegalOperationError", 2176},
            {"download of ByteArray data", [&] { ref->download(bytesData, nullptr); }, true, "ArgumentError", 2127},
            {"download with a slash in the name", [&] { ref->download(withMethod("GET"), str("a/b.txt")); }, true,
                    "IllegalOperationError", 2087},
            {"download with a colon in the name", [&] { ref->download(withMethod("GET"), str("c:b.txt")); }, true,
                    "IllegalOperationError", 2087},
            {"download with a backslash in the name", [&] { ref->download(withMethod("GET"), str("a\\b.txt")); }, true,
                    "IllegalOperationError", 2087},
            {"download with a NUL in the name",
                    [&] { ref->download(withMethod("GET"), core->newStringFromUtf8(nul, sizeof nul, false)); }, true,
                    "IllegalOperationError", 2087},
            {"download with a control character in the name",
                    [&] { ref->download(withMethod("GET"), str("a\tb.txt")); }, true, "IllegalOperationError", 2087},
            {"download of an ftp URL", [&] { ref->download(withMethod("GET", "ftp://127.0.0.1/f"), nullptr); }, true,
                    "IllegalOperationError", 2039},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        player->m_userActionFlag = c.trusted ? 1 : 0;
        const Thrown thrown = run(c.call);
        player->m_userActionFlag = 0;
        EXPECT_TRUE(thrown.raised);
        EXPECT_EQ(thrown.className, c.className);
        EXPECT_EQ(thrown.id, c.id);
        // No failure leaves the operation taken.
        EXPECT_EQ(ref->fileReference()->activeOperation, 0);
        EXPECT_EQ(fresh->fileReference()->activeOperation, 0);
    }
    EXPECT_TRUE(player->fileReferenceAlerts().empty());
}

TEST_F(FileReferenceNativesTest, DownloadsOfWebURLsShowTheAlertAndDispatchNothing)
{
    FileReferenceObject* ref = reference();
    listen(ref, {"open", "select", "cancel", "complete", "ioError", "progress"});
    player->m_userActionFlag = 1;
    // The player gives references its URL streams; this device's manager
    // still answers web downloads with the alert alone.
    EXPECT_EQ(player->fileReferenceServices().urlStreamPlayer(), static_cast<URLStreamPlayerServices*>(player.get()));
    // Names have no length limit: 300 characters are as good as a short one.
    const std::string longName = std::string(296, 'n') + ".zip";
    const struct {
        const char* url;
        std::string name;
    } downloads[] = {{"https://127.0.0.1/file.zip", "file.zip"}, {"http://127.0.0.1/file.zip", longName}};
    for (const auto& d : downloads) {
        SCOPED_TRACE(d.url);
        URLRequestObject* req = request(true, d.url);
        const Thrown thrown = run([&] { ref->download(req, str(d.name)); });
        EXPECT_FALSE(thrown.raised) << thrown.className << " " << thrown.message;
        EXPECT_EQ(ref->fileReference()->activeOperation, 0);
    }
    player->m_userActionFlag = 0;
    for (int tick = 0; tick < 3; ++tick)
        run([&] { player->serviceFileReferences(); });
    const std::string alert = std::string(PlatformFileReferenceManager::kAlertTitle) + ": "
            + PlatformFileReferenceManager::kAlertMessage;
    EXPECT_EQ(player->fileReferenceAlerts(), (std::vector<std::string>{alert, alert}));
    EXPECT_TRUE(events.empty());
    EXPECT_EQ(dialogs.shownCount(), 0);
}

TEST_F(FileReferenceNativesTest, AnUploadToAURLThatIsNotHttpReportsIoErrorAndFreesTheReference)
{
    FileReferenceObject* ref = chosen(makeFile("doc.txt", "text"));
    listen(ref, {"ioError", "open", "complete"});
    URLRequestObject* ftp = request(true, "ftp://127.0.0.1/in");
    URLRequestObject* web = request(true, "http://127.0.0.1:8765/in");
    Thrown thrown = run([&] { ref->upload(ftp, str("Filedata"), false); });
    EXPECT_FALSE(thrown.raised) << thrown.className << " " << thrown.message;
    // The fixture attaches a debugger: the text is the message with the URL.
    EXPECT_EQ(events,
            std::vector<std::string>{"ioError Error #2039: Invalid remote URL protocol. The remote URL "
                                     "protocol must be HTTP or HTTPS. URL: ftp://127.0.0.1/in"});
    EXPECT_EQ(ref->fileReference()->activeOperation, 0);
    // A later upload is not refused as a second operation: it reaches the
    // upload check (the player's URL security decision).
    thrown = run([&] { ref->upload(web, str("Filedata"), false); });
    EXPECT_FALSE(thrown.raised) << thrown.className << " " << thrown.message;
    EXPECT_EQ(ref->fileReference()->uploadFieldName, "Filedata");
    EXPECT_EQ(ref->fileReference()->unencoded, 0);
    EXPECT_NE(ref->fileReference()->requestId, 0u);
}

TEST_F(FileReferenceNativesTest, LoadReadsTheChosenFileAndSaveWritesWhereTheUserChose)
{
    // Two chunks and a bit, so that the hand-over runs more than once.
    std::string content(2 * 524288 + 1000, '\0');
    for (size_t i = 0; i < content.size(); ++i)
        content[i] = static_cast<char>((i * 131) >> 3);
    FileReferenceObject* ref = chosen(makeFile("in.bin", content));
    listen(ref, {"open", "complete", "ioError", "cancel"});
    ByteArrayObject* before = nullptr;
    Thrown thrown = run([&] { before = ref->get_data(); });
    ASSERT_FALSE(thrown.raised) << thrown.message;
    EXPECT_EQ(before, nullptr);
    ByteArrayObject* into = byteArray();
    thrown = run([&] { ref->_load(into); });
    ASSERT_FALSE(thrown.raised) << thrown.className << " " << thrown.message;
    // A second load while the first runs is refused as a second operation.
    thrown = run([&] { ref->_load(byteArray()); });
    EXPECT_EQ(thrown.id, 2174);
    ASSERT_TRUE(serviceUntil([&] { return !events.empty() && events.back() == "complete"; }));
    EXPECT_EQ(events, (std::vector<std::string>{"open", "complete"}));
    ByteArrayObject* loaded = nullptr;
    thrown = run([&] { loaded = ref->get_data(); });
    ASSERT_FALSE(thrown.raised) << thrown.message;
    ASSERT_EQ(loaded, into);
    EXPECT_TRUE(bytesOf(loaded) == content);

    events.clear();
    const std::string target = folder + "/out.bin";
    dialogs.answerPaths({target});
    const Thrown untrusted = run([&] { ref->_save(into, str("out.bin")); });
    EXPECT_EQ(untrusted.id, 2176);
    player->m_userActionFlag = 1;
    const Thrown badName = run([&] { ref->_save(into, str("out?.bin")); });
    EXPECT_EQ(badName.id, 2087);
    thrown = run([&] { ref->_save(byteArray("saved bytes"), str("out.bin")); });
    player->m_userActionFlag = 0;
    ASSERT_FALSE(thrown.raised) << thrown.className << " " << thrown.message;
    ASSERT_TRUE(serviceUntil([&] { return !events.empty() && events.back() == "complete"; }));
    EXPECT_EQ(fileText(target), "saved bytes");
    ASSERT_EQ(dialogs.requests().size(), 2u);
    EXPECT_EQ(dialogs.requests()[1].kind, host::FileDialogRequest::kSave);
    EXPECT_EQ(dialogs.requests()[1].defaultName, "out.bin");
    EXPECT_EQ(ref->fileReference()->activeOperation, 0);
}

TEST_F(FileReferenceNativesTest, LoadNeedsAFileABrowseChose)
{
    FileReferenceObject* ref = reference();
    const Thrown thrown = run([&] { ref->_load(byteArray()); });
    EXPECT_EQ(thrown.className, "IllegalOperationError");
    EXPECT_EQ(thrown.id, 2037);
    EXPECT_EQ(ref->fileReference()->activeOperation, 0);
}

TEST_F(FileReferenceNativesTest, AListBrowseMakesOneReferencePerChosenFile)
{
    FileReferenceListObject* list = referenceList();
    EXPECT_EQ(list->get_fileList(), nullptr);
    listen(list, {"select", "cancel"});
    Thrown thrown = run([&] { list->browse(nullptr); });
    EXPECT_EQ(thrown.className, "IllegalOperationError");
    EXPECT_EQ(thrown.id, 2176);

    const std::string first = makeFile("one.txt", "1");
    const std::string second = makeFile("two.dat", "22");
    dialogs.answerHeld({first, second});
    player->m_userActionFlag = 1;
    thrown = run([&] { EXPECT_TRUE(list->browse(array({filter("Any", "*.*")}))); });
    ASSERT_FALSE(thrown.raised) << thrown.className << " " << thrown.message;
    FileReferenceListObject* other = referenceList();
    thrown = run([&] { other->browse(nullptr); });
    EXPECT_EQ(thrown.id, 2041);
    player->m_userActionFlag = 0;
    ASSERT_TRUE(dialogs.waitForDialogs(1, 10000));
    dialogs.release();
    ASSERT_TRUE(serviceUntil([&] { return !events.empty(); }));
    EXPECT_EQ(events, std::vector<std::string>{"select"});
    EXPECT_EQ(dialogs.requests()[0].kind, host::FileDialogRequest::kOpenSeveral);

    ArrayObject* chosenFiles = list->get_fileList();
    ASSERT_NE(chosenFiles, nullptr);
    ASSERT_EQ(chosenFiles->getLength(), 2u);
    const struct {
        std::string path;
        std::string name;
        double size;
    } expected[] = {{first, "one.txt", 1}, {second, "two.dat", 2}};
    for (uint32_t i = 0; i < 2; ++i) {
        SCOPED_TRACE(expected[i].name);
        auto* entry = dynamic_cast<FileReferenceObject*>(atomToObject(chosenFiles->getUintProperty(i)));
        ASSERT_NE(entry, nullptr);
        EXPECT_EQ(entry->nativePath(), expected[i].path);
        double size = -1;
        std::string name;
        thrown = run([&] {
            name = textOf(entry->get_name());
            size = entry->get_size();
        });
        ASSERT_FALSE(thrown.raised) << thrown.className << " " << thrown.message;
        EXPECT_EQ(name, expected[i].name);
        EXPECT_EQ(size, expected[i].size);
    }
}

}  // namespace file_reference_natives_test
}  // namespace tolvane
