// What a download's bytes cost to land on this machine, apart from the network: fresh
// memory touched for the first time (as the program's held download is), the same bytes
// written into the page cache of a new file (as a tool that streams to disk writes them),
// and making that file durable (as the program does before it renames its file into place).
//
//   fresh_memory [MiB] [directory]      (default 200 MiB, the system's temporary directory)
//
// Prints seconds per step. Memory is mapped fresh for each step and touched one byte per
// 4 KiB page; "again" maps and touches the same size right after the first was unmapped,
// when the system hands back pages it has just had.
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

double seconds_since(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

// Maps `bytes` of anonymous memory with the given advice and touches every page; the
// seconds that took, or -1 when the memory could not be mapped.
double touch_fresh(std::size_t bytes, int advice) {
  const auto start = Clock::now();
  void* data = ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (data == MAP_FAILED) return -1;
  ::madvise(data, bytes, advice);
  auto* bytes_at = static_cast<volatile char*>(data);
  for (std::size_t at = 0; at < bytes; at += 4096) bytes_at[at] = 1;
  const double took = seconds_since(start);
  ::munmap(data, bytes);
  return took;
}

void print(const char* step, double took, std::size_t bytes) {
  if (took < 0) {
    std::printf("%-40s failed\n", step);
    return;
  }
  std::printf("%-40s %7.3f s  %7.2f GB/s\n", step, took, static_cast<double>(bytes) / took / 1e9);
}

}  // namespace

int main(int argc, char** argv) {
  const std::size_t mib = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : 200;
  const std::filesystem::path directory =
      argc > 2 ? std::filesystem::path(argv[2]) : std::filesystem::temp_directory_path();
  const std::size_t bytes = mib << 20;
  std::printf("%zu MiB\n", mib);

  print("anonymous, 4 KiB pages", touch_fresh(bytes, MADV_NOHUGEPAGE), bytes);
  print("anonymous, huge pages", touch_fresh(bytes, MADV_HUGEPAGE), bytes);
  print("anonymous, huge pages, again", touch_fresh(bytes, MADV_HUGEPAGE), bytes);

  const std::filesystem::path file = directory / "tavro-fresh-memory.tmp";
  const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) {
    std::perror("open");
    return 1;
  }
  const std::vector<char> piece(std::size_t{1} << 20, 7);
  auto start = Clock::now();
  bool written = true;
  for (std::size_t at = 0; at < bytes && written; at += piece.size())
    written = ::write(fd, piece.data(), piece.size()) == static_cast<ssize_t>(piece.size());
  print("written to a new file's page cache", written ? seconds_since(start) : -1, bytes);
  start = Clock::now();
  const bool synced = ::fdatasync(fd) == 0;
  print("that file made durable (fdatasync)", synced ? seconds_since(start) : -1, bytes);
  ::close(fd);
  std::filesystem::remove(file);
  return written && synced ? 0 : 1;
}
