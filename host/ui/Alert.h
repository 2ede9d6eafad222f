// An alert: a title, a message and buttons shown over the program until a
// button is chosen.
//
// Buttons are numbered from 0: the cancel button first when there is one,
// then the others in order. Showing hands the alert to the process's
// presenter, which keeps it until it is dismissed; dismissing with a button
// tells the delegate (not owned) which button was clicked and then that the
// alert went away. The front ends install presenters: in a window a message
// box, headless a policy. Without one installed the policy presenter with
// its default (the cancel button) answers.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace host {

class Alert;

class AlertDelegate {
public:
    virtual ~AlertDelegate() = default;
    virtual void alertClickedButton(Alert&, int32_t) {}
    virtual void alertDidDismiss(Alert&, int32_t) {}
};

class AlertPresenter {
public:
    virtual ~AlertPresenter() = default;
    virtual void present(const std::shared_ptr<Alert>& alert) = 0;
};

class Alert : public std::enable_shared_from_this<Alert> {
public:
    // `cancelButtonTitle` empty: no cancel button.
    static std::shared_ptr<Alert> make(std::string title, std::string message, AlertDelegate* delegate,
                                       std::string cancelButtonTitle, std::vector<std::string> otherButtonTitles = {});

    const std::string& title() const { return m_title; }
    const std::string& message() const { return m_message; }
    AlertDelegate* delegate() const { return m_delegate; }
    void setDelegate(AlertDelegate* delegate) { m_delegate = delegate; }
    int32_t buttonCount() const { return static_cast<int32_t>(m_buttons.size()); }
    // Empty for an index out of range.
    std::string buttonTitle(int32_t index) const;
    // -1 without a cancel button.
    int32_t cancelButtonIndex() const { return m_hasCancel ? 0 : -1; }
    // -1 without other buttons.
    int32_t firstOtherButtonIndex() const;
    bool isVisible() const { return m_visible; }

    // Shows it through the presenter (nothing when already showing).
    void show();
    // Chooses a button (-1: none, when there are no buttons) and takes the
    // alert away. False, with nothing done, when the alert does not show or
    // the index is out of range.
    bool dismiss(int32_t buttonIndex);

    // The alerts showing now, oldest first.
    static std::vector<std::shared_ptr<Alert>> visibleAlerts();
    // Null restores the default presenter.
    static void setPresenter(std::shared_ptr<AlertPresenter> presenter);
    static std::shared_ptr<AlertPresenter> presenter();

    Alert(std::string title, std::string message, AlertDelegate* delegate, std::string cancelButtonTitle,
          std::vector<std::string> otherButtonTitles);

private:
    std::string m_title;
    std::string m_message;
    AlertDelegate* m_delegate;
    bool m_hasCancel;
    bool m_visible = false;
    std::vector<std::string> m_buttons;
};

// How a presenter without a person answers: with the cancel button (or, when
// there is none, the first button), with the first other button (or else
// the cancel button), or not at all until the script says ("alert n").
enum class AlertPolicy : uint8_t {
    CancelButton,
    FirstOtherButton,
    Wait,
};

// The button a policy chooses for an alert; -1 for none.
int32_t alertPolicyButton(AlertPolicy policy, const Alert& alert);

// Answers each alert by its policy on a later run-loop turn (never inside
// show), or leaves it showing under the Wait policy.
class PolicyAlertPresenter : public AlertPresenter {
public:
    explicit PolicyAlertPresenter(AlertPolicy policy = AlertPolicy::CancelButton) : m_policy(policy) {}
    void present(const std::shared_ptr<Alert>& alert) override;
    AlertPolicy policy() const { return m_policy; }

private:
    AlertPolicy m_policy;
};

}  // namespace host
