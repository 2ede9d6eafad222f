// A node's text field: the edit-text record read at creation (every flag and
// field, truncated records), the measuring field's matrices, the variable
// binding (chains, ActionScript 3, re-entry, the dirty rule, initial text)
// and the stage matrix, over services that keep variables in a map.
#include "tests/text/classic/ClassicTextTest.h"
#include "text/classic/RichEditHtml.h"
#include "vm/gc/SystemAlloc.h"

#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace classic_text_test {
namespace {

// Creates fields over an in-memory set of node services and checks what they read, bind and
// display. A field takes its record during construction, so tests set the public members of
// BindingServices before calling nodeField. A name from the record is resolved to a scoped one and
// entered in the table; updateFromVariable then fetches the value by that name, and initial text
// may be stored back. Names and values handed to a field are fresh zero-terminated copies from the
// system allocator, independent of the maps.
char* newBindingText(const std::string& text) {
    auto* out = static_cast<char*>(Krgc::systemAlloc(text.size() + 1));
    std::memcpy(out, text.c_str(), text.size() + 1);
    return out;
}

// Node services: a record, a scope ("/" unless cleared), variables by their
// bound name, the binding table as name -> chain head.
class BindingServices final : public RichEditServices, public RichEditHtmlHooks {
public:
    int contentVersion(const RichEdit&) const override { return version; }
    bool playerIsVersion8OrLater() const override { return version >= 8; }
    int fontLanguageCode(const RichEdit&) const override { return 1; }
    bool isDoubleByteSystem() const override { return false; }
    bool isDbcsLeadByte(uint8_t) const override { return false; }

    RichEditHtmlHooks* htmlHooksFor(RichEdit&) override { return this; }
    bool nodeHasCharacter(const RichEdit& field) const override { return field.node != nullptr; }
    // The bounds are written even when the answer is false, so a caller has to go by the result.
    bool nodeCharacterBounds(const RichEdit& field, SRECT* out) const override {
        *out = characterBounds;
        return field.node != nullptr;
    }
    bool formatHasOutlineFont(const RichEdit&, const ECharFormat&) const override { return outlineFont; }
    // A name such as score becomes _level0/:score, the key used in both maps; null says there is
    // no scope to resolve it in.
    char* resolveVariableName(RichEdit&, const char* name) override {
        return hasScope ? newBindingText("_level0/:" + std::string(name)) : nullptr;
    }
    // Looking up a new name creates a null head, so the first field gets a null nextBound. A later
    // field goes in front, which makes the newest one the head.
    void addVariableBinding(RichEdit& field, const char* name) override {
        RichEdit*& head = table[name];
        field.nextBound = head;
        head = &field;
    }
    // The walk follows the links themselves, so removing the head and removing a middle field are
    // the same assignment. An unknown name, or a field that is not on the chain, changes nothing.
    void removeVariableBinding(RichEdit& field, const char* name) override {
        auto it = table.find(name);
        if (it == table.end()) {
            return;
        }
        RichEdit** link = &it->second;
        while (*link && *link != &field) {
            link = &(*link)->nextBound;
        }
        if (*link) {
            *link = field.nextBound;
        }
        // The entry goes with its last field, which lets tests use an empty table as proof that
        // nothing is bound.
        if (!it->second) {
            table.erase(it);
        }
    }
    // Fetches are counted before the lookup, so a missing variable counts too. The hook also runs
    // first, and a value it changes is the one this fetch returns.
    char* fetchBoundVariable(RichEdit& field, const char* name) override {
        ++fetches;
        if (onFetch) {
            onFetch(field);
        }
        auto it = variables.find(name);
        // A missing variable gives null, while one that holds an empty string gives an empty copy.
        return it == variables.end() ? nullptr : newBindingText(it->second);
    }
    bool storeBoundVariable(RichEdit&, const char* name, const char* text) override {
        variables[name] = text;
        // The map keeps just the latest value, so this list is what shows how many stores were
        // made and in what order.
        stores.push_back(std::string(name) + "=" + text);
        return true;
    }
    bool keepsInitialText(const RichEdit&) const override { return keepInitialText; }
    bool nodeDeviceMatrix(const RichEdit& field, MATRIX* out) const override {
        *out = deviceMatrix;
        return field.node != nullptr;
    }

