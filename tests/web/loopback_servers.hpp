// Servers for the integration tests. Both listen on 127.0.0.1 on a port the system picks,
// start in their constructor and stop in their destructor.
#pragma once

#include <httplib.h>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

// An HTTP(S) server with routes of the test's own.
class RouteServer {
 public:
  RouteServer();                                                           // plain HTTP
  RouteServer(const std::string& cert_file, const std::string& key_file);  // HTTPS
  ~RouteServer();
  RouteServer(const RouteServer&) = delete;
  RouteServer& operator=(const RouteServer&) = delete;

  httplib::Server& routes() { return *server_; }
  void start();  // after the routes are set
  int port() const { return port_; }
  std::string url(const std::string& path) const;

 private:
  std::unique_ptr<httplib::Server> server_;
  std::string scheme_;
  int port_ = 0;
  std::thread thread_;
};

// A server that records every request byte for byte (head and Content-Length body) and
// answers each with what `respond` makes of it, or not at all when that is empty.
// Connections are kept open until the client closes them. One thread serves them all.
class RawServer {
 public:
  using Respond = std::function<std::string(const std::string& request)>;
  explicit RawServer(Respond respond);
  explicit RawServer(const std::string& answer);  // the same answer to every request
  ~RawServer();
  RawServer(const RawServer&) = delete;
  RawServer& operator=(const RawServer&) = delete;

  int port() const { return port_; }
  std::string url(const std::string& path) const;
  std::vector<std::string> requests() const;
  int connections() const;

 private:
  struct Client {
    int fd;
    std::string pending;
  };
  void run();
  void serve(Client& client);

  Respond respond_;
  int listen_fd_ = -1;
  int port_ = 0;
  std::atomic<bool> stopping_{false};
  mutable std::mutex mutex_;
  std::vector<std::string> requests_;
  int connections_ = 0;
  std::thread thread_;
};

// A loopback port on which nothing listens.
int closed_port();
