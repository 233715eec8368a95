// The texts of the Records and Explanation commands.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "core/Cp932Text.h"
#include "core/core.h"

namespace wexal {
namespace {

// A table in which every setting is unset. The -1 is the unset mark and has to differ from 0,
// because 0 seconds is a valid time with a line of its own.
BestTimeTable AllUnset() {
    BestTimeTable table;
    table.fill(-1);
    return table;
}

TEST(RecordLinesTest, NeverComputedSettingsSayTheyAreNotYetComputed) {
    // The padding before each number shrinks as the number grows, so that every label ends in the
    // same column: four spaces before "1.6", three before "1677".
    const std::vector<std::string> expected = {
        "    1.6万桁  -- まだ未計算です。", "    3.2万桁  -- まだ未計算です。",
        "    6.5万桁  -- まだ未計算です。", "     13万桁  -- まだ未計算です。",
        "     26万桁  -- まだ未計算です。", "     52万桁  -- まだ未計算です。",
        "    104万桁  -- まだ未計算です。", "    209万桁  -- まだ未計算です。",
        "    419万桁  -- まだ未計算です。", "    838万桁  -- まだ未計算です。",
        "   1677万桁  -- まだ未計算です。", "   3355万桁  -- まだ未計算です。",
        "   6710万桁  -- まだ未計算です。",
    };
    EXPECT_EQ(RecordLines(AllUnset()), expected);
}

TEST(RecordLinesTest, TimesInHoursMinutesAndSeconds) {
    struct Case {
        int setting;
        int32_t seconds;
        const char* line;
    };
    // Hours are padded to four columns without zeros, minutes and seconds to two with zeros: 3725
    // = 1 * 3600 + 2 * 60 + 5 gives "   1時間 02分 05秒". At 35999999 = 9999 * 3600 + 59 * 60 + 59 the
    // hours fill their field and touch the label.
    const Case cases[] = {
        {6, 108, "    104万桁   0時間 01分 48秒"},
        {0, 0, "    1.6万桁   0時間 00分 00秒"},
        {1, 9, "    3.2万桁   0時間 00分 09秒"},
        {2, 600, "    6.5万桁   0時間 10分 00秒"},
        {3, 3725, "     13万桁   1時間 02分 05秒"},
        {10, 36000, "   1677万桁  10時間 00分 00秒"},
        {11, 359999, "   3355万桁  99時間 59分 59秒"},
        {12, 35999999, "   6710万桁9999時間 59分 59秒"},
    };
    for (const Case& c : cases) {
        // A fresh table for each case, so that exactly one entry is set when the other lines are
        // checked.
        BestTimeTable table = AllUnset();
        table[static_cast<size_t>(c.setting)] = c.seconds;
        std::vector<std::string> lines = RecordLines(table);
        // Fatal on a wrong count, because the indexing below relies on thirteen lines.
        ASSERT_EQ(lines.size(), 13u);
        EXPECT_EQ(lines[static_cast<size_t>(c.setting)], c.line) << c.seconds;
        // The other twelve lines must still read as unset, which catches a time that lands on a
        // neighbouring setting.
        for (int i = 0; i < 13; ++i) {
            if (i == c.setting) continue;
            EXPECT_EQ(lines[static_cast<size_t>(i)], RecordLabel(i) + "  -- まだ未計算です。");
        }
    }
}

// The labels of the five settings beyond kiroku.dat's lines, in 億 as the
// window's list has them: "   1.34億桁" .. "   21.4億桁".
TEST(RecordLinesTest, LabelsOfTheLongerSettings) {
    EXPECT_EQ(RecordLabel(13), "   1.34億桁");
    EXPECT_EQ(RecordLabel(14), "   2.68億桁");
    EXPECT_EQ(RecordLabel(15), "   5.36億桁");
    EXPECT_EQ(RecordLabel(16), "   10.7億桁");
    EXPECT_EQ(RecordLabel(17), "   21.4億桁");
    // These settings have no entry in the thirteen-line table, so their lines are made one at a
    // time from the setting and its seconds.
    EXPECT_EQ(RecordLine(16, 3725), "   10.7億桁   1時間 02分 05秒");
    EXPECT_EQ(RecordLine(13, -1), "   1.34億桁  -- まだ未計算です。");
}

TEST(RecordLinesTest, LabelsAreElevenBytesOfShiftJis) {
    for (int i = 0; i < kSettingCount; ++i) {
        std::optional<std::string> sjis = detail::Utf8ToCp932(RecordLabel(i));
        ASSERT_TRUE(sjis) << i;
        // Counted in CP932, where a kanji takes two bytes and not the three of UTF-8: "    1.6万桁"
        // is 4 + 3 + 4 = 11.
        EXPECT_EQ(sjis->size(), 11u) << RecordLabel(i);
    }
}

TEST(ExplanationLinesTest, ThirtyLinesAsWritten) {
    const std::vector<std::string>& lines = ExplanationLines();
    // Fatal, since the fixed indices below go up to 29.
    ASSERT_EQ(lines.size(), 30u);
    EXPECT_EQ(lines[0], "１．プログラムについて");
    EXPECT_EQ(lines[1], "    プログラム名をウェクサルとします。ガウス・ルジャンドル");
    // Escapes make the ideographic spaces visible; in an editor two of them look like the four
    // ASCII spaces that other lines start with.
    EXPECT_EQ(lines[4], "\u3000\u3000Window95,Windows98,WindowsNT上での動作を確認しています。");
    EXPECT_EQ(lines[6], "\u3000\u3000１ギガバイトのメモリで６７１０万桁まで計算します。");
    EXPECT_EQ(lines[8], "    メモリは約１１メガバイト、ハ\uFF0Dドディスクは約１メガバイト");
    EXPECT_EQ(lines[11], "    PIII-550MHz、メモリ1024MB、SCSIハ\uFF0Dドディスク9GB環境で");
    EXPECT_EQ(lines[12], "          1.6万桁             1秒以下");
    EXPECT_EQ(lines[18], "          104万桁         1分48秒");
    EXPECT_EQ(lines[24], "         6710万桁   3時間34分54秒");
    EXPECT_EQ(lines[25], "");
    EXPECT_EQ(lines[26], "    \uFF65K6/2、K6/3でもある程度の計算速度を保持しています。");
    EXPECT_EQ(lines[27], "");
    EXPECT_EQ(lines[28], "※このソフトの使用により生じたいかなる不利益については");
    EXPECT_EQ(lines[29], "  責任を負いかねます。");
    // The speed table lines up: its thirteen lines have the same width in
    // CP932, where every Japanese character takes two bytes.
    for (size_t k = 12; k <= 24; ++k) {
        std::optional<std::string> sjis = detail::Utf8ToCp932(lines[k]);
        ASSERT_TRUE(sjis) << k;
        // The first line is four bytes longer because "以下" follows its "秒"; without that suffix it
        // too ends at byte 33.
        EXPECT_EQ(sjis->size(), k == 12 ? 37u : 33u) << lines[k];
    }
    // Every line is representable in Shift_JIS as the original program holds it.
    for (const std::string& line : lines)
        EXPECT_TRUE(detail::Utf8ToCp932(line)) << line;
}

}  // namespace
}  // namespace wexal
