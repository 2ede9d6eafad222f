// The input-method client of InteractiveObject: each of the ten operations
// forwards to the content IME client of the imeapp block (whose answers the
// test sets and whose calls it reads), turns the client's answers into the
// platform's (whole-pixel bounds, ordered ranges, UTF-16 text), gives its
// empty answer for a missing member, a throwing client, no client and no
// display list, and refuses re-entry while a textInput dispatch of its kind
// runs.
#include "imeapp.ids.h"
#include "tests/api/display/DisplayFixture.h"
#include "tests/api/display/imeapp/ImeClientRecord.h"
#include "tests/support/coreplayer/SizedStageView.h"
// Before the block loader, which needs ScriptEnv whole.
#include "vm/objects/MethodEnv.h"
#include "tests/library/api/PlayerApplicationBlock.h"

#include "api/toplevel/PlayerToplevel.h"
#include "player/core/render/StageViewClient.h"
#include "player/foundation/geometry/SRECT.h"
#include "vm/compiled/ApplicationDescriptors.h"
#include "vm/objects/TraitsBindings.h"
#include "vm/objects/VTable.h"

#include <deque>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace tolvane {
namespace {

using ime_client_record::Answer;

// A view that may leave compositions to the script client, records being
// told that no client is available and what the composition mark was during
// each client call.
class ImeTestView final : public coreplayer_test::SizedStageView {
public:
    // Tests flip this per row. When it is true, updateComposition leaves the client alone, so the
    // row "the view composes itself" expects no calls.
    bool handlesComposition() const override { return ownComposition; }
    void noImeClientAvailable() override { ++noClientNotices; }

    bool ownComposition = false;
    int noClientNotices = 0;
};

// The integer, Number and Boolean answers share the number field and differ by kind alone. That
// lets a row give 1 as an integer where a Boolean is wanted and expect a refusal.
Answer integerAnswer(int32_t value)
{
    Answer a;
    a.kind = Answer::kInteger;
    a.number = value;
    return a;
}
Answer numberAnswer(double value)
{
    Answer a;
    a.kind = Answer::kNumber;
    a.number = value;
    return a;
}
Answer booleanAnswer(bool value)
{
    Answer a;
    a.kind = Answer::kBoolean;
    a.number = value ? 1 : 0;
    return a;
}
Answer stringAnswer(const char* value)
{
    Answer a;
    a.kind = Answer::kString;
    a.text = value;
    return a;
}
// Takes an origin and a size, while the bounds rows expect edges: 0.4 with width 10.4 gives a
// right edge of 10.8, which rounds to 11.
Answer rectangleAnswer(double x, double y, double width, double height)
{
    Answer a;
    a.kind = Answer::kRectangle;
    a.rect[0] = x;
    a.rect[1] = y;
    a.rect[2] = width;
    a.rect[3] = height;
    return a;
}
// For answers that carry no value: null, undefined and a throw.
Answer kindAnswer(Answer::Kind kind)
{
    Answer a;
    a.kind = kind;
    return a;
}

std::string utf8Of(const std::u16string& text)
{
    std::string out;
    for (char16_t unit : text)
        out += unit < 0x80 ? std::string(1, static_cast<char>(unit)) : "\\u" + std::to_string(unit);
    return out;
}

// Loads the imeapp block, takes its two client classes from the script's global and attaches a
// recording view to the player. Tests set answers(), run an operation inside quietly() and then
// read calls(), the view's counters and the player's client.
class InteractiveImeClient : public DisplayFixture {
protected:
    void SetUp() override
    {
        DisplayFixture::SetUp();
        // A fatal failure in the base set-up returns from that function alone, so without this
        // check the code below would go on with a half-built player.
        if (HasFatalFailure())
            return;
        // The record is shared by the whole process, so answers, calls or a callback left by
        // another test would otherwise show up here.
        ime_client_record::record().reset();
        // Static storage keeps the table valid for as long as it stays installed, which is until
        // TearDown replaces it.
        static const AotAbcInfo* const table[] = {&aot::imeapp::kAbcInfo};
        ApplicationDescriptors::install(table, 1);
        std::vector<uint8_t> bytes = readApplicationStub(ZINTH_IMEAPP_STUB);
        ASSERT_FALSE(bytes.empty());
        ScriptEnv* entry = nullptr;
        // Loaded and run as the player runs a movie's code: outside any
        // running method.
        const std::optional<Atom> loadFailed = catchRaise(core, [&] {
            entry = loadPlayerApplicationBlock(core, toplevel, bytes);
            core->runScriptEntry(entry);
        });
        ASSERT_FALSE(loadFailed.has_value());
        // The global's slots hold the classes once the script entry has run, so the lookups must
        // follow it.
        m_fullClass = classNamed(entry, aot::imeapp::script0::slot::RecordingImeClient, "RecordingImeClient");
        m_partialClass = classNamed(entry, aot::imeapp::script0::slot::PartialImeClient, "PartialImeClient");
        ASSERT_NE(m_fullClass, nullptr);
        ASSERT_NE(m_partialClass, nullptr);
        player->setStageViewClient(&m_view);
    }
    void TearDown() override
    {
        // TearDown also runs when SetUp failed, possibly before there was a player.
        if (player) {
            // The client is cleared while the view that keeps it is still attached. The view is
            // then detached because it is a member of this fixture and the player holds just its
            // address.
            player->setImeClient(nullptr);
            player->setStageViewClient(nullptr);
        }
        ime_client_record::record().reset();
        ApplicationDescriptors::install(nullptr, 0);
        DisplayFixture::TearDown();
    }

