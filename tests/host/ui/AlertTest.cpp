// Alerts: buttons numbered with the cancel button first, the policies'
// choices, an answer on a later turn (never inside show), the delegate's
// two calls, and the refusals.
#include "host/ui/Alert.h"
#include "tests/host/ui/UiTestFixture.h"

#include <string>
#include <vector>

namespace host {
namespace {

// Drives alerts through make, show and dismiss, then compares what the delegate heard. The
// recorder puts both delegate calls into one list of strings, so a check on that list covers the
// order of click and dismissal as well as the button index. Under the default policy the answer
// comes from a turn of the main run loop; under the waiting policy the case calls dismiss itself.
class RecordingAlertDelegate : public AlertDelegate {
public:
    void alertClickedButton(Alert& alert, int32_t index) override {
        calls.push_back(alert.title() + " clicked " + std::to_string(index));
    }
    void alertDidDismiss(Alert& alert, int32_t index) override {
        calls.push_back(alert.title() + " dismissed " + std::to_string(index));
    }
    std::vector<std::string> calls;
};

using HostAlert = HostUiTest;

TEST_F(HostAlert, ButtonsAndWhatEachPolicyChooses) {
    struct Case {
        const char* label;
        std::string cancel;
        std::vector<std::string> others;
        int32_t cancelIndex, firstOther, byCancelPolicy, byOtherPolicy;
    };
    // An index of -1 means there is no such button. With no cancel title the others start at 0, so
    // the cancel policy still picks 0 there; only an alert without buttons gives -1 for both
    // policies.
    const Case cases[] = {
        {"cancel only", "Thanks", {}, 0, -1, 0, 0},
        {"cancel and others", "No", {"Yes", "Maybe"}, 0, 1, 0, 1},
        {"others only", "", {"Yes", "Maybe"}, -1, 0, 0, 0},
        {"no buttons", "", {}, -1, -1, -1, -1},
    };
    for (const Case& c : cases) {
        const auto alert = Alert::make("t", "m", nullptr, c.cancel, c.others);
        EXPECT_EQ(c.cancelIndex, alert->cancelButtonIndex()) << c.label;
        EXPECT_EQ(c.firstOther, alert->firstOtherButtonIndex()) << c.label;
        EXPECT_EQ(c.byCancelPolicy, alertPolicyButton(AlertPolicy::CancelButton, *alert)) << c.label;
        EXPECT_EQ(c.byOtherPolicy, alertPolicyButton(AlertPolicy::FirstOtherButton, *alert)) << c.label;
        EXPECT_EQ(static_cast<int32_t>(c.others.size() + (c.cancel.empty() ? 0 : 1)), alert->buttonCount());
    }
    const auto alert = Alert::make("t", "m", nullptr, "No", {"Yes"});
    EXPECT_EQ("No", alert->buttonTitle(0));
    EXPECT_EQ("Yes", alert->buttonTitle(1));
    EXPECT_EQ("", alert->buttonTitle(2));
}

TEST_F(HostAlert, TheDefaultPolicyAnswersWithCancelOnALaterTurn) {
    // Declared outside the block because the answer reaches it after the local alert handle is
    // gone.
    RecordingAlertDelegate delegate;
    {
        // Shown and let go, as the shell's fatal-error alert is: the
        // presenter keeps it until it is answered.
        const auto alert = Alert::make("Fatal", "Out of memory", &delegate, "Thanks");
        alert->show();
        // Showing a visible alert again adds nothing: one visible alert and one pair of calls are
        // expected below.
        alert->show();
        EXPECT_TRUE(alert->isVisible());
    }
    EXPECT_EQ(1u, Alert::visibleAlerts().size());
    EXPECT_TRUE(delegate.calls.empty());
    RunLoop::main().runOneTurn(0);
    EXPECT_EQ((std::vector<std::string>{"Fatal clicked 0", "Fatal dismissed 0"}), delegate.calls);
    EXPECT_TRUE(Alert::visibleAlerts().empty());
}

TEST_F(HostAlert, TheWaitingPolicyLeavesTheAlertToTheScript) {
    Alert::setPresenter(std::make_shared<PolicyAlertPresenter>(AlertPolicy::Wait));
    RecordingAlertDelegate delegate;
    const auto alert = Alert::make("Ask", "Go on?", &delegate, "No", {"Yes"});
    alert->show();
    runFor(1);
    EXPECT_TRUE(alert->isVisible());
    // Two buttons make 0 and 1 the valid indexes. Refused answers, and the second answer after the
    // alert is gone, leave no call in the list.
    EXPECT_FALSE(alert->dismiss(2));
    EXPECT_FALSE(alert->dismiss(-1));
    EXPECT_TRUE(alert->dismiss(1));
    EXPECT_FALSE(alert->dismiss(1));
    EXPECT_EQ((std::vector<std::string>{"Ask clicked 1", "Ask dismissed 1"}), delegate.calls);
    const auto bare = Alert::make("Bare", "", &delegate, "");
    bare->show();
    // Without buttons, -1 is the accepted answer, though it was refused above.
    EXPECT_TRUE(bare->dismiss(-1));
    EXPECT_EQ("Bare dismissed -1", delegate.calls.back());
}

}  // namespace
}  // namespace host
