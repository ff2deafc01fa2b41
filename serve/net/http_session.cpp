// One plain HTTP connection: requests are answered in turn on a kept-alive
// connection; an upgrade is checked and handed to a websocket session.
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket/rfc6455.hpp>
#include <sstream>

#include "serve/net/websocket_session.h"

namespace beast = boost::beast;
namespace http = beast::http;
using tcp = asio::ip::tcp;

namespace {

// Applied to the header and to the body separately; a request past either is answered with 413 and
// the connection closed.
constexpr std::size_t requestLimit = 8 * 1024;
// Whatever is not listed is forbidden, inline scripts and styles included. A page that needs
// another kind of resource has to have it added here.
constexpr const char* contentSecurityPolicy =
    "default-src 'none'; script-src 'self'; style-src 'self'; connect-src 'self'; "
    "img-src 'self'; form-action 'self'; base-uri 'none'; frame-ancestors 'none'";

// An Accept-Encoding entry with q=0 (or 0.0, 0.000) turns its coding down.
bool refusedByWeight(const http::param_list& parameters) {
  // "0", "0.0" and "0.000" hold nothing but zeros and dots and refuse the coding; in "0.5" the 5
  // is found, so it stays acceptable.
  for (const auto& [name, value] : parameters)
    if (beast::iequals(name, "q") && !value.empty() && value[0] == '0' &&
        value.find_first_not_of("0.") == beast::string_view::npos)
      return true;
  return false;
}

// Copies what the answer needs, so the result stays valid after the message is moved into an
// upgrade. Header fields that are missing read as empty text.
Request requestOf(const http::request<http::string_body>& message, const std::string& address,
                  bool behindProxy) {
  Request request;
  request.method = std::string(message.method_string());
  request.target = std::string(message.target());
  request.cookie = std::string(message[http::field::cookie]);
  request.body = message.body();
  request.address = address;
  request.host = std::string(message[http::field::host]);
  // Kept unset when missing, so that a request without an Origin can be told from one with an
  // empty Origin.
  if (message.find(http::field::origin) != message.end())
    request.origin = std::string(message[http::field::origin]);
  request.json = message[http::field::accept].find("application/json") != beast::string_view::npos;
  // "gzip;q=0, br" sets brotli alone. A "*" entry matches neither name and turns nothing on.
  for (const auto& [coding, parameters] : http::ext_list(message[http::field::accept_encoding])) {
    if (refusedByWeight(parameters)) continue;
    if (beast::iequals(coding, "gzip")) request.gzip = true;
    if (beast::iequals(coding, "br")) request.brotli = true;
  }
  request.ifNoneMatch = std::string(message[http::field::if_none_match]);
  // Only a proxy or the SSH client on this machine speaks for its client.
  if (trustedProxyPeer(address)) {
    const auto forwarded = forwardedAddress(message["X-Forwarded-For"]);
    // When no address can be had from the header, the peer's own address set above stays.
    if (!forwarded.empty()) request.address = forwarded;
    request.secure = behindProxy && message["X-Forwarded-Proto"] == "https";
  }
  return request;
}

// The length is passed in rather than taken from the body, because a HEAD answer states the length
// of a body it does not carry.
template <typename Body>
void fillHeader(http::response<Body>& response, const Reply& reply, std::uint64_t length,
                bool keepAlive) {
  response.result(reply.status);
  response.version(11);
  response.set(http::field::server, "quenmarl-serve");
  response.set(http::field::content_type, reply.contentType);
  response.set("Content-Security-Policy", contentSecurityPolicy);
  response.set("X-Content-Type-Options", "nosniff");
  response.set("Referrer-Policy", "same-origin");
  response.set(http::field::cache_control, "no-cache");
  for (const auto& [field, value] : reply.headers) {
    // The reply's own Cache-Control takes the place of the default. The others are inserted, not
    // set, so a field such as Set-Cookie may occur more than once.
    if (beast::iequals(field, "Cache-Control")) response.erase(http::field::cache_control);
    response.insert(field, value);
  }
  response.keep_alive(keepAlive);
  // A 304 has no body, and a length of 0 would misstate the size of the copy the client holds.
  if (reply.status != 304) response.content_length(length);
}

// Control goes round from readNext to onRead, through answer to write, and from onWrite back to
// readNext, one request at a time. Each pending operation holds the session; when none is left it
// is destroyed, which closes the socket and gives up its slot.
class HttpSession : public std::enable_shared_from_this<HttpSession> {
 public:
  HttpSession(SharedState& state, tcp::socket socket, ConnectionSlot slot, std::string address)
      : state_(state),
        stream_(std::move(socket)),
        slot_(std::move(slot)),
        address_(std::move(address)) {
    boost::system::error_code ignored;
    stream_.socket().set_option(tcp::no_delay(true), ignored);
  }

