// BigZero and BigOne: the two constants every iteration starts from.
#include <cassert>

#include "bignum/bignum.h"
#include "exec/Exec.h"

namespace wexal {

void BigZero(int len, int /*radix*/, int32_t* x) {
    assert(len >= 1);
    for (int i = 0; i < len + 2; ++i)
        x[i] = 0;
}

void BigOne(int len, int /*radix*/, int32_t* x, ThreadTeam* team) {
    assert(len >= 1);
    x[kSignWord] = 1;
    x[kExponentWord] = 0;
    x[kFirstDigitWord] = 1;
    Exec{team}.Fill(x + kFirstDigitWord + 1, len - 1, 0);
}

void BigCopy(int len, const int32_t* x, int32_t* out, ThreadTeam* team) {
    assert(len >= 1);
    if (x != out) Exec{team}.Copy(x, len + 2, out);
}

}  // namespace wexal
