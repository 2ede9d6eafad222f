// A field's stage rectangle goes to the native text input only from API
// version 668, for an editable field the input shows, and only when it
// changed; in every other case the remembered rectangle is emptied.
#include "tests/text/classic/ClassicTextTest.h"

#include <vector>

namespace stage_report_test {

using classic_text_test::ClassicTextTest;

// The value the field's remembered rectangle must hold whenever nothing is reported. The tests
// drive reportStageBounds through a hooks object that answers from plain fields and records what
// it is shown, then compare that record and reportedStageBounds with the expected outcome.
constexpr SRECT kEmpty{kRectEmptyCoordinate, kRectEmptyCoordinate, kRectEmptyCoordinate, kRectEmptyCoordinate};

class RecordingStageHooks final : public RichEditStageHooks {
public:
    int apiVersion() const override { return api; }
    bool nativeInputShows(const RichEdit&) const override { return shows; }
    SRECT stageRect(const RichEdit&) const override { return rect; }
    void showStageRect(const RichEdit&, const SRECT& r) override { shown.push_back(r); }

    // The defaults meet the conditions for a report, so a test changes just the one it wants to
    // fail.
    int api = 668;
    bool shows = true;
    SRECT rect{10, 110, 20, 60};
    std::vector<SRECT> shown;
};

class StageReportTest : public ClassicTextTest {};

TEST_F(StageReportTest, ReportsOnlyWhenTheNativeInputShowsAnEditableField)
{
    struct Case {
        int api;
        bool shows;
        bool readOnly;
        bool reported;
    };
    // The first row meets all conditions; each later row breaks exactly one.
    const Case cases[] = {
        {668, true, false, true},
        {667, true, false, false},
        {668, false, false, false},
        {668, true, true, false},
    };
    for (const Case& c : cases) {
        // Packs the row into one number for failure messages: 668, true, false gives 668 * 4 + 2 =
        // 2674.
        SCOPED_TRACE(c.api * 4 + c.shows * 2 + c.readOnly);
        RichEdit* field = makeField(10, c.readOnly ? kEditReadOnly : 0, SRECT{0, 2000, 0, 400});
        RecordingStageHooks hooks;
        hooks.api = c.api;
        hooks.shows = c.shows;
        field->stageHooks = &hooks;
        // Neither the hooks' rectangle nor the empty one, so either outcome shows that the call
        // replaced it.
        field->reportedStageBounds = SRECT{1, 2, 3, 4};
        field->reportStageBounds();
        EXPECT_EQ(hooks.shown.size(), c.reported ? 1u : 0u);
        EXPECT_EQ(field->reportedStageBounds, c.reported ? hooks.rect : kEmpty);
        // The hooks object ends with this iteration, so the field must let go of its pointer
        // first.
        field->stageHooks = nullptr;
    }
}

TEST_F(StageReportTest, AnUnchangedRectangleIsNotReportedAgain)
{
    RichEdit* field = makeField(10, 0, SRECT{0, 2000, 0, 400});
    RecordingStageHooks hooks;
    field->stageHooks = &hooks;
    field->reportStageBounds();
    field->reportStageBounds();
    hooks.rect = SRECT{30, 130, 20, 60};
    field->reportStageBounds();
    // Three calls, two reports: the second call found the rectangle unchanged.
    ASSERT_EQ(hooks.shown.size(), 2u);
    EXPECT_EQ(hooks.shown[1], hooks.rect);
    // Without hooks the remembered rectangle empties.
    field->stageHooks = nullptr;
    field->reportStageBounds();
    EXPECT_EQ(field->reportedStageBounds, kEmpty);
}

}  // namespace stage_report_test
