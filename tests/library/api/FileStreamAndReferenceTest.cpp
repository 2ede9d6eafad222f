// The smaller file classes as application content uses them: FileReference's
// save (the bytes of each kind of data, the "data" refusals, the default
// name), load (a new ByteArray filled from the chosen file) and extension;
// FileStream's open modes; FileFilter's constructor; StorageVolume's record
// and StorageVolumeInfo's fixed answers.
#include "tests/api/net/AnswerFunction.h"
#include "tests/library/api/FileContentFixture.h"

#include "host/ui/FileDialogs.h"
#include "platform/filereference/FileReference.h"
#include "player/core/CorePlayer.h"
#include "vm/values/bytes/ByteArrayClass.h"
#include "vm/values/bytes/ByteArrayObject.h"
#include "vm/xml/XMLObject.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace tolvane {
namespace file_stream_and_reference_test {

// References make progress only when the player services them, so tests start an operation, pump
// with serviceUntil and then look at heard, dialogs and the disk. The dialogs are scripted:
// answerPaths queues the user's choice and requests records what was asked.
class FileStreamAndReferenceTest : public FileContentFixture {
protected:
    void SetUp() override
    {
        FileContentFixture::SetUp();
        // A fatal assertion leaves only the function it is in, so without this check a failed base
        // set-up would go on to use a player that may not exist.
        if (HasFatalFailure())
            return;
        // The references' answers may already run the host's own dialogs.
        player->destroyFileReferenceManager();
        player->setFileDialogs(&dialogs);
        // The player's running content, as its frame and event scripts set
        // it: the references pump their loads and saves for it.
        player->m_activeSecurityContext = static_cast<PlayerCodeContext*>(applicationCode)->securityContext();
    }
    void TearDown() override
    {
        // Cleared while the player still exists, since the base's tear-down ends it.
        player->m_activeSecurityContext = nullptr;
        // The player goes in the base's tear-down, before the dialogs.
        AnswerFunction::behaviours().clear();
        FileContentFixture::TearDown();
    }

    FileReferenceObject* reference()
    {
        // Null when construction fails or gives another class, so callers assert before they use
        // it.
        return dynamic_cast<FileReferenceObject*>(constructNamed("zinth.net.FileReference", {}));
    }
    // Records the types of the transfer events the reference dispatches.
    void record(FileReferenceObject* ref)
    {
        for (const char* type : {"open", "complete", "ioError", "cancel", "select"}) {
            const std::string name = type;
            // The name is captured by value because the listener runs long after this loop has
            // ended. Every recorded reference appends to the same list, in the order the events
            // arrive.
            listen(ref, type, [this, name](EventObject*) { heard.push_back(name); });
        }
    }
    bool serviceUntil(const std::function<bool()>& done)
    {
        // A steady clock is not moved by changes to the system time. The condition is tested
        // before the first pass, so one that already holds returns true without servicing, and
        // false means that 20 seconds went by.
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!done()) {
            if (std::chrono::steady_clock::now() > end)
                return false;
            asApplication([&] { player->serviceFileReferences(); });
        }
        return true;
    }
    std::string fileText(const std::string& at)
    {
        // Binary mode keeps the bytes as they are. A file that cannot be opened reads as "", so
        // callers compare with text that is not empty.
        std::ifstream in(at, std::ios::binary);
        std::stringstream all;
        all << in.rdbuf();
        return all.str();
    }
    ByteArrayObject* bytes(const std::string& content)
    {
        auto* made = static_cast<ByteArrayClass*>(toplevel->byteArrayClass())->newByteArray();
        made->byteArray().write(content.data(), static_cast<uint32_t>(content.size()));
        return keep(made);
    }
    // A plain object whose toString runs the behaviour.
    Atom objectWithToString(AnswerFunction::Behaviour behaviour)
    {
        // The function object keeps a bare pointer to the behaviour. Each one is allocated on its
        // own, so the pointer stays good when the vector grows.
        m_answers.push_back(std::make_unique<AnswerFunction::Behaviour>(std::move(behaviour)));
        AnswerFunction* f = keep(AnswerFunction::make(toplevel, m_answers.back().get()));
        ScriptObject* object = keep(toplevel->constructWithSignature(toplevel->objectClass, ""));
        toplevel->setPublicProperty(object, "toString", f->toAtom());
        return object->toAtom();
    }
    // save(data, name) as content after a click; what the error says, if
    // one is thrown.
    Raised save(FileReferenceObject* ref, Atom data, Atom name)
    {
        // The flag stands for the user's click and is set for this one call only, so the servicing
        // that follows runs without it.
        player->m_userActionFlag = 1;
        const Raised r = asApplication([&] { invoke(ref, "save", {data, name}); });
        player->m_userActionFlag = 0;
        return r;
    }

