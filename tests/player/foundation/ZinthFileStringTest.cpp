// File-path strings: the empty path and its shared constant, the forms made
// on demand from either source form and kept, joining paths, and splitting
// off the last component.
#include "player/foundation/text/ZinthFileString.h"

#include "OwnedText.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::string utf8Of(const ZinthFileString& path) {
    return textOf(path.utf8());
}

TEST(ZinthFileStringTest, EmptyPathUsesTheSharedConstant) {
    ZinthFileString path;
    EXPECT_TRUE(path.isEmpty());
    EXPECT_TRUE(path.usesSharedEmptyUtf8());
    EXPECT_TRUE(path.isUtf8Original());
    // The address is kept so that the later checks compare identity. A separately allocated empty
    // string would read the same but fail them.
    const char* shared = path.utf8();
    path.clear();  // frees nothing; ASan would object to freeing the constant
    EXPECT_EQ(path.utf8(), nullptr);
    // Cleared and empty are different states: after clear() the UTF-8 form is null, and setEmpty()
    // brings back the shared constant.
    path.setEmpty();
    EXPECT_EQ(path.utf8(), shared);
    ZinthFileString fromEmptyText("");
    EXPECT_EQ(fromEmptyText.utf8(), shared);
}

TEST(ZinthFileStringTest, CopyOfTheSharedEmptyPathOwnsItsText) {
    ZinthFileString empty;
    ZinthFileString copy(empty);
    // Copying an empty path gives the copy its own terminator instead of the constant's address,
    // so the two pointers differ while both read as "".
    EXPECT_FALSE(copy.usesSharedEmptyUtf8());
    EXPECT_STREQ(copy.utf8(), "");
    EXPECT_NE(copy.utf8(), empty.utf8());
    ZinthFileString assigned("something");
    assigned = empty;
    EXPECT_FALSE(assigned.usesSharedEmptyUtf8());
    EXPECT_TRUE(assigned.isEmpty());
    // Both are freed normally at the end of the test.
}

TEST(ZinthFileStringTest, AppendPath) {
    struct Case {
        const char* base;
        std::string expected;
    };
    // The join leaves exactly one separator: "dir" gains a slash and "dir/" keeps the one it has.
    // An empty base still gets one, so the relative name "file" comes out as "/file".
    const Case cases[] = {{"dir", "dir/file"}, {"dir/", "dir/file"}, {"", "/file"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.base);
        ZinthFileString path(c.base);
        path.appendPath(ZinthFileString("file"));
        EXPECT_EQ(utf8Of(path), c.expected);
        ZinthFileString fromText(c.base);
        fromText.appendPathCString("file");
        EXPECT_EQ(utf8Of(fromText), c.expected);
    }
}

TEST(ZinthFileStringTest, EnsureTrailingChar) {
    ZinthFileString path("a");
    EXPECT_TRUE(path.ensureTrailingChar('/'));
    // The result tells whether a character was added. The second call finds the slash in place and
    // returns false, as do the zero and the non-ASCII byte, and the text stays "a/".
    EXPECT_FALSE(path.ensureTrailingChar('/'));
    EXPECT_FALSE(path.ensureTrailingChar('\0'));
    EXPECT_FALSE(path.ensureTrailingChar('\xE9')) << "negative as a signed byte";
    EXPECT_EQ(utf8Of(path), "a/");
}

