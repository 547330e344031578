// What the tests over the curl internet layer share: a fixture that starts every test from
// a clean layer, the test certificates, a canned answer and a fetch that gives the body.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "web/web_request.hpp"

// The folder of ca.pem, server.pem, untrusted.pem and their keys.
inline const std::string kCerts = WEB_TEST_CERTS_DIR;

// A complete answer with the two-byte body "ok".
inline const std::string kOk = "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok";

// Each test starts with the normal time-outs and trust and an empty cookie store, and
// leaves the normal settings behind, whatever it changed.
class CurlTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
};

// web_request's body as a std::string; empty when the exchange failed.
std::string fetch(const std::string& url, const WebRequestOptions& options = {});
