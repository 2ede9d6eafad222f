// The replacements of a field's text that wait while its engine is busy
// (RichEdit.h, "changes of a busy engine"): a queue in the order they were
// asked for, made when the engine is idle again.
#include "text/classic/RichEdit.h"
#include "text/classic/RichEditPlayerHooks.h"

#include <algorithm>
#include <deque>
#include <string>
#include <utility>
#include <vector>

struct RichEdit::DeferredChange {
    enum class Kind { WholeText, Range, Selection };
    Kind kind = Kind::WholeText;
    // WholeText: the 8-bit text and parseHtml's flag, and whether the text
    // goes to the bound variable after it.
    std::string text;
    bool honourHtmlFlag = false;
    bool store = false;
    // Range and Selection: the new text, and the range it replaces.
    std::vector<uint16_t> units;
    int32_t begin = 0;
    int32_t end = 0;
};

class RichEdit::DeferredChanges {
public:
    std::deque<DeferredChange> queue;
};

bool RichEdit::hasDeferredChanges() const {
    return m_deferred && !m_deferred->queue.empty();
}

void RichEdit::freeDeferredChanges() {
    delete m_deferred;
    m_deferred = nullptr;
}

void RichEdit::queueChange(DeferredChange&& change) {
    if (!m_deferred) {
        m_deferred = new DeferredChanges();
    }
    m_deferred->queue.push_back(std::move(change));
}

void RichEdit::runDeferredChanges() {
    if (m_runningDeferred) {
        return;  // the running loop makes what was queued meanwhile
    }
    // Cleared however the loop is left (an error unwinding through it).
    struct Running {
        bool& flag;
        explicit Running(bool& f) : flag(f) { flag = true; }
        ~Running() { flag = false; }
    } running(m_runningDeferred);
    for (int made = 0; made < kDeferredChangesPerRun && !isBusy() && hasDeferredChanges(); ++made) {
        DeferredChange change = std::move(m_deferred->queue.front());
        m_deferred->queue.pop_front();
        switch (change.kind) {
        case DeferredChange::Kind::WholeText:
            importText(change.text.c_str(), change.honourHtmlFlag);
            if (change.store) {
                storeToVariable();
            }
            break;
        case DeferredChange::Kind::Range: {
            const int keptStart = std::min(selStart, selEnd);
            const int keptEnd = std::max(selStart, selEnd);
            setSelection(change.begin, change.end, true, false, true, false);
            insertText(change.units.data(), static_cast<int>(change.units.size()), false, true);
            setSelection(keptStart, keptEnd, true, false, true, false);
            break;
        }
        case DeferredChange::Kind::Selection:
            insertText(change.units.data(), static_cast<int>(change.units.size()), false, true);
            break;
        }
        if (playerHooks) {
            playerHooks->markChanged(*this);
        }
    }
}

void RichEdit::parseHtml(const char* text, bool honourHtmlFlag) {
    DeferredChange change;
    change.text = text ? text : "";
    change.honourHtmlFlag = honourHtmlFlag;
    queueChange(std::move(change));
    runDeferredChanges();
}

void RichEdit::replaceWholeText(const char* text, bool html) {
    DeferredChange change;
    change.text = text ? text : "";
    change.honourHtmlFlag = html;
    change.store = true;
    queueChange(std::move(change));
    runDeferredChanges();
}

void RichEdit::replaceTextRange(int begin, int end, const uint16_t* units, int count) {
    DeferredChange change;
    change.kind = DeferredChange::Kind::Range;
    change.begin = begin;
    change.end = end;
    if (units && count > 0) {
        change.units.assign(units, units + count);
    }
    queueChange(std::move(change));
    runDeferredChanges();
}

void RichEdit::replaceSelectedText(const uint16_t* units, int count) {
    DeferredChange change;
    change.kind = DeferredChange::Kind::Selection;
    if (units && count > 0) {
        change.units.assign(units, units + count);
    }
    queueChange(std::move(change));
    runDeferredChanges();
}