    host::ScriptedFileDialogs dialogs;
    std::vector<std::string> heard;
    // Owns the behaviours until the fixture object itself is destroyed, which is after TearDown,
    // so the script functions never outlive what they point to.
    std::vector<std::unique_ptr<AnswerFunction::Behaviour>> m_answers;
};

TEST_F(FileStreamAndReferenceTest, SaveWritesEachKindOfDataAsItsBytes)
{
    XMLObject* xml = nullptr;
    const Raised madeXml = raised([&] {
        xml = keep(XMLObject::createFromText(toplevel, core->newStringFromUtf8CString("<a b=\"1\"><c>x</c></a>"),
                                             nullptr));
    });
    ASSERT_NE(xml, nullptr) << madeXml.className << " " << madeXml.id;
    ByteArrayObject* atEnd = bytes("whole\x01\x02");
    // With the position at the end, a save that started from the position would write nothing
    // instead of the 7 bytes.
    atEnd->set_position(atEnd->get_length());
    const struct Row {
        const char* name;
        Atom data;
        std::string written;
    } rows[] = {
        {"a string, UTF-8 without a prefix", text("h\xC3\xA9llo"), "h\xC3\xA9llo"},
        {"XML by its markup", xml->toAtom(), utf8(xml->toXMLString()->toAtom())},
        {"a ByteArray whole, wherever its position", atEnd->toAtom(), std::string("whole\x01\x02", 7)},
        {"a number by its text", num(12.5), "12.5"},
        {"a Boolean by its text", kTrueAtom, "true"},
        {"an object by its toString", objectWithToString([&](Atom, const std::vector<Atom>&) { return str("made"); }),
         "made"},
    };
    int n = 0;
    for (const Row& row : rows) {
        // A new target for each row, so bytes left by an earlier one cannot satisfy the
        // comparison.
        const std::string target = path("saved" + std::to_string(n++));
        FileReferenceObject* ref = reference();
        ASSERT_NE(ref, nullptr);
        // Emptied before the save because a "complete" left from the previous row would end the
        // wait at once.
        heard.clear();
        record(ref);
        // The answer is queued before the save that opens the dialog.
        dialogs.answerPaths({target});
        const Raised r = save(ref, row.data, str("proposed.txt"));
        ASSERT_FALSE(r.raised) << row.name << ": " << r.className << " " << r.id;
        ASSERT_TRUE(serviceUntil([&] { return !heard.empty() && heard.back() == "complete"; })) << row.name;
        EXPECT_EQ(fileText(target), row.written) << row.name;
        EXPECT_EQ(dialogs.requests().back().defaultName, "proposed.txt") << row.name;
    }
    // Six bytes are one for each of the four plain letters and two for the accented one; a UTF-8
    // byte order mark would make it nine.
    EXPECT_EQ(std::string(rows[0].written).size(), 6u);
    EXPECT_EQ(atEnd->get_position(), atEnd->get_length()) << "the caller's array is not moved";
    // A null name proposes none.
    FileReferenceObject* unnamed = reference();
    heard.clear();
    record(unnamed);
    dialogs.answerPaths({path("unnamed")});
    ASSERT_FALSE(save(unnamed, text("x"), kNullStringAtom).raised);
    ASSERT_TRUE(serviceUntil([&] { return !heard.empty() && heard.back() == "complete"; }));
    // A null name reaches the dialog as an empty default and not as the text "null".
    EXPECT_EQ(dialogs.requests().back().defaultName, "");
    EXPECT_EQ(fileText(path("unnamed")), "x");
}

