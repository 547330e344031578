// A structural check of an M4A file as the media library writes it, for the fuzz target
// and the unit tests: boxes that nest and add up, sample tables that agree with each other
// and with the mdat, and an edit list and gapless tag that agree with the track. Returns ""
// when the file holds together, else the first fault.
#pragma once

#include <cstdint>
#include <cstdio>
#include <map>
#include <string>
#include <string_view>

namespace mp4_check {

inline std::uint64_t be(std::string_view bytes, std::size_t at, int width) {
  std::uint64_t value = 0;
  for (int i = 0; i < width; ++i) value = value << 8 | static_cast<unsigned char>(bytes[at + i]);
  return value;
}

struct Box {
  std::uint64_t start = 0;  // of the header, in the file
  std::uint64_t body = 0;   // of the contents, in the file
  std::uint64_t end = 0;
};

class Checker {
 public:
  explicit Checker(std::string_view file) : file_(file) {}

  std::string run() {
    if (!walk(0, file_.size(), "")) return fault_;
    for (const char* path : {"/ftyp", "/mdat", "/moov/mvhd", "/moov/trak/tkhd", "/moov/trak/mdia/mdhd",
                             "/moov/trak/mdia/hdlr", "/moov/trak/mdia/minf/stbl/stsd",
                             "/moov/trak/mdia/minf/stbl/stts", "/moov/trak/mdia/minf/stbl/stsc",
                             "/moov/trak/mdia/minf/stbl/stsz"})
      if (!boxes_.count(path)) return std::string("missing ") + path;
    if (file_.substr(8, 4) != "M4A ") return "ftyp: not M4A";
    return tables();
  }

 private:
  // The boxes between `from` and `to`, each inside its parent, together filling it.
  bool walk(std::uint64_t from, std::uint64_t to, const std::string& parent) {
    std::uint64_t at = from;
    while (at < to) {
      if (to - at < 8) return fail(parent + ": a box header cut short");
      std::uint64_t size = be(file_, at, 4);
      const std::string type(file_.substr(at + 4, 4));
      std::uint64_t body = at + 8;
      if (size == 1) {
        if (to - at < 16) return fail(parent + ": a 64-bit header cut short");
        size = be(file_, at + 8, 8);
        body = at + 16;
      }
      if (size < body - at || size > to - at) return fail(parent + "/" + type + ": size outside its parent");
      const std::string path = parent + "/" + type;
      boxes_[path] = {at, body, at + size};
      if (!walk_children(path, body, at + size)) return false;
      at += size;
    }
    return true;
  }

  bool walk_children(const std::string& path, std::uint64_t body, std::uint64_t end) {
    static const std::map<std::string_view, std::uint64_t> kContainers = {
        {"moov", 0}, {"trak", 0}, {"mdia", 0}, {"minf", 0}, {"dinf", 0}, {"stbl", 0},
        {"udta", 0}, {"ilst", 0}, {"meta", 4}, {"stsd", 8}, {"dref", 8}, {"mp4a", 28}, {"edts", 0}};
    const std::string_view type = std::string_view(path).substr(path.size() - 4);
    const bool tag_item = path.ends_with("/ilst/" + std::string(type));
    const auto container = kContainers.find(type);
    if (container == kContainers.end() && !tag_item) return true;
    const std::uint64_t skip = tag_item ? 0 : container->second;
    if (end - body < skip) return fail(path + ": shorter than its fixed fields");
    return walk(body + skip, end, path);
  }