    // The class the block's script stored in its global (slot ids count
    // from 1).
    ClassClosure* classNamed(ScriptEnv* entry, uint32_t slotId, const char* name)
    {
        // Generated ids start at 1 and getSlotAtom counts from 0, so id 1 reads index 0.
        const Atom cls = entry->global()->getSlotAtom(slotId - 1);
        if (!isNonNullObject(cls))
            return nullptr;
        // The cast is unchecked, so slotId must name a slot that holds a class. The name
        // comparison then reports an id that belongs to a different class.
        auto* made = static_cast<ClassClosure*>(atomToObject(cls));
        EXPECT_EQ(text(made->ivtable()->traits->name()), name);
        return keep(made);
    }
    // The single atom in argv is the receiver, which the argument count of 0 leaves out. If the
    // constructor throws, made stays null, the failure is reported and null is returned.
    ScriptObject* newClient(ClassClosure* cls)
    {
        ScriptObject* made = nullptr;
        const Thrown thrown = run([&] {
            Atom argv[] = {cls->toAtom()};
            made = atomToObject(cls->construct(0, argv));
        });
        EXPECT_FALSE(thrown.raised) << thrown.message;
        return made ? keep(made) : nullptr;
    }
    ScriptObject* fullClient() { return newClient(m_fullClass); }
    // A full client that the test does not hold.
    ScriptObject* unheldClient()
    {
        // Built as newClient builds one but without keep(), so the caller must hand the result to
        // an owner before a collection runs.
        ScriptObject* made = nullptr;
        const Thrown thrown = run([&] {
            Atom argv[] = {m_fullClass->toAtom()};
            made = atomToObject(m_fullClass->construct(0, argv));
        });
        EXPECT_FALSE(thrown.raised) << thrown.message;
        return made;
    }
    ScriptObject* partialClient() { return newClient(m_partialClass); }

