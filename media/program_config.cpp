#include "media/program_config.hpp"

#include "media/bits.hpp"

namespace media {

namespace {

constexpr std::uint32_t kProgramConfigElement = 5;

// Copies one program config element (its id already read) from `in` to `out`, each
// aligned to whole bytes from its own start; gives the output channels it lays out, or
// nullopt when `in` ran out.
std::optional<std::uint32_t> copy_program_config(BitReader& in, BitWriter& out) {
  const auto copy = [&](int count) {
    const std::uint32_t value = in.read(count);
    out.write(value, count);
    return value;
  };
  copy(4 + 2 + 4);  // element tag, object type, sampling index
  const std::uint32_t front = copy(4), side = copy(4), back = copy(4), lfe = copy(2);
  const std::uint32_t associated = copy(3), coupling = copy(4);
  if (copy(1)) copy(4);  // a mono mixdown element
  if (copy(1)) copy(4);  // a stereo mixdown element
  if (copy(1)) copy(3);  // a matrix mixdown index and pseudo surround
  std::uint32_t channels = lfe;
  for (std::uint32_t element = 0; element < front + side + back; ++element) {
    channels += copy(1) ? 2 : 1;  // a channel pair, or a single channel
    copy(4);
  }
  for (std::uint32_t element = 0; element < lfe + associated; ++element) copy(4);
  for (std::uint32_t element = 0; element < coupling; ++element) copy(5);
  in.align();
  out.align();
  const std::uint32_t comment = copy(8);
  for (std::uint32_t byte = 0; byte < comment; ++byte) copy(8);
  if (!in.ok()) return std::nullopt;
  return channels;
}

}  // namespace

std::optional<LeadingProgramConfig> leading_program_config(std::string_view raw) {
  BitReader in(raw);
  if (in.read(3) != kProgramConfigElement) return std::nullopt;
  BitWriter out;
  const std::optional<std::uint32_t> channels = copy_program_config(in, out);
  if (!channels || *channels == 0) return std::nullopt;
  return LeadingProgramConfig{out.bytes(), static_cast<std::size_t>(in.bits_read() / 8)};
}

std::uint32_t program_config_channels(std::string_view config) {
  BitReader in(config);
  BitWriter ignored;
  return copy_program_config(in, ignored).value_or(0);
}

}  // namespace media
