// The ExternalInterface helper source run by node, the JavaScript engine at
// hand: its five functions on the value format's cases, escaped property
// ids that an XML reader gives back as the same names, and cycles written
// as <null/>. Skipped with a message when node is not installed.
#include "player/classic/natives/ExternalInterfaceHelperScript.h"
#include "player/classic/xml/XMLDoc.h"
#include "player/foundation/text/StringRep16.h"
#include "tests/player/classic/ClassicTest.h"
#include "vm/gc/SystemAlloc.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

bool nodeInstalled() {
    return std::system("command -v node > /dev/null 2>&1") == 0;
}

// Runs the helper source followed by driver in node; the lines it prints.
std::vector<std::string> runInNode(const std::string& driver) {
    char path[] = "/tmp/zinth-helper-XXXXXX.js";
    const int fd = mkstemps(path, 3);
    if (fd < 0) {
        ADD_FAILURE() << "no temporary file";
        return {};
    }
    close(fd);
    {
        std::ofstream script(path);
        script << kExternalInterfaceHelperScript << "\n" << driver;
    }
    std::vector<std::string> lines;
    if (FILE* pipe = popen((std::string("node ") + path + " 2>&1").c_str(), "r")) {
        std::string line;
        int c = 0;
        while ((c = std::fgetc(pipe)) != EOF) {
            if (c == '\n') {
                lines.push_back(line);
                line.clear();
            } else {
                line.push_back(static_cast<char>(c));
            }
        }
        if (!line.empty()) {
            lines.push_back(line);
        }
        EXPECT_EQ(pclose(pipe), 0);
    }
    std::remove(path);
    return lines;
}

}  // namespace

class HelperScriptTest : public ClassicTest {};

TEST_F(HelperScriptTest, TheValueFormatAsNodeWritesIt) {
    if (!nodeInstalled()) {
        GTEST_SKIP() << "node is not installed: the helper source is not run";
    }
    const std::vector<std::string> lines = runInNode(
        "console.log(__zinth__toXML('a<b'));\n"
        "console.log(__zinth__arrayToXML([1, 'x']));\n"
        "console.log(__zinth__objectToXML({}));\n"
        "console.log(__zinth__toXML(function () {}));\n"
        "console.log(__zinth__argumentsToXML([1, 2, 3], 1));\n"
        "console.log(__zinth__toXML([undefined, null, true, false, new Date(1500), 2.5]));\n"
        "console.log(__zinth__escapeXML(\"&<>\\\"'\"));\n"
        "var o = {n: 1}; o.self = o; o.list = [o];\n"
        "console.log(__zinth__toXML(o));\n"
        "var shared = {v: 1};\n"
        "console.log(__zinth__toXML([shared, shared]));\n"
        "var named = {}; named['a\"b<c'] = 'v';\n"
        "console.log(__zinth__toXML(named));\n");
    const std::vector<std::string> expected = {
        "<string>a&lt;b</string>",
        "<array><property id=\"0\"><number>1</number></property><property id=\"1\"><string>x</string></property>"
        "</array>",
        "<object></object>",
        "<null/>",
        "<arguments><number>2</number><number>3</number></arguments>",
        "<array><property id=\"0\"><undefined/></property><property id=\"1\"><null/></property>"
        "<property id=\"2\"><true/></property><property id=\"3\"><false/></property>"
        "<property id=\"4\"><date>1500</date></property><property id=\"5\"><number>2.5</number></property></array>",
        "&amp;&lt;&gt;&quot;&apos;",
        // The object on the path is written as <null/> wherever it recurs.
        "<object><property id=\"n\"><number>1</number></property><property id=\"self\"><null/></property>"
        "<property id=\"list\"><array><property id=\"0\"><null/></property></array></property></object>",
        // A value met twice but never inside itself is no cycle.
        "<array><property id=\"0\"><object><property id=\"v\"><number>1</number></property></object></property>"
        "<property id=\"1\"><object><property id=\"v\"><number>1</number></property></object></property></array>",
        "<object><property id=\"a&quot;b&lt;c\"><string>v</string></property></object>",
    };
    ASSERT_EQ(lines.size(), expected.size()) << (lines.empty() ? "" : lines[0]);
    for (size_t k = 0; k < expected.size(); ++k) {
        EXPECT_EQ(lines[k], expected[k]) << "line " << k;
    }

    // The escaped id, read by an XML reader, is the name again.
    auto* doc = new (gc, Krgc::GC::kZero | Krgc::GC::kContainsPointers) XMLDoc(nullptr, player.get(), nullptr);
    Krgc::GCRoot root(gc, &doc, sizeof(doc));
    doc->parseXML(StringRep16::createFromCString(player.get(), lines.back().c_str(), 10));
    ASSERT_EQ(doc->getStatus(), 0);
    XMLNode* property = doc->firstChild ? doc->firstChild->firstChild.value() : nullptr;
    ASSERT_NE(property, nullptr);
    StringRep16* id = nullptr;
    ASSERT_TRUE(property->getAttribute(name("id"), &id));
    char* decoded = id->toNewUtf8();
    EXPECT_STREQ(decoded, "a\"b<c");
    Krgc::systemFreeIfSet(decoded);
}
