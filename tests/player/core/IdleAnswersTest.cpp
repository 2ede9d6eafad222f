// The table of the lines a core player answers as an idle player until
// their owners are built. Each row names its owner: an open issue, whose
// title the table of titles below keeps (the lead keeps it current), or
// kNoIssueYet with the reason the line stays idle. The table and the file of
// idle lines (player/core/CorePlayerIdle.cpp, read from the source tree)
// list the same lines with the same owners: a line that gets its real
// answer leaves both. Every line left, called with empty arguments, answers
// the empty value of its type, and the lines without an answer change
// nothing a test can see.
#include "tests/player/core/CoreTest.h"

#include "player/classic/model/RCScriptAtom.h"
#include "player/foundation/text/ZinthString.h"
#include "player/security/UrlResolution.h"
#include "player/swf/ClipNodeState.h"
#include "player/swf/PlaceInfo.h"
#include "player/classic/model/SParser.h"
#include "player/swf/SoundInfo.h"
#include "player/foundation/platform/PlatformSocketAddress.h"
#include "player/foundation/platform/WKMessage.h"
#include "render/software/Gradient.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>

namespace {

template <class T>
T& lvalue()
{
    static T value{};
    return value;
}

template <class T>
bool isIdle(const T& answer)
{
    return answer == T{};
}

[[maybe_unused]] bool isIdle(const ScriptAtom& answer)
{
    return answer.word() == ScriptAtom{}.word();
}

// The open issues that own idle lines, by number, with their titles.
const std::map<int, std::string> kOpenIssueTitles = {
};

// The owner of a line no open issue builds; its row gives the reason.
constexpr int kNoIssueYet = 0;

struct IdleLine {
    const char* line;
    int owner;
    // Why the line stays idle, for kNoIssueYet rows only.
    const char* reason;
    bool (*answersIdle)(CorePlayer& player);
};

const IdleLine kIdleLines[] = {
        {"resetSuspendCount", kNoIssueYet, "nothing in this player raises the second suspension counter (a reset only clears it)", [](CorePlayer& p) { return isIdle(p.resetSuspendCount()); }},
        {"defaultCodeContext", kNoIssueYet, "no movie code asks a movie for the core's default code context", [](CorePlayer& p) { return isIdle(p.defaultCodeContext()); }},
        {"recycleMovieData", kNoIssueYet, "the player keeps no pool of movie data; an owned block is released by its owner", [](CorePlayer& p) { return isIdle(p.recycleMovieData(nullptr, int32_t{})); }},
        {"beginMovieContext", kNoIssueYet, "the view's copy of the movie context during a seek has no reader", [](CorePlayer& p) { p.beginMovieContext(nullptr); return true; }},
        {"endMovieContext", kNoIssueYet, "the view's copy of the movie context during a seek has no reader", [](CorePlayer& p) { p.endMovieContext(nullptr); return true; }},
        {"markDeviceText", kNoIssueYet, "nothing reads a view's device-text mark", [](CorePlayer& p) { p.markDeviceText(nullptr); return true; }},
        {"vmNamespaceValue", kNoIssueYet, "the script core keeps no namespace value for a movie's toplevel", [](CorePlayer& p) { return isIdle(p.vmNamespaceValue()); }},
        {"setToplevelNamespace", kNoIssueYet, "the script core keeps no namespace value for a movie's toplevel", [](CorePlayer& p) { p.setToplevelNamespace(nullptr, uint32_t{}); return true; }},
        {"markVersion8Root", kNoIssueYet, "the collector has no flag for a version-8 root movie", [](CorePlayer& p) { p.markVersion8Root(); return true; }},
        {"recordApplicationContent", kNoIssueYet, "no object of this platform takes it: the application runtime starts from its descriptor", [](CorePlayer& p) { p.recordApplicationContent(nullptr); return true; }},
        {"rootLoadResult", kNoIssueYet, "no object of this platform takes it: the application runtime starts from its descriptor", [](CorePlayer& p) { p.rootLoadResult(nullptr, bool{}, bool{}); return true; }},
        {"mainViewContextChanged", kNoIssueYet, "the shell's main view keeps no security context of its own", [](CorePlayer& p) { p.mainViewContextChanged(nullptr); return true; }},
        {"mainViewOwner", kNoIssueYet, "the shell's main view keeps no security context of its own", [](CorePlayer& p) { return isIdle(p.mainViewOwner()); }},
        {"viewVisibleRect", kNoIssueYet, "the stage view is always shown whole here: no answer draws as the whole view", [](CorePlayer& p) { return isIdle(p.viewVisibleRect(nullptr, nullptr)); }},
        {"playerInterfaceUrl", kNoIssueYet, "this platform ships no player-interface content, so no URL names it", [](CorePlayer& p) { return isIdle(p.playerInterfaceUrl()); }},
};

// A line of the file of idle lines: its owner as written beside it.
struct FiledLine {
    int owner = -1;
    std::string reason;
};

// The lines the file defines, by name. A definition without an owner beside
// it is filed with owner -1.
std::map<std::string, FiledLine> readIdleFile(std::string* error)
{
    std::ifstream file(ZINTH_CORE_IDLE_SOURCE);
    if (!file) {
        *error = "cannot read " ZINTH_CORE_IDLE_SOURCE;
        return {};
    }
    static const std::regex definition(R"(^[^/ ].*\bCore\w+Answers::(\w+)\(.*)");
    static const std::regex owned(R"(\}\s*//\s*(?:issue (\d+)|owner 0: (.*\S))\s*$)");
    std::map<std::string, FiledLine> lines;
    std::string text;
    while (std::getline(file, text)) {
        std::smatch name;
        if (!std::regex_search(text, name, definition))
            continue;
        FiledLine filed;
        std::smatch owner;
        if (std::regex_search(text, owner, owned)) {
            filed.owner = owner[1].matched ? std::stoi(owner[1].str()) : kNoIssueYet;
            filed.reason = owner[2].matched ? owner[2].str() : std::string();
        }
        if (!lines.emplace(name[1].str(), filed).second)
            *error += "defined twice: " + name[1].str() + "\n";
    }
    return lines;
}

class IdleAnswersTest : public CoreTest {};

TEST_F(IdleAnswersTest, EachLineIsOwnedByAnOpenIssueOrStaysIdleForAReasonOfItsOwn)
{
    std::set<std::string> seen;
    for (const IdleLine& row : kIdleLines) {
        SCOPED_TRACE(row.line);
        EXPECT_TRUE(seen.insert(row.line).second) << "listed twice";
        if (row.owner == kNoIssueYet) {
            ASSERT_NE(row.reason, nullptr) << "a line no issue builds says why";
            EXPECT_GT(std::string(row.reason).size(), 20u) << "a reason, not a word";
        } else {
            EXPECT_EQ(row.reason, nullptr) << "a line an issue builds needs no reason";
            EXPECT_TRUE(kOpenIssueTitles.count(row.owner)) << "issue " << row.owner << " is not an open issue";
        }
    }
    // Every title stands for at least one line.
    for (const auto& [number, title] : kOpenIssueTitles) {
        const bool used = std::any_of(std::begin(kIdleLines), std::end(kIdleLines),
                                      [number](const IdleLine& row) { return row.owner == number; });
        EXPECT_TRUE(used) << "issue " << number << " owns no line: " << title;
    }
}

TEST_F(IdleAnswersTest, TheTableAndTheFileOfIdleLinesListTheSameLinesWithTheSameOwners)
{
    std::string error;
    const std::map<std::string, FiledLine> filed = readIdleFile(&error);
    ASSERT_TRUE(error.empty()) << error;
    ASSERT_FALSE(filed.empty());
    std::set<std::string> listed;
    for (const IdleLine& row : kIdleLines) {
        SCOPED_TRACE(row.line);
        listed.insert(row.line);
        const auto found = filed.find(row.line);
        if (found == filed.end()) {
            ADD_FAILURE() << "built already: its row leaves the table";
            continue;
        }
        EXPECT_EQ(found->second.owner, row.owner) << "the file names another owner beside the line";
        if (row.owner == kNoIssueYet && row.reason) {
            EXPECT_EQ(found->second.reason, row.reason) << "the same reason beside the line";
        }
    }
    for (const auto& [name, line] : filed) {
        SCOPED_TRACE(name);
        EXPECT_TRUE(listed.count(name)) << "an idle line without a row";
        EXPECT_GE(line.owner, 0) << "an idle line without an owner beside it";
    }
}

TEST_F(IdleAnswersTest, EveryLineLeftAnswersAsAnIdlePlayer)
{
    const int32_t framesRun = player->m_framesRun;
    const uint32_t interned = player->internCount();
    for (const IdleLine& row : kIdleLines) {
        SCOPED_TRACE(row.line);
        EXPECT_TRUE(row.answersIdle(*player));
    }
    // The lines without an answer changed nothing.
    EXPECT_FALSE(player->quitRequested());
    EXPECT_EQ(player->m_framesRun, framesRun);
    EXPECT_EQ(player->internCount(), interned);
    EXPECT_EQ(player->argumentStack().m_iCount, 0);
    EXPECT_EQ(player->actionContextDepth(), 0);
    EXPECT_EQ(player->rootMovie(), nullptr);
}

}  // namespace