    // An interactive object on the main display list (sharing the stage's
    // render record) or on none.
    InteractiveObject* object(bool onList = true)
    {
        InteractiveObject* made = interactive(onList ? stageRoot() : nullptr);
        if (onList)
            made->node()->setRenderRecord(stageRoot()->renderRecord);
        return made;
    }
    // Runs body as the test's code; nothing may escape it.
    void quietly(const std::function<void()>& body)
    {
        // The check is not fatal: after an escaped exception the test goes on, and outputs that
        // the body had not yet set still have their starting values.
        const Thrown thrown = run(body);
        EXPECT_FALSE(thrown.raised) << thrown.className << " " << thrown.message;
    }
    // What a listener's "event.imeClient = client" leaves in the event. The
    // setter takes only IIMEClient objects, a class of a later API version
    // than this test's code; the client is stored in the event's slot with
    // its reference counted, as the setter stores it.
    static void supplyClient(EventObject* event, ScriptObject* client)
    {
        // Looking the slot up by name avoids fixing the event's layout in the test. The two
        // assertions guard the raw store below: it needs a real offset and a slot that holds a
        // plain object pointer.
        const SlotDescriptor slot{nullptr, event->vtable->slotOffsetByName("m_imeClient")};
        ASSERT_TRUE(slot.hasOffset());
        ASSERT_EQ(slot.kind(), kSlotObject);
        // Writing through the slot address counts nothing by itself, so the reference is added by
        // hand.
        client->incrementRef();
        *static_cast<ScriptObject**>(event->slotAddress(slot)) = client;
    }
    static std::vector<std::string>& calls() { return ime_client_record::record().calls; }
    static std::map<std::string, Answer>& answers() { return ime_client_record::record().answers; }

    // The texts of the "textInput" events the object's listener received.
    std::vector<std::string>* listenForTextInput(InteractiveObject* target, bool prevent = false)
    {
        // The pointer stays good when later calls add more lists, because a deque does not move
        // its elements on emplace_back. A vector could, and the listeners would then write through
        // dangling pointers.
        auto* texts = &m_textInputs.emplace_back();
        listen(target, "textInput", listener([this, texts, prevent](EventObject* e) {
                   texts->push_back(text(core->atomToString(toplevel->getPublicProperty(e, "text"))));
                   // The text is recorded first, so a prevented event still appears in the list.
                   if (prevent)
                       e->preventDefault();
               }));
        return texts;
    }

