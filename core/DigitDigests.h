// The check of a run's digits: the SHA-256 of the correct pi.dat of every
// digit setting, and the hashing of the bytes a run lays out.
#pragma once

#include <memory>
#include <string>
#include <string_view>

namespace wexal::detail {

// SHA-256 of bytes fed in any number of pieces, by OpenSSL's libcrypto.
class Sha256 {
  public:
    Sha256();
    ~Sha256();
    Sha256(const Sha256&) = delete;
    Sha256& operator=(const Sha256&) = delete;

    // Adds bytes to the hashed message.
    void Update(std::string_view bytes);
    // The digest of everything added, as 64 lowercase hexadecimal digits;
    // the hash starts afresh afterwards.
    std::string HexDigest();

  private:
    struct Context;
    std::unique_ptr<Context> context_;
};

// The SHA-256 of the correct pi.dat of digit setting index (0..17), as 64
// lowercase hexadecimal digits; empty while the setting's digest is not known.
const std::string& CorrectPiDatDigest(int index);

// Hashes the pi.dat bytes of a run of setting index as they are laid out,
// and accepts them only when their digest is the correct one.
class PiDatDigestCheck {
  public:
    explicit PiDatDigestCheck(int index) : index_(index) {}

    // Receives the next bytes of the file, exactly as laid out.
    void Consume(std::string_view bytes) { hash_.Update(bytes); }
    // Finishes the hash; true when it is the correct digest of the setting
    // (never when that is not known).
    bool Accept();

    // The digest of the bytes consumed, once Accept was called.
    const std::string& digest() const { return digest_; }

  private:
    int index_;
    Sha256 hash_;
    std::string digest_;
};

}  // namespace wexal::detail