    bool editTextRecord(const RichEdit&, const uint8_t** data, size_t* length) const override {
        // An empty vector stands for a node without a record. Otherwise the pointer goes into the
        // vector and is valid only until a test assigns another record.
        if (record.empty()) {
            return false;
        }
        *data = record.data();
        *length = record.size();
        return true;
    }
    bool isActionScript3(const RichEdit&) const override { return as3; }

    int version = 10;
    bool as3 = false;
    bool hasScope = true;
    bool outlineFont = false;
    bool keepInitialText = true;
    // The order is xmin, xmax, ymin, ymax: 2000 by 1000 twips, or 100 by 50 pixels.
    SRECT characterBounds{0, 2000, 0, 1000};
    MATRIX deviceMatrix{};
    std::vector<uint8_t> record;
    std::map<std::string, std::string> variables;
    std::map<std::string, RichEdit*> table;
    std::vector<std::string> stores;
    int fetches = 0;
    std::function<void(RichEdit&)> onFetch;
};

// An edit-text record from its flags word on.
struct RecordBuilder {
    std::vector<uint8_t> bytes;
    RecordBuilder& u8(uint8_t v) {
        bytes.push_back(v);
        return *this;
    }
    // The low byte goes first: 0xFFF6 is written as F6 then FF.
    RecordBuilder& u16(uint16_t v) {
        bytes.push_back(static_cast<uint8_t>(v));
        bytes.push_back(static_cast<uint8_t>(v >> 8));
        return *this;
    }
    // The closing zero is written for an empty string too, which then takes one byte.
    RecordBuilder& str(const std::string& s) {
        bytes.insert(bytes.end(), s.begin(), s.end());
        bytes.push_back(0);
        return *this;
    }
};

class FieldBindingTest : public ClassicTextTest {
protected:
    void TearDown() override {
        for (RichEdit* field : m_nodeFields) {
            delete field;
        }
        m_nodeFields.clear();
        ClassicTextTest::TearDown();
    }
    // The field of a node (the node is only a handle the services compare).
    RichEdit* nodeField() {
        // The handle is the address of an int, so it must not be used as a real object. The
        // remainder keeps the index inside the four slots; a fifth live field shares the first
        // one's handle.
        auto* field = new (gc) RichEdit(reinterpret_cast<SObject*>(&m_nodes[m_nodeFields.size() % 4]), &binding,
                                        new FixedMetricsDevice());
        m_nodeFields.push_back(field);
        return field;
    }
    // The returned array belongs to the caller, so it is copied and then freed; a null result
    // reads as an empty string.
    static std::string textOf(RichEdit* field) {
        char* text = field->getTextRange(0, field->textLength, "\r");
        std::string out = text ? text : "";
        delete[] text;
        return out;
    }
    // The field leaves the list before it is deleted, or TearDown would delete it again. It must
    // have come from nodeField, since erasing a pointer that is not in the list is undefined.
    void forget(RichEdit* field) {
        m_nodeFields.erase(std::find(m_nodeFields.begin(), m_nodeFields.end(), field));
        delete field;
    }

