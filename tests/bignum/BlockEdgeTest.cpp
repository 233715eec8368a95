// The operations that run in blocks on a team, with the one carry, borrow,
// difference, remainder or nonzero digit at every edge of their blocks:
// the first word of every block and the words on either side of it, for the
// cut that each team size makes (computed from the same rules as the code:
// Exec's grains, and the additions' plan of blocks), at the first and the
// last word, and inside the remainder tail that the lengths leave after the
// last full chunk of the loops. Every case runs on teams of 1, 2, 3, 4, 7,
// 15 and 16 threads (more than the machine may have) and at every kernel
// level where the operation takes one; the one-thread scalar result is
// checked against GMP, every other must equal it word for word, with guard
// words around every output.
//
// A case holds the feature at every block start of every team's cut at
// once, or one word before or after each (the starts of different cuts lie
// tens of words apart at least, and the features do not meet), except where
// only one can count (the first difference, a carry that runs to the
// front): there each position is a case of its own.
#include <gtest/gtest.h>

#include <gmpxx.h>

#include <algorithm>
#include <cassert>
#include <cmath>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <ostream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "bignum/bignum.h"
#include "exec/Exec.h"
#include "exec/ThreadTeam.h"
#include "tests/bignum/ProductSupport.h"
#include "tests/reference/BigReference.h"
#include "tests/support/GuardedBuffer.h"
#include "tests/support/TestSupport.h"

namespace wexal::test {
namespace {

constexpr int R = kRadix;
constexpr int kTeamSizes[] = {1, 2, 3, 4, 7, 15, 16};

ThreadTeam* TeamOf(int size) {
    return size == 1 ? nullptr : SharedTeam(size);
}

// ---- The cuts ----

// The first item of every range but the first when count items are cut
// into parts ranges, as Exec::ForEachRange cuts them.
std::vector<int> Cuts(int count, int parts) {
    std::vector<int> cuts;
    for (int p = 1; p < parts; ++p)
        cuts.push_back(int(int64_t(count) * p / parts));
    return cuts;
}

// The ranges a loop over count items with grain takes on a team of size threads.
int PartsOf(int count, int size, Grain grain) {
    return Exec{TeamOf(size)}.For(count).Parts(grain);
}

std::vector<int> Shifted(std::vector<int> v, int by) {
    for (int& x : v)
        x += by;
    return v;
}

// The block starts of an addition or subtraction over len places whose
// phases are width places wide, as its plan cuts them: phases from the last
// digit up (more than eight run on one thread), each in blocks of at least
// 4096 places, a few per thread, the grain's most shared among the phases.
std::vector<int> SumStarts(int len, int width, int size) {
    constexpr int kMinBlockDigits = 1 << 12;
    constexpr int kMaxPhases = 8;
    const int phases = len <= width ? 1 : (len - 1) / width + 1;
    ThreadTeam* team = len < kParallelMin ? nullptr : TeamOf(size);
    if (phases > kMaxPhases) return {};
    const int perPhase =
        Exec{team}.Parts(Grain{kCarryGrain.partsPerThread, kCarryGrain.maxParts / phases});
    std::vector<int> starts;
    for (int p = 0; p < phases; ++p) {
        const int top = p == 0 ? 0 : len - (phases - p) * width;
        const int bottom = len - (phases - 1 - p) * width;
        const int span = bottom - top;
        const int count = std::clamp(span / kMinBlockDigits, 1, perPhase);
        for (int k = 0; k < count; ++k)
            starts.push_back(top + int(int64_t(span) * k / count));
    }
    starts.erase(std::remove(starts.begin(), starts.end(), 0), starts.end());
    return starts;
}

// ---- GMP values ----

// R^m, kept for the short runs that recur.
mpz_class PowR(long m) {
    static std::map<long, mpz_class> powers;
    if (m > 4096) {
        mpz_class p;
        mpz_ui_pow_ui(p.get_mpz_t(), R, (unsigned long)m);
        return p;
    }
    auto [it, fresh] = powers.try_emplace(m);
    if (fresh) mpz_ui_pow_ui(it->second.get_mpz_t(), R, (unsigned long)m);
    return it->second;
}

// The integer sum v[k] R^(count - 1 - k) of count values of any sign and
// size, by runs of equal values: a run of m values c adds c (R^m - 1)/(R - 1).
template <class T>
mpz_class RadixValue(const T* v, int count) {
    mpz_class value = 0;
    for (int k = 0; k < count;) {
        int end = k + 1;
        while (end < count && v[end] == v[k])
            ++end;
        const long m = end - k;
        const mpz_class c = (long)v[k];
        const mpz_class power = PowR(m);
        value = value * power + c * ((power - 1) / (R - 1));
        k = end;
    }
    return value;
}

// The integer of len digits (from digits[0], most significant first): by
// runs when there are few, through decimal text (BigReference) otherwise.
mpz_class DigitsValue(const BigWord* digits, int len) {
    int runs = 1;
    for (int k = 1; k < len && runs <= 8; ++k)
        runs += digits[k] != digits[k - 1];
    if (runs <= 8) return RadixValue(digits, len);
    WordVector words(size_t(BigWords(len)));
    std::copy(digits, digits + len, words.begin() + kFirstDigitWord);
    return DigitsOf(words.data(), len);
}

// The number of radix places of n > 0. GMP's count of decimal digits D is
// exact or one too many, which changes the places only when D is one more
// than a multiple of four.
long PlacesOf(const mpz_class& n) {
    const long decimals = long(mpz_sizeinbase(n.get_mpz_t(), 10));
    long places = (decimals + 3) / 4;
    if (decimals % 4 == 1 && places > 1 && n < PowR(places - 1)) --places;
    return places;
}

// A number as GMP has it: sign * digits * R^low, digits a magnitude of any
// number of places and low the exponent of its last place.
struct Exact {
    int sign = 0;
    int64_t low = 0;
    mpz_class digits;

