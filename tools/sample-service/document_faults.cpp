/*
 * Turns a sound's document fault into the body httplib sends. send_document first decides which
 * fault, if any, applies to this document and this request. It then hands the body to one of three
 * senders as a shared_ptr, so the provider lambdas keep it alive after this call returns. The cut
 * and stall senders announce the full length and stop kDocumentTail bytes short. The chunked
 * senders frame their own pieces, and every faulty provider ends by returning false.
 */
#include "tools/sample-service/document_faults.hpp"

#include <algorithm>
#include <memory>

namespace sample_service {

namespace {

// Most bytes handed to the sink per call; each endless filler line is this long, newline included.
constexpr std::size_t kPiece = 4096;

std::size_t sent_bytes(const std::string& body) {
  // Clamped so a body shorter than kDocumentTail yields 0 instead of wrapping: a 10-byte body
  // sends nothing, a 100-byte body sends 84.
  return body.size() - std::min(body.size(), kDocumentTail);
}

// `body` but its last kDocumentTail bytes, then a close (cut) or a wait for `stop` first
// (stall).
void send_all_but_tail(std::shared_ptr<const std::string> body, bool stall,
                       const std::string& type, const StopSignal& stop,
                       httplib::Response& response) {
  // `stop` is captured by reference, so the StopSignal must outlive every call httplib makes to
  // this provider.
  response.set_content_provider(
      body->size(), type,
      [body, stall, &stop](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
        const std::size_t sent = sent_bytes(*body);
        if (offset >= sent) {
          // The full Content-Length is still owed while this waits for `stop` or the limit; the
          // wait's result is ignored because the close follows either way.
          if (stall) stop.wait_for(kDocumentStallLimit);
          return false;  // httplib then drops the connection
        }
        // At most 4096 bytes per write and never past `sent`: a 5000-byte body has sent 4984,
        // written as 4096 and then 888.
        return sink.write(body->data() + offset, std::min({length, kPiece, sent - offset}));
      });
}

// Whole chunks holding `body` but its last kDocumentTail bytes, then the close before the
// final chunk.
void send_chunked_but_tail(std::shared_ptr<const std::string> body, const std::string& type,
                           httplib::Response& response) {
  response.set_chunked_content_provider(
      type, [body](std::size_t offset, httplib::DataSink& sink) {
        const std::size_t sent = sent_bytes(*body);
        // Returning false here, before the final zero-length chunk, leaves the chunked stream
        // without its terminator.
        if (offset >= sent) return false;
        return sink.write(body->data() + offset, std::min(kPiece, sent - offset));
      });
}

// Filler lines, chunked, with no end of their own.
void send_endless(const std::string& type, const StopSignal& stop, httplib::Response& response) {
  // The deadline is fixed when the answer is set up, not when the first chunk goes out.
  const auto until = std::chrono::steady_clock::now() + kDocumentStallLimit;
  response.set_chunked_content_provider(
      type, [&stop, until, line = std::string(kPiece - 1, 'x') + "\n"](
                std::size_t offset, httplib::DataSink& sink) {
        // `offset` counts bytes already written, so the stream stops after roughly kEndlessLimit
        // bytes.
        if (stop.raised() || offset >= kEndlessLimit || std::chrono::steady_clock::now() > until)
          return false;
        return sink.write(line.data(), line.size());
      });
}

}  // namespace

void send_document(const Sound& sound, Document document, std::string body,
                   const std::string& type, const StopSignal& stop,
                   httplib::Response& response, std::size_t asked) {
  // Only the document the sound marks as faulty gets its fault; the sound's other documents go out
  // whole.
  DocumentFault fault = sound.faulty_document == document ? sound.document_fault
                                                          : DocumentFault::none;
  // Only the second request for the document is cut; the first and the third onward are whole.
  if (fault == DocumentFault::cut_second)
    fault = asked == 2 ? DocumentFault::cut : DocumentFault::none;
  auto shared = std::make_shared<const std::string>(std::move(body));
  switch (fault) {
    case DocumentFault::cut:
    case DocumentFault::stall:
      send_all_but_tail(shared, fault == DocumentFault::stall, type, stop, response);
      return;
    case DocumentFault::chunk_cut:
      send_chunked_but_tail(shared, type, response);
      return;
    case DocumentFault::endless:
      send_endless(type, stop, response);
      return;
    // reset and silent never reach this point as faults, so, like none, they fall through to a
    // whole body.
    case DocumentFault::reset:   // answered before routing (answer_raw_page)
    case DocumentFault::silent:
    case DocumentFault::cut_second:  // made cut or none above
    case DocumentFault::none:
      break;
  }
  response.set_content(*shared, type);
}

}  // namespace sample_service
