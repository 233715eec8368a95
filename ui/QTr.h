// The window's texts in the user's language: core's Tr as a QString. The
// Designer forms call it through uic's --tr option.
#pragma once

#include <QString>
#include <string_view>

#include "core/Translate.h"

namespace wexal {

// The translation of the message id (UTF-8) in the current language; the
// second argument is uic's disambiguation, which the catalog does not use.
inline QString QTr(const char* id, const char* = nullptr) {
    return QString::fromUtf8(Tr(id));
}

// Whether the window's texts are the program's own Japanese ones: the
// current language has no translation of them.
inline bool TextsAreJapanese() {
    constexpr const char* kComputeCaption = "計算";
    return std::string_view(Tr(kComputeCaption)) == kComputeCaption;
}

}  // namespace wexal
