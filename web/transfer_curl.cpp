#include "web/transfer_curl.hpp"

#include <malloc.h>

#include <algorithm>
#include <cstring>
#include <mutex>
#include <string_view>

#include "web/ascii.hpp"
#include "web/header_block.hpp"

namespace {

constexpr long kReceiveSize = 64 * 1024;         // bytes taken from the socket at once
constexpr std::size_t kBufferLimit = 64 * 1024;  // body held before the transfer pauses
// Idle multi handles are kept for more transfers than the program runs at once (up to 16
// segment workers, the resolving thread, the M4A writer's), so that a transfer always
// finds one whose connection is still open: none is dropped, none made again.
constexpr std::size_t kMaxIdleMultis = 32;
constexpr long kMaxConnectionsPerMulti = 8;
constexpr int kPollMilliseconds = 1000;
// How long a transfer that may be abandoned waits at most before it asks again.
constexpr int kAbandonPollMilliseconds = 100;
// Every transfer frees its buffers (ours and libcurl's, a few hundred KiB) when it ends.
// By default glibc hands memory of that size back to the system at once, and the next
// transfer faults it in again as fresh zeroed pages: a third of a download's CPU. Freed
// memory up to this much stays with the process for the next transfer instead.
constexpr int kFreedMemoryKept = 8 << 20;

// Keeps freed memory below kFreedMemoryKept in the process (trimmed no sooner, and blocks
// below it taken from the heap, not mapped and unmapped one by one). One heap for every
// thread: transfers on many threads at once would otherwise each keep that much in a heap
// of their own.
void keep_freed_memory() {
  mallopt(M_ARENA_MAX, 1);
  mallopt(M_MMAP_THRESHOLD, kFreedMemoryKept / 2);
  mallopt(M_TRIM_THRESHOLD, kFreedMemoryKept);
}

struct CurlShareDeleter {
  void operator()(CURLSH* share) const { curl_share_cleanup(share); }
};
using CurlShare = std::unique_ptr<CURLSH, CurlShareDeleter>;

// The names looked up, shared by every transfer on every thread: a host is looked up once
// per process (while curl keeps its answer), not once per multi handle.
class SharedNames {
 public:
  SharedNames() : share_(curl_share_init()) {
    if (!share_) return;
    curl_share_setopt(share_.get(), CURLSHOPT_LOCKFUNC, &SharedNames::lock);
    curl_share_setopt(share_.get(), CURLSHOPT_UNLOCKFUNC, &SharedNames::unlock);
    curl_share_setopt(share_.get(), CURLSHOPT_USERDATA, this);
    curl_share_setopt(share_.get(), CURLSHOPT_SHARE, CURL_LOCK_DATA_DNS);
  }
  CURLSH* get() const { return share_.get(); }  // null when none could be made

 private:
  static void lock(CURL*, curl_lock_data, curl_lock_access, void* self) {
    static_cast<SharedNames*>(self)->mutex_.lock();
  }
  static void unlock(CURL*, curl_lock_data, void* self) {
    static_cast<SharedNames*>(self)->mutex_.unlock();
  }
  std::mutex mutex_;
  CurlShare share_;
};

// Idle multi handles, each with the connections it keeps alive. A transfer borrows one
// for its whole life, so no connection is ever used by two threads at once; the one given
// back last is lent first, so its connection is the likeliest to be still open.
class MultiPool {
 public:
  MultiPool() {
    curl_global_init(CURL_GLOBAL_DEFAULT);
    keep_freed_memory();
    names_ = std::make_unique<SharedNames>();
  }

  CurlMulti take() {
    {
      std::lock_guard lock(mutex_);
      if (!idle_.empty()) {
        CurlMulti multi = std::move(idle_.back());
        idle_.pop_back();
        return multi;
      }
    }
    CurlMulti multi(curl_multi_init());
    if (multi) curl_multi_setopt(multi.get(), CURLMOPT_MAXCONNECTS, kMaxConnectionsPerMulti);
    return multi;
  }

  void give_back(CurlMulti multi) {
    std::lock_guard lock(mutex_);
    if (idle_.size() < kMaxIdleMultis) idle_.push_back(std::move(multi));
  }

  CURLSH* names() const { return names_->get(); }

 private:
  std::mutex mutex_;
  std::vector<CurlMulti> idle_;
  std::unique_ptr<SharedNames> names_;
};

MultiPool& multi_pool() {
  static auto* pool = new MultiPool;
  return *pool;
}

bool append(CurlSlist& list, const std::string& line) {
  curl_slist* head = curl_slist_append(list.get(), line.c_str());
  if (head == nullptr) return false;
  (void)list.release();
  list.reset(head);
  return true;
}

bool has_line(const std::vector<std::string>& lines, std::string_view name) {
  return std::any_of(lines.begin(), lines.end(),
                     [&](const std::string& line) { return header_line_named(line, name); });
}

// The caller's lines, in their order, then "Name:" entries that keep the lines curl
// would add of its own out of the request. curl reads "Name:" as "leave out", so a
// caller's line with an empty value goes as "Name;", which curl sends as "Name:".
CurlSlist header_list(const std::vector<std::string>& lines) {
  CurlSlist list;
  for (const std::string& line : lines) {
    const std::size_t colon = line.find(':');
    const bool empty_value = line.find_first_not_of(' ', colon + 1) == std::string::npos;
    const std::string entry = empty_value ? line.substr(0, colon) + ";" : line;
    if (!append(list, entry)) return nullptr;
  }
  for (const char* own : {"Accept", "Expect", "Content-Type", "Proxy-Connection"}) {
    if (!has_line(lines, own) && !append(list, std::string(own) + ":")) return nullptr;
  }
  return list;
}

template <class T>
bool set(CURL* easy, CURLoption option, T value) {
  return curl_easy_setopt(easy, option, value) == CURLE_OK;
}

}  // namespace