    // The number with len places, as a BigReal of length len holds it: the
    // digits moved to the front when they have fewer, truncated when more.
    Exact At(int len) const {
        Exact e = *this;
        if (digits == 0) return Exact{};
        const long places = PlacesOf(digits);
        if (places < len) {
            e.digits = digits * PowR(len - places);
            e.low -= len - places;
        } else if (places > len) {
            e.digits = digits / PowR(places - len);
            e.low += places - len;
        }
        return e;
    }
};

// "" when the BigWords(len) words are exactly the number e at len places, in
// normal form; what differs otherwise.
std::string Differs(const BigWord* x, int len, const Exact& e) {
    std::ostringstream out;
    if (!IsNormal(x, len)) out << "not normal: " << Describe(x, len) << "\n";
    if (BigSign(x) != e.sign) out << "sign " << BigSign(x) << ", not " << e.sign << "\n";
    const int64_t exponent = e.sign == 0 ? 0 : e.low + len - 1;
    if (BigExponent(x) != exponent)
        out << "exponent " << BigExponent(x) << ", not " << exponent << "\n";
    if (e.sign != 0 && PlacesOf(e.digits) != len) out << "expected value has the wrong length\n";
    if (DigitsValue(x + kFirstDigitWord, len) != e.digits)
        out << "digits differ: " << Describe(x, len) << "\n";
    return out.str();
}

// ---- Cases and the driver ----

std::vector<int64_t> Words64(const BigWord* p, int count) {
    return std::vector<int64_t>(p, p + count);
}

// One case of a row, with its operands: runs the operation (on a team, at
// a kernel level) into a result, and checks a result against GMP.
struct EdgeWork {
    std::function<std::vector<int64_t>(ThreadTeam* team, KernelLevel level)> run;
    std::function<std::string(const std::vector<int64_t>& result)> check;
};

struct EdgeRow {
    std::string name;
    // Feature positions first .. last are valid; the lengths leave a
    // remainder tail after the last full chunk, which tail lies inside.
    int first, last, tail;
    // The block starts on a team of size threads, as feature positions.
    std::function<std::vector<int>(int size)> starts;
    // One feature per case, where only one can count.
    bool single;
    // The operation takes a kernel level.
    bool levels;
    std::function<EdgeWork(const std::vector<int>& at)> make;
};

void PrintTo(const EdgeRow& row, std::ostream* os) {
    *os << row.name;
}

struct EdgeCase {
    std::string name;
    std::vector<int> at;
    // The team sizes it runs on besides one thread: all, or for a case of
    // one feature those whose cut has a block start at or just after it.
    std::vector<int> teams{std::begin(kTeamSizes), std::end(kTeamSizes)};
};

// The first word, the last, a word of the remainder tail, and the words
// on either side of every block start of every team's cut.
std::vector<EdgeCase> CasesOf(const EdgeRow& row) {
    auto clip = [&](std::vector<int> at) {
        std::vector<int> kept;
        for (int p : at) {
            if (p >= row.first && p <= row.last) kept.push_back(p);
        }
        std::sort(kept.begin(), kept.end());
        kept.erase(std::unique(kept.begin(), kept.end()), kept.end());
        return kept;
    };
    std::vector<EdgeCase> cases = {{"first word", {row.first}},
                                   {"last word", {row.last}},
                                   {"remainder tail", {row.tail}}};
    std::vector<int> starts;
    // For a case of one feature: the positions at a block start and just
    // before it, each with the team sizes whose cut puts a start there.
    std::map<int, std::set<int>> singles;
    for (const int size : kTeamSizes) {
        const std::vector<int> s = row.starts(size);
        starts.insert(starts.end(), s.begin(), s.end());
        for (const int by : {-1, 0}) {
            for (const int p : clip(Shifted(s, by)))
                singles[p].insert(size);
        }
    }
    if (row.single) {
        for (const auto& [p, sizes] : singles)
            cases.push_back({"at " + std::to_string(p), {p}, {sizes.begin(), sizes.end()}});
        return cases;
    }
    for (const int by : {-1, 0, 1}) {
        const std::vector<int> at = clip(Shifted(starts, by));
        if (!at.empty()) {
            cases.push_back(
                {std::string("every block start") + (by < 0 ? " - 1" : by > 0 ? " + 1" : ""), at});
        }
    }
    return cases;
}

void RunRow(const EdgeRow& row) {
    const std::vector<KernelLevel> levels =
        row.levels ? SupportedKernels() : std::vector<KernelLevel>{KernelLevel::kScalar};
    for (const EdgeCase& c : CasesOf(row)) {
        SCOPED_TRACE(row.name + ": " + c.name);
        EdgeWork work = row.make(c.at);
        const std::vector<int64_t> reference = work.run(nullptr, KernelLevel::kScalar);
        if (testing::Test::HasFatalFailure()) return;
        const std::string wrong = work.check(reference);
        ASSERT_EQ(wrong, "") << "one thread, scalar";
        for (const int size : c.teams) {
            for (const KernelLevel level : levels) {
                const std::vector<int64_t> got = work.run(TeamOf(size), level);
                if (testing::Test::HasFatalFailure()) return;
                if (got == reference) continue;
                size_t k = 0;
                while (k < got.size() && k < reference.size() && got[k] == reference[k])
                    ++k;
                FAIL() << "team " << size << " " << KernelLevelName(level) << ": element " << k
                       << " is " << (k < got.size() ? got[k] : -1) << ", not "
                       << (k < reference.size() ? reference[k] : -1);
            }
        }
    }
}

// A number of len digits: sign, exponent, every digit background.
Num Filled(int len, int sign, int32_t exponent, int32_t background) {
    Num x(len);
    SetBigSign(x.data(), sign);
    SetBigExponent(x.data(), exponent);
    std::fill(x.data() + kFirstDigitWord, x.data() + kFirstDigitWord + len, background);
    return x;
}

Exact ExactOf(const BigWord* x, int len) {
    return Exact{BigSign(x), BigExponent(x) - (len - 1), DigitsValue(x + kFirstDigitWord, len)};
}

// ---- Additions and subtractions ----

// Lengths whose plan gives every team its most blocks (64 of 4096 places),
// with 13 places after the last full chunk of 128; the cancelling
// subtraction's length passes the 2^15 words its first difference looks
// at alone by as many again, so that the rest goes to the team.
constexpr int kSumLen = 2109 * 128 + 13;
constexpr int kCancelLen = 512 * 128 + 13;
constexpr int kShift = kSumLen / 3 + 5;

// The sum or difference that a + b or a - b must give, from GMP: equal
// exponents and signs, so the magnitudes add or subtract as integers; the
// sum of the digits' sums (differences) at their weights, when they run in
// few runs.
Exact SumOf(const Num& a, const Num& b, bool subtract, int len) {
    assert(a.exponent() == b.exponent() && a.sign() == 1 && b.sign() == 1);
    const BigWord* ad = a.data() + kFirstDigitWord;
    const BigWord* bd = b.data() + kFirstDigitWord;
    std::vector<int32_t> each(static_cast<size_t>(len));
    int runs = 1;
    for (int k = 0; k < len; ++k) {
        each[size_t(k)] = subtract ? ad[k] - bd[k] : ad[k] + bd[k];
        runs += k > 0 && each[size_t(k)] != each[size_t(k) - 1];
    }
    mpz_class Z;
    if (runs <= 8) {
        Z = RadixValue(each.data(), len);
    } else {
        const mpz_class A = DigitsValue(ad, len), B = DigitsValue(bd, len);
        Z = subtract ? mpz_class(A - B) : mpz_class(A + B);
    }
    return Exact{sgn(Z), a.exponent() - (len - 1), abs(Z)}.At(len);
}

// Runs a + b or a - b into a fresh number and in place over a copy of a;
// both must agree.
std::vector<int64_t> RunSum(const Num& a, const Num& b, bool subtract, ThreadTeam* team,
                            KernelLevel level) {
    const int len = a.len();
    auto op = subtract ? BigSub : BigAdd;
    Num out(len, 77), inPlace = a;
    op(len, R, a.data(), b.data(), out.data(), team, level);
    op(len, R, inPlace.data(), b.data(), inPlace.data(), team, level);
    EXPECT_TRUE(out.GuardsIntact() && inPlace.GuardsIntact());
    EXPECT_EQ(out.words(), inPlace.words()) << "in place";
    return Words64(out.data(), int(BigWords(len)));
}

// a + b or a - b, the features made by feature(a, b, p).
EdgeRow SumRow(std::string name, int len, int first, bool subtract, bool single,
               std::function<void(Num& a, Num& b)> background,
               std::function<void(Num& a, Num& b, int p)> feature,
               std::function<std::vector<int>(int size)> starts) {
    EdgeRow row{std::move(name), first, len - 1, len - 6, std::move(starts), single, true, {}};
    row.make = [=](const std::vector<int>& at) {
        auto a = std::make_shared<Num>(len), b = std::make_shared<Num>(len);
        background(*a, *b);
        for (int p : at)
            feature(*a, *b, p);
        return EdgeWork{[=](ThreadTeam* team, KernelLevel level) {
                            return RunSum(*a, *b, subtract, team, level);
                        },
                        [=](const std::vector<int64_t>& r) {
                            WordVector words(r.begin(), r.end());
                            return Differs(words.data(), len, SumOf(*a, *b, subtract, len));
                        }};
    };
    return row;
}

// z = x + (y shifted by shift) or x - (y shifted), in place over y: the
// phases of shift places from the last digit up. The digits and the
// returned count (carry out, or leading zeros removed) are the result.
EdgeRow ShiftedRow(std::string name, bool subtract, int first, int32_t xBackground,
                   int32_t yBackground,
                   std::function<void(BigWord* x, BigWord* y, int p)> feature) {
    const int len = kSumLen;
    const int s = kShift;
    EdgeRow row{std::move(name), first, len - 1, len - 6,
                [=](int size) { return SumStarts(len, s, size); }, false, true, {}};
    row.make = [=](const std::vector<int>& at) {
        auto x = std::make_shared<WordVector>(size_t(len), xBackground);
        auto y = std::make_shared<WordVector>(size_t(len), yBackground);
        for (int p : at)
            feature(x->data(), y->data(), p);
        return EdgeWork{
            [=](ThreadTeam* team, KernelLevel level) {
                GuardedBuffer<BigWord> z(size_t(len), -7);
                std::copy(y->begin(), y->end(), z.data());
                const int count =
                    subtract ? BigMagnitudeSub(len, R, s, x->data(), z.data(), z.data(), team, level)
                             : BigMagnitudeAdd(len, R, s, x->data(), z.data(), z.data(), team, level);
                EXPECT_TRUE(z.GuardsIntact());
                std::vector<int64_t> r = Words64(z.data(), len);
                r.push_back(count);
                return r;
            },
            [=](const std::vector<int64_t>& r) {
                const mpz_class X = DigitsValue(x->data(), len);
                const mpz_class Y = DigitsValue(y->data(), len) / PowR(s);
                mpz_class Z = subtract ? mpz_class(X - Y) : mpz_class(X + Y);
                int64_t count = 0;
                if (!subtract && Z >= PowR(len)) {
                    Z /= R;
                    count = 1;
                } else if (subtract) {
                    count = Z == 0 ? len : len - PlacesOf(Z);
                    Z *= PowR(count == len ? 0 : count);
                }
                WordVector digits(r.begin(), r.end() - 1);
                std::string wrong;
                if (r.back() != count) wrong += "count " + std::to_string(r.back()) + "\n";
                if (DigitsValue(digits.data(), len) != Z) wrong += "digits differ\n";
                return wrong;
            }};
    };
    return row;
}

std::vector<EdgeRow> SumRows() {
    const int len = kSumLen;
    auto plain = [=](int size) { return SumStarts(len, len, size); };
    // The one carry: made at p, it runs through p - 1 and ends at p - 2.
    auto carry = [](Num& a, Num& b, int p) {
        a.data()[kFirstDigitWord + p] = 9000;
        b.data()[kFirstDigitWord + p] = 2000;
        if (p >= 1) {
            a.data()[kFirstDigitWord + p - 1] = 5000;
            b.data()[kFirstDigitWord + p - 1] = 4999;
        }
    };
    // The one borrow, the same way.
    auto borrow = [](Num& a, Num& b, int p) {
        a.data()[kFirstDigitWord + p] = 1000;
        b.data()[kFirstDigitWord + p] = 2000;
        if (p >= 1) a.data()[kFirstDigitWord + p - 1] = b.data()[kFirstDigitWord + p - 1] = 3000;
    };
    auto make = [](int32_t a0, int32_t aBackground, int32_t b0, int32_t bBackground) {
        return [=](Num& a, Num& b) {
            const int n = a.len();
            a = Filled(n, 1, 3, aBackground);
            b = Filled(n, 1, 3, bBackground);
            a.data()[kFirstDigitWord] = BigWord(a0);
            b.data()[kFirstDigitWord] = BigWord(b0);
        };
    };
    // The first word where a and b differ, a + 1 or a - 1 of b's digit,
    // from which the subtraction starts: in the 2^15 words looked at alone,
    // at their end, or in the blocks of the team that looks at the rest.
    // The digits after it differ too (a difference of 3087 in each), so that
    // the difference, moved to the front over the p zeros before it, is
    // nonzero in every word it moves.
    const int words = int(BigWords(kCancelLen));
    const int serial = kFirstDigitWord + kParallelMin;
    auto cancelStarts = [=](int size) {
        std::vector<int> starts =
            Shifted(Cuts(words - serial, PartsOf(words - serial, size, kCarryGrain)),
                    serial - kFirstDigitWord);
        starts.push_back(serial - kFirstDigitWord);
        return starts;
    };
    auto differ = [](Num& a, Num& b, int p) {
        const bool aLarger = p % 2 == 1;
        a.data()[kFirstDigitWord + p] = aLarger ? 4322 : 4320;
        Num& smaller = aLarger ? b : a;
        std::fill(smaller.data() + kFirstDigitWord + 1 + p,
                  smaller.data() + kFirstDigitWord + smaller.len(), 1234);
    };
    // A carry (borrow) that runs from p to the front, through every block
    // above it: the digits before p sum to radix - 1 (differ by 0).
    auto carryToTheFront = [](Num& a, Num& b, int p) {
        std::fill(a.data() + kFirstDigitWord, a.data() + kFirstDigitWord + p, 5000);
        std::fill(b.data() + kFirstDigitWord, b.data() + kFirstDigitWord + p, 4999);
        a.data()[kFirstDigitWord + p] = 9000;
        b.data()[kFirstDigitWord + p] = 2000;
    };
    auto borrowToTheFront = [](Num& a, Num& b, int p) {
        std::fill(a.data() + kFirstDigitWord + 1, a.data() + kFirstDigitWord + p, 3000);
        std::fill(b.data() + kFirstDigitWord + 1, b.data() + kFirstDigitWord + p, 3000);
        a.data()[kFirstDigitWord + p] = 1000;
        b.data()[kFirstDigitWord + p] = 2000;
    };
    auto none = [](int) { return std::vector<int>{}; };
    // A difference moved to the front over p >= 4096 zeros goes in rounds
    // of p words on the team, each cut in ranges: digits that repeat every
    // third place, so that a word left behind differs from the one that
    // belongs there.
    auto differDense = [](Num& a, Num& b, int p) {
        a.data()[kFirstDigitWord + p] = 4322;
        for (int k = p + 1; k < b.len(); ++k)
            b.data()[kFirstDigitWord + k] = BigWord(1234 + k % 3);
    };
    auto moveStarts = [](int) {
        return std::vector<int>{4097, 5000, kCancelLen / 5, kCancelLen / 3, kCancelLen / 2 - 7};
    };
    // The shifted forms: the feature where x and y meet from position
    // shift + 1 on, and above it (x alone) a run that passes the carry or
    // borrow made at shift + 1 from p on.
    auto shiftedCarry = [](BigWord* x, BigWord* y, int p) {
        const int s = kShift;
        if (p < s + 1) {
            std::fill(x + p, x + s, 9999);
            x[s] = 9999 - y[0];
            p = s + 1;
        }
        x[p] = 9000;
        y[p - s] = 2000;
        x[p - 1] = 5000;
        y[p - 1 - s] = 4999;
    };
    auto shiftedBorrow = [](BigWord* x, BigWord* y, int p) {
        const int s = kShift;
        if (p < s + 1) {
            std::fill(x + p, x + s, 0);
            x[s] = y[0];
            p = s + 1;
        }
        x[p] = 1000;
        y[p - s] = 2000;
        x[p - 1] = 3000;
        y[p - 1 - s] = 3000;
    };
    return {
        SumRow("AddCarry", len, 0, false, false, make(1234, 1234, 4321, 4321), carry, plain),
        // Leading digits that carry out of the front: the sum is written a
        // place further on, in blocks over the places after the first.
        SumRow("AddFrontCarry", len, 2, false, false, make(6000, 1234, 5000, 4321), carry,
               [=](int size) { return SumStarts(len - 1, len, size); }),
        SumRow("SubBorrow", len, 0, true, false, make(5555, 5555, 1234, 1234), borrow, plain),
        // From the last word and the tail only: the run crosses every block
        // start of every cut.
        SumRow("AddCarryToTheFront", len, 1, false, true, make(1234, 1234, 4321, 4321),
               carryToTheFront, none),
        SumRow("SubBorrowToTheFront", len, 1, true, true, make(5555, 5555, 1234, 1234),
               borrowToTheFront, none),
        SumRow("SubFirstDifference", kCancelLen, 0, true, true, make(4321, 4321, 4321, 4321),
               differ, cancelStarts),
        SumRow("SubMovesToTheFront", kCancelLen, 4096, true, true, make(4321, 4321, 4321, 4321),
               differDense, moveStarts),
        ShiftedRow("MagnitudeAddShiftedInPlace", false, 0, 1234, 4321, shiftedCarry),
        ShiftedRow("MagnitudeSubShiftedInPlace", true, 1, 5555, 1234, shiftedBorrow),
    };
}

class SumEdges : public testing::TestWithParam<EdgeRow> {};

TEST_P(SumEdges, MatchGmpOnEveryTeam) {
    RunRow(GetParam());
}

INSTANTIATE_TEST_SUITE_P(Rows, SumEdges, testing::ValuesIn(SumRows()),
                         [](const testing::TestParamInfo<EdgeRow>& p) { return p.param.name; });

// ---- Multiplying, dividing and halving by an integer ----

constexpr int kScalarLen = 312 * 128 + 13;

// x op k into a fresh number and in place; both must agree.
EdgeRow ScalarRow(std::string name, bool single, int first, int32_t exponent,
                  std::function<void(BigWord* digits)> background,
                  std::function<void(BigWord* digits, int p)> feature,
                  std::function<std::vector<int>(int size)> starts,
                  std::function<void(const BigWord* x, BigWord* out, ThreadTeam* team)> op,
                  std::function<Exact(const BigWord* x)> expected) {
    const int len = kScalarLen;
    EdgeRow row{std::move(name), first, len - 1, len - 6, std::move(starts), single, false, {}};
    row.make = [=](const std::vector<int>& at) {
        auto x = std::make_shared<Num>(len);
        SetBigSign(x->data(), 1);
        SetBigExponent(x->data(), exponent);
        background(x->data() + kFirstDigitWord);
        for (int p : at)
            feature(x->data() + kFirstDigitWord, p);
        return EdgeWork{[=](ThreadTeam* team, KernelLevel) {
                            Num out(len, 31), inPlace = *x;
                            op(x->data(), out.data(), team);
                            op(inPlace.data(), inPlace.data(), team);
                            EXPECT_TRUE(out.GuardsIntact() && inPlace.GuardsIntact());
                            EXPECT_EQ(out.words(), inPlace.words()) << "in place";
                            return Words64(out.data(), int(BigWords(len)));
                        },
                        [=](const std::vector<int64_t>& r) {
                            WordVector words(r.begin(), r.end());
                            return Differs(words.data(), len, expected(x->data()).At(len));
                        }};
    };
    return row;
}

std::vector<EdgeRow> ScalarRows() {
    const int len = kScalarLen;
    auto fill = [=](int32_t lead, int32_t background) {
        return [=](BigWord* d) {
            std::fill(d, d + len, background);
            d[0] = BigWord(lead);
        };
    };
    auto mulStarts = [=](int size) { return Cuts(len, PartsOf(len, size, kCarryGrain)); };
    // Quotient digits 1 .. len - 1 are cut, and quotient digit j comes from
    // dividend digit j + i - 1, the i leading digits making the first
    // partial dividend. The dividend positions around the cut are those from
    // start + offset - 1 to start + offset + 1.
    auto divStarts = [=](int offset) {
        return [=](int size) {
            return Shifted(Cuts(len - 1, PartsOf(len - 1, size, kCarryGrain)), offset);
        };
    };
    auto mul = [=](int32_t k) {
        return [=](const BigWord* x, BigWord* out, ThreadTeam* team) {
            BigMulInt(len, R, x, k, out, team);
        };
    };
    auto mulExact = [=](int32_t k) {
        return [=](const BigWord* x) {
            Exact e = ExactOf(x, len);
            e.digits *= k;
            return e;
        };
    };
    auto div = [=](int32_t k) {
        return [=](const BigWord* x, BigWord* out, ThreadTeam* team) {
            BigDivInt(len, R, x, k, out, team);
        };
    };
    // The quotient truncated to len places.
    auto divExact = [=](int32_t k) {
        return [=](const BigWord* x) {
            Exact e = ExactOf(x, len);
            e.digits = e.digits * PowR(len) / k;
            e.low -= len;
            return e;
        };
    };
    // Halving: an odd digit at p hands radix/2 to the next digit down.
    auto odd = [](BigWord* d, int p) { d[p] += 1; };
    auto halve = [=](const BigWord* x, BigWord* out, ThreadTeam* team) {
        BigHalve(len, R, x, out, team);
    };
    auto halfExact = [=](const BigWord* x) {
        Exact e = ExactOf(x, len);
        e.digits = e.digits * R / 2;
        e.low -= 1;
        return e;
    };
    return {
        // x * 3 with 1111 everywhere: the one carry made at p (3334 * 3)
        // runs through p - 1 (3333 * 3 + 1) and ends at p - 2.
        ScalarRow(
            "MulIntCarry", false, 0, 2, fill(1111, 1111),
            [](BigWord* d, int p) {
                d[p] = 3334;
                if (p >= 1) d[p - 1] = 3333;
            },
            mulStarts, mul(3), mulExact(3)),
        // (0.333...3334, the 4 at p) * 3: the carry runs from p to the front,
        // through every block above it.
        ScalarRow(
            "MulIntCarryToTheFront", true, 0, 2, fill(0, 0),
            [](BigWord* d, int p) {
                std::fill(d, d + p, 3333);
                d[p] = 3334;
            },
            mulStarts, mul(3), mulExact(3)),
        // A factor of three radix places: the carry out of the 9999 at p
        // reaches three places up.
        ScalarRow(
            "MulIntWideCarry", false, 0, 2, fill(1, 0), [](BigWord* d, int p) { d[p] = 9999; },
            mulStarts, mul(123456789), mulExact(123456789)),
        // x / 3 with x = 3 and zeros: the one remainder starts at p and goes
        // on to the last digit.
        ScalarRow(
            "DivIntRemainder", false, 0, -4, fill(3, 0), [](BigWord* d, int p) { d[p] += 1; },
            divStarts(1), div(3), divExact(3)),
        // A divisor of two radix places, past the three leading digits: a
        // block reads two dividend digits past the end of its quotient digits,
        // which in place the next block writes.
        ScalarRow(
            "DivIntLookAhead", false, 0, 0, fill(1, 0),
            [](BigWord* d, int p) { d[p] = p == 0 ? 2 : 5000; }, divStarts(2), div(12345678),
            divExact(12345678)),
        ScalarRow(
            "HalveOddDigit", false, 0, 1, fill(2468, 2468), odd,
            [=](int size) { return Shifted(mulStarts(size), 0); }, halve,
            [=](const BigWord* x) {
                Exact e = ExactOf(x, len);
                e.digits /= 2;
                return e;
            }),
        // A leading 1: the half keeps every digit, one place further on.
        ScalarRow(
            "HalveExact", false, 1, 1, fill(1, 2468), odd,
            [=](int size) { return Cuts(len - 1, PartsOf(len - 1, size, kCarryGrain)); }, halve,
            halfExact),
    };
}

class ScalarEdges : public testing::TestWithParam<EdgeRow> {};

TEST_P(ScalarEdges, MatchGmpOnEveryTeam) {
    RunRow(GetParam());
}

INSTANTIATE_TEST_SUITE_P(Rows, ScalarEdges, testing::ValuesIn(ScalarRows()),
                         [](const testing::TestParamInfo<EdgeRow>& p) { return p.param.name; });

// ---- Rounding, copying and the decimal text ----

std::vector<EdgeRow> FillRows() {
    const int len = kScalarLen;
    constexpr int kKeep = 1001;
    std::vector<EdgeRow> rows;
    // Rounding to kKeep digits: 9999 before the rounding digit 5000, so the
    // carry leaves the front; the digits after it, zero but the one nonzero
    // digit at p, are cleared on the team.
    {
        const int count = len - kKeep - 1;
        EdgeRow row{"RoundClearsTheRest", kKeep + 1, len - 1, len - 6,
                    [=](int size) {
                        return Shifted(Cuts(count, PartsOf(count, size, kCoarseGrain)), kKeep + 1);
                    },
                    false, false, {}};
        row.make = [=](const std::vector<int>& at) {
            auto x = std::make_shared<Num>(Filled(len, -1, 6, 0));
            BigWord* d = x->data() + kFirstDigitWord;
            std::fill(d, d + kKeep, 9999);
            d[kKeep] = 5000;
            for (int p : at)
                d[p] = 1357;
            return EdgeWork{[=](ThreadTeam* team, KernelLevel) {
                                Num y = *x;
                                BigRound(len, R, kKeep, y.data(), team);
                                EXPECT_TRUE(y.GuardsIntact());
                                return Words64(y.data(), int(BigWords(len)));
                            },
                            [=](const std::vector<int64_t>& r) {
                                Exact e = ExactOf(x->data(), len);
                                e.digits = e.digits / PowR(len - kKeep) + 1;
                                e.low += len - kKeep;
                                WordVector words(r.begin(), r.end());
                                return Differs(words.data(), len, e.At(len));
                            }};
        };
        rows.push_back(row);
    }
    // Copying BigWords(len) words: the one nonzero word at p. The copy is
    // its source, word for word.
    {
        const int words = int(BigWords(len));
        EdgeRow row{"CopyMovesEveryWord", 0, words - 1, words - 6,
                    [=](int size) { return Cuts(words, PartsOf(words, size, kCoarseGrain)); },
                    false, false, {}};
        row.make = [=](const std::vector<int>& at) {
            auto x = std::make_shared<Num>(len);
            for (int p : at)
                x->data()[p] = BigWord(4321 + p % 1000);
            return EdgeWork{[=](ThreadTeam* team, KernelLevel) {
                                Num out(len, 77);
                                BigCopy(len, x->data(), out.data(), team);
                                EXPECT_TRUE(out.GuardsIntact());
                                return Words64(out.data(), words);
                            },
                            [=](const std::vector<int64_t>& r) {
                                return r == Words64(x->data(), words) ? "" : "not the source";
                            }};
        };
        rows.push_back(row);
    }
    // The text of 3 and zeros, the one digit 0042 at p (its own leading
    // zeros among the characters); GMP writes the same digits in decimal.
    {
        EdgeRow row{"TextOfEveryDigit", 0, len - 1, len - 6,
                    [=](int size) {
                        return Shifted(Cuts(len - 1, PartsOf(len, size, kCoarseGrain)), 1);
                    },
                    false, false, {}};
        row.make = [=](const std::vector<int>& at) {
            auto x = std::make_shared<Num>(Filled(len, 1, 5, 0));
            x->data()[kFirstDigitWord] = 3;
            for (int p : at)
                x->data()[kFirstDigitWord + p] = 42;
            return EdgeWork{[=](ThreadTeam* team, KernelLevel) {
                                GuardedBuffer<char> text(size_t(4 * len + 16), 'Z');
                                BigToText(len, 4, x->data(), text.data(), team);
                                EXPECT_TRUE(text.GuardsIntact());
                                const size_t n = strnlen(text.data(), text.size());
                                EXPECT_LT(n, text.size());
                                return std::vector<int64_t>(text.data(), text.data() + n);
                            },
                            [=](const std::vector<int64_t>& r) {
                                const std::string digits =
                                    DigitsValue(x->data() + kFirstDigitWord, len).get_str();
                                const long places = long(digits.size()) - 1 + 4 * (x->exponent() - len + 1);
                                const std::string expected =
                                    digits.substr(0, 1) + "." + digits.substr(1) + "e" +
                                    std::to_string(places);
                                return std::string(r.begin(), r.end()) == expected ? ""
                                                                                     : "text differs";
                            }};
        };
        rows.push_back(row);
    }
    return rows;
}

class FillEdges : public testing::TestWithParam<EdgeRow> {};

TEST_P(FillEdges, MatchGmpOnEveryTeam) {
    RunRow(GetParam());
}

INSTANTIATE_TEST_SUITE_P(Rows, FillEdges, testing::ValuesIn(FillRows()),
                         [](const testing::TestParamInfo<EdgeRow>& p) { return p.param.name; });

// ---- The spread and the gather's carries ----

constexpr int kEdgeNfft = 1 << 16;

std::vector<int64_t> Elements(const double* D, int count) {
    std::vector<int64_t> v;
    for (int j = 0; j < count; ++j) {
        const auto e = static_cast<int64_t>(D[j]);
        EXPECT_EQ(double(e), D[j]) << "element " << j;
        v.push_back(e);
    }
    return v;
}

// Coefficients c[0 .. nfft] (c[0] the leading product, the wrap element) as
// the backward-transformed array of a product: c[nfft] folded onto c[0].
std::vector<double> ProductArray(const std::vector<double>& c, int32_t exponent) {
    const int nfft = int(c.size()) - 1;
    const double unscale = nfft / 2.0;
    std::vector<double> D(size_t(nfft) + 2);
    D[0] = exponent;
    D[1] = (c[0] + c[size_t(nfft)]) * unscale;
    for (int k = 1; k < nfft; ++k)
        D[size_t(k) + 1] = c[size_t(k)] * unscale;
    D[size_t(nfft) + 1] = c[0];
    return D;
}

std::vector<EdgeRow> TransformRows() {
    constexpr int nfft = kEdgeNfft;
    std::vector<EdgeRow> rows;
    // The spread of digits 1234 (a negative number), the one balancing
    // carry made by the 7000 at digit p, passed on by the 4999 above it:
    // element j holds digit j - 1, and only the first nfft/2 + 1 are taken.
    {
        const int m = nfft / 2 + 1;
        const int len = m + 13;
        EdgeRow row{"SpreadBalancingCarry", 0, m - 1, m - 6,
                    [=](int size) { return Cuts(nfft, PartsOf(nfft, size, kCoarseGrain)); }, false,
                    true, {}};
        row.make = [=](const std::vector<int>& at) {
            auto x = std::make_shared<Num>(Filled(len, -1, 7, 1234));
            for (int p : at) {
                x->data()[kFirstDigitWord + p] = 7000;
                if (p >= 1) x->data()[kFirstDigitWord + p - 1] = 4999;
            }
            return EdgeWork{
                [=](ThreadTeam* team, KernelLevel level) {
                    Doubles D(size_t(nfft) + 2);
                    BigToFftArray(len, R, nfft, 0, x->data(), D.data(), team, level);
                    EXPECT_TRUE(D.GuardsIntact());
                    return Elements(D.data(), nfft + 2);
                },
                [=](const std::vector<int64_t>& D) {
                    std::ostringstream wrong;
                    const BigWord* d = x->data() + kFirstDigitWord;
                    if (D[0] != 7 || D[size_t(nfft) + 1] != -d[0] || D[1] != d[0])
                        wrong << "exponent term, wrap element or element 1\n";
                    if (D[2] < 0 || D[2] > R) wrong << "element 2 out of range\n";
                    for (int j = 3; j <= nfft; ++j) {
                        if (j > m ? D[size_t(j)] != 0
                                  : D[size_t(j)] < -R / 2 || D[size_t(j)] >= R / 2)
                            wrong << "element " << j << " is " << D[size_t(j)] << "\n";
                    }
                    if (RadixValue(D.data() + 1, m) != DigitsValue(d, m)) wrong << "value differs\n";
                    return wrong.str();
                }};
        };
        rows.push_back(row);
    }
    // The gather of integer coefficients 1234 (plus 0.2) into nfft + 2
    // digits: the one carry made by the 12345 at place p runs through the
    // 9999 at p - 1. The places 1 .. nfft are carried in blocks of four
    // chains for each group of the grain; with a leading 9999 that the carry
    // out of place 1 overflows, the digits then move one place on, in
    // blocks of their own. The vector carries split each coefficient into
    // balanced parts: a 7000 alone borrows from the place above (7000 =
    // radix - 3000), through the chain that leaves a block at its first place.
    auto carry = [](std::vector<double>& c, int p) {
        c[size_t(p)] = 12345.2;
        c[size_t(p) - 1] = 9999;
    };
    auto borrow = [](std::vector<double>& c, int p) { c[size_t(p)] = 7000.2; };
    struct GatherRow {
        const char* name;
        bool overflow;
        std::function<void(std::vector<double>& c, int p)> feature;
    };
    for (const GatherRow& g : {GatherRow{"GatherCarry", false, carry},
                               GatherRow{"GatherCarryThenShift", true, carry},
                               GatherRow{"GatherBalancedBorrow", false, borrow}}) {
        const bool overflow = g.overflow;
        const auto feature = g.feature;
        const int len = nfft + 2;
        auto starts = [=](int size) {
            const int places = nfft;
            std::vector<int> s =
                Shifted(Cuts(places, 4 * PartsOf(places, size, kCarryGrain)), 1);
            if (overflow) {
                const std::vector<int> shift = Cuts(len - 1, PartsOf(len - 1, size, kCarryGrain));
                s.insert(s.end(), shift.begin(), shift.end());
            }
            return s;
        };
        EdgeRow row{g.name, 2, nfft, nfft - 5, starts, false, true, {}};
        row.make = [=](const std::vector<int>& at) {
            std::vector<double> c(size_t(nfft) + 1, 1234.2);
            c[0] = overflow ? 9999 : 7;
            c[1] = overflow ? 12345.2 : 1234.2;
            for (int p : at)
                feature(c, p);
            auto D = std::make_shared<std::vector<double>>(ProductArray(c, 3));
            std::vector<int64_t> rounded;
            for (double v : c)
                rounded.push_back(std::llround(v));
            return EdgeWork{
                [=](ThreadTeam* team, KernelLevel level) {
                    std::vector<double> work = *D;
                    Num out(len, 55);
                    const double distance =
                        BigFromFftArray(len, R, nfft, work.data(), out.data(), team, level);
                    EXPECT_TRUE(out.GuardsIntact());
                    std::vector<int64_t> r = Words64(out.data(), int(BigWords(len)));
                    int64_t bits;
                    std::memcpy(&bits, &distance, sizeof bits);
                    r.push_back(bits);
                    return r;
                },
                [=](const std::vector<int64_t>& r) {
                    double distance;
                    std::memcpy(&distance, &r.back(), sizeof distance);
                    const mpz_class N = RadixValue(rounded.data(), nfft + 1);
                    const Exact e{1, 3 - nfft, N};
                    WordVector words(r.begin(), r.end() - 1);
                    std::string wrong = Differs(words.data(), len, e.At(len));
                    if (!(distance > 0.19 && distance < 0.21)) wrong += "distance\n";
                    return wrong;
                }};
        };
        rows.push_back(row);
    }
    return rows;
}

class TransformEdges : public testing::TestWithParam<EdgeRow> {};

TEST_P(TransformEdges, MatchGmpOnEveryTeam) {
    RunRow(GetParam());
}

INSTANTIATE_TEST_SUITE_P(Rows, TransformEdges, testing::ValuesIn(TransformRows()),
                         [](const testing::TestParamInfo<EdgeRow>& p) { return p.param.name; });

}  // namespace
}  // namespace wexal::test