  void readNext() {
    // A parser serves one message only, so each request gets a new one. buffer_ is kept, as it may
    // already hold the start of the next request.
    parser_.emplace();
    parser_->body_limit(requestLimit);
    parser_->header_limit(requestLimit);
    // This one deadline covers both the idle wait for a request and the reading of all of it.
    stream_.expires_after(std::chrono::seconds(state_.options.idleSeconds));
    http::async_read(
        stream_, buffer_, *parser_,
        [self = shared_from_this()](beast::error_code error, std::size_t) { self->onRead(error); });
  }

 private:
  // The order of the tests matters: the limit errors belong to the same category as the parse
  // errors below and would otherwise be answered with 400.
  void onRead(beast::error_code error) {
    if (error == http::error::body_limit || error == http::error::header_limit)
      return refuse(413, "Too large", "The request is too large.", error);
    if (error == http::error::end_of_stream || error == asio::error::operation_aborted) return;
    // A kept-alive connection left idle, or dropped between requests, ends
    // quietly.
    if ((error == beast::error::timeout || clientLeft(error)) && !parser_->got_some()) return;
    // Any HTTP parse error gets a 400 except partial_message: there the client closed in the
    // middle of a request, so it is only logged.
    if (error.category() == http::make_error_code(http::error::bad_version).category() &&
        error != http::error::partial_message)
      return refuse(400, "Bad request", "The request could not be read.", error);
    if (error) return logError("read", error);
    auto message = parser_->release();
    const Request request = requestOf(message, address_, state_.options.behindProxy);
    // Must be read before the message is moved into upgrade.
    keepAlive_ = message.keep_alive();
    if (beast::websocket::is_upgrade(message)) return upgrade(request, std::move(message));
    const bool head = message.method() == http::verb::head;
    answer(state_, request,
           [self = shared_from_this(), head](Reply reply) { self->write(std::move(reply), head); });
  }

  // The connection closes after the answer, since the rest of the refused request may still be in
  // the stream and would be read as the next one.
  void refuse(unsigned status, const char* title, const char* text, beast::error_code error) {
    logEvent("request refused", {{"address", address_}, {"reason", error.message()}});
    Reply reply;
    reply.status = status;
    reply.body = std::make_shared<const std::string>(messagePage(title, text));
    keepAlive_ = false;
    write(std::move(reply), false);
  }

  void logError(const char* during, beast::error_code error) {
    logEvent("connection error",
             {{"address", address_}, {"during", during}, {"reason", error.message()}});
  }

  void upgrade(const Request& request, http::request<http::string_body> message) {
    // The check may answer after this call returns, so the callback shares the message and copies
    // the address; `request` is a reference to a local of onRead.
    auto held = std::make_shared<http::request<http::string_body>>(std::move(message));
    checkUpgrade(state_, request,
                 [self = shared_from_this(), held, address = request.address](
                     std::optional<Reply> refusal, SocketRole role, std::string name) {
                   if (refusal) {
                     self->keepAlive_ = false;
                     return self->write(std::move(*refusal), false);
                   }
                   // The socket and its slot move on together, so the connection goes on counting
                   // against the caps as a websocket. This session starts nothing more afterwards.
                   startWebsocketSession(self->state_, std::move(self->stream_),
                                         std::move(self->slot_), std::move(*held),
                                         {role, std::move(name), address});
                 });
  }

  void write(Reply reply, bool head) {
    // Ready bytes already contain a header that says keep-alive, and a body. A HEAD request or a
    // closing connection therefore gets an answer built afresh below.
    if (reply.ready && !head && keepAlive_) return writeReady(std::move(reply.ready), 0);
    if (!reply.file.empty()) return writeFile(std::move(reply), head);
    auto body = reply.body ? reply.body : std::make_shared<const std::string>();
    auto response = std::make_shared<http::response<http::span_body<const char>>>();
    fillHeader(*response, reply, body->size(), keepAlive_);
    // The span only points at the bytes; send takes `body` along to keep them alive.
    if (!head) response->body() = {body->data(), body->size()};
    send(std::move(response), std::move(body));
  }

