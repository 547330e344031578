/*
 * Computes a SHA-256 digest and a byte count over the bytes served for a sound, segment by segment
 * in playlist order, so a repeated segment counts twice. Each chunk passes through `feed`, which
 * also polls the stop signal. A failure anywhere gives nullopt.
 */
#include "tools/sample-service/digest.hpp"

#include <memory>

#include <openssl/evp.h>

#include "tools/sample-service/segments.hpp"

namespace sample_service {

namespace {

// Lets unique_ptr free the OpenSSL context on every return path.
struct FreeDigestContext {
  void operator()(EVP_MD_CTX* context) const { EVP_MD_CTX_free(context); }
};
using DigestContext = std::unique_ptr<EVP_MD_CTX, FreeDigestContext>;

// Two lowercase digits per byte, high nibble first: 0xA3 gives "a3".
std::string to_hex(const unsigned char* bytes, unsigned size) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string hex;
  for (unsigned k = 0; k < size; ++k) {
    hex += kDigits[bytes[k] >> 4];
    hex += kDigits[bytes[k] & 15];
  }
  return hex;
}

}  // namespace

std::optional<SoundDigest> sound_digest(const Sound& sound, const StopSignal& stop) {
  DigestContext context(EVP_MD_CTX_new());
  if (!context || EVP_DigestInit_ex(context.get(), EVP_sha256(), nullptr) != 1) {
    return std::nullopt;
  }
  SoundDigest digest;
  // feed reports false once stop is raised. If served_body then returns false, the digest gives
  // nullopt.
  const auto feed = [&](std::string_view bytes) {
    EVP_DigestUpdate(context.get(), bytes.data(), bytes.size());
    digest.bytes += bytes.size();
    return !stop.raised();
  };
  for (const std::size_t index : sound.listed()) {
    if (!served_body(sound, index, feed)) return std::nullopt;
  }
  unsigned char hash[EVP_MAX_MD_SIZE];
  unsigned size = 0;
  if (EVP_DigestFinal_ex(context.get(), hash, &size) != 1) return std::nullopt;
  digest.sha256 = to_hex(hash, size);
  return digest;
}

}  // namespace sample_service
