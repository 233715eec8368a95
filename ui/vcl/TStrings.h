// A list of text lines, as the VCL's TStrings: the lines of a memo, the items
// of a combo box.
#pragma once

#include <QString>

namespace wexal {

class TStrings {
  public:
    virtual ~TStrings() = default;
    // Number of lines.
    virtual int Count() const = 0;
    // Line index (0 .. Count() - 1).
    virtual QString Strings(int index) const = 0;
    // Appends text as the last line.
    virtual void Add(const QString& text) = 0;
    // Removes every line.
    virtual void Clear() = 0;
};

}  // namespace wexal
