// Fixed texts of the Records and Explanation commands, shared by the window
// and the command line.
#include <cstdio>
#include <string>
#include <vector>

#include "core/Translate.h"
#include "core/core.h"

namespace wexal {

namespace {

// Eleven bytes each in CP932, padded in front with ASCII blanks, so that the
// times of the records view line up; their translations keep the width. The
// longer settings count in 億 (a hundred million), to three figures cut as
// the others are cut: 1.34億 is 134,217,728.
constexpr const char* kRecordLabels[kSettingCount] = {
    TrId("    1.6万桁"), TrId("    3.2万桁"), TrId("    6.5万桁"), TrId("     13万桁"),
    TrId("     26万桁"), TrId("     52万桁"), TrId("    104万桁"), TrId("    209万桁"),
    TrId("    419万桁"), TrId("    838万桁"), TrId("   1677万桁"), TrId("   3355万桁"),
    TrId("   6710万桁"), TrId("   1.34億桁"), TrId("   2.68億桁"), TrId("   5.36億桁"),
    TrId("   10.7億桁"), TrId("   21.4億桁"),
};

}  // namespace

std::string RecordLabel(int index) {
    return Tr(kRecordLabels[index]);
}

std::string RecordLine(int index, int32_t seconds) {
    const std::string label = RecordLabel(index);
    if (seconds == -1) return label + Tr("  -- まだ未計算です。");
    ElapsedTime t = ElapsedText(seconds);
    char text[128];
    std::snprintf(text, sizeof text, Tr("%4d時間 %s分 %s秒"), t.hours, t.minutesText.c_str(),
                  t.secondsText.c_str());
    return label + text;
}

std::vector<std::string> RecordLines(const BestTimeTable& table) {
    std::vector<std::string> lines;
    lines.reserve(kDigitSettings);
    for (int i = 0; i < kDigitSettings; ++i)
        lines.push_back(RecordLine(i, table[static_cast<size_t>(i)]));
    return lines;
}

std::vector<std::string> ExplanationLines() {
    static constexpr const char* kLines[] = {
        TrId("１．プログラムについて"),
        TrId("    プログラム名をウェクサルとします。ガウス・ルジャンドル"),
        TrId("    の公式を利用して、円周率を計算します。"),
        TrId("２．動作するＯＳ"),
        TrId("　　Window95,Windows98,WindowsNT上での動作を確認しています。"),
        TrId("３．最大計算桁数"),
        TrId("　　１ギガバイトのメモリで６７１０万桁まで計算します。"),
        TrId("４．１０４万桁当たりの必要メモリ等"),
        TrId("    メモリは約１１メガバイト、ハ－ドディスクは約１メガバイト"),
        TrId("    の容量が必要です。"),
        TrId("５．計算速度"),
        TrId("    PIII-550MHz、メモリ1024MB、SCSIハ－ドディスク9GB環境で"),
        TrId("          1.6万桁             1秒以下"),
        TrId("          3.2万桁             1秒"),
        TrId("          6.5万桁             3秒"),
        TrId("           13万桁             8秒"),
        TrId("           26万桁            20秒"),
        TrId("           52万桁            49秒"),
        TrId("          104万桁         1分48秒"),
        TrId("          209万桁         4分04秒"),
        TrId("          419万桁         9分16秒"),
        TrId("          838万桁        20分19秒"),
        TrId("         1677万桁        44分19秒"),
        TrId("         3355万桁   1時間40分57秒"),
        TrId("         6710万桁   3時間34分54秒"),
        "",
        TrId("    ･K6/2、K6/3でもある程度の計算速度を保持しています。"),
        "",
        TrId("※このソフトの使用により生じたいかなる不利益については"),
        TrId("  責任を負いかねます。"),
    };
    std::vector<std::string> lines;
    for (const char* line : kLines)
        lines.push_back(Tr(line));
    return lines;
}

}  // namespace wexal
