/*
 * Keeps one process-wide record of the showing alerts and the current presenter, and moves alerts
 * in and out of it. An alert enters the list in show, which hands it to the presenter; dismiss
 * takes it out again and then calls the delegate. The policy presenter closes the loop by queuing
 * a dismiss on the run loop with the button its policy picks.
 */
#include "host/ui/Alert.h"

#include "host/runloop/RunLoop.h"

#include <algorithm>

namespace host {

namespace {

struct AlertState {
    std::shared_ptr<AlertPresenter> presenter;
    std::vector<std::shared_ptr<Alert>> visible;
};

// Allocated once and not freed, so code that runs during process exit can still reach the list and
// the presenter.
AlertState& alertState() {
    static AlertState* const state = new AlertState;
    return *state;
}

}  // namespace

Alert::Alert(std::string title, std::string message, AlertDelegate* delegate, std::string cancelButtonTitle,
             std::vector<std::string> otherButtonTitles)
    : m_title(std::move(title)), m_message(std::move(message)), m_delegate(delegate),
      m_hasCancel(!cancelButtonTitle.empty()) {
    // The cancel title goes in first, which fixes it at index 0. With cancel "No" and other "Yes"
    // the indices are 0 and 1; without a cancel title "Yes" is 0.
    if (m_hasCancel) {
        m_buttons.push_back(std::move(cancelButtonTitle));
    }
    for (std::string& other : otherButtonTitles) {
        m_buttons.push_back(std::move(other));
    }
}

std::shared_ptr<Alert> Alert::make(std::string title, std::string message, AlertDelegate* delegate,
                                   std::string cancelButtonTitle, std::vector<std::string> otherButtonTitles) {
    return std::make_shared<Alert>(std::move(title), std::move(message), delegate, std::move(cancelButtonTitle),
                                   std::move(otherButtonTitles));
}

std::string Alert::buttonTitle(int32_t index) const {
    return index >= 0 && index < buttonCount() ? m_buttons[static_cast<size_t>(index)] : std::string();
}

int32_t Alert::firstOtherButtonIndex() const {
    const int32_t first = m_hasCancel ? 1 : 0;
    return first < buttonCount() ? first : -1;
}

void Alert::show() {
    if (m_visible) {
        return;
    }
    // Marked and listed before the presenter runs, so a presenter that dismisses from inside
    // present finds a showing alert.
    m_visible = true;
    // Needs an alert already owned by a shared_ptr, as make provides; otherwise shared_from_this
    // throws.
    const std::shared_ptr<Alert> self = shared_from_this();
    alertState().visible.push_back(self);
    presenter()->present(self);
}

bool Alert::dismiss(int32_t buttonIndex) {
    // With two buttons 0 and 1 pass while -1 and 2 are refused; with no buttons -1 is the one
    // index that passes.
    if (!m_visible || buttonIndex < -1 || buttonIndex >= buttonCount() || (buttonIndex == -1 && buttonCount() > 0)) {
        return false;
    }
    // Kept alive through the delegate's calls even when it was the last owner.
    const std::shared_ptr<Alert> self = shared_from_this();
    // Cleared before the delegate is called, so a nested dismiss returns false and the delegate
    // may show the alert again.
    m_visible = false;
    auto& visible = alertState().visible;
    visible.erase(std::remove(visible.begin(), visible.end(), self), visible.end());
    if (m_delegate) {
        m_delegate->alertClickedButton(*this, buttonIndex);
    }
    // Tested again because the click handler may have changed the delegate through setDelegate.
    if (m_delegate) {
        m_delegate->alertDidDismiss(*this, buttonIndex);
    }
    return true;
}

std::vector<std::shared_ptr<Alert>> Alert::visibleAlerts() { return alertState().visible; }

void Alert::setPresenter(std::shared_ptr<AlertPresenter> presenter) { alertState().presenter = std::move(presenter); }

std::shared_ptr<AlertPresenter> Alert::presenter() {
    AlertState& state = alertState();
    if (!state.presenter) {
        state.presenter = std::make_shared<PolicyAlertPresenter>();
    }
    return state.presenter;
}

int32_t alertPolicyButton(AlertPolicy policy, const Alert& alert) {
    if (alert.buttonCount() == 0) {
        return -1;
    }
    if (policy == AlertPolicy::FirstOtherButton && alert.firstOtherButtonIndex() >= 0) {
        return alert.firstOtherButtonIndex();
    }
    return alert.cancelButtonIndex() >= 0 ? alert.cancelButtonIndex() : 0;
}

void PolicyAlertPresenter::present(const std::shared_ptr<Alert>& alert) {
    if (m_policy == AlertPolicy::Wait) {
        return;
    }
    // Copied, so the queued task does not depend on this presenter still existing when it runs.
    const AlertPolicy policy = m_policy;
    RunLoop::current().performLater([alert, policy] {
        // Something else may have dismissed the alert before this turn came.
        if (alert->isVisible()) {
            alert->dismiss(alertPolicyButton(policy, *alert));
        }
    });
}

}  // namespace host
