#include "tests/web/loopback_servers.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <stdexcept>

#include "tests/support/patience.hpp"

namespace {

constexpr auto kStartLimit = test_support::kPatience;
constexpr int kPollMs = 50;
constexpr std::size_t kMaxClients = 64;

// A listening socket on 127.0.0.1 and the port it got.
int listen_on_loopback(int& port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  if (fd < 0) throw std::runtime_error("socket");
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  if (::bind(fd, reinterpret_cast<sockaddr*>(&address), length) != 0 || ::listen(fd, 16) != 0 ||
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    ::close(fd);
    throw std::runtime_error("bind");
  }
  port = ntohs(address.sin_port);
  return fd;
}

// The length of the first whole request in `data` (head and Content-Length body); 0 when
// it has not all arrived.
std::size_t whole_request_length(const std::string& data) {
  const std::size_t head_end = data.find("\r\n\r\n");
  if (head_end == std::string::npos) return 0;
  std::size_t body = 0;
  const std::size_t at = data.find("\r\nContent-Length: ");
  if (at != std::string::npos && at < head_end) body = std::stoul(data.substr(at + 18));
  const std::size_t total = head_end + 4 + body;
  return data.size() >= total ? total : 0;
}

}  // namespace

RouteServer::RouteServer() : server_(std::make_unique<httplib::Server>()), scheme_("http") {}

RouteServer::RouteServer(const std::string& cert_file, const std::string& key_file)
    : server_(std::make_unique<httplib::SSLServer>(cert_file.c_str(), key_file.c_str())),
      scheme_("https") {}

void RouteServer::start() {
  // One worker: the server library is not built for the thread checker, and two of its
  // workers at once give it reports about the library's own insides. Tests that need
  // a server for two clients at once use RawServer.
  server_->new_task_queue = [] { return new httplib::ThreadPool(1); };
  // Idle kept-alive connections hold up stop() and the one worker for this long.
  server_->set_keep_alive_timeout(1);
  server_->set_keep_alive_max_count(1000);
  port_ = server_->bind_to_any_port("127.0.0.1");
  if (port_ <= 0) throw std::runtime_error("bind");
  thread_ = std::thread([this] { server_->listen_after_bind(); });
  const auto limit = std::chrono::steady_clock::now() + kStartLimit;
  while (!server_->is_running() && std::chrono::steady_clock::now() < limit) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

RouteServer::~RouteServer() {
  server_->stop();
  if (thread_.joinable()) thread_.join();
}

std::string RouteServer::url(const std::string& path) const {
  return scheme_ + "://127.0.0.1:" + std::to_string(port_) + path;
}

RawServer::RawServer(const std::string& answer)
    : RawServer([answer](const std::string&) { return answer; }) {}

RawServer::RawServer(Respond respond) : respond_(std::move(respond)) {
  listen_fd_ = listen_on_loopback(port_);
  thread_ = std::thread([this] { run(); });
}

RawServer::~RawServer() {
  stopping_ = true;
  thread_.join();
  ::close(listen_fd_);
}

std::string RawServer::url(const std::string& path) const {
  return "http://127.0.0.1:" + std::to_string(port_) + path;
}

std::vector<std::string> RawServer::requests() const {
  std::lock_guard lock(mutex_);
  return requests_;
}

int RawServer::connections() const {
  std::lock_guard lock(mutex_);
  return connections_;
}

void RawServer::run() {
  std::vector<Client> clients;
  while (!stopping_) {
    std::vector<pollfd> fds{{listen_fd_, POLLIN, 0}};
    for (const Client& c : clients) fds.push_back({c.fd, POLLIN, 0});
    if (::poll(fds.data(), fds.size(), kPollMs) <= 0) continue;
    if ((fds[0].revents & POLLIN) && clients.size() < kMaxClients) {
      const int fd = ::accept(listen_fd_, nullptr, nullptr);
      if (fd >= 0) {
        clients.push_back({fd, {}});
        std::lock_guard lock(mutex_);
        ++connections_;
      }
    }
    for (std::size_t i = 1; i < fds.size(); ++i) {
      if (fds[i].revents == 0) continue;
      Client& client = clients[i - 1];
      char buffer[4096];
      const ssize_t got = ::recv(client.fd, buffer, sizeof buffer, 0);
      if (got <= 0) {
        ::close(client.fd);
        client.fd = -1;
        continue;
      }
      client.pending.append(buffer, static_cast<std::size_t>(got));
      serve(client);
    }
    std::erase_if(clients, [](const Client& c) { return c.fd < 0; });
  }
  for (const Client& c : clients) ::close(c.fd);
}

void RawServer::serve(Client& client) {
  while (const std::size_t length = whole_request_length(client.pending)) {
    const std::string request = client.pending.substr(0, length);
    client.pending.erase(0, length);
    {
      std::lock_guard lock(mutex_);
      requests_.push_back(request);
    }
    const std::string answer = respond_(request);
    if (!answer.empty()) ::send(client.fd, answer.data(), answer.size(), MSG_NOSIGNAL);
  }
}

int closed_port() {
  int port = 0;
  ::close(listen_on_loopback(port));
  return port;
}
