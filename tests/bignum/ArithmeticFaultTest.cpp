// Arithmetic that fails ends: a product whose coefficients stray past the
// rounding limit reports the fault from its own gather, in every product
// form, and a Newton driver whose steps are never accepted gives up after
// a few rejections in a row instead of looping.
#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <utility>
#include <ostream>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "bignum/bignum.h"
#include "tests/bignum/ProductSupport.h"
#include "tests/support/TestSupport.h"

namespace wexal::test {
namespace {

constexpr int R = kRadix;

// The seams of a context, recorded: every gather seen, and every fault with
// the number of gathers made when it came.
struct Seams {
    // Called with each backward-transformed array; may change it.
    std::function<void(int nfft, double* D)> alter;
    int gathers = 0;
    std::vector<ArithmeticFault> faults;
    std::vector<int> faultAt;

    void Attach(ProductContext& ctx) {
        ctx.beforeGatherContext = this;
        ctx.beforeGather = [](void* self, int nfft, double* D) {
            auto& s = *static_cast<Seams*>(self);
            ++s.gathers;
            if (s.alter) s.alter(nfft, D);
        };
        ctx.onFaultContext = this;
        ctx.onFault = [](void* self, ArithmeticFault fault) {
            auto& s = *static_cast<Seams*>(self);
            s.faults.push_back(fault);
            s.faultAt.push_back(s.gathers);
        };
    }
};

// One product form at nfft with the context's arrays; checked forms (in
// parts when the whole one fails) run with every product checked.
struct FormCase {
    const char* name;
    bool checked;
    std::function<void(int nfft, ProductContext& ctx)> run;
};

// The operands: two random numbers of nfft + 2 digits.
struct Operands {
    explicit Operands(int nfft) : len(nfft + 2), a(len), b(len), out(len), scratch(len), cross(len) {
        std::mt19937_64 rng{uint64_t(nfft)};
        RandomNumber(rng, len, Shape::kRandom, 5, a.data());
        RandomNumber(rng, len, Shape::kRandom, 5, b.data());
    }
    int len;
    Num a, b, out, scratch, cross;
};

const FormCase kForms[] = {
    {"Product", false,
     [](int nfft, ProductContext& ctx) {
         Operands o(nfft);
         BigProduct(o.len, R, o.a.data(), o.b.data(), o.out.data(), nfft, ctx.fftArray1,
                    ctx.fftArray2, ctx);
     }},
    {"Square", false,
     [](int nfft, ProductContext& ctx) {
         Operands o(nfft);
         BigSquare(o.len, R, o.a.data(), o.out.data(), nfft, ctx.fftArray1, ctx);
     }},
    {"Held", false,
     [](int nfft, ProductContext& ctx) {
         Operands o(nfft);
         BigProduct(o.len, R, o.a.data(), o.b.data(), o.out.data(), nfft, ctx.fftArray1,
                    ctx.fftArray2, ctx);
         BigProductTransformed(o.len, R, ctx.fftArray1, 0, o.b.data(), o.out.data(), nfft,
                               ctx.fftArray2, ctx);
     }},
    {"Mul", false,
     [](int nfft, ProductContext& ctx) {
         Operands o(nfft);
         BigMul(o.len, R, o.a.data(), o.b.data(), o.out.data(), o.scratch.data(), nfft, ctx);
     }},
    {"ProductInParts", true,
     [](int nfft, ProductContext& ctx) {
         Operands o(nfft);
         ctx.crossProduct = o.cross.data();
         BigProduct(o.len, R, o.a.data(), o.b.data(), o.a.data(), nfft, ctx.fftArray1,
                    ctx.fftArray2, ctx);
         ctx.crossProduct = nullptr;
     }},
};

void PrintTo(const FormCase& c, std::ostream* os) {
    *os << c.name;
}

class GatherFault : public testing::TestWithParam<FormCase> {};

// The first gather of the form is pushed off its integer: by less than the
// limit nothing is reported; by more, the fault comes from that very gather
// (before any other is made), with the distance in maxRoundingError. A
// checked form whose whole product fails its check is taken in parts, and
// the push then lands in the first of the parts' products.
TEST_P(GatherFault, ComesFromTheGatherBeyondTheLimit) {
    const FormCase& form = GetParam();
    constexpr int kNfft = 256;
    for (const double push : {0.2, 0.3, 0.49}) {
        SCOPED_TRACE(std::to_string(push));
        Workspace ws(kNfft);
        Doubles D1(kNfft + 2), D2(kNfft + 2), D3(kNfft + 2);
        ProductContext& ctx = ws.Context(D1.data(), D2.data(), D3.data());
        if (form.checked) {
            ctx.largestWholeNfft = 1;
            ctx.wholeDistanceLimit = -1;
        }
        Seams seams;
        seams.alter = [&](int nfft, double* D) {
            if (seams.gathers == 1) D[9] += push * (nfft / 2);
        };
        seams.Attach(ctx);
        form.run(kNfft, ctx);
        EXPECT_NEAR(ctx.maxRoundingError, push, 1e-6);
        if (push < ProductContext::kRoundingLimit) {
            EXPECT_TRUE(seams.faults.empty());
        } else {
            ASSERT_EQ(seams.faults.size(), 1u);
            EXPECT_EQ(seams.faults[0], ArithmeticFault::kRounding);
            EXPECT_EQ(seams.faultAt[0], 1);
        }
        EXPECT_TRUE(D1.GuardsIntact() && D2.GuardsIntact() && D3.GuardsIntact());
    }
}

INSTANTIATE_TEST_SUITE_P(Forms, GatherFault, testing::ValuesIn(kForms),
                         [](const testing::TestParamInfo<FormCase>& p) { return p.param.name; });

// A coefficient that is not a number has no integer, and the gather that
// reads one measures an infinite distance: an unchecked product reports the
// rounding fault from that gather, and a checked one
// fails its check and is taken in parts, with the digits of the product
// without the NaN (and no fault). The NaN goes into the first, a middle and
// the last coefficient the places are carried from, and into the tail that
// weighs into the carry of a shorter product, at every kernel level (the
// vector carries and the scalar ones), on one thread and a team; the
// residuals' gather the same.
class NotANumber : public testing::TestWithParam<KernelLevel> {};

TEST_P(NotANumber, FailsTheCheck) {
    constexpr int kNfft = 4096;
    constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
    struct Form {
        const char* name;
        int len;
    };
    // A full product, and one of nfft/4 digits whose gather weighs the
    // coefficients below its last place into a carry.
    for (const Form form : {Form{"full", kNfft + 2}, Form{"short", kNfft / 4}}) {
        const int len = form.len;
        // Elements of D: place k is carried from D[k + 1 - F] (F = 0 or 1),
        // so 2 .. len - 1 are carried; the tail starts at len + 1 - F.
        std::vector<int> positions = {2, len / 2, len - 1};
        if (len < kNfft) positions.push_back(len + 2);
        for (ThreadTeam* team : {static_cast<ThreadTeam*>(nullptr), SharedTeam(4)}) {
            for (const bool checked : {false, true}) {
                for (const int j : positions) {
                    SCOPED_TRACE(std::string(form.name) + (team ? " team" : " one thread") +
                                 (checked ? " checked" : " unchecked") + " element " +
                                 std::to_string(j));
                    std::mt19937_64 rng{uint64_t(len)};
                    Num a(len), b(len), plain(len), planted(len);
                    RandomNumber(rng, len, Shape::kRandom, 5, a.data());
                    RandomNumber(rng, len, Shape::kRandom, 5, b.data());
                    const auto multiply = [&](Num& out, int at) {
                        Workspace ws(kNfft, team, GetParam());
                        Doubles D1(kNfft + 2), D2(kNfft + 2), D3(kNfft + 2);
                        ProductContext& ctx = ws.Context(D1.data(), D2.data(), D3.data());
                        if (checked) ctx.largestWholeNfft = 1;
                        Seams seams;
                        seams.alter = [&](int, double* D) {
                            if (at > 0 && seams.gathers == 1) D[at] = kNaN;
                        };
                        seams.Attach(ctx);
                        BigProduct(len, R, a.data(), b.data(), out.data(), kNfft, D1.data(),
                                   D2.data(), ctx);
                        EXPECT_TRUE(D1.GuardsIntact() && D2.GuardsIntact() && D3.GuardsIntact());
                        EXPECT_TRUE(out.GuardsIntact());
                        return std::make_pair(seams, ctx.maxRoundingError);
                    };
                    const auto [none, plainDistance] = multiply(plain, 0);
                    ASSERT_TRUE(none.faults.empty());
                    const auto [seams, distance] = multiply(planted, j);
                    if (!checked) {
                        ASSERT_EQ(seams.faults,
                                  std::vector<ArithmeticFault>{ArithmeticFault::kRounding});
                        EXPECT_EQ(seams.faultAt[0], 1);
                        EXPECT_EQ(distance, std::numeric_limits<double>::infinity());
                        continue;
                    }
                    // Rejected, and taken again in parts: one gather more.
                    EXPECT_TRUE(seams.faults.empty());
                    EXPECT_EQ(seams.gathers, 2);
                    EXPECT_LT(distance, ProductContext::kWholeDistanceLimit);
                    EXPECT_EQ(planted.words(), plain.words());
                }
            }
        }
    }
}

// The residuals' gather: a checked residual with a NaN is not settled (and
// is then taken another way), an unchecked one reports the fault.
TEST_P(NotANumber, FailsTheResidualsCheck) {
    constexpr int L = 1024;
    constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
    std::mt19937_64 rng(11);
    Num a(L / 2 + 1), b(L + 1), out(L + 2), q(L + 2);
    RandomNumber(rng, L / 2 + 1, Shape::kRandom, 3, a.data());
    RandomNumber(rng, L + 1, Shape::kRandom, 3, b.data());
    // q: the product to L + 2 digits, whose residual is small.
    SetTruncated(ValueOf(a.data(), L / 2 + 1) * ValueOf(b.data(), L + 1), L + 2, q.data());
    for (const bool checked : {false, true}) {
        for (const int j : {0, 2, L / 2, L}) {
            SCOPED_TRACE(std::string(checked ? "checked" : "unchecked") + " element " +
                         std::to_string(j));
            Workspace ws(2 * L, SharedTeam(4), GetParam());
            Doubles D1(L + 2), D2(L + 2);
            ProductContext& ctx = ws.Context(D1.data(), D2.data());
            if (checked) ctx.largestWholeNfft = 1;
            Seams seams;
            seams.alter = [&](int, double* D) {
                if (j > 0) D[j] = kNaN;
            };
            seams.Attach(ctx);
            const bool settled = BigResidualProduct(L + 2, R, q.data(), L + 2, nullptr, a.data(),
                                                    L / 2 + 1, b.data(), L + 1, out.data(), L,
                                                    D1.data(), D2.data(), nullptr, ctx);
            if (j == 0) {
                // Without the NaN, the residual settles.
                EXPECT_TRUE(settled);
                EXPECT_TRUE(seams.faults.empty());
            } else if (checked) {
                EXPECT_FALSE(settled);
                EXPECT_TRUE(seams.faults.empty());
            } else {
                EXPECT_EQ(seams.faults, std::vector<ArithmeticFault>{ArithmeticFault::kRounding});
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Levels, NotANumber, testing::ValuesIn(SupportedKernels()), LevelParamName);

struct DriverCase {
    const char* name;
    char op;  // 'i' reciprocal, 's' square root, 'f' square root from known digits
};

void PrintTo(const DriverCase& c, std::ostream* os) {
    *os << c.name;
}

class NewtonGivesUp : public testing::TestWithParam<DriverCase> {};

// Products of 64 doubles or more come out one unit wrong in their third
// coefficient: still integers, so no rounding fault, but every step from
// there on is rejected. The driver repeats the step at the same precision
// kNewtonMostRejections times, then reports the convergence fault once and
// returns kNewtonNoConvergence. Unharmed, it faults never.
TEST_P(NewtonGivesUp, AfterAFewRejectionsInARow) {
    const DriverCase& c = GetParam();
    constexpr int kNfft = 1024;
    constexpr int kLen = kNfft + 2;
    for (const bool harm : {false, true}) {
        SCOPED_TRACE(harm ? "harmed" : "unharmed");
        Workspace ws(kNfft);
        Doubles D1(kNfft + 2), D2(kNfft + 2), D3(kNfft + 2);
        ProductContext& ctx = ws.Context(D1.data(), D2.data(), D3.data());
        Seams seams;
        bool harming = harm && c.op != 'f';
        seams.alter = [&](int nfft, double* D) {
            if (harming && nfft >= 64) D[3] += nfft / 2;
        };
        seams.Attach(ctx);
        // A driver that does not give up is stopped by the observer, so that
        // the test fails instead of hanging.
        std::vector<std::pair<int, bool>> steps;
        NewtonObserver observer{[](void* v, int d, int, int, bool accepted) {
                                    auto& record =
                                        *static_cast<std::vector<std::pair<int, bool>>*>(v);
                                    record.push_back({d, accepted});
                                    if (record.size() > 100) throw std::runtime_error("no end");
                                },
                                &steps};
        Num x(kLen), y(kLen), t(kLen), u(kLen);
        BigFromText(kLen, 4, "2.7182818284590452353602874713527", x.data());
        int result = 0;
        if (c.op == 'i') {
            result = BigInv(kLen, R, x.data(), y.data(), t.data(), u.data(), kNfft, ctx, &observer);
        } else if (c.op == 's') {
            result =
                BigSqrt(kLen, R, x.data(), y.data(), t.data(), u.data(), kNfft, ctx, &observer);
        } else {
            // A sound root first, from which the harmed one starts.
            BigSqrt(kLen, R, x.data(), y.data(), t.data(), u.data(), kNfft, ctx);
            steps.clear();
            harming = harm;
            result = BigSqrtFrom(kLen, R, x.data(), y.data(), t.data(), u.data(), kNfft, 200, 100,
                                 ctx, &observer);
        }
        ASSERT_FALSE(steps.empty());
        ASSERT_TRUE(x.GuardsIntact() && y.GuardsIntact() && t.GuardsIntact() && u.GuardsIntact());
        if (!harm) {
            EXPECT_EQ(result, 0);
            EXPECT_TRUE(seams.faults.empty());
            EXPECT_TRUE(steps.back().second);
            continue;
        }
        EXPECT_EQ(result, kNewtonNoConvergence);
        ASSERT_EQ(seams.faults, std::vector<ArithmeticFault>{ArithmeticFault::kConvergence});
        EXPECT_EQ(seams.faultAt[0], seams.gathers);
        ASSERT_GE(steps.size(), size_t(kNewtonMostRejections + 1));
        for (size_t k = steps.size() - (kNewtonMostRejections + 1); k < steps.size(); ++k) {
            EXPECT_FALSE(steps[k].second) << "step " << k;
            EXPECT_EQ(steps[k].first, steps.back().first);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Drivers, NewtonGivesUp,
                         testing::Values(DriverCase{"Reciprocal", 'i'}, DriverCase{"Root", 's'},
                                         DriverCase{"RootFromKnownDigits", 'f'}),
                         [](const testing::TestParamInfo<DriverCase>& p) { return p.param.name; });

}  // namespace
}  // namespace wexal::test
