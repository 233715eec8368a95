// SHA-256 digests of the engine's output bits: transforms in both
// directions and in both orders, each product form on its FftArrays, the
// Newton-step products and BigMul, the long additions and the halving, at
// every kernel level this CPU runs and at one, two and three threads. The
// expected digests were taken from the engine as it stood before its code
// was reorganised, so a change that alters a single bit of any of these
// outputs fails here: rearranging the engine must keep every number.
//
// The doubles of transforms and product stages may differ between kernel
// levels (vector kernels use fused multiply-adds), so each level has its own
// digest of them; the digits that the gathers, additions and halving give
// are the same at every level, so they share one digest.
#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "bignum/bignum.h"
#include "exec/ThreadTeam.h"
#include "fft/fft.h"
#include "tests/bignum/ProductSupport.h"

namespace wexal::test {
namespace {

constexpr int R = kRadix;

// SHA-256 over everything fed to it, as lowercase hex.
class Digest {
  public:
    Digest() : ctx_(EVP_MD_CTX_new()) { EVP_DigestInit_ex(ctx_, EVP_sha256(), nullptr); }
    ~Digest() { EVP_MD_CTX_free(ctx_); }
    Digest(const Digest&) = delete;
    Digest& operator=(const Digest&) = delete;
    template <class T>
    void Add(const T* p, size_t count) {
        EVP_DigestUpdate(ctx_, p, count * sizeof(T));
    }
    std::string Hex() {
        unsigned char md[32];
        unsigned int size = 0;
        EVP_DigestFinal_ex(ctx_, md, &size);
        std::string hex;
        char two[3];
        for (unsigned i = 0; i < size; ++i) {
            std::snprintf(two, sizeof two, "%02x", md[i]);
            hex += two;
        }
        return hex;
    }

