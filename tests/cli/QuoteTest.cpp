// The quoting of arguments in usage errors, case by case.
#include <gtest/gtest.h>

#include <string>

#include "cli/Quote.h"

namespace wexal::cli {
namespace {

TEST(QuotedArgumentTest, EscapesAndShortens) {
    struct Case {
        std::string arg;
        std::string quoted;
    };
    const Case cases[] = {
        {"", "''"},
        {"16KB", "'16KB'"},
        {"a\tb\r\n", "'a\\tb\\r\\n'"},
        {"\x1b[31m", "'\\e[31m'"},
        {"back\\slash", "'back\\\\slash'"},
        {std::string("nul\0x", 5), "'nul\\x00x'"},
        {"\x7f", "'\\x7F'"},
        // UTF-8 text stays; a C1 control (U+009B, CSI) and stray bytes do not.
        {"円周率", "'円周率'"},
        {"\xc2\x9b"
         "2J",
         "'\\xC2\\x9B2J'"},
        {"\xff\xfe", "'\\xFF\\xFE'"},
        {"\xe5\x86", "'\\xE5\\x86'"},
        {"\xc0\xaf", "'\\xC0\\xAF'"},
        // 40 characters are quoted whole; one more is cut.
        {std::string(40, 'x'), "'" + std::string(40, 'x') + "'"},
        {std::string(41, 'x'), "'" + std::string(40, 'x') + "'..."},
        // Characters, not bytes, are counted.
        {[] {
             std::string s;
             for (int k = 0; k < 41; ++k)
                 s += "桁";
             return s;
         }(),
         [] {
             std::string s = "'";
             for (int k = 0; k < 40; ++k)
                 s += "桁";
             return s + "'...";
         }()},
        {std::string(39, 'x') + "\n\n", "'" + std::string(39, 'x') + "\\n'..."},
    };
    for (const Case& c : cases)
        EXPECT_EQ(QuotedArgument(c.arg), c.quoted) << c.arg.size() << " bytes";
}

}  // namespace
}  // namespace wexal::cli