  // The sample tables against each other and the mdat.
  std::string tables() {
    const std::string stbl = "/moov/trak/mdia/minf/stbl/";
    const Box stsz = boxes_[stbl + "stsz"], stts = boxes_[stbl + "stts"], stsc = boxes_[stbl + "stsc"];
    const Box mdhd = boxes_["/moov/trak/mdia/mdhd"], mdat = boxes_["/mdat"];
    const bool co64 = boxes_.count(stbl + "co64");
    if (co64 == bool(boxes_.count(stbl + "stco"))) return "not exactly one chunk-offset table";
    const Box chunks = boxes_[stbl + (co64 ? "co64" : "stco")];
    if (!fits(stsz, 12) || !fits(stts, 8) || !fits(stsc, 8) || !fits(chunks, 8) || !fits(mdhd, 24))
      return "a table shorter than its header";
    const std::uint64_t frames = be(file_, stsz.body + 8, 4);
    if (be(file_, stsz.body + 4, 4) != 0 || !fits(stsz, 12 + 4 * frames)) return "stsz: sizes don't fit";
    std::uint64_t samples = 0, durations = 0;
    const std::uint64_t stts_entries = be(file_, stts.body + 4, 4);
    if (!fits(stts, 8 + 8 * stts_entries)) return "stts: entries don't fit";
    for (std::uint64_t i = 0; i < stts_entries; ++i) {
      samples += be(file_, stts.body + 8 + 8 * i, 4);
      durations += be(file_, stts.body + 8 + 8 * i, 4) * be(file_, stts.body + 12 + 8 * i, 4);
    }
    if (samples != frames) return "stts and stsz count different frames";
    const bool long_times = file_[mdhd.body] == 1;
    if (long_times && !fits(mdhd, 36)) return "mdhd: cut short";
    const std::uint64_t duration = long_times ? be(file_, mdhd.body + 24, 8) : be(file_, mdhd.body + 16, 4);
    if (duration != durations) return "mdhd duration differs from stts";
    const std::uint64_t timescale = be(file_, mdhd.body + (long_times ? 20 : 12), 4);
    if (timescale != config_rate()) return "mdhd time scale is not the AAC config's sample rate";
    const std::string edits = trim(duration, timescale);
    if (!edits.empty()) return edits;
    return chunk_layout(stsz, stsc, chunks, co64 ? 8 : 4, frames, mdat);
  }

  // A header's version 0 or 1 duration at `at32` or `at64` of its body.
  std::uint64_t header_duration(const Box& box, std::size_t at32, std::size_t at64) {
    const bool wide = file_[box.body] == 1;
    if (!fits(box, (wide ? at64 : at32) + (wide ? 8 : 4))) return UINT64_MAX;
    return wide ? be(file_, box.body + at64, 8) : be(file_, box.body + at32, 4);
  }

  // The movie plays what the edit list keeps of the track (all of it without one), the
  // movie's time scale being the track's; the gapless tag says the same.
  std::string trim(std::uint64_t track_duration, std::uint64_t timescale) {
    const Box mvhd = boxes_["/moov/mvhd"], tkhd = boxes_["/moov/trak/tkhd"];
    if (header_duration(mvhd, 12, 20) == UINT64_MAX || be(file_, mvhd.body + (file_[mvhd.body] == 1 ? 20 : 12), 4) != timescale)
      return "mvhd: time scale is not the track's";
    std::uint64_t played = track_duration, priming = 0;
    const auto elst = boxes_.find("/moov/trak/edts/elst");
    if (elst != boxes_.end()) {
      const bool wide = file_[elst->second.body] == 1;
      const int width = wide ? 8 : 4;
      if (!fits(elst->second, 8 + 2 * width + 4) || be(file_, elst->second.body + 4, 4) != 1)
        return "elst: not one edit";
      played = be(file_, elst->second.body + 8, width);
      priming = be(file_, elst->second.body + 8 + width, width);
      if (priming > track_duration || played > track_duration - priming) return "elst: the edit runs past the track";
    }
    if (header_duration(mvhd, 16, 24) != played) return "mvhd: duration is not what the edit plays";
    if (header_duration(tkhd, 20, 28) != played) return "tkhd: duration is not what the edit plays";
    const auto gapless = boxes_.find("/moov/udta/meta/ilst/----/data");
    if (gapless == boxes_.end()) return elst == boxes_.end() ? "" : "an edit list without a gapless tag";
    const Box data = gapless->second;
    if (!fits(data, 8 + 44)) return "iTunSMPB: cut short";
    const std::string words(file_.substr(data.body + 8, 44));
    unsigned long long zero = 0, front = 0, back = 0, count = 0;
    if (std::sscanf(words.c_str(), " %8llx %8llx %8llx %16llx", &zero, &front, &back, &count) != 4)
      return "iTunSMPB: not four hexadecimal words";
    if (front != priming || count != played || front + back + count != track_duration)
      return "iTunSMPB disagrees with the edit list";
    return "";
  }

