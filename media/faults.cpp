#include "media/faults.hpp"

namespace media {

std::string_view fault_text(Fault fault) {
  switch (fault) {
    case Fault::none: return "none";
    case Fault::lost_sync: return "transport packets out of step";
    case Fault::continuity_gap: return "audio packets missing";
    case Fault::bad_pes: return "unreadable PES header";
    case Fault::pes_length_mismatch: return "PES length wrong";
    case Fault::bad_adts_header: return "bad ADTS header";
    case Fault::cut_frame: return "audio frame cut short";
    case Fault::unsupported_frame: return "unsupported AAC frame";
    case Fault::format_change: return "sample rate or channels changed";
  }
  return "unknown";
}

}  // namespace media
