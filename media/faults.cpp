/*
 * Gives each Fault the short English phrase a report shows, with one case for every enumerator,
 * and leaves "unknown" for any value that none of the cases names, such as an integer cast to
 * Fault.
 */
#include "media/faults.hpp"

namespace media {

std::string_view fault_text(Fault fault) {
  switch (fault) {
    case Fault::none: return "none";
    case Fault::lost_sync: return "transport packets out of step";
    case Fault::continuity_gap: return "audio packets missing";
    // The phrase says nothing was lost, which sets this case apart from continuity_gap, where
    // packets are gone.
    case Fault::unflagged_join: return "a stream joined on without the discontinuity flag (nothing lost)";
    case Fault::bad_pes: return "unreadable PES header";
    case Fault::pes_length_mismatch: return "PES length wrong";
    case Fault::bad_adts_header: return "bad ADTS header";
    case Fault::cut_frame: return "audio frame cut short";
    case Fault::no_channel_layout: return "AAC channel configuration 0 without a program config element";
    case Fault::unbounded_raw_blocks: return "ADTS frames of several raw blocks without CRC, so without their bounds";
    case Fault::audio_stream_dropped: return "the program map changed to one without an AAC stream";
    case Fault::program_map_missing: return "the program map the tables changed to never came";
    case Fault::format_change: return "sample rate or channels changed";
  }
  return "unknown";
}

}  // namespace media