    ImeTestView m_view;
    // One list for each listenForTextInput call. It must remain a container with stable element
    // addresses, since listeners hold pointers into it.
    std::deque<std::vector<std::string>> m_textInputs;

private:
    // Both classes are held through keep() in classNamed, so these plain pointers stay valid
    // across collections.
    ClassClosure* m_fullClass = nullptr;
    ClassClosure* m_partialClass = nullptr;
};

// The answers of the reading operations, as one line each, for a client
// answering as a row says.
TEST_F(InteractiveImeClient, EachReadingOperationTurnsTheClientsAnswerIntoItsOwn)
{
    enum Operation { kBounds, kComposition, kVertical, kSelection, kTextInRange };
    const struct Row {
        const char* name;
        Operation operation;
        std::map<std::string, Answer> answers;
        std::string expected;
        // Whether the player still has the row's client afterwards. In this table the client is
        // dropped just when getTextInRange gets an empty string or something that is no string.
        bool clientKept;
    } rows[] = {
        {"bounds round to whole pixels, ties to even", kBounds,
         {{"getTextBounds", rectangleAnswer(0.4, 1.5, 10.4, 2.5)}}, "true 0,2,11,4", true},
        {"bounds ties at the right and bottom", kBounds, {{"getTextBounds", rectangleAnswer(2.5, -0.5, 1, 1)}},
         "true 2,0,4,0", true},
        {"huge bounds saturate", kBounds, {{"getTextBounds", rectangleAnswer(1e12, -1e12, 1e12, 1)}},
         "true 2147483647,-2147483648,2147483647,-2147483648", true},
        {"bounds that are no Rectangle", kBounds, {{"getTextBounds", stringAnswer("0,0,1,1")}}, "false", true},
        {"null bounds", kBounds, {{"getTextBounds", kindAnswer(Answer::kNull)}}, "false", true},
        {"a composition range", kComposition,
         {{"compositionStartIndex", integerAnswer(2)}, {"compositionEndIndex", integerAnswer(5)}}, "true 2 5", true},
        {"an empty composition range", kComposition,
         {{"compositionStartIndex", integerAnswer(5)}, {"compositionEndIndex", integerAnswer(5)}}, "false 5 5", true},
        {"a negative composition start", kComposition,
         {{"compositionStartIndex", integerAnswer(-1)}, {"compositionEndIndex", integerAnswer(3)}}, "false -1 3", true},
        {"integral Numbers count as integers", kComposition,
         {{"compositionStartIndex", numberAnswer(1)}, {"compositionEndIndex", numberAnswer(3e9 / 1e9)}}, "true 1 3",
         true},
        {"a fractional composition end", kComposition,
         {{"compositionStartIndex", integerAnswer(1)}, {"compositionEndIndex", numberAnswer(2.5)}}, "false -1 -1", true},
        {"a string composition end", kComposition,
         {{"compositionStartIndex", integerAnswer(1)}, {"compositionEndIndex", stringAnswer("4")}}, "false -1 -1", true},
        {"vertical layout", kVertical, {{"verticalTextLayout", booleanAnswer(true)}}, "true", true},
        {"horizontal layout", kVertical, {{"verticalTextLayout", booleanAnswer(false)}}, "false", true},
        {"a layout answer that is no Boolean", kVertical, {{"verticalTextLayout", integerAnswer(1)}}, "false", true},
        {"a selection made backwards", kSelection,
         {{"selectionAnchorIndex", integerAnswer(7)}, {"selectionActiveIndex", integerAnswer(3)}}, "true 3 7 client",
         true},
        {"a caret", kSelection,
         {{"selectionAnchorIndex", integerAnswer(4)}, {"selectionActiveIndex", integerAnswer(4)}}, "true 4 4 client",
         true},
        {"a selection with a negative end", kSelection,
         {{"selectionAnchorIndex", integerAnswer(-1)}, {"selectionActiveIndex", integerAnswer(2)}}, "false -1 2 client",
         true},
        {"a selection of no integers", kSelection,
         {{"selectionAnchorIndex", kindAnswer(Answer::kUndefined)}, {"selectionActiveIndex", integerAnswer(2)}},
         "false -1 -1 client", true},
        {"text of a range", kTextInRange, {{"getTextInRange", stringAnswer("abc")}}, "true abc", true},
        {"empty text forgets the client", kTextInRange, {{"getTextInRange", stringAnswer("")}}, "false", false},
        {"a number forgets the client", kTextInRange, {{"getTextInRange", integerAnswer(5)}}, "false", false},
        {"null forgets the client", kTextInRange, {{"getTextInRange", kindAnswer(Answer::kNull)}}, "false", false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Must come before the row's answers are set, since it clears them along with the calls of
        // the row before.
        ime_client_record::record().reset();
        answers() = row.answers;
        InteractiveObject* target = object();
        ScriptObject* client = fullClient();
        player->setImeClient(client);
        std::string got;
        quietly([&] {
            switch (row.operation) {
            case kBounds: {
                // The odd starting value makes an edge that was never written visible as -7 in the
                // result.
                SRECT bounds{-7, -7, -7, -7};
                const bool ok = target->getTextBounds(3, 9, &bounds);
                // Edges are rounded, not sizes. For origin (2.5, -0.5) and size 1 by 1 the edges
                // are 2.5, -0.5, 3.5 and 0.5, and ties to even give 2,0,4,0. In the huge row the
                // right edge is 2e12 and the bottom about -1e12, so they saturate at opposite ends
                // of int32.
                got = ok ? "true " + std::to_string(bounds.xmin) + "," + std::to_string(bounds.ymin) + "," +
                               std::to_string(bounds.xmax) + "," + std::to_string(bounds.ymax)
                         : "false";
                // Holds for the refused answers as well: the client is asked once, with the
                // arguments unchanged, and its answer is judged afterwards.
                EXPECT_EQ(calls(), std::vector<std::string>{"getTextBounds(3,9)"});
                break;
            }
            case kComposition: {
                int32_t start = 0, end = 0;
                // True needs a start of at least 0 and an end beyond it. 5 to 5 and -1 to 3 answer
                // false but still report their ends, while an end that is no whole number (2.5, or
                // the string "4") turns both into -1.
                const bool ok = target->getCompositionRange(&start, &end);
                got = std::string(ok ? "true " : "false ") + std::to_string(start) + " " + std::to_string(end);
                break;
            }
            case kVertical:
                got = target->isVerticalTextLayout() ? "true" : "false";
                break;
            case kSelection: {
                int32_t start = 0, end = 0;
                bool present = false;
                // The ends are put in order, so anchor 7 and active 3 give 3 and 7. Unlike an
                // empty composition, a caret such as 4 to 4 answers true. The present flag says
                // that a client was found, even when its answers were unusable.
                const bool ok = target->getSelectionRange(&start, &end, &present);
                got = std::string(ok ? "true " : "false ") + std::to_string(start) + " " + std::to_string(end) +
                      (present ? " client" : " none");
                break;
            }
            case kTextInRange: {
                // Old text that survived a successful call would show up as "true old".
                std::u16string textOut = u"old";
                const bool ok = target->getTextInRange(1, 4, &textOut);
                got = ok ? "true " + utf8Of(textOut) : "false";
                EXPECT_EQ(calls(), std::vector<std::string>{"getTextInRange(1,4)"});
                break;
            }
            }
        });
        EXPECT_EQ(got, row.expected);
        // The test holds the client itself, so comparing the pointer is valid even after the
        // player has dropped it.
        EXPECT_EQ(player->getImeClient() == client, row.clientKept);
    }
}

TEST_F(InteractiveImeClient, CompositionsGoToTheClientWithTheirClausesUnderTheCompositionMark)
{
    using Clauses = std::vector<coreplayer::ImeCompositionClause>;
    const struct Row {
        const char* name;
        bool viewComposes;
        // The recorded call writes a clause as start-end:flag:flag, so {0, 2, true, false} reads
        // 0-2:true:false.
        Clauses clauses;
        std::vector<std::string> calls;
    } rows[] = {
        {"two clauses", false, {{0, 2, true, false}, {2, 5, false, true}},
         {"updateComposition(kana,[0-2:true:false 2-5:false:true],1,3)"}},
        {"no clauses pass null", false, {}, {"updateComposition(kana,null,1,3)"}},
        {"the view composes itself", true, {{0, 2, true, false}}, {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ime_client_record::record().reset();
        // The view is shared by the rows, so the flag is set for each one and not left over from
        // the last.
        m_view.ownComposition = row.viewComposes;
        std::vector<bool> markDuring;
        // Runs while the client is being called, the one moment at which the raised mark can be
        // seen from outside.
        ime_client_record::record().during = [&](const std::string&) {
            markDuring.push_back(m_view.compositionActive());
        };
        InteractiveObject* target = object();
        player->setImeClient(fullClient());
        quietly([&] { target->updateComposition(u"kana", row.clauses, 1, 3); });
        EXPECT_EQ(calls(), row.calls);
        // Expects one true sample per expected call, and none at all when the view composes
        // itself.
        EXPECT_EQ(markDuring, std::vector<bool>(row.calls.size(), true));
        EXPECT_FALSE(m_view.compositionActive()) << "the mark is put back";
        // The callback refers to markDuring, which ends with this iteration, and the update after
        // the loop could still call it.
        ime_client_record::record().during = nullptr;
    }
    // A mark already set stays set.
    m_view.ownComposition = false;
    // An implementation that simply cleared the mark after the call would pass every row above and
    // fail here; the earlier value has to be saved and put back.
    m_view.setCompositionActive(true);
    quietly([&] { object()->updateComposition(u"x", {}, 0, 1); });
    EXPECT_TRUE(m_view.compositionActive());
}

// Without a client, updateComposition and getSelectionRange raise
// "imeStartComposition" first; the client a listener puts into the event
// takes the call, and without one the view is told that none is available.
TEST_F(InteractiveImeClient, AnImeEventAsksForAMissingClient)
{
    const struct Row {
        const char* name;
        bool supplies;
        std::vector<std::string> calls;
        int notices;
        std::string selection;
    } rows[] = {
        {"a listener supplies the client", true,
         {"updateComposition(t,null,0,1)", "selectionAnchorIndex", "selectionActiveIndex"}, 0, "true 0 1 client"},
        {"no listener supplies one", false, {}, 1, "false -1 -1 none"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ime_client_record::record().reset();
        answers()["selectionAnchorIndex"] = integerAnswer(0);
        answers()["selectionActiveIndex"] = integerAnswer(1);
        m_view.noClientNotices = 0;
        InteractiveObject* target = object();
        ScriptObject* client = fullClient();
        int events = 0;
        // A new target is made for each row, so the listener of the row before, with its
        // references to that row's locals, is not called again.
        listen(target, "imeStartComposition", listener([&, supplies = row.supplies](EventObject* e) {
                   ++events;
                   if (supplies)
                       supplyClient(e, client);
               }));
        player->setImeClient(nullptr);
        std::string selection;
        quietly([&] {
            target->updateComposition(u"t", {}, 0, 1);
            // The first call may have left the supplied client in the player. Clearing it makes
            // getSelectionRange meet the missing client too, which gives the second event.
            player->setImeClient(nullptr);
            int32_t start = 0, end = 0;
            bool present = false;
            const bool ok = target->getSelectionRange(&start, &end, &present);
            selection = std::string(ok ? "true " : "false ") + std::to_string(start) + " " + std::to_string(end) +
                        (present ? " client" : " none");
        });
        EXPECT_EQ(events, 2);
        EXPECT_EQ(calls(), row.calls);
        // Both calls raise the event, but just one notice is expected: updateComposition tells the
        // view that no client is available, and getSelectionRange merely reports "none".
        EXPECT_EQ(m_view.noClientNotices, row.notices);
        EXPECT_EQ(selection, row.selection);
        // A supplied client outlives the event that carried it and becomes the player's own.
        EXPECT_EQ(player->getImeClient(), row.supplies ? client : nullptr);
    }
}

// A client handed over by a listener may be held by nothing else: the view
// keeps it through collections until it is cleared.
TEST_F(InteractiveImeClient, TheViewKeepsAClientNothingElseHolds)
{
    ScriptObject* made = unheldClient();
    ASSERT_NE(made, nullptr);
    player->setImeClient(made);
    // Drops the test's last pointer, leaving the player's view as the one holder.
    made = nullptr;
    // Several rounds show that the hold lasts and does not just delay the release by one
    // collection.
    for (int i = 0; i < 3; ++i)
        collectIgnoringStack();
    ScriptObject* kept = player->getImeClient();
    ASSERT_NE(kept, nullptr);
    EXPECT_EQ(text(kept->traits()->name()), "RecordingImeClient");
    // Still the working client: the view's selection comes from it.
    answers()["selectionAnchorIndex"] = integerAnswer(4);
    answers()["selectionActiveIndex"] = integerAnswer(2);
    int32_t start = 0, end = 0;
    bool present = false;
    bool ok = false;
    quietly([&] { ok = object()->getSelectionRange(&start, &end, &present); });
    EXPECT_TRUE(ok);
    // Anchor 4 and active 2 come back in order, as 2 and 4.
    EXPECT_EQ(start, 2);
    EXPECT_EQ(end, 4);
    player->setImeClient(nullptr);
    EXPECT_EQ(player->getImeClient(), nullptr);
}

TEST_F(InteractiveImeClient, InsertedAndConfirmedTextIsRaisedAsTextInput)
{
    InteractiveObject* target = object();
    std::vector<std::string>* seen = listenForTextInput(target);
    ScriptObject* client = fullClient();
    player->setImeClient(client);
    // Starts as the opposite of the expected answer, so a call that never returned cannot pass.
    bool prevented = true;
    quietly([&] { prevented = target->insertText(u"ab"); });
    EXPECT_FALSE(prevented);
    EXPECT_EQ(player->getImeClient(), client) << "inserting text keeps the client";
    quietly([&] { target->confirmComposition(u"done", true); });
    // insertText ran before this and left no entry: it raises the event without calling the
    // client, whereas a confirmation does both.
    EXPECT_EQ(calls(), std::vector<std::string>{"confirmComposition(done,true)"});
    // The extra parentheses keep the macro from splitting its arguments at the comma inside the
    // braces.
    EXPECT_EQ(*seen, (std::vector<std::string>{"ab", "done"}));
    EXPECT_EQ(player->getImeClient(), nullptr) << "a confirmation ends the client's composition";

    // A listener that prevents the default makes insertText answer true.
    InteractiveObject* preventing = object();
    listenForTextInput(preventing, /*prevent=*/true);
    // The confirmation above cleared the client, so this also shows that insertText needs none.
    quietly([&] { prevented = preventing->insertText(u"x"); });
    EXPECT_TRUE(prevented);
}

// A textInput listener that inserts or confirms again gets nothing done by
// the inner call: the inner insertText answers false, the inner
// confirmation calls no client and raises nothing (and still forgets the
// client).
TEST_F(InteractiveImeClient, TextInputListenersCannotReenter)
{
    InteractiveObject* first = object();
    // The inner calls go to a different object, so the guard has to cover all objects and not just
    // the one that is dispatching.
    InteractiveObject* second = object();
    std::vector<std::string>* secondSeen = listenForTextInput(second);
    std::vector<bool> inner;
    listen(first, "textInput", listener([&](EventObject*) { inner.push_back(second->insertText(u"inner")); }));
    player->setImeClient(fullClient());
    quietly([&] { first->insertText(u"outer"); });
    EXPECT_EQ(inner, std::vector<bool>{false});
    // A false answer alone could also mean that the event was raised and not prevented; the empty
    // list shows that it was not raised.
    EXPECT_TRUE(secondSeen->empty());
    // Once the outer one is done, insertion works again.
    quietly([&] { second->insertText(u"later"); });
    EXPECT_EQ(*secondSeen, std::vector<std::string>{"later"});

    InteractiveObject* confirming = object();
    ScriptObject* client = fullClient();
    listen(confirming, "textInput", listener([&](EventObject*) {
               // Gives the nested confirmation a client to forget. Without this, finding none
               // afterwards would prove nothing.
               player->setImeClient(client);
               second->confirmComposition(u"nested", false);
               inner.push_back(player->getImeClient() == nullptr);
           }));
    player->setImeClient(client);
    ime_client_record::record().calls.clear();
    quietly([&] { confirming->confirmComposition(u"outer", false); });
    EXPECT_EQ(calls(), std::vector<std::string>{"confirmComposition(outer,false)"});
    EXPECT_EQ(*secondSeen, std::vector<std::string>{"later"}) << "the nested confirmation raised nothing";
    // The false comes from the nested insertText earlier, the true from the nested confirmation
    // having cleared the client.
    EXPECT_EQ(inner, (std::vector<bool>{false, true}));
}

// A client whose every member throws, one lacking members, no client and no
// display list: every operation gives its empty answer and nothing escapes.
TEST_F(InteractiveImeClient, EveryOperationGivesItsEmptyAnswerWhenTheClientCannotAnswer)
{
    enum Setup { kThrowing, kPartial, kNoClient, kOffList };
    const struct Row {
        const char* name;
        Setup setup;
        // A throw ends the operation at the first member asked, so compositionEndIndex and
        // selectionActiveIndex do not appear for the throwing client.
        std::vector<std::string> calls;
        // A throw from getTextInRange makes the player forget the client, but a client that merely
        // lacks the member is kept.
        bool clientKept;
    } rows[] = {
        {"a throwing client", kThrowing,
         {"getTextBounds(0,1)", "compositionStartIndex", "verticalTextLayout", "selectionAnchorIndex",
          "selectRange(0,1)", "updateComposition(c,null,0,1)", "getTextInRange(0,1)"},
         false},
        {"a client lacking members", kPartial,
         {"partial compositionStartIndex", "partial selectionAnchorIndex", "partial selectRange(0,1)"}, true},
        {"no client", kNoClient, {}, true},
        {"off any display list", kOffList, {}, true},
    };
    const char* const members[] = {"getTextBounds",        "compositionStartIndex", "compositionEndIndex",
                                   "verticalTextLayout",   "selectionAnchorIndex",  "selectionActiveIndex",
                                   "selectRange",          "getTextInRange",        "updateComposition",
                                   "confirmComposition"};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ime_client_record::record().reset();
        for (const char* member : members)
            answers()[member] = row.setup == kThrowing ? kindAnswer(Answer::kThrow) : integerAnswer(1);
        InteractiveObject* target = object(row.setup != kOffList);
        ScriptObject* client = row.setup == kPartial ? partialClient() : fullClient();
        player->setImeClient(row.setup == kNoClient ? nullptr : client);
        // The outputs start with values that no expected answer uses. That separates outputs
        // written on failure (range ends become -1) from those left alone (the bounds and the
        // text).
        SRECT bounds{-7, -7, -7, -7};
        int32_t start = 9, end = 9, anchor = 9, active = 9;
        bool present = true;
        std::u16string rangeText = u"kept";
        bool answered[5] = {true, true, true, true, true};
        // The order matches the expected call lists. getTextInRange comes last because it can drop
        // the client, and operations after it would then find none.
        quietly([&] {
            answered[0] = target->getTextBounds(0, 1, &bounds);
            answered[1] = target->getCompositionRange(&start, &end);
            answered[2] = target->isVerticalTextLayout();
            answered[3] = target->getSelectionRange(&anchor, &active, &present);
            target->selectRange(0, 1);
            target->updateComposition(u"c", {}, 0, 1);
            answered[4] = target->getTextInRange(0, 1, &rangeText);
        });
        for (bool a : answered)
            EXPECT_FALSE(a);
        EXPECT_EQ(bounds, (SRECT{-7, -7, -7, -7}));
        EXPECT_EQ(start, -1);
        EXPECT_EQ(end, -1);
        EXPECT_EQ(anchor, -1);
        EXPECT_EQ(active, -1);
        // Present means that a client was found, not that it could answer, so it is true for the
        // throwing and partial clients.
        EXPECT_EQ(present, row.setup == kThrowing || row.setup == kPartial);
        EXPECT_EQ(utf8Of(rangeText), "kept");
        EXPECT_EQ(calls(), row.calls);
        if (row.setup != kNoClient) {
            EXPECT_EQ(player->getImeClient() == client, row.clientKept);
        }
        // An object on no display list has no view to tell, so a notice is expected in the "no
        // client" row alone.
        EXPECT_EQ(m_view.noClientNotices, row.setup == kNoClient ? 1 : 0);
        m_view.noClientNotices = 0;
    }
}

TEST_F(InteractiveImeClient, ConfirmingWithAThrowingClientStillRaisesTheText)
{
    InteractiveObject* target = object();
    std::vector<std::string>* seen = listenForTextInput(target);
    answers()["confirmComposition"] = kindAnswer(Answer::kThrow);
    player->setImeClient(fullClient());
    // The exception from the client must stop neither the textInput event nor the clearing of the
    // client, both of which follow.
    quietly([&] { target->confirmComposition(u"ok", false); });
    EXPECT_EQ(calls(), std::vector<std::string>{"confirmComposition(ok,false)"});
    EXPECT_EQ(*seen, std::vector<std::string>{"ok"});
    EXPECT_EQ(player->getImeClient(), nullptr);
}

TEST_F(InteractiveImeClient, WillTriggerAsksForImeStartCompositionListeners)
{
    InteractiveObject* listened = object();
    InteractiveObject* plain = object();
    InteractiveObject* offList = object(false);
    listen(listened, "imeStartComposition", listener([](EventObject*) {}));
    // The listener is there so that the false answer can come from the missing display list alone.
    listen(offList, "imeStartComposition", listener([](EventObject*) {}));
    // Each element starts as the opposite of what is expected, so one that is never written fails
    // its check.
    bool answers[3] = {false, true, true};
    quietly([&] {
        answers[0] = listened->willTriggerImeStartComposition();
        answers[1] = plain->willTriggerImeStartComposition();
        answers[2] = offList->willTriggerImeStartComposition();
    });
    EXPECT_TRUE(answers[0]);
    EXPECT_FALSE(answers[1]);
    EXPECT_FALSE(answers[2]) << "an object on no display list has no view";
}

}  // namespace
}  // namespace tolvane
