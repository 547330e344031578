// Converts one transport stream to an M4A file through the media library, reading it in
// 64 KiB pieces as a download would arrive, and prints the outcome, the wall time and the
// process's peak resident memory.
// Usage: convert_m4a IN.ts OUT.m4a
#include <chrono>
#include <cstdio>
#include <memory>
#include <unistd.h>
#include <vector>

#include "bench/process_memory.hpp"
#include "media/ts_to_m4a.hpp"

namespace {

using File = std::unique_ptr<std::FILE, decltype(&std::fclose)>;

// A file written from its start; write_at seeks back, then returns to the end.
class FileOutput : public media::MediaOutput {
 public:
  explicit FileOutput(std::FILE* file) : file_(file) {}
  bool append(std::string_view bytes) override {
    return std::fwrite(bytes.data(), 1, bytes.size(), file_) == bytes.size();
  }
  bool write_at(std::uint64_t offset, std::string_view bytes) override {
    return fseeko(file_, static_cast<off_t>(offset), SEEK_SET) == 0 && append(bytes) &&
           fseeko(file_, 0, SEEK_END) == 0;
  }
  bool cut_back(std::uint64_t size) override {
    return std::fflush(file_) == 0 && ftruncate(fileno(file_), static_cast<off_t>(size)) == 0 &&
           fseeko(file_, 0, SEEK_END) == 0;
  }

 private:
  std::FILE* file_;
};

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s IN.ts OUT.m4a\n", argv[0]);
    return 2;
  }
  const File in(std::fopen(argv[1], "rb"), &std::fclose);
  const File out(std::fopen(argv[2], "wb"), &std::fclose);
  if (!in || !out) {
    std::perror("open");
    return 2;
  }
  const auto start = std::chrono::steady_clock::now();
  FileOutput output(out.get());
  media::TsToM4aConverter converter(output, {"bench", "tavro-dl 1.0.0", ""});
  std::vector<char> piece(64 * 1024);
  for (std::size_t got; (got = std::fread(piece.data(), 1, piece.size(), in.get())) > 0;)
    if (!converter.feed({piece.data(), got})) break;
  const media::ConvertResult result = converter.finish();
  const bool flushed = std::fflush(out.get()) == 0;
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  std::printf("%s\n%.3f s, peak %ld KiB\n", media::describe(result).c_str(), seconds, status_kib("VmHWM"));
  return media::has_file(result.outcome) && flushed ? 0 : 1;
}
