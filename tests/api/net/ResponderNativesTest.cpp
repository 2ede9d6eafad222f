// Responder as content makes it, and the guarded call through which native
// code hands an answer to one of its functions: the function gets a null
// receiver and the one argument; a missing function is not called; a
// function that throws is reported once as an uncaught error on the console
// of the content that made the Responder, the caller hears false and goes
// on delivering later answers.
#include "api/net/ResponderObject.h"
#include "tests/api/net/AnswerFunction.h"
#include "tests/api/net/NetFixture.h"
#include "tests/support/vmcore/CapturedStream.h"
#include "vm/objects/FunctionObject.h"
#include "vm/objects/FunctionClass.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <unordered_map>
#include <vector>

namespace tolvane {
namespace responder_natives_test {

class ResponderNativesTest : public NetFixture {
protected:
    void TearDown() override
    {
        AnswerFunction::behaviours().clear();
        NetFixture::TearDown();
    }
    // A function whose behaviour takes the receiver and the first argument.
    AnswerFunction* function(std::function<void(Atom receiver, Atom argument)> behaviour)
    {
        m_behaviours.push_back(std::make_unique<AnswerFunction::Behaviour>(
            [behaviour](Atom receiver, const std::vector<Atom>& arguments) {
                behaviour(receiver, arguments.empty() ? kUndefinedAtom : arguments[0]);
                return kUndefinedAtom;
            }));
        return keep(AnswerFunction::make(toplevel, m_behaviours.back().get()));
    }
    // A Responder constructed by running code with one or two functions.
    ResponderObject* responder(FunctionObject* result, FunctionObject* status, bool withStatus)
    {
        ResponderObject* made = nullptr;
        const Thrown thrown = run([&] {
            ClassClosure* cls = toplevel->getClassByNameInToplevel(str("zinth.net.Responder"));
            Atom argv[] = {cls->toAtom(), result ? result->toAtom() : kNullObjectAtom,
                           status ? status->toAtom() : kNullObjectAtom};
            made = dynamic_cast<ResponderObject*>(atomToObject(cls->construct(withStatus ? 2 : 1, argv)));
        });
        EXPECT_FALSE(thrown.raised) << thrown.className << " " << thrown.message;
        return made ? keep(made) : nullptr;
    }

private:
    std::vector<std::unique_ptr<AnswerFunction::Behaviour>> m_behaviours;
};

TEST_F(ResponderNativesTest, TheAnswerGoesToTheChosenFunctionWithANullReceiver)
{
    std::vector<std::string> heard;
    Atom receiver = kUndefinedAtom;
    AnswerFunction* onResult = function([&](Atom self, Atom argument) {
        receiver = self;
        heard.push_back("result " + text(core->atomToString(argument)));
    });
    AnswerFunction* onStatus =
        function([&](Atom, Atom argument) { heard.push_back("status " + text(core->atomToString(argument))); });
    ResponderObject* both = responder(onResult, onStatus, true);
    ASSERT_NE(both, nullptr);
    EXPECT_EQ(both->result(), onResult);
    EXPECT_EQ(both->status(), onStatus);
    EXPECT_EQ(both->securityContext(), ownContext) << "the context of the code that made it";

    EXPECT_TRUE(invokeClosureCatching(both, both->result(), str("answer")->toAtom()));
    EXPECT_TRUE(invokeClosureCatching(both, both->status(), core->intToAtom(7)));
    EXPECT_EQ(heard, (std::vector<std::string>{"result answer", "status 7"}));
    EXPECT_EQ(receiver, kNullObjectAtom);

    // Made without a status function: a status answer calls nothing.
    ResponderObject* resultOnly = responder(onResult, nullptr, false);
    ASSERT_NE(resultOnly, nullptr);
    EXPECT_EQ(resultOnly->status(), nullptr);
    heard.clear();
    EXPECT_FALSE(invokeClosureCatching(resultOnly, resultOnly->status(), str("lost")->toAtom()));
    EXPECT_TRUE(heard.empty());
}

TEST_F(ResponderNativesTest, AFunctionThatThrowsIsReportedOnceAndLaterAnswersStillArrive)
{
    int calls = 0;
    AnswerFunction* throwing = function([&](Atom, Atom) {
        ++calls;
        toplevel->throwTypeError(1006);
    });
    std::vector<std::string> heard;
    AnswerFunction* listening =
        function([&](Atom, Atom argument) { heard.push_back(text(core->atomToString(argument))); });
    ResponderObject* made = responder(throwing, listening, true);
    ASSERT_NE(made, nullptr);

    CapturedStream console;
    core->setTraceOutput(&console);
    bool answered = true;
    const Thrown escaped = run([&] { answered = invokeClosureCatching(made, made->result(), str("one")->toAtom()); });
    core->setTraceOutput(nullptr);
    EXPECT_FALSE(escaped.raised) << "the error never reaches the caller";
    EXPECT_FALSE(answered);
    EXPECT_EQ(calls, 1);
    // Reported once, on the console of the content that made the Responder.
    size_t reports = 0;
    for (size_t at = console.text.find("1006"); at != std::string::npos; at = console.text.find("1006", at + 1))
        ++reports;
    EXPECT_EQ(reports, 1u) << console.text;
    EXPECT_NE(console.text.find("TypeError"), std::string::npos) << console.text;

    // The next answers are delivered as before.
    EXPECT_TRUE(invokeClosureCatching(made, made->status(), str("two")->toAtom()));
    EXPECT_FALSE(invokeClosureCatching(made, made->result(), str("three")->toAtom()));
    EXPECT_EQ(calls, 2);
    EXPECT_EQ(heard, (std::vector<std::string>{"two"}));
}

}  // namespace responder_natives_test
}  // namespace tolvane