  private:
    EVP_MD_CTX* ctx_;
};

// Doubles with fractional parts, in [-5000, 5000): the same on every machine,
// since only the standard engine's raw output and exact scalings are used.
std::vector<double> RandomDoubles(std::mt19937_64& rng, size_t count) {
    std::vector<double> v(count);
    for (double& x : v)
        x = (double(rng() >> 11) * 0x1p-53 - 0.5) * 10000;
    return v;
}

// A positive normalised BigReal of len digits, in blocks of 40 digits that
// are random, all 9999, all 4999 (the balancing carry of a spread runs
// through those) or all 0; the first digit nonzero.
WordVector RandomBig(std::mt19937_64& rng, int len, int32_t exponent) {
    WordVector x(size_t(BigWords(len)));
    SetBigSign(x.data(), 1);
    SetBigExponent(x.data(), exponent);
    int shape = 0;
    for (int k = 0; k < len; ++k) {
        if (k % 40 == 0) shape = int(rng() % 8);
        int32_t d = int32_t(rng() % R);
        if (shape == 5) d = R - 1;
        if (shape == 6) d = R / 2 - 1;
        if (shape == 7) d = 0;
        x[size_t(k) + kFirstDigitWord] = BigWord(d);
    }
    if (x[kFirstDigitWord] == 0) x[kFirstDigitWord] = 7;
    return x;
}

// The levels' digests of the doubles, scalar, AVX2, AVX-512. The vector
// files are compiled with contraction into fused multiply-adds allowed,
// and where the optimiser fuses depends on the optimisation level, so the
// vector levels have one digest for the Release build (-O3) and one for the
// Debug build (-O1) of g++ 12; both were taken before the change. The
// scalar level rounds every operation on its own and has one digest.
struct LevelDigests {
    const char* transforms[3];
    const char* productStages[3];
};

#ifdef NDEBUG
const LevelDigests kExpected = {
    {"5820ef4892f063584921da8ef0c4729f2bb19af85a1bde27fe8ffa183c5800cc",
     "e56ad2ad22e957adf1642b77b26e39b0bdc7c1be9e53bc7c5c2b370fa8afa9d7",
     "6b84019a637c6816e36596930fd7ed43ee8b6435e2d148bdef445650b8a444d3"},
    {"21064a1acbc846c0d84fa46309b0fa37d14d354b3e3141c50cdfe9b19e9f8ff1",
     "1ca5f33c5eb4cded6517a29f4a7a67180a462a36b8a68f5d58180cd3fefc0e96",
     "2c87f4ed69408b4ddf0048ff3f2db22d796e6310fc6c55a5903387444f703076"},
};
#else
const LevelDigests kExpected = {
    {"5820ef4892f063584921da8ef0c4729f2bb19af85a1bde27fe8ffa183c5800cc",
     "93372929fe5a9571834a9fc1ec941670f0683663568bf75cd7a292cadef215f1",
     "84386c3c550dbaf4c819826aae97940036284f05cbfb62dc15129020482aaec8"},
    {"21064a1acbc846c0d84fa46309b0fa37d14d354b3e3141c50cdfe9b19e9f8ff1",
     "95483458aa153798d8d9f714c7a0422a49f6f4cd1bd7632a19db6aebea79b6b9",
     "38b3d901482ab3fab8bd007781981c8709eb789c660fa4fd426f33ba6c789f6b"},
};
#endif
// Whether the vector digests above belong to this compiler.
#if defined(__GNUC__) && !defined(__clang__) && __GNUC__ == 12
constexpr bool kVectorDigestsKnown = true;
#else
constexpr bool kVectorDigestsKnown = false;
#endif

// The digits of every product, and of the additions and halving, at every level.
const char* const kExpectedProductDigits =
    "878963ae14fd5849ba14c5e4be81f07ce540958672c58a359fe2bd9ddfada80b";
const char* const kExpectedAdditionDigits =
    "7d13d8bd5d7bf2871b33081134ff9c94e4c55e01797396296b92882f8f07b3be";

const int kThreadCounts[] = {1, 2, 3};

// No team for one thread, as the short runs have; a shared team otherwise.
ThreadTeam* TeamOf(int threads) {
    return threads == 1 ? nullptr : SharedTeam(threads);
}

std::string CaseName(KernelLevel kernel, int threads) {
    return std::string(KernelLevelName(kernel)) + ", " + std::to_string(threads) + " threads";
}

// FftComplex both ways, and the transforms that never permute, plain and
// reading only the lower half, on fixed data at short and long lengths.
std::string TransformDigest(KernelLevel kernel, ThreadTeam* team) {
    std::mt19937_64 rng(20261216);
    const int kMax = 1 << 18;
    Workspace ws(kMax, team, kernel);
    Digest digest;
    for (int nfft : {4, 8, 16, 32, 64, 128, 256, 2048, 1 << 15, 1 << 16, 1 << 17, kMax}) {
        const std::vector<double> input = RandomDoubles(rng, size_t(nfft));
        std::vector<double> data = input;
        FftComplex(nfft, 1, data.data(), ws.fft());
        digest.Add(data.data(), data.size());
        FftComplex(nfft, -1, data.data(), ws.fft());
        digest.Add(data.data(), data.size());
        if (nfft < 16) continue;
        data = input;
        FftForwardToBitReversed(nfft, data.data(), ws.fft());
        digest.Add(data.data(), data.size());
        FftBackwardFromBitReversed(nfft, data.data(), ws.fft());
        digest.Add(data.data(), data.size());
        if (nfft < 64) continue;
        data = input;
        FftForwardToBitReversed(nfft, data.data(), ws.fft(), true);
        digest.Add(data.data(), data.size());
    }
    return digest.Hex();
}

// Each of the seven product forms on spreads made beforehand, their
// FftArrays digested after it (held transforms included); then the products
// of the Newton steps and BigMul, which leave the spreads to the forward
// transforms where those read only the lower half: their FftArrays go into
// stages, their digits into digits.
void ProductDigests(KernelLevel kernel, ThreadTeam* team, std::string& stages,
                    std::string& digits) {
    std::mt19937_64 rng(161216);
    const int kMax = 1 << 16;
    Workspace ws(kMax, team, kernel);
    Digest stageDigest;
    Digest digitDigest;
    for (int nfft : {8, 16, 32, 64, 128, 512, 4096, 1 << 15, kMax}) {
        const int len = nfft + 2;
        const size_t doubles = size_t(ProductContext::ArrayDoubles(nfft));
        WordVector a = RandomBig(rng, len, 3);
        WordVector b = RandomBig(rng, len, -2);
        std::vector<double> X(doubles), Y(doubles), Z(doubles), H(doubles);
        const auto spread = [&](const WordVector& x, std::vector<double>& D) {
            BigToFftArray(len, R, nfft, 0, x.data(), D.data(), team);
        };
        const auto add = [&](const std::vector<double>& D) { stageDigest.Add(D.data(), D.size()); };

        spread(a, X);
        spread(b, Y);
        FftMulPair(nfft, X.data(), Y.data(), ws.fft());
        add(X);
        add(Y);
        H = X;  // a held
        spread(b, Y);
        FftMulHeld(nfft, H.data(), Y.data(), ws.fft());
        add(Y);
        spread(b, X);
        Z = H;
        FftMulIntoHeld(nfft, X.data(), Z.data(), ws.fft());
        add(X);
        add(Z);
        spread(a, X);
        spread(b, Z);
        FftMulSpectral(nfft, X.data(), Z.data(), ws.fft());
        add(X);
        add(Z);
        spread(a, Y);
        FftMulAccumulate(nfft, H.data(), Y.data(), Z.data(), ws.fft());
        add(Y);
        add(Z);
        spread(b, X);
        FftSquare(nfft, X.data(), ws.fft());
        add(X);
        FftSquareHeld(nfft, H.data(), ws.fft());
        add(H);

        std::vector<double> D1(doubles), D2(doubles), D3(doubles);
        ProductContext& ctx = ws.Context(D1.data(), D2.data(), D3.data());
        WordVector out(size_t(BigWords(len))), scratch(size_t(BigWords(len)));
        // The words as 32-bit values, as the digest was taken of them.
        const auto addDigits = [&] {
            const std::vector<int32_t> wide = WideWords(out.data(), len);
            digitDigest.Add(wide.data(), wide.size());
        };
        BigProduct(len, R, a.data(), b.data(), out.data(), nfft, D1.data(), D2.data(), ctx);
        addDigits();
        add(D1);
        BigProductTransformed(len, R, D1.data(), 5, b.data(), out.data(), nfft, D2.data(), ctx);
        addDigits();
        BigSquareHeld(len, R, D1.data(), a.data(), out.data(), nfft, ctx);
        addDigits();
        add(D1);
        BigSquare(len, R, b.data(), out.data(), nfft, D1.data(), ctx);
        addDigits();
        BigMul(len, R, a.data(), b.data(), out.data(), scratch.data(), nfft, ctx);
        addDigits();
        add(D1);
        add(D2);
        add(D3);
        EXPECT_LT(ctx.maxRoundingError, 0.25) << "nfft " << nfft;
    }
    stages = stageDigest.Hex();
    digits = digitDigest.Hex();
}

// The long additions, subtractions and halving, long enough to be worked in
// blocks on a team, with shifts that make carries run across blocks.
std::string AdditionDigest(KernelLevel kernel, ThreadTeam* team) {
    std::mt19937_64 rng(4242);
    Digest digest;
    for (int len : {7, 100, 1 << 15, 3 << 15}) {
        const WordVector a = RandomBig(rng, len, 4);
        for (int shift : {0, 1, 3, 129}) {
            const WordVector b = RandomBig(rng, len, 4 - shift);
            WordVector out(size_t(BigWords(len)));
            // The words as 32-bit values, as the digest was taken of them.
            const auto addOut = [&] {
                const std::vector<int32_t> wide = WideWords(out.data(), len);
                digest.Add(wide.data(), wide.size());
            };
            BigAdd(len, R, a.data(), b.data(), out.data(), team, kernel);
            addOut();
            BigSub(len, R, a.data(), b.data(), out.data(), team, kernel);
            addOut();
            BigSub(len, R, b.data(), a.data(), out.data(), team, kernel);
            addOut();
            BigHalve(len, R, out.data(), out.data(), team);
            addOut();
        }
    }
    return digest.Hex();
}

int LevelIndex(KernelLevel kernel) {
    return static_cast<int>(kernel);
}

// The kernel levels whose doubles this build can check: every level the CPU
// runs with g++ 12, else the scalar one.
std::vector<KernelLevel> CheckedLevels() {
    if (kVectorDigestsKnown) return SupportedKernels();
    std::printf("the vector levels' digests are known only for g++ 12: scalar level only\n");
    return {KernelLevel::kScalar};
}

TEST(EngineDigest, TransformsKeepEveryBit) {
    for (KernelLevel kernel : CheckedLevels()) {
        for (int threads : kThreadCounts) {
            EXPECT_EQ(TransformDigest(kernel, TeamOf(threads)),
                      kExpected.transforms[LevelIndex(kernel)])
                << CaseName(kernel, threads);
        }
    }
}

TEST(EngineDigest, ProductsKeepEveryBit) {
    for (KernelLevel kernel : SupportedKernels()) {
        for (int threads : kThreadCounts) {
            std::string stages, digits;
            ProductDigests(kernel, TeamOf(threads), stages, digits);
            if (kVectorDigestsKnown || kernel == KernelLevel::kScalar) {
                EXPECT_EQ(stages, kExpected.productStages[LevelIndex(kernel)])
                    << CaseName(kernel, threads);
            }
            EXPECT_EQ(digits, kExpectedProductDigits) << CaseName(kernel, threads);
        }
    }
}

TEST(EngineDigest, AdditionsKeepEveryDigit) {
    for (KernelLevel kernel : SupportedKernels()) {
        for (int threads : kThreadCounts) {
            EXPECT_EQ(AdditionDigest(kernel, TeamOf(threads)), kExpectedAdditionDigits)
                << CaseName(kernel, threads);
        }
    }
}

}  // namespace
}  // namespace wexal::test
