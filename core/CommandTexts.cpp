// Fixed texts of the Records and Explanation commands, shared by the window
// and the command line.
#include <cstdio>
#include <string>
#include <vector>

#include "core/core.h"

namespace wexal {

namespace {

// Eleven bytes each in CP932, padded in front with ASCII blanks, so that the
// times of the records view line up.
const std::string kRecordLabels[kDigitSettings] = {
    "    1.6万桁", "    3.2万桁", "    6.5万桁", "     13万桁", "     26万桁",
    "     52万桁", "    104万桁", "    209万桁", "    419万桁", "    838万桁",
    "   1677万桁", "   3355万桁", "   6710万桁",
};

}  // namespace

const std::string& RecordLabel(int index) {
    return kRecordLabels[index];
}

std::vector<std::string> RecordLines(const BestTimeTable& table) {
    std::vector<std::string> lines;
    lines.reserve(kDigitSettings);
    for (int i = 0; i < kDigitSettings; ++i) {
        const std::string& label = RecordLabel(i);
        int32_t entry = table[static_cast<size_t>(i)];
        if (entry == -1) {
            lines.push_back(label + "  -- まだ未計算です。");
            continue;
        }
        ElapsedTime t = ElapsedText(entry);
        char text[128];
        std::snprintf(text, sizeof text, "%s%4d時間 %s分 %s秒", label.c_str(), t.hours,
                      t.minutesText.c_str(), t.secondsText.c_str());
        lines.push_back(text);
    }
    return lines;
}

const std::vector<std::string>& ExplanationLines() {
    static const std::vector<std::string> lines = {
        "１．プログラムについて",
        "    プログラム名をウェクサルとします。ガウス・ルジャンドル",
        "    の公式を利用して、円周率を計算します。",
        "２．動作するＯＳ",
        "　　Window95,Windows98,WindowsNT上での動作を確認しています。",
        "３．最大計算桁数",
        "　　１ギガバイトのメモリで６７１０万桁まで計算します。",
        "４．１０４万桁当たりの必要メモリ等",
        "    メモリは約１１メガバイト、ハ－ドディスクは約１メガバイト",
        "    の容量が必要です。",
        "５．計算速度",
        "    PIII-550MHz、メモリ1024MB、SCSIハ－ドディスク9GB環境で",
        "          1.6万桁             1秒以下",
        "          3.2万桁             1秒",
        "          6.5万桁             3秒",
        "           13万桁             8秒",
        "           26万桁            20秒",
        "           52万桁            49秒",
        "          104万桁         1分48秒",
        "          209万桁         4分04秒",
        "          419万桁         9分16秒",
        "          838万桁        20分19秒",
        "         1677万桁        44分19秒",
        "         3355万桁   1時間40分57秒",
        "         6710万桁   3時間34分54秒",
        "",
        "    ･K6/2、K6/3でもある程度の計算速度を保持しています。",
        "",
        "※このソフトの使用により生じたいかなる不利益については",
        "  責任を負いかねます。",
    };
    return lines;
}

}  // namespace wexal