CurlTransfer::~CurlTransfer() {
  if (added_) curl_multi_remove_handle(multi_.get(), easy_.get());
  easy_.reset();
  header_list_.reset();
  if (multi_) multi_pool().give_back(std::move(multi_));
}

bool CurlTransfer::start(const TransferRequest& request) {
  multi_ = multi_pool().take();
  easy_.reset(curl_easy_init());
  if (!multi_ || !easy_ || !configure(request) ||
      curl_multi_add_handle(multi_.get(), easy_.get()) != CURLM_OK) {
    done_ = true;
    result_ = CURLE_FAILED_INIT;
    return false;
  }
  added_ = true;
  drive([this] { return buffered() > 0; });
  return !failed();
}

bool CurlTransfer::configure(const TransferRequest& r) {
  CURL* e = easy_.get();
  const ExchangeSettings& settings = r.settings;
  header_list_ = header_list(r.header_lines);
  if (!header_list_) return false;

  bool ok =
      set(e, CURLOPT_NOSIGNAL, 1L) && set(e, CURLOPT_BUFFERSIZE, kReceiveSize) &&
      set(e, CURLOPT_URL, (r.origin + "/").c_str()) &&
      set(e, CURLOPT_PROTOCOLS_STR, "http,https") && set(e, CURLOPT_HTTP09_ALLOWED, 0L) &&
      set(e, CURLOPT_HTTP_VERSION,
          r.http_1_0 ? long{CURL_HTTP_VERSION_1_0} : long{CURL_HTTP_VERSION_1_1}) &&
      set(e, CURLOPT_HTTPHEADER, header_list_.get()) &&
      set(e, CURLOPT_WRITEFUNCTION, &CurlTransfer::on_body) && set(e, CURLOPT_WRITEDATA, this) &&
      set(e, CURLOPT_HEADERFUNCTION, &CurlTransfer::on_header) && set(e, CURLOPT_HEADERDATA, this);
  if (!r.agent.empty()) ok = ok && set(e, CURLOPT_USERAGENT, r.agent.c_str());

  // Only the proxy given counts: an empty one switches off the environment's. The target
  // goes as given; a proxy is asked for it in absolute form.
  const std::string proxy = r.proxy.empty() ? "" : "http://" + r.proxy;
  target_ = r.proxy.empty() ? r.target : r.origin + r.target;
  ok = ok && set(e, CURLOPT_PROXY, proxy.c_str()) && set(e, CURLOPT_NOPROXY, "") &&
       set(e, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L) &&
       set(e, CURLOPT_REQUEST_TARGET, target_.c_str());

  if (r.body) {
    body_to_send_ = *r.body;
    ok = ok && set(e, CURLOPT_POST, 1L) &&
         set(e, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body_to_send_.size())) &&
         set(e, CURLOPT_POSTFIELDS, body_to_send_.data());
    if (r.verb != "POST") ok = ok && set(e, CURLOPT_CUSTOMREQUEST, r.verb.c_str());
  } else if (r.verb == "GET") {
    ok = ok && set(e, CURLOPT_HTTPGET, 1L);
  } else if (r.verb == "HEAD") {
    ok = ok && set(e, CURLOPT_NOBODY, 1L);
  } else {
    ok = ok && set(e, CURLOPT_CUSTOMREQUEST, r.verb.c_str());
  }

  if (CURLSH* names = multi_pool().names()) ok = ok && set(e, CURLOPT_SHARE, names);
  abandon_ = r.abandon;
  ok = ok && set(e, CURLOPT_FOLLOWLOCATION, 0L) &&
       set(e, CURLOPT_FRESH_CONNECT, r.fresh_connection ? 1L : 0L);

  idle_limit_ = settings.idle_timeout;
  ok = ok && set(e, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(settings.connect_timeout.count())) &&
       set(e, CURLOPT_PREREQFUNCTION, &CurlTransfer::on_request_start) &&
       set(e, CURLOPT_PREREQDATA, this) &&
       set(e, CURLOPT_XFERINFOFUNCTION, &CurlTransfer::on_progress) &&
       set(e, CURLOPT_XFERINFODATA, this) && set(e, CURLOPT_NOPROGRESS, 0L) &&
       set(e, CURLOPT_SSL_VERIFYPEER, 1L) && set(e, CURLOPT_SSL_VERIFYHOST, 2L);
  if (!settings.ca_file.empty()) ok = ok && set(e, CURLOPT_CAINFO, settings.ca_file.c_str());
  return ok;
}