  // Every frame where the chunk tables put it, the frames one after another filling the mdat.
  std::string chunk_layout(const Box& stsz, const Box& stsc, const Box& chunks, int width,
                           std::uint64_t frames, const Box& mdat) {
    const std::uint64_t chunk_count = be(file_, chunks.body + 4, 4);
    const std::uint64_t runs = be(file_, stsc.body + 4, 4);
    if (!fits(chunks, 8 + width * chunk_count) || !fits(stsc, 8 + 12 * runs) || (runs == 0) != (frames == 0))
      return "stsc or chunk offsets don't fit";
    std::uint64_t frame = 0, expected = mdat.body;
    for (std::uint64_t run = 0; run < runs; ++run) {
      const std::uint64_t first = be(file_, stsc.body + 8 + 12 * run, 4);
      const std::uint64_t next = run + 1 < runs ? be(file_, stsc.body + 20 + 12 * run, 4) : chunk_count + 1;
      const std::uint64_t per_chunk = be(file_, stsc.body + 12 + 12 * run, 4);
      if (first < 1 || next <= first || next > chunk_count + 1) return "stsc: chunk runs out of order";
      for (std::uint64_t chunk = first; chunk < next; ++chunk) {
        if (be(file_, chunks.body + 8 + width * (chunk - 1), width) != expected) return "a chunk offset misses its frames";
        for (std::uint64_t i = 0; i < per_chunk; ++i, ++frame) {
          if (frame == frames) return "stsc promises more frames than stsz has";
          expected += be(file_, stsz.body + 12 + 4 * frame, 4);
        }
      }
    }
    if (frame != frames) return "the chunks hold a different number of frames";
    if (expected != mdat.end) return "the frames don't fill the mdat";
    return "";
  }

  // The sample rate of the esds's AudioSpecificConfig; 0 when there is none, or when its
  // channel configuration 0 comes without a program config element (or another with one).
  std::uint64_t config_rate() {
    static constexpr std::uint64_t kRates[] = {96000, 88200, 64000, 48000, 44100, 32000, 24000,
                                               22050, 16000, 12000, 11025, 8000, 7350};
    const std::string_view config = audio_config();
    if (config.size() < 2) return 0;
    const bool layout_given = config.size() > 2;
    if ((be(config, 0, 2) >> 3 & 0xF) == 0 ? !layout_given : layout_given) return 0;
    const std::uint64_t index = be(config, 0, 2) >> 7 & 0xF;
    return index < 13 ? kRates[index] : 0;
  }

  // The AudioSpecificConfig in the esds's descriptors (ES, decoder config, decoder
  // specific info, each size in groups of 7 bits); empty when they don't lead to one.
  std::string_view audio_config() {
    const auto esds = boxes_.find("/moov/trak/mdia/minf/stbl/stsd/mp4a/esds");
    if (esds == boxes_.end() || !fits(esds->second, 8)) return {};
    const std::string_view body = file_.substr(esds->second.body, esds->second.end - esds->second.body);
    std::size_t at = 4, size = 0;
    const auto open = [&](unsigned char tag, std::size_t fixed) {
      if (at >= body.size() || static_cast<unsigned char>(body[at++]) != tag) return false;
      size = 0;
      for (int byte = 0; byte < 4; ++byte) {
        if (at >= body.size()) return false;
        const unsigned char group = static_cast<unsigned char>(body[at++]);
        size = size << 7 | (group & 0x7F);
        if (!(group & 0x80)) break;
      }
      if (size < fixed || at + size > body.size()) return false;
      at += fixed;
      return true;
    };
    if (!open(0x03, 3) || !open(0x04, 13) || !open(0x05, 0)) return {};
    return body.substr(at, size);
  }

  bool fits(const Box& box, std::uint64_t size) const { return box.end - box.body >= size; }
  bool fail(std::string fault) {
    fault_ = std::move(fault);
    return false;
  }

  std::string_view file_;
  std::map<std::string, Box> boxes_;
  std::string fault_;
};

inline std::string check_m4a(std::string_view file) { return Checker(file).run(); }

}  // namespace mp4_check
