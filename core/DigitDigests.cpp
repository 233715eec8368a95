// The SHA-256 of the correct pi.dat of each digit setting, and the hash that
// checks a run's bytes against it.
#include "core/DigitDigests.h"

#include <openssl/evp.h>

#include <array>
#include <cstdio>
#include <new>
#include <string>

#include "core/ComputeRun.h"

namespace wexal::detail {

namespace {

// SHA-256 of the correct pi.dat of settings 0..17: "3.", an empty line, the
// 4 * 2^(12 + i) digits of pi after the point in lines of ten blank-separated
// groups of ten, an empty line after every tenth line but the last, every
// line end CR LF. The layout is made by counting, not by the run's character
// machine: bench/peer/PiDatDigest.cpp (wexal-pi-dat-digest) prints these rows.
// The digits of settings 0..12 come from MPFR's mpfr_const_pi, not from this
// program. Those of 13..16 come from two programs independent of this one
// and of each other, each run once to 2^30 digits: Arb's arb_const_pi
// (bench/peer/ArbDigits.cpp, 20 digits to spare) and Chudnovsky's series on
// GMP's integers (bench/peer/GmpChudnovsky.cpp, 21 to spare). Their files
// agree on every digit up to the 2^30 + 10th; the ten after it (2114849501)
// are neither all nines nor all zeros, so the truncation after them cannot
// have reached the digits used; and wexal-pi-dat-digest --digits-file gives
// the same 17 rows from either file, rows 0..12 equal to MPFR's. Row 17
// comes from Arb alone, run once to 2^31 digits (wexal-arb-digits --threads
// 15 2147483648, 20 digits to spare, its text converted in two pieces of
// 2^30 digits and checked): from that file wexal-pi-dat-digest gives rows
// 0..16 as above, and the ten digits after the 2^31st (5249196808) are
// neither all nines nor all zeros. The tests compare settings 0..7 with
// MPFR on every run, 8..14 with WEXAL_SLOW_TESTS=1.
const std::array<std::string, kSettingCount> kCorrectDigests = {
    "a6c218625e3fb8a26d7f80ef59235af4003f6f8850234eb5e9f6a06b6508d830",  //  0: 16384 digits
    "6e25a0436510605087e8c84999567dc0ba47c0ec0a3593601810fe141dbb9baf",  //  1: 32768 digits
    "e1a93a9743b6c9508680ccb7b9c73a4bf0a20fe474a0c93203bc29b87f79eb73",  //  2: 65536 digits
    "54dab931d1b2c2913764d709e1269648b921e40550d763569bd83b085c707d98",  //  3: 131072 digits
    "de9558c00e25b015f766f40db22826d1dc8bbfa95c0a98833b9276075021555f",  //  4: 262144 digits
    "951a3fb777bc80649e62cfc9ed4a2aa6d9f8dbf07dc92e9ffc203ab644c93902",  //  5: 524288 digits
    "c4be8faa7364d1f1d2f7a856aa0c72756df76dbbc4186c9d927b0be01b8abbc8",  //  6: 1048576 digits
    "09b3a9bd758aa4392d842b7df7edb523d7971d0e7f30739c5e7c630f3723073f",  //  7: 2097152 digits
    "2a62bfb7b06a05f63697f3cee1c9e1135350c7596cb3bfa60206e4491740fe1f",  //  8: 4194304 digits
    "728ea74974f292a6f35f1b7f2106130acbf183e4b6860be5015cfc0c3937c22d",  //  9: 8388608 digits
    "3675e3406b18975b817b1a6aabc03ab3521035bcedecb32d2b0e7c587698ab22",  // 10: 16777216 digits
    "875b93e9a26b12517ccb6da2c926da27b778ad96316c863395aaa378d7151b6b",  // 11: 33554432 digits
    "1e947ccd068437f35ace595892ae485e16cb270272804d11d138b9714d2028f6",  // 12: 67108864 digits
    "be591e2398fc4234c78b70fb5294be8a64d031e13ac981ce703afacde39394f1",  // 13: 134217728 digits
    "0167b8626a019572d6d81543c1c98393a381905d120a2c6e2b35fb752e151e51",  // 14: 268435456 digits
    "3675befcbffc6df6519ed6c5485a7bb36944bd62eb8d8db6d3aaa5905fd0506b",  // 15: 536870912 digits
    "4b27befcd50aa0b42fba3fd49a64878a8833392a954c65f274155dd3f2983a42",  // 16: 1073741824 digits
    "f81b1f550cd77a59d1c87bfd09a96dfdcf170cdb6e9f553b234b8c05a7ec7897",  // 17: 2147483648 digits
};

}  // namespace

struct Sha256::Context {
    EVP_MD_CTX* ctx = nullptr;
    // A step of the library failed: the digest is then empty, which never
    // equals a correct one.
    bool failed = false;
};

Sha256::Sha256() : context_(std::make_unique<Context>()) {
    context_->ctx = EVP_MD_CTX_new();
    if (context_->ctx == nullptr || EVP_DigestInit_ex(context_->ctx, EVP_sha256(), nullptr) != 1) {
        EVP_MD_CTX_free(context_->ctx);
        throw std::bad_alloc();
    }
}

Sha256::~Sha256() {
    EVP_MD_CTX_free(context_->ctx);
}

void Sha256::Update(std::string_view bytes) {
    if (EVP_DigestUpdate(context_->ctx, bytes.data(), bytes.size()) != 1) context_->failed = true;
}

std::string Sha256::HexDigest() {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int size = 0;
    bool ok = EVP_DigestFinal_ex(context_->ctx, digest, &size) == 1 && !context_->failed;
    context_->failed = EVP_DigestInit_ex(context_->ctx, EVP_sha256(), nullptr) != 1;
    std::string hex;
    if (!ok) return hex;
    hex.reserve(2 * size);
    char byteHex[3];
    for (unsigned int k = 0; k < size; ++k) {
        std::snprintf(byteHex, sizeof byteHex, "%02x", digest[k]);
        hex += byteHex;
    }
    return hex;
}

const std::string& CorrectPiDatDigest(int index) {
    return kCorrectDigests[static_cast<size_t>(index)];
}

bool PiDatDigestCheck::Accept() {
    digest_ = hash_.HexDigest();
    return digest_ == CorrectPiDatDigest(index_);
}

}  // namespace wexal::detail