  // A recording streams from its file rather than through memory.
  void writeFile(Reply reply, bool head) {
    http::file_body::value_type file;
    beast::error_code error;
    file.open(reply.file.c_str(), beast::file_mode::scan, error);
    if (error) {
      // With the file name cleared, the second call to write takes the in-memory path instead of
      // trying the file again. The headers go too, as they were meant for the file.
      reply.file.clear();
      reply.status = 404;
      reply.contentType = "text/html; charset=utf-8";
      reply.headers.clear();
      reply.body = std::make_shared<const std::string>(messagePage("Not found", "No such file."));
      return write(std::move(reply), head);
    }
    auto response = std::make_shared<http::response<http::file_body>>();
    // The size is taken before the file is moved into the response.
    fillHeader(*response, reply, file.size(), keepAlive_);
    if (!head) response->body() = std::move(file);
    send(std::move(response), nullptr);
  }

  // Written a piece at a time with the deadline renewed for each, so that a
  // slow but steady download of any length goes through and a stalled one is
  // cut. The response and the bytes it points at live until it is written.
  template <typename Body>
  void send(std::shared_ptr<http::response<Body>> response,
            std::shared_ptr<const std::string> body) {
    // The serializer refers to the response without owning it, so the response travels beside it
    // in `held` until the last piece is written.
    auto serializer = std::make_shared<http::response_serializer<Body>>(*response);
    writeSome(std::move(serializer), std::make_pair(std::move(response), std::move(body)));
  }

  template <typename Serializer, typename Held>
  void writeSome(std::shared_ptr<Serializer> serializer, Held held) {
    stream_.expires_after(std::chrono::seconds(state_.options.idleSeconds));
    // Taken before the call, because the handler's capture moves the pointer and may be evaluated
    // ahead of the other arguments.
    auto& pieces = *serializer;
    http::async_write_some(stream_, pieces,
                           [self = shared_from_this(), serializer = std::move(serializer),
                            held = std::move(held)](beast::error_code error, std::size_t) mutable {
                             if (error || serializer->is_done()) return self->onWrite(error);
                             self->writeSome(std::move(serializer), std::move(held));
                           });
  }

  // Bytes made once for many answers, from `from` on, the deadline renewed
  // for each piece as in writeSome.
  void writeReady(std::shared_ptr<const std::string> bytes, std::size_t from) {
    stream_.expires_after(std::chrono::seconds(state_.options.idleSeconds));
    // With 10,000 bytes of which 4,000 were written, the next call starts at 4,000 and sends the
    // remaining 6,000. It is worked out before `bytes` is moved into the handler.
    const auto rest = asio::buffer(*bytes) + from;
    stream_.async_write_some(rest, [self = shared_from_this(), bytes = std::move(bytes), from](
                                       beast::error_code error, std::size_t written) mutable {
      if (error || from + written == bytes->size()) return self->onWrite(error);
      self->writeReady(std::move(bytes), from + written);
    });
  }

  void onWrite(beast::error_code error) {
    if (error) return logError("write", error);
    // Only the sending side is shut, which tells the client that the answer is complete. With no
    // further read started, the session then ends and closes the socket.
    if (!keepAlive_) {
      boost::system::error_code ignored;
      stream_.socket().shutdown(tcp::socket::shutdown_send, ignored);
      return;
    }
    readNext();
  }

  SharedState& state_;
  beast::tcp_stream stream_;
  ConnectionSlot slot_;
  beast::flat_buffer buffer_;
  std::string address_;
  // Optional so that readNext can build a new parser in place for each request.
  std::optional<http::request_parser<http::string_body>> parser_;
  bool keepAlive_ = true;
};

}  // namespace

// Header and body are written out once as one string for many answers. Keep-alive is fixed to true
// here, which is why write sends it only on connections that stay open.
std::shared_ptr<const std::string> readyToSend(const Reply& reply) {
  const std::string empty;
  http::response<http::span_body<const char>> response;
  const std::string& body = reply.body ? *reply.body : empty;
  fillHeader(response, reply, body.size(), true);
  response.body() = {body.data(), body.size()};
  std::ostringstream out;
  out << response;
  return std::make_shared<const std::string>(std::move(out).str());
}

// After this returns, the pending read is all that owns the session.
void startHttpSession(SharedState& state, tcp::socket socket, ConnectionSlot slot,
                      std::string address) {
  std::make_shared<HttpSession>(state, std::move(socket), std::move(slot), std::move(address))
      ->readNext();
}
