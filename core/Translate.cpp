// The program's texts through GNU gettext (glibc's libintl), and where the
// catalogs of the text domain lie.
#include "core/Translate.h"

#include <libintl.h>

#include <clocale>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>

namespace wexal {

namespace {

namespace fs = std::filesystem;

// The catalog that the program ships, relative to a catalog directory: its
// presence tells the build tree's directory from others.
constexpr const char* kShippedCatalog = "en/LC_MESSAGES/wexal.mo";

std::string& BoundDirectory() {
    static std::string directory;
    return directory;
}

// The catalog directory of the running executable: <dir>/../share/locale of
// an installed program (bin/ beside share/), or the build tree's share/locale
// one level further up for the test programs (tests/<folder>/). The first
// that holds the shipped catalog wins; the installed layout when none does.
// Empty when the executable's path is unknown.
std::string FindCatalogDirectory() {
    std::error_code error;
    const fs::path executable = fs::read_symlink("/proc/self/exe", error);
    if (error || executable.empty()) return {};
    const fs::path up = executable.parent_path().parent_path();
    const fs::path candidates[] = {up / "share" / "locale",
                                   up.parent_path() / "share" / "locale"};
    for (const fs::path& candidate : candidates) {
        if (fs::is_regular_file(candidate / kShippedCatalog, error)) return candidate.string();
    }
    return candidates[0].string();
}

// Whether the messages' locale is C or POSIX, with or without a character
// set: glibc ignores LANGUAGE for "C" and "POSIX" but not for "C.UTF-8", and
// the original texts belong to every C locale.
bool OriginalTexts() {
    const char* messages = std::setlocale(LC_MESSAGES, nullptr);
    return messages == nullptr || std::strcmp(messages, "C") == 0 ||
           std::strcmp(messages, "POSIX") == 0 || std::strncmp(messages, "C.", 2) == 0;
}

}  // namespace

void InitTranslations() {
    std::setlocale(LC_ALL, "");
    std::setlocale(LC_NUMERIC, "C");
    BoundDirectory() = FindCatalogDirectory();
    if (!BoundDirectory().empty()) ::bindtextdomain(kTextDomain, BoundDirectory().c_str());
    // The texts are UTF-8 in memory whatever the locale's character set.
    ::bind_textdomain_codeset(kTextDomain, "UTF-8");
}

const char* Tr(const char* id) {
    // gettext("") would give the catalog's header.
    if (id[0] == '\0' || OriginalTexts()) return id;
    return ::dgettext(kTextDomain, id);
}

const char* TrN(const char* id, const char* plural, unsigned long n) {
    if (id[0] == '\0' || OriginalTexts()) return id;
    return ::dngettext(kTextDomain, id, plural, n);
}

std::string Tr(const std::string& id) {
    return Tr(id.c_str());
}

std::string CatalogDirectory() {
    return BoundDirectory();
}

std::string SystemReason(int error) {
    if (const char* description = ::strerrordesc_np(error)) return description;
    return "Unknown error " + std::to_string(error);
}

}  // namespace wexal
