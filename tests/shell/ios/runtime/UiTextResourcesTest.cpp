// The runtime's resource bundle (the folder, the language folders, "en.lproj"
// and the string tables read once) and its user-interface texts
// ("ContentUIText.xml" read once through the classic XML document, every
// encoding the same, a failed load answering the empty text and tried
// again, files past the bound refused).
#include "tests/shell/ios/runtime/UiTextFixture.h"

#include "api/display/InteractiveObject.h"
#include "shell/ios/platform/ShellAnswers.h"
#include "tests/support/timing/ThreadCpuTime.h"

#include <optional>
#include <string>
#include <vector>

namespace uitext_test {
namespace {

// The order matters: the encoding test pairs these keys by index with its own list of expected
// texts and also expects exactly five dictionary entries, so a key added here needs a matching
// entry there and in editTexts().
constexpr const char* kEditKeys[] = {"EDIT__CUT", "EDIT__COPY", "EDIT__PASTE", "EDIT__DELETE", "EDIT__SELECT_ALL"};

// The last value ends in the two-byte sequence C3 A9, so a decoder that handles only ASCII fails
// on it. utf16() depends on this being the only kind of non-ASCII text here.
std::string editTexts()
{
    return "<asf>"
           "<str name=\"EDIT__CUT\"><val>Cortar</val></str>"
           "<str name=\"EDIT__COPY\"><val>Copiar</val></str>"
           "<str name=\"EDIT__PASTE\"><val>Pegar</val></str>"
           "<str name=\"EDIT__DELETE\"><val>Eliminar</val></str>"
           "<str name=\"EDIT__SELECT_ALL\"><val>Seleccionar todo \xC3\xA9</val></str>"
           "</asf>";
}

// Widens each byte to one 16-bit unit after a byte order mark. Only two-byte sequences led by C3
// (U+00C0 to U+00FF) are combined; other multi-byte UTF-8 would come out as one wrong unit per
// byte, so extend this before adding such text to editTexts().
std::string utf16(const std::string& ascii, bool bigEndian)
{
    std::string out = bigEndian ? std::string("\xFE\xFF", 2) : std::string("\xFF\xFE", 2);
    // The one non-ASCII text (U+00E9) is written as its code unit.
    for (size_t i = 0; i < ascii.size(); ++i) {
        uint16_t unit = static_cast<unsigned char>(ascii[i]);
        // The bounds test keeps the ++i below from reading past the end when C3 is the last byte.
        if (unit == 0xC3 && i + 1 < ascii.size()) {
            // C3 contributes the bits 0xC0 and the trailing byte its low six: A9 & 3F is 29, and
            // C0 | 29 gives E9. The ++i consumes the trailing byte so that the loop does not emit
            // it again.
            unit = static_cast<uint16_t>(0xC0 | (static_cast<unsigned char>(ascii[++i]) & 0x3F));
        }
        const char high = static_cast<char>(unit >> 8);
        const char low = static_cast<char>(unit & 0xFF);
        // The braces build a string of exactly two chars, so the zero high byte of each unit is
        // kept; a C string would end at it.
        out += bigEndian ? std::string{high, low} : std::string{low, high};
    }
    return out;
}

class OXUBundleTest : public UiTextFixture {
protected:
    // The entry "1x" is not a valid language and must be passed over without stopping the search,
    // which leaves the order es_ES, fr and then en.
    OXUBundle bundle() const
    {
        OXUBundle made(resources());
        made.setLanguagesSource([] { return std::vector<std::string>{"es-ES", "1x", "fr"}; });
        return made;
    }
};

// Names are written in two places on purpose, with different contents, so that each row proves a
// precedence: the folder beats es_ES, es_ES beats fr, and fr beats en. The rows compare paths, so
// the contents only help someone reading the folder.
TEST_F(OXUBundleTest, ResourcesResolveInTheFolderThenTheLanguagesThenEnglish)
{
    writeFile(resources() + "/both.txt", "folder");
    writeFile(resources() + "/es_ES.lproj/both.txt", "spanish");
    writeFile(resources() + "/es_ES.lproj/spanish.txt", "spanish");
    writeFile(resources() + "/fr.lproj/french.txt", "french");
    writeFile(resources() + "/fr.lproj/spanish.txt", "french");
    writeFile(resources() + "/en.lproj/english.txt", "english");
    writeFile(resources() + "/en.lproj/french.txt", "english");
    // Gives the "../../../outside" row a file to aim at, so that its empty answer stands for a
    // refused name and not merely for an absent file.
    writeFile(folder + "/outside.txt", "outside");
    const OXUBundle made = bundle();
    const struct Row {
        const char* name;
        const char* type;
        std::optional<std::string> expected;
    } rows[] = {
        {"both", "txt", resources() + "/both.txt"},
        {"spanish", "txt", resources() + "/es_ES.lproj/spanish.txt"},
        {"french", "txt", resources() + "/fr.lproj/french.txt"},
        {"english", "txt", resources() + "/en.lproj/english.txt"},
        {"missing", "txt", std::nullopt},
        {"../../../outside", "txt", std::nullopt},
        {"both.txt", "", resources() + "/both.txt"},
    };
    // The last row passes the extension within the name and an empty type; no dot may then be
    // appended, or "both.txt." would be looked for.
    for (const Row& row : rows)
        EXPECT_EQ(made.pathForResource(row.name, row.type), row.expected) << row.name;
    EXPECT_FALSE(made.loadNibNamed("both", nullptr));
    EXPECT_EQ(OXUBundle().pathForResource("both", "txt"), std::nullopt) << "no folder finds nothing";
}

TEST_F(OXUBundleTest, PreferredLanguagesBecomeLocaleFolders)
{
    // A hyphen becomes an underscore, so "es-ES" gives "es_ES". Entries that are empty, a single
    // letter, start with a digit, end in a bare hyphen or contain path characters give no folder,
    // which keeps a language entry from steering the lookup out of the resource folder.
    const std::pair<const char*, std::optional<std::string>> rows[] = {
        {"es-ES", "es_ES"}, {"en", "en"}, {"zh_Hant_TW", "zh_Hant_TW"}, {"pt-BR", "pt_BR"},
        {"", std::nullopt}, {"1x", std::nullopt}, {"es-", std::nullopt}, {"e", std::nullopt},
        {"../en", std::nullopt}, {"en/../x", std::nullopt},
    };
    for (const auto& [entry, folderName] : rows)
        EXPECT_EQ(OXUBundle::localeFolderName(entry), folderName) << entry;
}

TEST_F(OXUBundleTest, StringTablesAreReadOnceAndMissingKeysFallBack)
{
    // Localizable exists only in en.lproj, so finding it also exercises the walk past the es_ES
    // and fr folders; Dialogs is found directly in the folder.
    writeFile(resources() + "/en.lproj/Localizable.strings", "\"Continue\" = \"Continuar\";\n\"Cancel\" = \"Cancelar\";\n");
    writeFile(resources() + "/Dialogs.strings", "\"Title\" = \"Aviso\";");
    OXUBundle made = bundle();
    // An empty table name means Localizable. A key found in its table wins over the given value
    // ("ignored" is not used); otherwise the answer is the given value, then the key itself, and
    // the empty text when there is no key either.
    const struct Row {
        std::optional<std::string> key;
        const char* value;
        const char* table;
        const char* expected;
    } rows[] = {
        {"Continue", "", "", "Continuar"},
        {"Cancel", "ignored", "Localizable", "Cancelar"},
        {"Missing", "", "", "Missing"},
        {"Missing", "given", "", "given"},
        {std::nullopt, "", "", ""},
        {std::nullopt, "given", "", "given"},
        {"Title", "", "Dialogs", "Aviso"},
        {"Title", "", "NoSuchTable", "Title"},
    };
    for (const Row& row : rows)
        EXPECT_EQ(made.localizedStringForKey(row.key, row.value, row.table), row.expected)
                << (row.key ? *row.key : "(no key)") << " in " << row.table;
    // Localizable and Dialogs were read once each; the missing table is
    // looked for each time (it finds no file, so nothing is read).
    EXPECT_EQ(made.tableReads(), 2u);
    // The failed lookup of NoSuchTable leaves no entry behind, so only the two tables that were
    // read are held.
    EXPECT_EQ(made.resourceDictionary().size(), 2u);
    // A table changed on disk after its first read is not read again.
    writeFile(resources() + "/en.lproj/Localizable.strings", "\"Continue\" = \"Seguir\";");
    EXPECT_EQ(made.localizedStringForKey(std::string("Continue"), "", ""), "Continuar");
    EXPECT_EQ(made.tableReads(), 2u);
}

TEST_F(OXUBundleTest, TheRuntimeBundleIsFoundByItsIdentifier)
{
    ASSERT_TRUE(OXUBundle::defaultBundlePath().has_value());
    EXPECT_EQ(*OXUBundle::defaultBundlePath(), folder + "/Versions/1.0");
    EXPECT_EQ(OXUBundle::oxubundle()->resourcePath(), std::optional<std::string>(resources()));
    // Once the host's registered bundles are forgotten the path is gone at the next call, so the
    // earlier answer was not cached. oxubundle() can still be called then and answers a bundle
    // without a resource path.
    host::Bundle::forgetAll();
    EXPECT_EQ(OXUBundle::defaultBundlePath(), std::nullopt);
    EXPECT_EQ(OXUBundle::oxubundle()->resourcePath(), std::nullopt);
}

class ResourceManagerTest : public UiTextFixture {};

TEST_F(ResourceManagerTest, TheFiveEditKeysAnswerFromTheFileInEveryEncoding)
{
    const std::string text = editTexts();
    const struct Row {
        const char* what;
        std::string bytes;
    } rows[] = {
        {"UTF-8", text},
        {"UTF-8 with its mark", "\xEF\xBB\xBF" + text},
        {"UTF-16 big-endian", utf16(text, true)},
        {"UTF-16 little-endian", utf16(text, false)},
    };
    const char* expected[] = {"Cortar", "Copiar", "Pegar", "Eliminar", "Seleccionar todo \xC3\xA9"};
    for (const Row& row : rows) {
        writeTexts(row.bytes);
        // Each encoding needs a new manager, because one that has loaded does not read the file
        // again and would answer from the previous row's bytes.
        rsc::ResourceManager* manager = freshManager();
        for (size_t i = 0; i < std::size(kEditKeys); ++i)
            EXPECT_EQ(manager->getString(kEditKeys[i]), expected[i]) << row.what << " " << kEditKeys[i];
        // Checked after the lookups, since the first getString is what triggers the load.
        EXPECT_TRUE(manager->loaded()) << row.what;
        EXPECT_EQ(manager->dictionary().size(), 5u) << row.what;
        EXPECT_EQ(manager->getString("EDIT__REDO"), "") << row.what;
    }
}

TEST_F(ResourceManagerTest, TheDocumentShapeDecidesWhatIsKept)
{
    // Each entry settles one rule. Only str elements with a name inside an asf root count, and
    // every asf root is read, not just the first. A later val replaces an earlier one. Of a val's
    // content only the first text directly inside it is kept: NESTED skips the text within b and
    // gives "after", and SEVERAL stops at "one".
    writeTexts("<?xml version=\"1.0\"?><!-- texts -->"
               "<other><str name=\"OUTSIDE\"><val>no</val></str></other>"
               "<asf>"
               "<str><val>nameless</val></str>"
               "<str name=\"TWICE\"><val>first</val><val>second</val></str>"
               "<str name=\"NESTED\"><val><b>bold</b>after</val></str>"
               "<str name=\"EMPTY\"><val></val></str>"
               "<str name=\"SEVERAL\"><val>one<i/>two</val></str>"
               "<item name=\"NOT_A_STR\"><val>no</val></item>"
               "</asf>"
               "<asf><str name=\"SECOND_ROOT\"><val>yes</val></str></asf>");
    rsc::ResourceManager* manager = freshManager();
    const std::pair<const char*, const char*> rows[] = {
        {"TWICE", "second"}, {"NESTED", "after"}, {"EMPTY", ""}, {"SEVERAL", "one"},
        {"SECOND_ROOT", "yes"}, {"OUTSIDE", ""}, {"NOT_A_STR", ""}, {"", ""},
    };
    for (const auto& [key, value] : rows)
        EXPECT_EQ(manager->getString(key), value) << key;
    const char* text = nullptr;
    int length = -1;
    // getString answers the empty text both for an empty entry and for an absent one, so the
    // dictionary is asked directly to tell them apart.
    EXPECT_FALSE(manager->dictionary().lookup(ZinthString("EMPTY"), &text, &length))
            << "a val without text stores nothing";
    EXPECT_TRUE(manager->dictionary().lookup(ZinthString("TWICE"), &text, &length));
    EXPECT_EQ(std::string(text, static_cast<size_t>(length)), "second");
    // The preceding hit left "second" and 6 in the outputs, so the checks below show that a miss
    // resets them to the empty text and 0 instead of leaving old values.
    EXPECT_FALSE(manager->dictionary().lookup(ZinthString("OUTSIDE"), &text, &length));
    EXPECT_STREQ(text, "");
    EXPECT_EQ(length, 0);
}

TEST_F(ResourceManagerTest, AFailedLoadAnswersEmptyAndIsTriedAgain)
{
    // The same manager is used throughout, so each step shows that the failure before it was not
    // remembered.
    rsc::ResourceManager* manager = freshManager();
    EXPECT_EQ(manager->getString("EDIT__CUT"), "") << "no file";
    EXPECT_FALSE(manager->loaded());
    // The str element is never closed, so the whole document is refused, although the wanted val
    // comes before the error.
    writeTexts("<asf><str name=\"EDIT__CUT\"><val>Cut</val></asf>");
    EXPECT_EQ(manager->getString("EDIT__CUT"), "") << "a document that does not parse";
    EXPECT_FALSE(manager->loaded());
    // The entry is complete and the padding sits in a comment, so the document is well formed and
    // its size is the only reason left to refuse it.
    std::string big = "<asf><str name=\"EDIT__CUT\"><val>Cut</val></str></asf><!--";
    big.append(rsc::ResourceManager::kMaxResourceBytes, 'x');
    big += "-->";
    writeTexts(big);
    EXPECT_EQ(manager->getString("EDIT__CUT"), "") << "a file past the bound is refused";
    EXPECT_FALSE(manager->loaded());
    writeTexts(editTexts());
    EXPECT_EQ(manager->getString("EDIT__CUT"), "Cortar") << "the next lookup tries again";
    EXPECT_TRUE(manager->loaded());
    // Loaded once: the file is not read again.
    writeTexts("<asf><str name=\"EDIT__CUT\"><val>Changed</val></str></asf>");
    EXPECT_EQ(manager->getString("EDIT__CUT"), "Cortar");
    EXPECT_EQ(manager->getString(static_cast<const char*>(nullptr)), "");
}

TEST_F(ResourceManagerTest, ALanguageFolderCopyServesWhenTheFolderHasNone)
{
    // The only copy is in en.lproj, so the text can come only through the language folders.
    writeTexts(editTexts(), "en.lproj");
    EXPECT_EQ(freshManager()->getString("EDIT__PASTE"), "Pegar");
}

TEST_F(ResourceManagerTest, TheInstanceLivesUntilDeletedOrTheShutdown)
{
    writeTexts(editTexts());
    rsc::ResourceManager* first = rsc::ResourceManager::instance(player);
    EXPECT_EQ(rsc::ResourceManager::instance(player), first);
    EXPECT_EQ(first->getString("EDIT__COPY"), "Copiar");
    rsc::ResourceManager::DeleteInstance(first);
    EXPECT_EQ(rsc::ResourceManager::current(), nullptr);
    rsc::ResourceManager* second = rsc::ResourceManager::instance(player);
    // The new pointer is not compared with the first, because the allocator may hand out the same
    // address again. The unloaded state checked next is what shows that this is a new manager.
    ASSERT_NE(second, nullptr);
    EXPECT_FALSE(second->loaded());
    EXPECT_EQ(second->getString("EDIT__COPY"), "Copiar");
    // The first manager's registrations are stale: the shutdown skips them,
    // clears the second's dictionary and then deletes the second.
    runtime::Runtime::releaseDeleteables();
    EXPECT_EQ(rsc::ResourceManager::current(), nullptr);
    EXPECT_EQ(runtime::Runtime::deleteableCount(), 0u);
}

TEST_F(ResourceManagerTest, TheShellAnswersTheEditStringsFromTheResource)
{
    writeTexts(editTexts());
    installShellAnswers();
    const tolvane::InteractiveObject::EditStringSource source = tolvane::InteractiveObject::editStringSource();
    // Stops the test before the calls below if no source, or another one, was installed.
    ASSERT_EQ(source, &rsc::editStringFor);
    EXPECT_EQ(source(player, "EDIT__DELETE"), "Eliminar");
    EXPECT_EQ(source(player, "EDIT__UNKNOWN"), "");
    // Without a player the answer is empty even for a key that the file holds.
    EXPECT_EQ(source(nullptr, "EDIT__DELETE"), "");
}

TEST_F(ResourceManagerTest, DecodingFollowsTheByteOrderMark)
{
    // Lengths are given explicitly because the bytes contain zeros. D83D DE00 is a surrogate pair:
    // 10000 + (3D << 10) + 200 is 1F600, or F0 9F 98 80 in UTF-8. A high surrogate with nothing
    // after it becomes U+FFFD, and a zero unit or byte ends the text.
    const struct Row {
        std::string bytes;
        std::string text;
    } rows[] = {
        {std::string("\xFE\xFF\x00" "A\xD8\x3D\xDE\x00", 8), "A\xF0\x9F\x98\x80"},
        {std::string("\xFF\xFE" "A\x00\x3D\xD8", 6), "A\xEF\xBF\xBD"},
        {std::string("\xFF\xFE" "A\x00\x00\x00" "B\x00", 8), "A"},
        {"\xEF\xBB\xBFok", "ok"},
        {"x", "x"},
        {"", ""},
        {std::string("ab\0cd", 5), "ab"},
    };
    for (const Row& row : rows)
        EXPECT_EQ(rsc::ResourceManager::decodeResourceText(reinterpret_cast<const uint8_t*>(row.bytes.data()),
                                                           row.bytes.size()),
                  row.text);
    EXPECT_EQ(rsc::ResourceManager::decodeResourceText(nullptr, 4), "");
}

TEST_F(ResourceManagerTest, DeepAndLargeDocumentsLoadInBoundedTime)
{
    const double bound = 2.0 * testsupport::kSanitizerSlowdown;
    // 100,000 nested elements inside the texts' root.
    std::string deep = "<asf><str name=\"EDIT__CUT\"><val>Cut</val></str>";
    // Each level costs seven bytes, about 700,000 in all, which stays under the file bound while
    // being deep enough to strain any walk that recurses once per element.
    constexpr int kDepth = 100000;
    for (int i = 0; i < kDepth; ++i)
        deep += "<a>";
    for (int i = 0; i < kDepth; ++i)
        deep += "</a>";
    deep += "</asf>";
    // A larger file would be refused for its size, and the test would then say nothing about
    // nesting.
    ASSERT_LT(deep.size(), rsc::ResourceManager::kMaxResourceBytes);
    writeTexts(deep);
    double start = testsupport::threadCpuSeconds();
    EXPECT_EQ(freshManager()->getString("EDIT__CUT"), "Cut");
    EXPECT_LT(testsupport::threadCpuSeconds() - start, bound) << "deep nesting";
    // Just under a megabyte of entries.
    std::string large = "<asf>";
    int count = 0;
    // The 64 spare bytes hold the last entry and the closing tag: with a five-digit count an entry
    // takes 42 bytes and the tag 6, so the finished file stays within the bound.
    while (large.size() < rsc::ResourceManager::kMaxResourceBytes - 64) {
        large += "<str name=\"K" + std::to_string(count) + "\"><val>V" + std::to_string(count) + "</val></str>";
        ++count;
    }
    large += "</asf>";
    writeTexts(large);
    start = testsupport::threadCpuSeconds();
    rsc::ResourceManager* manager = freshManager();
    // The last key is asked for because it is found only if the whole file was read; the size
    // check then shows that no entry was lost on the way.
    EXPECT_EQ(manager->getString(("K" + std::to_string(count - 1)).c_str()), "V" + std::to_string(count - 1));
    EXPECT_EQ(manager->dictionary().size(), static_cast<size_t>(count));
    EXPECT_LT(testsupport::threadCpuSeconds() - start, bound) << "a megabyte of entries";
}

}  // namespace
}  // namespace uitext_test
