// The program's texts in the user's language. The message ids are the
// program's own Japanese texts (UTF-8); a catalog of the text domain "wexal"
// (GNU gettext) gives their translation for the locale's language. The C,
// C.UTF-8 and POSIX locales (whatever LANGUAGE says) and every language
// without a catalog get the ids themselves, so the original bytes.
#pragma once

#include <string>

namespace wexal {

// The text domain of the core, the command line and the window.
inline constexpr const char* kTextDomain = "wexal";

// Takes the locale from the environment (LC_ALL, LC_MESSAGES, LANG and, for
// messages, LANGUAGE) and binds the text domain to the catalogs beside the
// executable: <dir>/../share/locale when the program is installed, the build
// tree's share/locale when it runs from there. LC_NUMERIC stays "C", so that
// the program's numbers read and print with a decimal point in every
// locale. Call it once, first thing in main.
void InitTranslations();

// The translation of the message id (UTF-8) in the current language, or id
// itself when there is none. An empty id stays empty.
const char* Tr(const char* id);

// The translation of id, or of its plural form plural for a count n that
// the language writes in the plural; id itself when there is none (the
// Japanese texts have one form).
const char* TrN(const char* id, const char* plural, unsigned long n);

// Tr for a std::string id, such as a warning kept in a report.
std::string Tr(const std::string& id);

// Marks id as a message id for the catalog without translating it, where the
// id is kept (in a table or constant) and translated where it is shown.
constexpr const char* TrId(const char* id) {
    return id;
}

// The directory of the catalogs that InitTranslations bound, for the tests.
std::string CatalogDirectory();

// The system's English description of an errno value ("Permission denied"),
// the same in every locale, for the parentheses after a file warning.
std::string SystemReason(int error);

}  // namespace wexal
