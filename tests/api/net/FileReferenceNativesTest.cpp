// The FileReference and FileFilter natives that work without a dialog: the
// FileFilter texts as script constructs and reads them, the filter list a
// browse builds from its array (2097 for every malformed array), and a
// reference's name and dates over a real file in a temporary folder (2037
// before a path is set, IOError for a missing file, the TimeClip of a time
// out of the date range).
#include "tests/api/net/NetFixture.h"

#include "api/net/FileFilterObject.h"
#include "api/net/FileReferenceObject.h"
#include "vm/values/dates/DateObject.h"
#include "vm/values/strings/StringUtf8Buffer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <limits>
#include <optional>
#include <string>
#include <fcntl.h>
#include <sys/stat.h>
#include <vector>

namespace tolvane {
namespace file_reference_natives_test {

constexpr int32_t kFileReferenceClassId = 343;
constexpr int32_t kFileFilterClassId = 16;

class FileReferenceNativesTest : public NetFixture {
protected:
    void SetUp() override
    {
        char pattern[] = "/tmp/zinth-fileref-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        folder = pattern;
        NetFixture::SetUp();
    }
    void TearDown() override
    {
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
    FileReferenceObject* reference()
    {
        ClassClosure* cls = toplevel->resolveClassById(kFileReferenceClassId);
        FileReferenceObject* made = nullptr;
        const Thrown thrown = run([&] {
            Atom argv[] = {cls->toAtom()};
            made = dynamic_cast<FileReferenceObject*>(atomToObject(cls->construct(0, argv)));
        });
        EXPECT_FALSE(thrown.raised) << thrown.className << " " << thrown.message;
        EXPECT_NE(made, nullptr);
        keep(made);
        return made;
    }
    std::string textOf(String* s) { return s ? text(s) : "<null>"; }
    std::string folder;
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

}  // namespace file_reference_natives_test
}  // namespace tolvane
