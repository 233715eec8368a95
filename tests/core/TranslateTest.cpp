// The translation mechanism inside one process: the catalog of the build
// tree, the locale categories that InitTranslations sets, and the English
// texts that must keep a width.
#include <gtest/gtest.h>

#include <cerrno>
#include <clocale>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "core/Translate.h"
#include "core/core.h"

namespace wexal {
namespace {

// Puts the process in locale (through LC_ALL, as a user would) for one test,
// then back in the C locale of the other tests.
class ScopedLocale {
  public:
    explicit ScopedLocale(const char* locale) {
        ::setenv("LC_ALL", locale, 1);
        InitTranslations();
    }
    ~ScopedLocale() {
        ::setenv("LC_ALL", "C.UTF-8", 1);
        std::setlocale(LC_ALL, "C");
    }
};

TEST(TranslateTest, EnglishLocaleKeepsTheNumbersOfTheCLocale) {
    ScopedLocale english("en_US.UTF-8");
    EXPECT_STREQ(std::setlocale(LC_MESSAGES, nullptr), "en_US.UTF-8");
    EXPECT_STREQ(std::setlocale(LC_NUMERIC, nullptr), "C");
    EXPECT_TRUE(std::filesystem::is_regular_file(CatalogDirectory() + "/en/LC_MESSAGES/wexal.mo"))
        << CatalogDirectory();
}

TEST(TranslateTest, IdsWithoutTranslation) {
    ScopedLocale english("en_US.UTF-8");
    ASSERT_STREQ(Tr("計算が終了しました。"), "The computation has finished.");
    // The empty id is not the catalog's header; an unknown id is itself.
    EXPECT_STREQ(Tr(""), "");
    EXPECT_EQ(Tr(std::string("計算が終了しました。 (x)")), "計算が終了しました。 (x)");
}

// The English labels of the records view keep the width of the Japanese ones
// (eleven columns), so that the times line up.
TEST(TranslateTest, EnglishRecordLabelsKeepTheirWidth) {
    ScopedLocale english("en_US.UTF-8");
    for (int i = 0; i < kSettingCount; ++i) {
        EXPECT_EQ(RecordLabel(i).size(), 11u) << "'" << RecordLabel(i) << "'";
        EXPECT_EQ(RecordLabel(i).substr(4), " digits") << RecordLabel(i);
    }
    EXPECT_EQ(RecordLabel(13), "128M digits");
    EXPECT_EQ(RecordLabel(16), "  1G digits");
    EXPECT_EQ(RecordLabel(17), "  2G digits");
}

TEST(TranslateTest, SystemReasonIsEnglishInEveryLocale) {
    ScopedLocale japanese("ja_JP.UTF-8");
    ASSERT_STREQ(std::setlocale(LC_MESSAGES, nullptr), "ja_JP.UTF-8")
        << "the locale ja_JP.UTF-8 is missing (scripts/install-deps generates it)";
    EXPECT_EQ(SystemReason(EACCES), "Permission denied");
    EXPECT_EQ(SystemReason(EROFS), "Read-only file system");
    EXPECT_EQ(SystemReason(99999), "Unknown error 99999");
}

}  // namespace
}  // namespace wexal
