// The version classes, the font-style table and the small record stores.
#include "player/classic/model/ModelHelpers.h"

#include <gtest/gtest.h>

namespace {

TEST(ModelHelpersTest, VersionClass) {
    EXPECT_EQ(versionClass(-1), 0);
    EXPECT_EQ(versionClass(9), 0);
    EXPECT_EQ(versionClass(10), 1);
    EXPECT_EQ(versionClass(11), 2);
    EXPECT_EQ(versionClass(40), 2);
}

TEST(ModelHelpersTest, FontStyleForEveryStyleAndOperation) {
    // Rows: operations 0, 1, 2 and another; columns: styles 0 to 3.
    const int table[4][4] = {
        {1, 0, 0, 0},
        {2, 3, 3, 1},
        {3, 2, 1, 2},
        {0, 1, 2, 3},
    };
    const int operations[4] = {0, 1, 2, 7};
    for (int row = 0; row < 4; ++row) {
        for (int style = 0; style < 4; ++style) {
            EXPECT_EQ(fontStyleFor(style, operations[row]), table[row][style])
                << "style " << style << " operation " << operations[row];
        }
    }
}

TEST(ModelHelpersTest, DeleteIfPresentAndInfoRecordStores) {
    struct Counted {
        explicit Counted(int* n) : deaths(n) {}
        virtual ~Counted() { ++*deaths; }
        int* deaths;
    };
    int deaths = 0;
    deleteIfPresent<Counted>(nullptr);
    deleteIfPresent(new Counted(&deaths));
    EXPECT_EQ(deaths, 1);

    InfoRecord record;
    record.setNativeData(0xABC);
    record.setByteAt12(9);
    EXPECT_EQ(record.nativeData, 0xABCu);
    EXPECT_EQ(record.byteAt12, 9);
}

}  // namespace