bool CurlTransfer::should_abandon() {
  if (!abandoned_ && abandon_ && abandon_()) abandoned_ = true;
  return abandoned_;
}

template <class Ready>
void CurlTransfer::drive(Ready ready) {
  const int poll = abandon_ ? kAbandonPollMilliseconds : kPollMilliseconds;
  while (!done_ && !ready()) {
    if (should_abandon()) {
      done_ = true;
      result_ = CURLE_ABORTED_BY_CALLBACK;
      return;
    }
    int running = 0;
    if (curl_multi_perform(multi_.get(), &running) != CURLM_OK) break;
    collect_finished();
    if (done_ || ready()) return;
    if (curl_multi_poll(multi_.get(), nullptr, 0, poll, nullptr) != CURLM_OK) break;
  }
  if (!done_ && !ready()) {  // the multi handle itself failed
    done_ = true;
    result_ = CURLE_RECV_ERROR;
  }
}

void CurlTransfer::collect_finished() {
  int left = 0;
  while (CURLMsg* message = curl_multi_info_read(multi_.get(), &left)) {
    if (message->msg == CURLMSG_DONE && message->easy_handle == easy_.get()) {
      done_ = true;
      // The progress callback ends a transfer when it has been idle too long, or when it
      // was abandoned.
      const bool timed_out = message->data.result == CURLE_ABORTED_BY_CALLBACK && !abandoned_;
      result_ = timed_out ? CURLE_OPERATION_TIMEDOUT : message->data.result;
    }
  }
}

void CurlTransfer::resume() {
  if (!paused_) return;
  paused_ = false;
  last_activity_ = std::chrono::steady_clock::now();
  curl_easy_pause(easy_.get(), CURLPAUSE_CONT);
}

uint32_t CurlTransfer::read(char* out, uint32_t size) {
  if (buffered() == 0 && added_ && !done_) {
    resume();
    drive([this] { return buffered() > 0; });
  }
  const std::size_t count = std::min<std::size_t>(size, buffered());
  std::memcpy(out, buffer_.data() + buffer_pos_, count);
  buffer_pos_ += count;
  return static_cast<uint32_t>(count);
}

std::size_t CurlTransfer::on_body(char* data, std::size_t size, std::size_t count, void* self) {
  try {
    return static_cast<CurlTransfer*>(self)->take_body(data, size * count);
  } catch (...) {
    return 0;  // anything but the length given ends the transfer
  }
}

std::size_t CurlTransfer::take_body(const char* data, std::size_t length) {
  last_activity_ = std::chrono::steady_clock::now();
  if (buffer_pos_ == buffer_.size()) {
    buffer_.clear();
    buffer_pos_ = 0;
  }
  if (buffered() >= kBufferLimit) {
    paused_ = true;
    return CURL_WRITEFUNC_PAUSE;
  }
  buffer_.append(data, length);
  return length;
}

std::size_t CurlTransfer::on_header(char* data, std::size_t size, std::size_t count, void* self) {
  try {
    static_cast<CurlTransfer*>(self)->take_header_line(std::string(data, size * count));
    return size * count;
  } catch (...) {
    return 0;
  }
}

// Called when a connection is ready to carry the request (each redirect's too).
int CurlTransfer::on_request_start(void* self, char*, char*, int, int) {
  auto& transfer = *static_cast<CurlTransfer*>(self);
  transfer.idle_armed_ = true;
  transfer.last_activity_ = std::chrono::steady_clock::now();
  return CURL_PREREQFUNC_OK;
}

// Called at least about once a second, and as bytes move; a non-zero answer ends the
// transfer.
int CurlTransfer::on_progress(void* self, curl_off_t, curl_off_t, curl_off_t, curl_off_t uploaded) {
  auto& transfer = *static_cast<CurlTransfer*>(self);
  if (transfer.should_abandon()) return 1;
  const auto now = std::chrono::steady_clock::now();
  if (uploaded != transfer.uploaded_) {
    transfer.uploaded_ = uploaded;
    transfer.last_activity_ = now;
  }
  if (!transfer.idle_armed_ || transfer.paused_) return 0;
  return now - transfer.last_activity_ > transfer.idle_limit_ ? 1 : 0;
}

// A status line opens a block and an empty line closes it; the last closed block is the
// final response's (redirects and interim answers come before it). Trailer lines after
// the body belong to no block.
void CurlTransfer::take_header_line(std::string line) {
  last_activity_ = std::chrono::steady_clock::now();
  while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) line.pop_back();
  if (line.rfind("HTTP/", 0) == 0) {
    block_ = line + "\r\n";
    block_open_ = true;
  } else if (!block_open_) {
    return;
  } else if (line.empty()) {
    block_ += "\r\n";
    header_block_ = block_;
    block_open_ = false;
  } else {
    block_ += line;
    block_ += "\r\n";
  }
}