TEST(ZinthFileStringTest, SplitLastComponent) {
    struct Case {
        const char* path;
        bool split;
        std::string rest;
        std::string last;
    };
    // The cut is at the last slash, which belongs to neither part. Without a slash the call
    // returns false, leaves the path whole and still hands the whole text out, as with "c".
    const Case cases[] = {
        {"a/b/c", true, "a/b", "c"},
        {"c", false, "c", "c"},
        {"/c", true, "", "c"},
        {"dir/", true, "dir", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        ZinthFileString path(c.path);
        // The old text shows that the output is replaced in each case, including the failed split
        // and the empty component after "dir/".
        ZinthFileString last("previous");
        EXPECT_EQ(path.splitLastComponent(&last), c.split);
        EXPECT_EQ(utf8Of(path), c.rest);
        EXPECT_EQ(utf8Of(last), c.last);
        ZinthFileString withoutLast(c.path);
        EXPECT_EQ(withoutLast.splitLastComponent(nullptr), c.split);
        EXPECT_EQ(utf8Of(withoutLast), c.rest);
    }
}

TEST(ZinthFileStringTest, CodePagePathConvertsOnceAndJoinsCodePageForms) {
    // 0x8E is 'é' in Mac Roman, the system code page.
    ZinthFileString path;
    path.assignMbcs("caf\x8E");
    EXPECT_FALSE(path.isUtf8Original());
    const char* utf8 = path.utf8();
    EXPECT_EQ(textOf(utf8), "caf\xC3\xA9");
    EXPECT_EQ(path.utf8(), utf8) << "answered from the cache";

    // The appended path starts as UTF-8, so its è (C3 A8) has to become the Mac Roman byte 8F
    // before the join.
    path.appendPath(ZinthFileString("cr\xC3\xA8me"));
    EXPECT_FALSE(path.isUtf8Original());
    EXPECT_EQ(textOf(path.mbcs()), "caf\x8E/cr\x8F" "me") << "the code-page forms are joined";
    // The UTF-8 form was already cached as "café" before the append. A cache that outlived the
    // change would still give that shorter text.
    EXPECT_EQ(utf8Of(path), "caf\xC3\xA9/cr\xC3\xA8me");

    ZinthFileString last;
    EXPECT_TRUE(path.splitLastComponent(&last));
    EXPECT_FALSE(last.isUtf8Original()) << "the parts keep the source form";
    EXPECT_EQ(textOf(path.mbcs()), "caf\x8E");
    EXPECT_EQ(textOf(last.mbcs()), "cr\x8F" "me");
}

TEST(ZinthFileStringTest, Utf16FormsRoundTrip) {
    // The last two units are a surrogate pair for one character, U+1F600, so they must become one
    // four-byte UTF-8 sequence and not two three-byte ones.
    const std::vector<uint16_t> units = terminated({'d', 0xE9, 'j', 0xE0, '/', 0x6587, 0xD83D, 0xDE00});
    ZinthFileString path;
    path.assignUtf16(units.data());
    EXPECT_TRUE(path.isUtf8Original());
    EXPECT_EQ(utf8Of(path), "d\xC3\xA9j\xC3\xA0/\xE6\x96\x87\xF0\x9F\x98\x80");
    const uint16_t* cached = path.utf16();
    EXPECT_EQ(unitsOf(cached), unitsOf(units.data()));
    EXPECT_EQ(path.utf16(), cached);
    ZinthFileString copy(path);
    EXPECT_NE(copy.utf16(), cached) << "a copy owns its forms";
    EXPECT_EQ(unitsOf(copy.utf16()), unitsOf(units.data()));
    EXPECT_TRUE(copy.equals(path));
    // Characters Mac Roman lacks leave no code-page text.
    EXPECT_STREQ(path.mbcs(), "");
}

TEST(ZinthFileStringTest, ConcatenationAndWritableText) {
    ZinthFileString joined(ZinthFileString("ab"), ZinthFileString("cd"), true);
    EXPECT_EQ(utf8Of(joined), "abcd");
    ZinthFileString empty;
    // Writable text cannot be the shared constant, because a write through it would change other
    // empty paths. The path therefore moves to a buffer of its own first.
    char* text = empty.writableText();
    ASSERT_NE(text, nullptr);
    EXPECT_FALSE(empty.usesSharedEmptyUtf8());
    EXPECT_EQ(text[0], '\0');
    EXPECT_FALSE(ZinthFileString("a").equals(ZinthFileString("b")));
}

}  // namespace