TEST_F(FileStreamAndReferenceTest, SaveRefusesDataItCannotTake)
{
    const struct Row {
        const char* name;
        Atom data;
        // An empty class name marks the row whose thrown value is no Error object and is compared
        // as text instead.
        const char* className;  // what reaches the caller
        std::string message;
    } rows[] = {
        {"null", kNullObjectAtom, "ArgumentError", "data"},
        {"undefined", kUndefinedAtom, "ArgumentError", "data"},
        {"a toString throwing an Error",
         objectWithToString([&](Atom, const std::vector<Atom>&) -> Atom { toplevel->throwRangeError(1003); }),
         "ArgumentError", "data"},
        {"a toString throwing a non-Error",
         objectWithToString([&](Atom, const std::vector<Atom>&) -> Atom { core->throwAtom(str("plain")); }), "",
         "plain"},
    };
    for (const Row& row : rows) {
        FileReferenceObject* ref = reference();
        std::optional<Atom> thrown;
        player->m_userActionFlag = 1;
        {
            // The save helper is not used here because its record holds only a class name and an
            // id. These rows need the thrown value itself, so the application's frame is set up by
            // hand around catchRaise.
            MethodFrameGuard running(core, applicationCode);
            thrown = catchRaise(core, [&] { invoke(ref, "save", {row.data, str("x.txt")}); });
        }
        player->m_userActionFlag = 0;
        ASSERT_TRUE(thrown.has_value()) << row.name;
        if (*row.className) {
            ASSERT_TRUE(isNonNullObject(*thrown)) << row.name;
            auto* error = dynamic_cast<ErrorObject*>(atomToObject(*thrown));
            ASSERT_NE(error, nullptr) << row.name;
            EXPECT_EQ(EventClassesFixture::text(atomToObject(*thrown)->traits()->name()), row.className) << row.name;
            // The refusal has the message "data" and no number. For the toString that throws
            // RangeError 1003 this shows that the caller gets a new ArgumentError and not the
            // original error.
            EXPECT_EQ(error->errorID(), 0) << row.name;
            EXPECT_EQ(printed(toplevel->getPublicProperty(error, "message")), row.message) << row.name;
        } else {
            // A thrown value that is no Error is not turned into an ArgumentError; the caller
            // receives the string "plain" itself.
            EXPECT_EQ(utf8(*thrown), row.message) << row.name << ": passes unchanged";
        }
    }
    // Counted after the loop, so it covers the four rows together: the data is converted before
    // any dialog is shown.
    EXPECT_EQ(dialogs.shownCount(), 0) << "nothing refused reaches the dialog";
}

TEST_F(FileStreamAndReferenceTest, LoadFillsANewByteArrayFromTheChosenFile)
{
    FileReferenceObject* unchosen = reference();
    // No file has been chosen yet, so load raises at once instead of reporting through an event.
    const Raised before = asApplication([&] { invoke(unchosen, "load"); });
    EXPECT_EQ(before.className, "IllegalOperationError") << "the native's refusal reaches the caller";
    EXPECT_EQ(before.id, 2037);

    const std::string content(70000, 'q');
    writeFile("chosen.bin", content);
    FileReferenceObject* ref = reference();
    record(ref);
    dialogs.answerPaths({path("chosen.bin")});
    player->m_userActionFlag = 1;
    ASSERT_FALSE(asApplication([&] { invoke(ref, "browse"); }).raised);
    player->m_userActionFlag = 0;
    // Waits for the browse to be completely over as well as for the path, since a load started
    // during another operation is refused, as the second load below shows.
    ASSERT_TRUE(serviceUntil([&] { return ref->hasPath() && ref->fileReference()->activeOperation == 0; }))
        << dialogs.shownCount() << " " << heard.size() << " " << (heard.empty() ? "" : heard.back());
    // Drops what the browse dispatched, so the "complete" awaited below can only come from the
    // load.
    heard.clear();
    const Raised r = asApplication([&] { invoke(ref, "load"); });
    ASSERT_FALSE(r.raised) << r.className << " " << r.id;
    // load returns before the bytes are there. No service pass runs between this check and the
    // second load, so the first is certain to be still active.
    EXPECT_EQ(ref->fileReference()->activeOperation, FileReferenceObject::kOperationLoad)
        << "the chosen file's load has started";
    // A second load while the first runs is the native's refusal.
    const Raised again = asApplication([&] { invoke(ref, "load"); });
    EXPECT_EQ(again.className, "IllegalOperationError");
    EXPECT_EQ(again.id, 2174);
    ASSERT_TRUE(serviceUntil([&] { return !heard.empty() && heard.back() == "complete"; }))
        << heard.size() << " " << (heard.empty() ? "" : heard.back());
    // Read only after "complete", when the reference has its array. The cast gives null if the
    // property holds anything else.
    ByteArrayObject* data = dynamic_cast<ByteArrayObject*>(atomToObject(get(ref, "data")));
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(data->get_length(), content.size());
}

