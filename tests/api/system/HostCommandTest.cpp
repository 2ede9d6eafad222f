// The QXCommand host command as content sends it: the free commands pass
// without a permission check (exact case), any other meets the player's
// scripting permission, and the queued request carries "QXCommand:" and the
// command, the arguments as its target (none for null), the running code's
// context and its trust.
#include "tests/api/system/SystemTestSupport.h"

#include "api/system/QXCommandClass.h"
#include "player/core/loading/CorePlayerUrlQueue.h"

#include <gtest/gtest.h>

#include <string>

namespace tolvane {
namespace host_command_test {

constexpr int32_t kQXCommandClassId = 15;

class HostCommandTest : public SystemClassesFixture {
protected:
    void TearDown() override
    {
        player->setAllowScriptAccessMode(0);
        SystemClassesFixture::TearDown();
    }
    QXCommandClass* commands()
    {
        ClassClosure* cls = nullptr;
        const Raised r = raised([&] {
            cls = toplevel->resolveClassById(kQXCommandClassId);
        });
        EXPECT_FALSE(r.raised);
        return dynamic_cast<QXCommandClass*>(cls);
    }
    Raised send(CodeContext* code, Atom command, Atom args)
    {
        QXCommandClass* cls = commands();
        return runAs(code, [&] { cls->_qxcommand(stringOf(command), stringOf(args)); });
    }
    // The native takes the package-internal static's parameters directly.
    String* stringOf(Atom value) { return atomIsNull(value) ? nullptr : core->atomToString(value); }
    // The request queued last, or null.
    coreplayer::URLRequest* lastRequest()
    {
        coreplayer::URLRequest* last = player->urlRequestHead();
        while (last && last->next)
            last = last->next;
        return last;
    }
};

TEST_F(HostCommandTest, FreeCommandsPassAndOthersMeetThePermissionCheck)
{
    player->setAllowScriptAccessMode(2);
    const struct Row {
        const char* command;
        bool refused;
    } rows[] = {
        {"allowscale", false}, {"exec", false}, {"quit", false}, {"fullscreen", false}, {"trapAllKeys", false},
        {"Quit", true},        {"showmenu", true}, {"trapallkeys", true}, {"", true},
    };
    for (const Row& row : rows) {
        const Raised r = send(remoteCode, str(row.command), str(""));
        EXPECT_EQ(r.className, row.refused ? "SecurityError" : "") << row.command;
        EXPECT_EQ(r.id, row.refused ? 2149 : 0) << row.command;
    }
    // The refusal names the caller, the unknown page and the setting.
    const std::string message = messageOf(remoteCode, [&] { commands()->_qxcommand(stringOf(str("showmenu")), stringOf(str(""))); });
    EXPECT_NE(message.find("Error #2149"), std::string::npos) << message;
    EXPECT_NE(message.find("cannot make qxcommand calls to <unknown> (allowScriptAccess is never)"), std::string::npos)
        << message;
}

TEST_F(HostCommandTest, TheRequestCarriesTheCommandTheArgumentsAndTheCaller)
{
    const struct Row {
        const char* what;
        CodeContext* code;
        Atom args;
        const char* target;  // null: none
        bool trusted;
    } rows[] = {
        {"default arguments", remoteCode, str(""), "", false},
        {"null arguments", remoteCode, kNullStringAtom, nullptr, false},
        {"arguments from application content", applicationCode, text("on \xc3\xa9"), "on \xc3\xa9", true},
    };
    for (const Row& row : rows) {
        ASSERT_FALSE(send(row.code, str("fullscreen"), row.args).raised) << row.what;
        coreplayer::URLRequest* request = lastRequest();
        ASSERT_NE(request, nullptr) << row.what;
        EXPECT_STREQ(request->url, "QXCommand:fullscreen") << row.what;
        if (row.target)
            EXPECT_STREQ(request->target, row.target) << row.what;
        else
            EXPECT_EQ(request->target, nullptr) << row.what;
        EXPECT_EQ(request->securityContext, securityOf(row.code)) << row.what;
        EXPECT_EQ(request->trustedAccess, row.trusted) << row.what;
    }
}

TEST_F(HostCommandTest, ANullCommandAndAConstructionAreRefused)
{
    const Raised none = send(remoteCode, kNullStringAtom, str(""));
    EXPECT_EQ(none.className, "TypeError");
    EXPECT_EQ(none.id, 2007);
    EXPECT_EQ(messageOf(remoteCode,
                        [&] {
                            QXCommandClass* cls = commands();
                            Atom argv[] = {cls->toAtom()};
                            cls->construct(0, argv);
                        }),
              "Error #2012: zinth.system::QXCommand class cannot be instantiated.");
    // Without running code there is no caller to check.
    const Raised outside = raised([&] { commands()->_qxcommand(stringOf(str("quit")), stringOf(str(""))); });
    EXPECT_EQ(outside.className, "SecurityError");
    EXPECT_EQ(outside.id, 2000);
}

}  // namespace host_command_test
}  // namespace tolvane
