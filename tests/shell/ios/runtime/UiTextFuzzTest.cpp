// Mutated text resources through the runtime's bundle and its text
// manager: a "ContentUIText.xml" and a ".strings" table with random bytes
// flipped, cut, repeated or inserted load as a table or as nothing, never a
// crash. A fixed seed; ZINTH_SHELL_UITEXT_FUZZ_ITERATIONS runs longer.
#include "tests/shell/ios/runtime/UiTextFixture.h"

#include <cstdlib>
#include <random>
#include <string>

namespace uitext_test {
namespace {

// One generator drives the whole run: each round damages a fresh copy of two well-formed sources,
// writes both over the previous round's files, and reads them back through a new manager and a new
// bundle. Since damage may legitimately change a value, the checks cover just the entry bound and
// the answers when nothing loaded. An unset, non-numeric or non-positive iteration count falls
// back to 300.
int iterations()
{
    const char* text = std::getenv("ZINTH_SHELL_UITEXT_FUZZ_ITERATIONS");
    const int asked = text ? std::atoi(text) : 0;
    return asked > 0 ? asked : 300;
}

std::string mutate(std::string bytes, std::mt19937& random)
{
    // One to eight edits, each on the previous one's result; a cut at 0 empties the string and
    // ends the loop, which keeps the modulo below from dividing by zero.
    const int edits = 1 + static_cast<int>(random() % 8);
    for (int i = 0; i < edits && !bytes.empty(); ++i) {
        const size_t at = random() % bytes.size();
        switch (random() % 5) {
        case 0: bytes[at] = static_cast<char>(random()); break;
        case 1: bytes.erase(at, 1 + random() % 16); break;
        case 2: bytes.insert(at, bytes.substr(at, 1 + random() % 32)); break;
        // The literal holds 12 characters, an embedded NUL among them, so index 12 reads its
        // terminator, a second NUL. Changing the list means changing the 13.
        case 3: bytes.insert(at, 1, "<>/\"=&;\\\0\xFE\xFF\xD8"[random() % 13]); break;
        default: bytes.resize(at); break;
        }
    }
    return bytes;
}

class UiTextFuzzTest : public UiTextFixture {};

TEST_F(UiTextFuzzTest, MutatedResourcesGiveATableOrNothing)
{
    const std::string texts = "\xEF\xBB\xBF<?xml version=\"1.0\"?><asf>"
                              "<str name=\"EDIT__CUT\"><val>Cut</val><val>Cortar</val></str>"
                              "<str name=\"EDIT__COPY\"><val>Copy &amp; keep</val></str>"
                              "<str name=\"EDIT__PASTE\"><val><![CDATA[Paste]]></val></str>"
                              "</asf>";
    const std::string table = "/* texts */\n\"Continue\" = \"Continuar\";\n\"Cancel\" = \"Can\\\"celar\\U00e9\";\n"
                              "// a line\nplain = value;\n\"last\"";
    // Every mutation draws from this sequence, so a failing iteration number recurs only while the
    // sources and the order of draws stay unchanged.
    std::mt19937 random(132);
    const int count = iterations();
    for (int i = 0; i < count; ++i) {
        writeTexts(mutate(texts, random));
        rsc::ResourceManager* manager = freshManager();
        const std::string cut = manager->getString("EDIT__CUT");
        if (!manager->loaded()) {
            EXPECT_EQ(cut, "") << "iteration " << i;
        }
        // The source has three entries, and a single repeat copies at most 32 bytes, less than a
        // whole entry.
        EXPECT_LE(manager->dictionary().size(), 3u) << "iteration " << i;

        writeFile(resources() + "/Localizable.strings", mutate(table, random));
        OXUBundle bundle(resources());
        bundle.setLanguagesSource([] { return std::vector<std::string>{}; });
        const std::string answer = bundle.localizedStringForKey(std::string("Continue"), "", "");
        // With no entries parsed, the lookup must hand back the key itself.
        if (bundle.resourceDictionary().empty()) {
            EXPECT_EQ(answer, "Continue") << "iteration " << i;
        }
    }
}

}  // namespace
}  // namespace uitext_test