TEST_F(FileStreamAndReferenceTest, TheExtensionIsTheTextAfterTheLastDot)
{
    // No dot at all gives null, while a final dot gives "", an extension that is present but
    // empty. A leading dot counts like any other, so ".profile" has the extension "profile", and
    // letter case is kept.
    const struct Row {
        const char* name;
        const char* extension;
    } rows[] = {
        {"archive.tar.gz", "gz"}, {"README", "null"}, {"a.", ""}, {".profile", "profile"}, {"x.Y", "Y"},
    };
    for (const Row& row : rows) {
        // None of these files is created, so the answer comes from the name alone.
        FileObject* f = newFile(text(path(row.name)));
        ASSERT_NE(f, nullptr) << row.name;
        EXPECT_EQ(utf8(get(f, "extension")), row.extension) << row.name;
    }
}

TEST_F(FileStreamAndReferenceTest, FileStreamModesAndTheirChecks)
{
    writeFile("modes/f", "abcdef");
    FileObject* f = newFile(text(path("modes/f")));
    const std::vector<std::pair<const char*, const char*>> constants = {
        {"READ", "read"}, {"WRITE", "write"}, {"UPDATE", "update"}, {"APPEND", "append"}};
    ScriptObject* fileMode = apiClass("zinth.filesystem.FileMode");
    ASSERT_NE(fileMode, nullptr);
    for (const auto& [name, value] : constants)
        EXPECT_EQ(utf8(get(fileMode, name)), value) << name;
    // The rows share one file and must run in this order. "abcdef" becomes "abcdefXY" by append,
    // "XYcdefXY" when update overwrites the first two characters, and "XY" once write has emptied
    // it. Mode names match exactly, so "Read" is refused.
    const struct Row {
        const char* name;
        Atom file;
        Atom mode;
        const char* then;  // a write or a read after the open ("" none)
        const char* className;
        int32_t id;
        const char* content;  // the file afterwards
    } rows[] = {
        {"null mode reads", f->toAtom(), kNullStringAtom, "read", "", 0, "abcdef"},
        {"read", f->toAtom(), str("read"), "read", "", 0, "abcdef"},
        {"another letter case", f->toAtom(), str("Read"), "", "ArgumentError", 2004, "abcdef"},
        {"unknown", f->toAtom(), str("readwrite"), "", "ArgumentError", 2004, "abcdef"},
        {"append writes at the end", f->toAtom(), str("append"), "write", "", 0, "abcdefXY"},
        {"update writes from the start", f->toAtom(), str("update"), "write", "", 0, "XYcdefXY"},
        {"write empties first", f->toAtom(), str("write"), "write", "", 0, "XY"},
        {"null file", kNullObjectAtom, str("read"), "", "TypeError", 2007, "XY"},
        {"a file without a path", newFile(kNullStringAtom)->toAtom(), str("read"), "", "IllegalOperationError",
         2037, "XY"},
    };
    for (const Row& row : rows) {
        // A new stream for each row, so a refused open leaves no state for the next one.
        ScriptObject* stream = constructNamed("zinth.filesystem.FileStream", {});
        ASSERT_NE(stream, nullptr);
        std::string read;
        // A raise from open leaves the lambda, so neither the write or read nor the close runs for
        // a refused row.
        const Raised r = asApplication([&] {
            invoke(stream, "open", {row.file, row.mode});
            if (std::string(row.then) == "write")
                invoke(stream, "writeUTFBytes", {str("XY")});
            if (std::string(row.then) == "read")
                read = utf8(invoke(stream, "readUTFBytes", {integer(3)}));
            // Closed before the content check below, so the written bytes are in the file when it
            // is read back.
            invoke(stream, "close");
        });
        EXPECT_EQ(r.className, row.className) << row.name;
        EXPECT_EQ(r.id, row.id) << row.name;
        if (std::string(row.then) == "read") {
            EXPECT_EQ(read, "abc") << row.name;
        }
        // Only rows that opened compare the file. The content listed for a refused row records
        // what the file holds at that point in the sequence.
        if (!*row.className) {
            EXPECT_EQ(fileText(path("modes/f")), row.content) << row.name;
        }
    }
}