    BindingServices binding;

private:
    std::vector<RichEdit*> m_nodeFields;
    int m_nodes[4] = {};
};

TEST_F(FieldBindingTest, ReadsEveryFieldOfTheEditTextRecord) {
    // Flags with every bit that brings a field: font, colour, maxChars,
    // layout, initial text; then the border, auto-size and html variants.
    const uint16_t all = kEditHasFont | kEditHasTextColor | kEditHasMaxChars | kEditHasLayout | kEditHasText;
    // The parts follow the record's fixed order, each present only if its flag is set. The
    // variable name has no flag and is always written.
    auto full = [](uint16_t flags) {
        RecordBuilder r;
        r.u16(flags);
        if (flags & kEditHasFont) {
            r.u16(7).u16(360);
        }
        if (flags & kEditHasFontClass) {
            r.str("Font1").u16(200);
        }
        if (flags & kEditHasTextColor) {
            r.u8(0x11).u8(0x22).u8(0x33).u8(0xFF);
        }
        if (flags & kEditHasMaxChars) {
            r.u16(12);
        }
        if (flags & kEditHasLayout) {
            // Alignment, left and right margin, indent and leading. The last two are signed:
            // 0xFFF6 reads as -10 and 0xFFEC as -20.
            r.u8(2).u16(100).u16(200).u16(0xFFF6).u16(0xFFEC);
        }
        r.str("score");
        if (flags & kEditHasText) {
            r.str("hello");
        }
        return r.bytes;
    };
    struct Row {
        const char* name;
        uint16_t flags;
        bool as3;
        // Kept apart from the record's flags because the field may add some: a border alone comes
        // out as border and background.
        uint32_t expectedFlags;
        int autoSize;
        int maxChars;
        int align;
        int leftMargin, rightMargin, indent, leading;
        const char* variable;  // record name
        const char* initial;
    };
    // In the html row the record still says alignment 2, but 0 is expected while the margins are
    // kept. In the font class row, maxChars is 12 only if the eight bytes of the class name and
    // its height were stepped over exactly.
    const Row rows[] = {
        {"all fields", all, false, all, 0, 12, 2, 100, 200, -10, -20, "score", "hello"},
        {"border sets the background", kEditBorder, false, kEditBorder | kEditBackground, 0, 0, 0, 0, 0, 0, 0,
         "score", nullptr},
        {"auto-size", kEditAutoSize, false, kEditAutoSize, 1, 0, 0, 0, 0, 0, 0, "score", nullptr},
        {"html keeps the alignment out", static_cast<uint16_t>(all | kEditHtml), false,
         static_cast<uint32_t>(all | kEditHtml), 0, 12, 0, 100, 200, -10, -20, "score", "hello"},
        {"font class skipped in ActionScript 3", kEditHasFontClass | kEditHasMaxChars, true,
         kEditHasFontClass | kEditHasMaxChars, 0, 12, 0, 0, 0, 0, 0, "score", nullptr},
        {"no text bit, no initial text", kEditHasMaxChars, false, kEditHasMaxChars, 0, 12, 0, 0, 0, 0, 0, "score",
         nullptr},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        binding.as3 = row.as3;
        binding.record = full(row.flags);
        RichEdit* field = nodeField();
        EXPECT_EQ(field->flags, row.expectedFlags);
        EXPECT_EQ(field->autoSize, row.autoSize);
        EXPECT_EQ(field->maxChars, row.maxChars);
        EXPECT_EQ(field->currentParaFormat.align, row.align);
        EXPECT_EQ(field->currentParaFormat.leftMargin, row.leftMargin);
        EXPECT_EQ(field->currentParaFormat.rightMargin, row.rightMargin);
        EXPECT_EQ(field->currentParaFormat.indent, row.indent);
        EXPECT_EQ(field->currentParaFormat.leading, row.leading);
        // This is the name as the record spells it, without the scope that variableName carries.
        EXPECT_STREQ(field->recordVariableName, row.variable);
        if (row.initial) {
            EXPECT_STREQ(field->initialText, row.initial);
        } else {
            EXPECT_EQ(field->initialText, nullptr);
        }
        EXPECT_EQ(field->bounds.xmax, binding.characterBounds.xmax);
        EXPECT_EQ(field->lineCount, 1);
        forget(field);
    }
}

TEST_F(FieldBindingTest, TruncatedRecordsReadZerosAndCreationGoesOn) {
    // Twenty bytes: flags at 0, maxChars at 2, alignment at 4, the margins at 5 and 7, indent at
    // 9, leading at 11, the name at 13 and the text at 15.
    RecordBuilder r;
    r.u16(kEditHasMaxChars | kEditHasLayout | kEditHasText).u16(30).u8(1).u16(50).u16(60).u16(70).u16(80);
    r.str("v").str("text");
    const std::vector<uint8_t> whole = r.bytes;
    // Cut after each byte: every field read past the end is 0 and the field
    // is still usable.
    for (size_t cut = 1; cut < whole.size(); ++cut) {
        // Cutting starts at 1 because an empty record would mean no record at all.
        SCOPED_TRACE(cut);
        binding.record.assign(whole.begin(), whole.begin() + static_cast<long>(cut));
        RichEdit* field = nodeField();
        // A half word does not count. At a cut of 3 the low byte of 30 is there, yet 0 is
        // expected; likewise the left margin needs its second byte, at a cut of 7.
        EXPECT_EQ(field->maxChars, cut >= 4 ? 30 : 0);
        EXPECT_EQ(field->currentParaFormat.leftMargin, cut >= 7 ? 50 : 0);
        EXPECT_EQ(field->currentParaFormat.leading, cut >= 13 ? 80 : 0);
        // A cut of 14 leaves the name without its closing zero, and that case is not asserted.
        if (cut <= 13) {
            EXPECT_EQ(field->recordVariableName, nullptr);
        }
        if (cut < 16) {
            EXPECT_EQ(field->initialText, nullptr);
        }
        EXPECT_EQ(field->lineCount, 1);
        forget(field);
    }
}

TEST_F(FieldBindingTest, AFieldWithoutRecordStartsEmptyAndUnbound) {
    RichEdit* field = nodeField();
    EXPECT_EQ(field->flags, 0u);
    EXPECT_EQ(field->maxChars, 0);
    // A missing variable name is an empty string, but a missing initial text is null.
    ASSERT_NE(field->variableName, nullptr);
    EXPECT_STREQ(field->variableName, "");
    EXPECT_EQ(field->initialText, nullptr);
    EXPECT_TRUE(binding.table.empty());
}

TEST_F(FieldBindingTest, MeasuringFieldsScaleByVersion) {
    ECharFormat format;
    format.set("_sans", -240, 0, 0xFF000000u, 8);
    struct Row {
        int version;
        bool outline;
        uint32_t form;
        double scale;
        uint32_t flags;
    };
    // The fixed form cannot hold 1/20 exactly: 65536 / 20 is 3276.8, cut to 3276. That differs
    // from 0.05 by about 0.000012, which the tolerance of 1e-6 can tell apart.
    for (const Row& row : {Row{8, false, kMatrixFormFloat, 0.05, 0}, Row{7, false, kMatrixFormFixed, 3276 / 65536.0, 0},
                           Row{10, true, kMatrixFormFloat, 0.05, kEditEmbeddedFonts}}) {
        SCOPED_TRACE(row.version);
        binding.version = row.version;
        binding.outlineFont = row.outline;
        // Built without nodeField, so the fixture does not know this field and the loop must
        // delete it.
        auto* field = new (gc) RichEdit(&binding, new FixedMetricsDevice(), &format);
        EXPECT_EQ(field->matrix.form, row.form);
        EXPECT_NEAR(matrixGetA(&field->matrix), row.scale, 1e-6);
        // Inverting 3276 / 65536 would give about 20.005, outside this tolerance, so the version 7
        // field needs an inverse of 20 that does not come from its rounded scale.
        EXPECT_NEAR(matrixGetA(&field->inverseMatrix), 20.0, 1e-3);
        EXPECT_EQ(field->flags, row.flags);
        EXPECT_EQ(field->currentFormat.size, -240);
        EXPECT_EQ(field->node, nullptr);
        EXPECT_STREQ(field->variableName, "");
        delete field;
    }
}

TEST_F(FieldBindingTest, TwoFieldsOnOneNameFormAChain) {
    binding.record = RecordBuilder().u16(0).str("score").bytes;
    RichEdit* first = nodeField();
    RichEdit* second = nodeField();
    EXPECT_STREQ(first->variableName, "_level0/:score");
    // The count is checked first because indexing the map with a missing name would insert an
    // empty entry.
    ASSERT_EQ(binding.table.count("_level0/:score"), 1u);
    EXPECT_EQ(binding.table["_level0/:score"], second);
    EXPECT_EQ(second->nextBound, first);
    // The head leaves: the earlier field heads the chain again.
    forget(second);
    EXPECT_EQ(binding.table["_level0/:score"], first);
    // Detaching both unbinds the field and clears its node, but the object stays in the fixture's
    // list and is deleted in TearDown.
    first->detachNode();
    EXPECT_TRUE(binding.table.empty());
    EXPECT_EQ(first->node, nullptr);
}

TEST_F(FieldBindingTest, ActionScript3AndScopelessFieldsNeverBind) {
    binding.record = RecordBuilder().u16(0).str("score").bytes;
    for (bool as3 : {true, false}) {
        binding.as3 = as3;
        // The scope follows as3, so each round has a single reason not to bind: first ActionScript
        // 3 with a scope, then a missing scope without ActionScript 3.
        binding.hasScope = as3;
        RichEdit* field = nodeField();
        EXPECT_STREQ(field->variableName, "");
        EXPECT_STREQ(field->recordVariableName, "score");
        EXPECT_TRUE(binding.table.empty());
    }
}

TEST_F(FieldBindingTest, RenamingRebindsAndRefreshesFromTheNewVariable) {
    binding.record = RecordBuilder().u16(0).str("a").bytes;
    binding.variables["_level0/:a"] = "from a";
    binding.variables["_level0/:b"] = "from b";
    RichEdit* field = nodeField();
    field->updateFromVariable();
    EXPECT_EQ(textOf(field), "from a");
    // The plain name is resolved like the one from the record, and the text is refreshed within
    // this call; no update is asked for afterwards.
    field->setVariableName("b");
    EXPECT_EQ(binding.table.count("_level0/:a"), 0u);
    EXPECT_EQ(binding.table["_level0/:b"], field);
    EXPECT_EQ(textOf(field), "from b");
}

TEST_F(FieldBindingTest, TheDirtyRuleDecidesWhetherAFetchedTextIsUsed) {
    binding.record = RecordBuilder().u16(0).str("v").bytes;
    binding.variables["_level0/:v"] = "one";
    RichEdit* field = nodeField();
    field->updateFromVariable();
    EXPECT_EQ(textOf(field), "one");
    // Taking a value clears the mark, which is why the next update ignores the new one.
    EXPECT_FALSE(field->variableDirty);
    // Not dirty: the new value is fetched and discarded.
    binding.variables["_level0/:v"] = "two";
    field->updateFromVariable();
    EXPECT_EQ(textOf(field), "one");
    // Marked changed: taken.
    field->variableDirty = true;
    field->updateFromVariable();
    EXPECT_EQ(textOf(field), "two");
    // One fetch for each update: the discarded value was looked up as well.
    EXPECT_EQ(binding.fetches, 3);
}

TEST_F(FieldBindingTest, AnUpdateEnteredAgainReturnsAtOnce) {
    binding.record = RecordBuilder().u16(0).str("v").bytes;
    binding.variables["_level0/:v"] = "x";
    RichEdit* field = nodeField();
    int nested = 0;
    // The hook runs in the middle of a fetch and asks for another update. Without the guard this
    // would recurse without end; with it the inner call returns before fetching, so nested stays
    // at 1.
    binding.onFetch = [&](RichEdit& f) {
        ++nested;
        f.updateFromVariable();
    };
    field->updateFromVariable();
    EXPECT_EQ(nested, 1);
    // The guard has to be lifted on the way out, or later updates of this field would be refused.
    EXPECT_FALSE(field->inVariableUpdate);
    EXPECT_EQ(textOf(field), "x");
}

TEST_F(FieldBindingTest, InitialTextFillsAnEmptyVariable) {
    binding.record = RecordBuilder().u16(kEditHasText).str("v").str("start").bytes;
    RichEdit* field = nodeField();
    field->updateFromVariable();
    EXPECT_EQ(textOf(field), "start");
    // The variable does not exist, so the fetch gives null; the field then shows its initial text
    // and writes it to the variable once.
    ASSERT_EQ(binding.stores.size(), 1u);
    EXPECT_EQ(binding.stores[0], "_level0/:v=start");
    // A variable with a value wins over the initial text.
    binding.variables["_level0/:w"] = "set";
    binding.record = RecordBuilder().u16(kEditHasText).str("w").str("start").bytes;
    RichEdit* other = nodeField();
    other->updateFromVariable();
    EXPECT_EQ(textOf(other), "set");
    // Still the single store from the first field: a value that was found is not written back.
    EXPECT_EQ(binding.stores.size(), 1u);
}

TEST_F(FieldBindingTest, InitialTextWithoutVariableIsKeptOrFreed) {
    // The empty name is one zero byte, which keeps the text behind it in its place. With no
    // variable the text is still shown, but nothing is stored.
    binding.record = RecordBuilder().u16(kEditHasText).str("").str("plain").bytes;
    for (bool keep : {true, false}) {
        SCOPED_TRACE(keep);
        binding.keepInitialText = keep;
        RichEdit* field = nodeField();
        field->updateFromVariable();
        EXPECT_EQ(textOf(field), "plain");
        EXPECT_EQ(field->initialText != nullptr, keep);
        EXPECT_TRUE(binding.stores.empty());
    }
}

TEST_F(FieldBindingTest, StageMatrixFollowsScaleAndTranslation) {
    binding.characterBounds = SRECT{0, 2080, 0, 1080};
    RichEdit* field = nodeField();
    // Device fonts: the box is the bounds inset by 40 twips, in pixels.
    matrixSetScaleFloat(0.05f, 0.05f, &binding.deviceMatrix);
    field->computeStageMatrix();
    // The inset bounds run from 40 to 2040 across and end at 1040 down; times 0.05 that gives 2,
    // 102 and 52.
    EXPECT_EQ(field->layoutBox.xmin, 2);
    EXPECT_EQ(field->layoutBox.xmax, 102);
    EXPECT_EQ(field->layoutBox.ymax, 52);
    EXPECT_TRUE(field->inverseValid);
    EXPECT_NEAR(matrixGetA(&field->inverseMatrix), 20.0, 1e-3);
    // Twice the scale: a new box.
    matrixSetScaleFloat(0.1f, 0.1f, &binding.deviceMatrix);
    field->computeStageMatrix();
    // The inset edge at 2040 times 0.1.
    EXPECT_EQ(field->layoutBox.xmax, 204);
    // Only moved: the box moves with it.
    binding.deviceMatrix.tx = 30;
    field->computeStageMatrix();
    // The left edge is 40 times 0.1, or 4, plus the translation of 30, which is therefore added in
    // pixels and not scaled.
    EXPECT_EQ(field->layoutBox.xmin, 34);
    // Embedded fonts lay out in twips: the box stays in the node's units.
    field->flags |= kEditEmbeddedFonts;
    // The matrix has not changed since the last call, so the mark asks for a new box; the call
    // clears it again.
    field->needsRelayout = true;
    field->computeStageMatrix();
    EXPECT_EQ(field->layoutBox.xmin, 40);
    EXPECT_EQ(field->layoutBox.xmax, 2040);
    EXPECT_FALSE(field->needsRelayout);
}

TEST_F(FieldBindingTest, AFieldWithoutNodeKeepsItsMatrix) {
    ECharFormat format;
    format.set("_sans", -240, 0, 0xFF000000u, 10);
    auto* field = new (gc) RichEdit(&binding, new FixedMetricsDevice(), &format);
    const MATRIX before = field->matrix;
    // The services write this matrix out even for a field without a node and answer false, so the
    // doubled scale would show if the field ignored that answer.
    matrixSetScaleFloat(2.0f, 2.0f, &binding.deviceMatrix);
    field->computeStageMatrix();
    EXPECT_EQ(matrixGetA(&field->matrix), matrixGetA(&before));
    delete field;
}

}  // namespace
}  // namespace classic_text_test
