// The path model of File as content meets it: normalisation and the path
// tests in both separator forms (the backslash form through a class set up
// with a backslash), relative paths between files, the parent, clone and
// canonical form with their kinds and redlines, the property getters, the
// storage directory made once, and a seeded driver of hostile paths and URLs
// that must end in bounded time inside the root they started from.
#include "tests/library/api/FileContentFixture.h"
#include "vm/values/strings/StringUtf16Buffer.h"

#include <gtest/gtest.h>

#include <ctime>
#include <random>
#include <string>
#include <unistd.h>

namespace tolvane {
namespace file_paths_test {

// The helpers of the fixture put the outcome of each scripted call in lastError, which the next
// call replaces, so a check of lastError must stand directly after the call it is about.
class FilePathsTest : public FileContentFixture {
protected:
    // Masks the selection flags down to the three kind bits. Other bits, kProgrammatic among them,
    // cannot disturb a comparison, and 0 stands for a file of no special kind.
    uint32_t kindOf(FileObject* f) { return f->getSelectionFlags() & (kLocalStore | kTemp | kAppResource); }
    std::string relative(FileObject* from, FileObject* to, bool useDotDot)
    {
        // A null answer reads as the text "null" here, while "" stays the answer for equal paths,
        // so the rows can tell the two apart. Both files must be non-null, since the target is
        // dereferenced to build the argument.
        return utf8(callOn(from, "getRelativePath", {to->toAtom(), boolean(useDotDot)}));
    }
};

TEST_F(FilePathsTest, NormalisationInBothSeparatorForms)
{
    // In the slash form a backslash or a colon is an ordinary character, so "C:\\.." is one
    // component that only gains a leading "/". In the backslash form both separators divide, and a
    // drive or host is a root that ".." cannot leave: "C:\\a\\..\\..\\b" drops "a" with the first
    // "..", loses the second at "C:\\" and ends as "C:\\b".
    const struct Row {
        const char* given;
        const char* slashForm;
        const char* backslashForm;
    } rows[] = {
        {"a//b/./c/../d", "/a/b/d", "\\a\\b\\d"},
        {"/..", "/", "\\"},
        {"", "/", "\\"},
        {"/a/b/", "/a/b", "\\a\\b"},
        {"\\\\host\\share\\x", "/\\\\host\\share\\x", "\\\\host\\share\\x"},
        {"//host/share/../x", "/host/x", "\\\\host\\x"},
        {"\\\\host", "/\\\\host", "\\\\host\\"},
        {"C:", "/C:", "C:\\"},
        {"C:\\..", "/C:\\..", "C:\\"},
        {"C:/dir/./f", "/C:/dir/f", "C:\\dir\\f"},
        {"C:\\a\\..\\..\\b", "/C:\\a\\..\\..\\b", "C:\\b"},
        {"dir:x", "/dir:x", "dir:x\\"},
        {":x", "/:x", ":x"},
        {"a\\b:c\\d", "/a\\b:c\\d", "\\a\\b:c\\d"},
    };
    for (const Row& row : rows)
        EXPECT_EQ(normalizePath(row.given), row.slashForm) << "'" << row.given << "'";
    // Nothing in this test switches back, so the slash expectations have to be checked before this
    // call.
    useSeparator("\\");
    for (const Row& row : rows)
        EXPECT_EQ(normalizePath(row.given), row.backslashForm) << "'" << row.given << "'";
}

TEST_F(FilePathsTest, ComponentsAndTheKeptDepth)
{
    // The path is normalised first and the components are then applied one by one. Empty and "."
    // components add nothing, and one component may hold a separator: "/a" with "", "." and "x/y"
    // gives "/a/x/y".
    const struct Row {
        const char* path;
        std::vector<std::string> components;
        // When true, ".." among the components cannot go above the depth of the normalised path.
        // For "/a/b" with x, "..", "..", y, the first ".." removes x, the second is dropped at
        // depth two, and y gives "/a/b/y". When false, the root is the limit.
        bool keepDepth;
        const char* expected;
    } rows[] = {
        {"/a/b", {"c", "..", "d"}, false, "/a/b/d"},
        {"/a/b", {"..", "..", ".."}, false, "/"},
        {"/a/b", {"..", "..", ".."}, true, "/a/b"},
        {"/a/b", {"x", "..", "..", "y"}, true, "/a/b/y"},
        {"/a/../b", {"..", "c"}, true, "/b/c"},
        {"/a", {"", ".", "x/y"}, false, "/a/x/y"},
    };
    for (const Row& row : rows)
        EXPECT_EQ(normalizePath(row.path, row.components, true, row.keepDepth), row.expected) << row.path;
}

TEST_F(FilePathsTest, WhatIsRelativeAndWhatIsAPrefix)
{
    // With "/" as separator only a leading "/" makes these paths absolute. With the backslash, a
    // leading separator of either sort does, and "C:x" and "app:/x" stop being relative too.
    const struct Row {
        const char* path;
        bool slashForm;
        bool backslashForm;
    } relatives[] = {
        {"", true, true},      {"a", true, true},        {"/a", false, false},   {"\\a", true, false},
        {"C:x", true, false},  {"app:/x", true, false},  {"./a", true, true},
    };
    for (const Row& row : relatives)
        EXPECT_EQ(pathIsRelative(row.path), row.slashForm) << row.path;
    // A prefix is matched by whole components: "/a/bc" starts with the text "/a/b" but the next
    // character is "c", not a separator. A path is a prefix of itself, "/" is a prefix of "/x",
    // and letter case counts.
    const struct Prefix {
        const char* path;
        const char* prefix;
        bool has;
    } prefixes[] = {
        {"/a/bc", "/a/b", false}, {"/a/b/c", "/a/b", true}, {"/a/b", "/a/b", true}, {"/a", "/a/b", false},
        {"/x", "/", true},        {"/A/b", "/a", false},    {"/a/", "/a/b", false},
    };
    for (const Prefix& row : prefixes) {
        // Stays undefined if the call raises, which equals neither Boolean, so a raise fails the
        // comparison below whatever the row expects.
        Atom answer = kUndefinedAtom;
        // The native is called directly with the environment of its own method, and asApplication
        // runs it as application code and returns what it raised.
        lastError = asApplication([&] {
            answer = aot::api::File::pathHasPrefix(files(), core->newStringFromUtf8CString(row.path),
                                                   core->newStringFromUtf8CString(row.prefix),
                                                   aot::api::apiDirectEnv(fileMethods::pathHasPrefix));
        });
        EXPECT_EQ(answer, boolean(row.has)) << row.path << " " << row.prefix;
    }
    useSeparator("\\");
    for (const Row& row : relatives)
        EXPECT_EQ(pathIsRelative(row.path), row.backslashForm) << row.path;
}

TEST_F(FilePathsTest, RelativePathsBetweenFiles)
{
    // Without ".." the answer is null unless the target is the same path or lies below the start.
    // With it, each level left adds one "..", so "/home/a/x/y" to "/home/a" is "../..". Different
    // directories under "/mnt" or "/Volumes" count as separate volumes and stay null even then,
    // while "/mnt/a/x" and "/mnt/a/y" share one.
    const struct Row {
        const char* from;
        const char* to;
        const char* plain;    // without ".."
        const char* dotDot;   // with ".."
    } rows[] = {
        {"/home/a", "/home/a/x/y", "x/y", "x/y"},
        {"/home/a/x/y", "/home/a", "null", "../.."},
        {"/home/a", "/home/b", "null", "../b"},
        {"/home/a", "/home/a", "", ""},
        {"/", "/x", "null", "../x"},
        {"/mnt/a", "/mnt/b", "null", "null"},
        {"/Volumes/a/x", "/Volumes/b", "null", "null"},
        {"/mnt/a/x", "/mnt/a/y", "null", "../y"},
        {"/a b/c", "/a b/c/d e", "d e", "d e"},
    };
    for (const Row& row : rows) {
        FileObject* from = newFile(text(row.from));
        FileObject* to = newFile(text(row.to));
        // Fatal on purpose: relative dereferences the target, so a file that could not be made
        // must end the test here.
        ASSERT_TRUE(from && to) << row.from << " " << row.to;
        EXPECT_EQ(relative(from, to, false), row.plain) << row.from << " -> " << row.to;
        EXPECT_EQ(relative(from, to, true), row.dotDot) << row.from << " -> " << row.to;
    }
    // A null target is refused with an error, unlike an unrelated target, which is answered with
    // null.
    callOn(newFile(text("/a")), "getRelativePath", {kNullObjectAtom});
    EXPECT_EQ(lastError.id, 2007);
    EXPECT_EQ(lastError.className, "ArgumentError");

    // Network hosts in the backslash form: different hosts are unrelated;
    // the text uses "/" whatever the separator.
    useSeparator("\\");
    // For "\\\\h1\\s\\a" to "\\\\h1\\s\\b\\c" one level is left and two are entered, which gives
    // "../b/c". Two drives are as unrelated as two hosts.
    const struct Stored {
        const char* from;
        const char* to;
        const char* dotDot;
    } backslashRows[] = {
        {"\\\\h1\\s\\a", "\\\\h2\\s\\b", "null"},
        {"\\\\h1\\s\\a", "\\\\h1\\s\\b\\c", "../b/c"},
        {"C:\\x\\y", "C:\\x\\z", "../z"},
        {"C:\\x", "D:\\x", "null"},
    };
    for (const Stored& row : backslashRows) {
        // The two zeros give the file no kind and no redline, so only the path text decides the
        // answer.
        FileObject* from = fileWithInfo(row.from, 0, 0);
        FileObject* to = fileWithInfo(row.to, 0, 0);
        ASSERT_TRUE(from && to);
        EXPECT_EQ(relative(from, to, true), row.dotDot) << row.from << " -> " << row.to;
    }
}

TEST_F(FilePathsTest, ParentCloneAndKindsTravelTogether)
{
    FileObject* directory = storageDirectory();
    ASSERT_NE(directory, nullptr);
    // The file info value is the redline, the length of the root's path. For the storage directory
    // that is its whole path, and files made below it carry the same number.
    const uint32_t storageRedline = directory->getFileInfoValue();
    EXPECT_EQ(storageRedline, static_cast<uint32_t>(storage.size()));
    FileObject* app = fileOf(get(fileClass, "applicationDirectory"));
    const struct Row {
        const char* name;
        FileObject* file;
        // The storage and application directories have a parent on disk, but as roots of their
        // kind they answer null, just as "/" does.
        const char* parent;  // "null": none
    } rows[] = {
        {"root", newFile(text("/")), "null"},
        {"/a", newFile(text("/a")), "/"},
        {"/a/b", newFile(text("/a/b")), "/a"},
        {"storage", directory, "null"},
        {"application", app, "null"},
    };
    for (const Row& row : rows) {
        // Having no parent is an ordinary answer: the property is null, fileOf then gives a null
        // pointer, and nothing is raised.
        FileObject* parent = fileOf(get(row.file, "parent"));
        EXPECT_FALSE(lastError.raised) << row.name;
        EXPECT_EQ(parent ? parent->nativePath() : std::string("null"), row.parent) << row.name;
    }
    // This test writes neither the folder nor the file, so the parent has to come from the path
    // text and not from the disk.
    FileObject* note = inStorage("notes/today.txt");
    FileObject* notes = fileOf(get(note, "parent"));
    ASSERT_NE(notes, nullptr);
    EXPECT_EQ(notes->nativePath(), storage + "/notes");
    EXPECT_EQ(kindOf(notes), kLocalStore);
    // The redline still measures the storage root and not the parent's own longer path, so the
    // limit does not move as one walks up or down.
    EXPECT_EQ(notes->getFileInfoValue(), storageRedline);
    EXPECT_EQ(utf8(get(notes, "url")), "app-storage:/notes");
    get(newFile(kNullStringAtom), "parent");
    // A File without a path has nothing to take a parent of and raises 2037, which is different
    // from the null of a root.
    EXPECT_EQ(lastError.id, 2037);

    // A clone is a new File of the same path, kind and redline.
    FileObject* copy = fileOf(callOn(note, "clone", {}));
    ASSERT_NE(copy, nullptr);
    EXPECT_NE(copy, note);
    EXPECT_EQ(copy->nativePath(), note->nativePath());
    EXPECT_EQ(copy->getSelectionFlags(), note->getSelectionFlags());
    EXPECT_EQ(copy->getFileInfoValue(), note->getFileInfoValue());
    // Unlike parent and canonicalize, clone accepts a File without a path and gives another one
    // without a path.
    FileObject* blank = fileOf(callOn(newFile(kNullStringAtom), "clone", {}));
    ASSERT_NE(blank, nullptr);
    EXPECT_FALSE(blank->hasPath());

    // A temporary file is its own root; leaving it without a storage or
    // application kind drops the kind and the redline instead of clamping.
    FileObject* temp = fileWithInfo("/tmp/zinth-temp/x", kTemp, 0);
    ASSERT_NE(temp, nullptr);
    // A redline of 0 was passed in, but a temporary file takes the length of its own path, here
    // 17.
    EXPECT_EQ(temp->getFileInfoValue(), static_cast<uint32_t>(std::string("/tmp/zinth-temp/x").size()));
    // "/tmp/zinth-temp/x/y" still lies below the 17 characters of the root, so the temporary kind
    // is kept.
    FileObject* below = fileOf(callOn(temp, "resolvePath", {text("y")}));
    EXPECT_EQ(kindOf(below), kTemp);
    // "/tmp/zinth-temp" has 15 characters and so falls short of the redline at 17. The path is
    // accepted as it is and becomes an ordinary file.
    FileObject* above = fileOf(callOn(temp, "resolvePath", {text("..")}));
    ASSERT_NE(above, nullptr);
    EXPECT_EQ(above->nativePath(), "/tmp/zinth-temp");
    EXPECT_EQ(kindOf(above), 0u);
    EXPECT_EQ(above->getFileInfoValue(), 0u);
}

TEST_F(FilePathsTest, CanonicalFormFollowsLinksAndNeverClamps)
{
    // Asked for first because this read makes the storage directory on disk, which the links below
    // are placed in.
    FileObject* directory = storageDirectory();
    ASSERT_NE(directory, nullptr);
    // writeFile takes a name below the fixture's folder, so the folder's path and the "/" after it
    // are cut from the absolute storage path.
    writeFile(storage.substr(folder.size() + 1) + "/real/x", "x");
    writeFile("outside/far", "far");
    // One link stays inside the storage directory and the other leads out of it, which are the two
    // outcomes the rows tell apart.
    ASSERT_EQ(::symlink((storage + "/real").c_str(), (storage + "/inner").c_str()), 0);
    ASSERT_EQ(::symlink(path("outside/far").c_str(), (storage + "/away").c_str()), 0);
    // A link that leads out is followed, not refused: the file gets the outside path and loses
    // both its storage kind and its redline. In "real/./y/.." the component "y" does not exist on
    // disk, yet the path still reduces to "real".
    const struct Row {
        const char* name;
        std::string canonical;
        uint32_t kind;
        bool keepsRedline;
    } rows[] = {
        {"inner", storage + "/real", kLocalStore, true},
        {"away", path("outside/far"), 0, false},
        {"real/./y/..", storage + "/real", kLocalStore, true},
    };
    for (const Row& row : rows) {
        FileObject* f = inStorage(row.name);
        ASSERT_NE(f, nullptr);
        // canonicalize changes the File it is called on, so the checks below read f again and not
        // a returned object.
        callOn(f, "canonicalize", {});
        EXPECT_FALSE(lastError.raised) << row.name << " " << lastError.className << " " << lastError.id;
        EXPECT_EQ(f->nativePath(), row.canonical) << row.name;
        EXPECT_EQ(kindOf(f), row.kind) << row.name;
        EXPECT_EQ(f->getFileInfoValue(), row.keepsRedline ? static_cast<uint32_t>(storage.size()) : 0u) << row.name;
        // Checked apart from the kind because kindOf masks this flag out. It has to be set even on
        // the file that lost its kind.
        EXPECT_NE(f->getSelectionFlags() & kProgrammatic, 0u) << row.name;
    }
    callOn(newFile(kNullStringAtom), "canonicalize", {});
    EXPECT_EQ(lastError.id, 2037);
}

TEST_F(FilePathsTest, PropertiesAskTheFileSystem)
{
    writeFile("props/plain", "p");
    writeFile("props/.hidden", "h");
    std::filesystem::create_directories(path("props/dir"));
    ASSERT_EQ(::symlink(path("props/plain").c_str(), path("props/link").c_str()), 0);
    // The link points to a plain file: it exists, is no directory, and is the one row reported as
    // a symbolic link. Hidden goes by the leading dot, and a missing file answers false to each of
    // these questions.
    const struct Row {
        const char* name;
        bool exists, isDirectory, isHidden, isSymbolicLink;
    } rows[] = {
        {"props/plain", true, false, false, false},  {"props/.hidden", true, false, true, false},
        {"props/dir", true, true, false, false},     {"props/link", true, false, false, true},
        {"props/missing", false, false, false, false},
    };
    for (const Row& row : rows) {
        FileObject* f = newFile(text(path(row.name)));
        ASSERT_NE(f, nullptr);
        EXPECT_EQ(get(f, "exists"), boolean(row.exists)) << row.name;
        EXPECT_EQ(get(f, "isDirectory"), boolean(row.isDirectory)) << row.name;
        EXPECT_EQ(get(f, "isHidden"), boolean(row.isHidden)) << row.name;
        EXPECT_EQ(get(f, "isSymbolicLink"), boolean(row.isSymbolicLink)) << row.name;
        // False for the directory as well as for plain, linked and missing files.
        EXPECT_EQ(get(f, "isPackage"), kFalseAtom) << row.name;
    }
    // No path is an error for each of these getters, whereas a path with nothing behind it is
    // simply answered with false.
    for (const char* getter : {"exists", "isDirectory", "isHidden", "isSymbolicLink", "isPackage", "downloaded"}) {
        get(newFile(kNullStringAtom), getter);
        EXPECT_EQ(lastError.id, 2037) << getter;
    }
    FileObject* plain = newFile(text(path("props/plain")));
    EXPECT_EQ(get(plain, "downloaded"), kFalseAtom);
    set(plain, "downloaded", kTrueAtom);
    EXPECT_FALSE(lastError.raised) << lastError.className << " " << lastError.id;
    // Read through a second File on the same path, so a value held only in the first object would
    // not pass.
    EXPECT_EQ(get(newFile(text(path("props/plain"))), "downloaded"), kTrueAtom) << "kept by the file";
    EXPECT_EQ(utf8(callOn(plain, "toString", {})), "[object File]");
    EXPECT_FALSE(utf8(get(fileClass, "systemCharset")).empty());
    EXPECT_EQ(utf8(get(fileClass, "separator")), "/");
}

TEST_F(FilePathsTest, TheStorageDirectoryIsMadeOnTheFirstReadOnly)
{
    // The fixture must leave the directory unmade, or the first read below would prove nothing.
    EXPECT_FALSE(std::filesystem::exists(storage));
    ASSERT_NE(storageDirectory(), nullptr);
    EXPECT_TRUE(std::filesystem::is_directory(storage));
    // Removed by hand so that a second creation would show up on disk.
    std::filesystem::remove_all(storage);
    FileObject* again = storageDirectory();
    ASSERT_NE(again, nullptr);
    // The property goes on answering the same path even though the directory is gone.
    EXPECT_EQ(again->nativePath(), storage);
    EXPECT_FALSE(std::filesystem::exists(storage)) << "not made again once it was asked for";
}

// The thread's CPU time in seconds.
double threadSeconds()
{
    // CPU time leaves out the time the thread spends waiting for other processes, so a busy
    // machine does not break the bounds. Work done on other threads is not counted either.
    timespec now{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

// Resolution reads the base's stored path back as text: whatever the text
// (accents, a character beyond 16 bits, lone surrogates), the resolved file
// and its parent read the base's own nativePath, and the relative path
// between them is the one component.
TEST_F(FilePathsTest, ResolutionKeepsTheBaseTextAsTheBaseReadsIt)
{
    // Built from code units with an explicit length, so a lone surrogate reaches the string
    // unchanged, which valid UTF-8 could not carry.
    const auto string16 = [&](const std::u16string& t) {
        return core->newStringFromUtf16(reinterpret_cast<const uint16_t*>(t.data()), static_cast<int32_t>(t.size()))
            ->toAtom();
    };
    // Reads the text back as code units and copies them out before the buffer ends its life, so
    // two values can be compared without a conversion that might replace a lone surrogate.
    const auto units = [&](Atom value) {
        String* s = core->atomToString(value);
        StringUtf16Buffer buffer(s);
        return std::u16string(reinterpret_cast<const char16_t*>(buffer.units()), static_cast<size_t>(buffer.length()));
    };
    // The third literal is split because a hexadecimal escape takes every hex digit that follows,
    // and the "b" would become part of the number. The last one holds a low surrogate before a
    // high one, so the two do not form a pair.
    const std::u16string bases[] = {u"/t/\u00E9t\u00E9", u"/t/\xD83D\xDE00/b", u"/t/a\xD800" u"b", u"/t/\xDFFF/c",
                                    u"/t/\xDC00\xD800"};
    for (const std::u16string& given : bases) {
        SCOPED_TRACE(utf8(string16(given)));
        FileObject* base = newFile(string16(given));
        ASSERT_NE(base, nullptr) << lastError.className << " " << lastError.id;
        keep(base);
        // Expectations are built from what the base reports and not from the given text, so the
        // test holds even if making the File alters an unpaired surrogate.
        const std::u16string own = units(get(base, "nativePath"));
        FileObject* below = fileOf(callOn(base, "resolvePath", {text("x")}));
        ASSERT_NE(below, nullptr) << lastError.className << " " << lastError.id;
        EXPECT_EQ(units(get(below, "nativePath")), own + u"/x");
        FileObject* parent = fileOf(get(below, "parent"));
        ASSERT_NE(parent, nullptr);
        EXPECT_EQ(units(get(parent, "nativePath")), own);
        EXPECT_EQ(relative(base, below, false), "x");
    }
}

TEST_F(FilePathsTest, HostilePathsEndInsideTheirRoot)
{
    // The seeded driver: long paths, deep ".." chains, escaped "/" and "..",
    // lone surrogates, mixed at random; every call ends within the bound,
    // and a storage or application file ends inside its directory, or the
    // call raises the setter's ArgumentError 2004 (a link out, a zero byte)
    // or the URIError of a broken escape.
    std::mt19937 random(186);
    // The seed is fixed and the generator's sequence is set by the C++ standard, so a failing
    // "mixed" case comes back under the same number as long as this list and the order of the
    // draws stay the same.
    const std::vector<std::u16string> pieces = {u"..", u"%2e%2e", u"%2E%2E", u"%2F", u"%2f..%2f", u".", u"a",
                                                u"\xD800", u"\xDFFF", u"x%00y", u"//", u"%", u"%zz",
                                                u"\xD83D\xDE00", u"b c", u"escape"};
    const auto hostile = [&](size_t count) {
        std::u16string out;
        for (size_t i = 0; i < count; ++i) {
            // A plain remainder is used since the library's distributions may give different
            // values on different platforms. The "/" added after every piece makes "//" into three
            // separators in a row.
            out += pieces[random() % pieces.size()];
            out += u'/';
        }
        return out;
    };
    struct Case {
        std::string name;
        std::u16string text;
    };
    // The empty texts are filled in below by index, so a case added in front of them would shift
    // what each loop writes to.
    std::vector<Case> cases = {{"one megabyte name", std::u16string(1 << 20, u'n')}, {"100,000 \"..\"", u""},
                               {"escaped dots", u""}, {"lone surrogates", u""}};
    for (int i = 0; i < 100000; ++i)
        cases[1].text += u"../";
    // After 100,000 steps up, a path that was not held at its root would end as "/etc".
    cases[1].text += u"etc";
    for (int i = 0; i < 30000; ++i)
        cases[2].text += u"%2e%2e%2F";
    // High and low surrogates alternate with a "/" between them, so no two ever join into a valid
    // pair.
    for (int i = 0; i < 1000; ++i)
        cases[3].text += (i % 2) ? u"\xDC00/" : u"\xD800/";
    // Each mixed case has between 1 and 20,000 pieces.
    for (int i = 0; i < 40; ++i)
        cases.push_back({"mixed " + std::to_string(i), hostile(1 + random() % 20000)});
    const auto string16 = [&](const std::u16string& t) {
        return core->newStringFromUtf16(reinterpret_cast<const uint16_t*>(t.data()), static_cast<int32_t>(t.size()))
            ->toAtom();
    };
    // The "/" is part of the comparison so that a sibling such as "/r/store2" does not pass as
    // being inside "/r/store". The root itself counts as inside.
    const auto inside = [](const std::string& got, const std::string& root) {
        return got == root || got.compare(0, root.size() + 1, root + "/") == 0;
    };
    FileObject* directory = storageDirectory();
    ASSERT_NE(directory, nullptr);
    const std::string appRoot = path("bundle");
    for (const Case& c : cases) {
        for (const char16_t* scheme : {u"app-storage:/", u"app:/"}) {
            // The conversion to a string makes this a comparison of text, where two char16_t
            // pointers would be compared by address.
            const std::string root = std::u16string(scheme) == u"app:/" ? appRoot : storage;
            const double start = threadSeconds();
            FileObject* f = newFile(string16(scheme + c.text));
            EXPECT_LT(threadSeconds() - start, 5.0) << c.name << " " << root;
            if (f) {
                EXPECT_TRUE(inside(f->nativePath(), root)) << c.name << " left " << root << ": "
                                                          << f->nativePath().substr(0, 200);
            } else {
                EXPECT_TRUE(lastError.id == 2004 || lastError.className == "URIError")
                    << c.name << " " << root << " " << lastError.className << " " << lastError.id;
            }
        }
        const double start = threadSeconds();
        // The leading "./" keeps the argument relative: a mixed case may begin with "//", which
        // would otherwise read as an absolute path and rightly leave the directory.
        FileObject* resolved = fileOf(callOn(directory, "resolvePath", {string16(u"./" + c.text)}));
        EXPECT_LT(threadSeconds() - start, 5.0) << c.name << " resolvePath";
        // Here a raise is not accepted as it is for the URLs above: even text with a broken escape
        // such as "%zz" has to resolve to a file.
        ASSERT_NE(resolved, nullptr) << c.name << " " << lastError.className << " " << lastError.id;
        EXPECT_TRUE(inside(resolved->nativePath(), storage))
            << c.name << " resolvePath left the storage directory: " << resolved->nativePath().substr(0, 200);
        // Starts with a character other than "/", so if the call raises and leaves this value in
        // place, the check of the first character fails.
        std::string normal = "(raised)";
        const double normalStart = threadSeconds();
        lastError = asApplication([&] {
            String* result = aot::api::File::normalizePath(files(), core->atomToString(string16(u"/" + c.text)),
                                                          nullptr, false,
                                                          aot::api::apiDirectEnv(fileMethods::normalizePath));
            normal = utf8(result->toAtom());
        });
        EXPECT_LT(threadSeconds() - normalStart, 5.0) << c.name << " normalizePath";
        EXPECT_EQ(normal[0], '/') << c.name;
        // Looks for ".." as a whole component; dots that are part of a longer name are allowed.
        EXPECT_EQ(normal.find("/../"), std::string::npos) << c.name;
        EXPECT_EQ(normal.find("//"), std::string::npos) << c.name;
    }
}

TEST_F(FilePathsTest, ManyLiveFilesStayCheapToMakeAndToService)
{
    // Every File with a path is a file reference the player services each
    // tick: making 50,000 of them and one service pass stay linear (the
    // active list was walked from the start for each new file and for each
    // file of every pass).
    constexpr int kFiles = 50000;
    FileObject* base = newFile(text("/base"));
    ASSERT_NE(base, nullptr);
    // Holds every file made below, so that all of them are still live when the service pass runs.
    ArrayObject* live = keep(static_cast<ArrayClass*>(toplevel->arrayClass.value())->newArray());
    const double start = threadSeconds();
    // One frame encloses the whole loop and the pass, so the first raise ends both and is reported
    // once, after the timing.
    lastError = asApplication([&] {
        for (int i = 0; i < kFiles; ++i) {
            const Atom made = invoke(base, "resolvePath", {text("f" + std::to_string(i))});
            live->push(&made, 1);
        }
        player->serviceFileReferences();
    });
    const double spent = threadSeconds() - start;
    ASSERT_FALSE(lastError.raised) << lastError.className << " " << lastError.id;
    EXPECT_EQ(live->getLength(), static_cast<uint32_t>(kFiles));
    // The last index is 49,999, so this also shows that the files went in in the order they were
    // made.
    EXPECT_EQ(fileOf(live->getUintProperty(kFiles - 1))->nativePath(), "/base/f" + std::to_string(kFiles - 1));
    EXPECT_LT(spent, 4.0) << "seconds of CPU time for " << kFiles << " files and one service pass";
}

}  // namespace file_paths_test
}  // namespace tolvane