TEST_F(FileStreamAndReferenceTest, FilterVolumeAndVolumeInfoRecords)
{
    ScriptObject* filter = constructNamed("zinth.net.FileFilter", {str("Images"), str("*.png;*.jpg")});
    ASSERT_NE(filter, nullptr) << lastError.className << " " << lastError.id;
    EXPECT_EQ(utf8(get(filter, "description")), "Images");
    EXPECT_EQ(utf8(get(filter, "extension")), "*.png;*.jpg");
    // The third argument was left out, and the property then reads as null rather than as an empty
    // string.
    EXPECT_EQ(utf8(get(filter, "macType")), "null");
    ScriptObject* typed = constructNamed("zinth.net.FileFilter", {str("Text"), str("*.txt"), str("TEXT")});
    EXPECT_EQ(utf8(get(typed, "macType")), "TEXT");

    FileObject* root = newFile(text("/media/stick"));
    // The arguments are root, name, writable, removable, file system type and drive. The two
    // Booleans differ, so an exchange of them would show in the checks.
    ScriptObject* volume = constructNamed("zinth.filesystem.StorageVolume",
                                          {root->toAtom(), str("Stick"), kTrueAtom, kFalseAtom, str("vfat"), str("E")});
    ASSERT_NE(volume, nullptr) << lastError.className << " " << lastError.id;
    // The atoms are compared directly, so the volume has to give back the very File it was given
    // and not a copy.
    EXPECT_EQ(get(volume, "rootDirectory"), root->toAtom());
    EXPECT_EQ(utf8(get(volume, "name")), "Stick");
    EXPECT_EQ(get(volume, "isWritable"), kTrueAtom);
    EXPECT_EQ(get(volume, "isRemovable"), kFalseAtom);
    EXPECT_EQ(utf8(get(volume, "fileSystemType")), "vfat") << "the type comes before the drive";
    EXPECT_EQ(utf8(get(volume, "drive")), "E");
    // Null is accepted for the root and for each text, and both Booleans are the reverse of the
    // first volume's, so a fixed answer could not pass both.
    ScriptObject* unnamed = constructNamed("zinth.filesystem.StorageVolume",
                                           {kNullObjectAtom, kNullStringAtom, kFalseAtom, kTrueAtom, kNullStringAtom,
                                            kNullStringAtom});
    ASSERT_NE(unnamed, nullptr);
    EXPECT_EQ(get(unnamed, "rootDirectory"), kNullObjectAtom);
    EXPECT_EQ(utf8(get(unnamed, "name")), "null");
    EXPECT_EQ(get(unnamed, "isRemovable"), kTrueAtom);

    ScriptObject* infoClass = apiClass("zinth.filesystem.StorageVolumeInfo");
    ASSERT_NE(infoClass, nullptr);
    EXPECT_EQ(get(infoClass, "isSupported"), kFalseAtom);
    EXPECT_TRUE(atomIsNull(get(infoClass, "storageVolumeInfo")));
    ScriptObject* info = constructNamed("zinth.filesystem.StorageVolumeInfo", {});
    ASSERT_NE(info, nullptr);
    // The answer is null and not an empty list, so content that loops over the volumes must check
    // for null first.
    EXPECT_TRUE(atomIsNull(callOn(info, "getStorageVolumes", {})));
    // The info object is an event dispatcher even though volumes are reported as unsupported, so
    // content can still add listeners to it.
    EXPECT_NE(dynamic_cast<EventDispatcherObject*>(info), nullptr);
}

}  // namespace file_stream_and_reference_test
}  // namespace tolvane
