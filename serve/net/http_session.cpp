// The listener and one plain HTTP connection: requests are answered in turn
// on a kept-alive connection; an upgrade is checked and handed to a
// websocket session.
#include <array>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket/rfc6455.hpp>

#include "serve/net/websocket_session.h"

namespace beast = boost::beast;
namespace http = beast::http;
using tcp = asio::ip::tcp;

namespace {

constexpr std::size_t requestLimit = 8 * 1024;
constexpr const char* contentSecurityPolicy =
    "default-src 'none'; script-src 'self'; style-src 'self'; connect-src 'self'; "
    "img-src 'self'; form-action 'self'; base-uri 'none'; frame-ancestors 'none'";

// An Accept-Encoding entry with q=0 (or 0.0, 0.000) turns its coding down.
bool refusedByWeight(const http::param_list& parameters) {
  for (const auto& [name, value] : parameters)
    if (beast::iequals(name, "q") && !value.empty() && value[0] == '0' &&
        value.find_first_not_of("0.") == beast::string_view::npos)
      return true;
  return false;
}

Request requestOf(const http::request<http::string_body>& message, const std::string& address,
                  bool behindProxy) {
  Request request;
  request.method = std::string(message.method_string());
  request.target = std::string(message.target());
  request.cookie = std::string(message[http::field::cookie]);
  request.body = message.body();
  request.address = address;
  request.host = std::string(message[http::field::host]);
  if (message.find(http::field::origin) != message.end())
    request.origin = std::string(message[http::field::origin]);
  request.json = message[http::field::accept].find("application/json") != beast::string_view::npos;
  for (const auto& [coding, parameters] : http::ext_list(message[http::field::accept_encoding])) {
    if (refusedByWeight(parameters)) continue;
    if (beast::iequals(coding, "gzip")) request.gzip = true;
    if (beast::iequals(coding, "br")) request.brotli = true;
  }
  request.ifNoneMatch = std::string(message[http::field::if_none_match]);
  // Only a proxy or the SSH client on this machine speaks for its client.
  if (trustedProxyPeer(address)) {
    const auto forwarded = forwardedAddress(message["X-Forwarded-For"]);
    if (!forwarded.empty()) request.address = forwarded;
    request.secure = behindProxy && message["X-Forwarded-Proto"] == "https";
  }
  return request;
}

std::string peerAddress(const tcp::socket& socket) {
  boost::system::error_code code;
  const auto peer = socket.remote_endpoint(code);
  return code ? "unknown" : peer.address().to_string();
}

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
    parser_.emplace();
    parser_->body_limit(requestLimit);
    parser_->header_limit(requestLimit);
    stream_.expires_after(std::chrono::seconds(state_.options.idleSeconds));
    http::async_read(
        stream_, buffer_, *parser_,
        [self = shared_from_this()](beast::error_code error, std::size_t) { self->onRead(error); });
  }

 private:
  void onRead(beast::error_code error) {
    if (error == http::error::body_limit || error == http::error::header_limit)
      return refuse(413, "Too large", "The request is too large.", error);
    if (error == http::error::end_of_stream || error == asio::error::operation_aborted) return;
    // A kept-alive connection left idle is closed quietly.
    if (error == beast::error::timeout && !parser_->got_some()) return;
    if (error.category() == http::make_error_code(http::error::bad_version).category() &&
        error != http::error::partial_message)
      return refuse(400, "Bad request", "The request could not be read.", error);
    if (error) return logError("read", error);
    auto message = parser_->release();
    const Request request = requestOf(message, address_, state_.options.behindProxy);
    keepAlive_ = message.keep_alive();
    if (beast::websocket::is_upgrade(message)) return upgrade(request, std::move(message));
    const bool head = message.method() == http::verb::head;
    answer(state_, request,
           [self = shared_from_this(), head](Reply reply) { self->write(std::move(reply), head); });
  }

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
    SocketRole role{};
    std::string name;
    if (auto refusal = refuseUpgrade(state_, request, role, name)) {
      keepAlive_ = false;
      return write(std::move(*refusal), false);
    }
    startWebsocketSession(state_, std::move(stream_), std::move(slot_), std::move(message),
                          {role, std::move(name), request.address});
  }

  void write(Reply reply, bool head) {
    if (!reply.file.empty()) return writeFile(std::move(reply), head);
    auto body = reply.body ? reply.body : std::make_shared<const std::string>();
    auto response = std::make_shared<http::response<http::span_body<const char>>>();
    fillHeader(*response, reply, body->size());
    if (!head) response->body() = {body->data(), body->size()};
    send(std::move(response), std::move(body));
  }

  // A recording streams from its file rather than through memory.
  void writeFile(Reply reply, bool head) {
    http::file_body::value_type file;
    beast::error_code error;
    file.open(reply.file.c_str(), beast::file_mode::scan, error);
    if (error) {
      reply.file.clear();
      reply.status = 404;
      reply.contentType = "text/html; charset=utf-8";
      reply.headers.clear();
      reply.body = std::make_shared<const std::string>(messagePage("Not found", "No such file."));
      return write(std::move(reply), head);
    }
    auto response = std::make_shared<http::response<http::file_body>>();
    fillHeader(*response, reply, file.size());
    if (!head) response->body() = std::move(file);
    send(std::move(response), nullptr);
  }

  template <typename Body>
  void fillHeader(http::response<Body>& response, const Reply& reply, std::uint64_t length) {
    response.result(reply.status);
    response.version(11);
    response.set(http::field::server, "quenmarl-serve");
    response.set(http::field::content_type, reply.contentType);
    response.set("Content-Security-Policy", contentSecurityPolicy);
    response.set("X-Content-Type-Options", "nosniff");
    response.set("Referrer-Policy", "same-origin");
    response.set(http::field::cache_control, "no-cache");
    for (const auto& [field, value] : reply.headers) {
      if (beast::iequals(field, "Cache-Control")) response.erase(http::field::cache_control);
      response.insert(field, value);
    }
    response.keep_alive(keepAlive_);
    if (reply.status != 304) response.content_length(length);
  }

  // Written a piece at a time with the deadline renewed for each, so that a
  // slow but steady download of any length goes through and a stalled one is
  // cut. The response and the bytes it points at live until it is written.
  template <typename Body>
  void send(std::shared_ptr<http::response<Body>> response,
            std::shared_ptr<const std::string> body) {
    auto serializer = std::make_shared<http::response_serializer<Body>>(*response);
    writeSome(std::move(serializer), std::make_pair(std::move(response), std::move(body)));
  }

  template <typename Serializer, typename Held>
  void writeSome(std::shared_ptr<Serializer> serializer, Held held) {
    stream_.expires_after(std::chrono::seconds(state_.options.idleSeconds));
    auto& pieces = *serializer;
    http::async_write_some(stream_, pieces,
                           [self = shared_from_this(), serializer = std::move(serializer),
                            held = std::move(held)](beast::error_code error, std::size_t) mutable {
                             if (error || serializer->is_done()) return self->onWrite(error);
                             self->writeSome(std::move(serializer), std::move(held));
                           });
  }

  void onWrite(beast::error_code error) {
    if (error) return logError("write", error);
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
  std::optional<http::request_parser<http::string_body>> parser_;
  bool keepAlive_ = true;
};

// A connection past a cap is told so in one response. It is closed once the
// client closes its side, or after a moment, so that the answer is read
// rather than lost to a reset.
class Refusal : public std::enable_shared_from_this<Refusal> {
 public:
  Refusal(tcp::socket socket, ConnectionSlot slot, ConnectionRefusal why)
      : stream_(std::move(socket)), slot_(std::move(slot)) {
    const bool address = why == ConnectionRefusal::address;
    response_.result(address ? http::status::too_many_requests : http::status::service_unavailable);
    response_.set(http::field::server, "quenmarl-serve");
    response_.set(http::field::content_type, "text/html; charset=utf-8");
    response_.set(http::field::retry_after, "10");
    response_.body() =
        address ? messagePage("Too many connections",
                              "Your address has too many connections open; close some first.")
                : messagePage("The server is busy", "Too many connections; try again soon.");
    response_.keep_alive(false);
    response_.prepare_payload();
  }

  void run() {
    stream_.expires_after(refusalLinger);
    http::async_write(stream_, response_,
                      [self = shared_from_this()](beast::error_code error, std::size_t) {
                        if (error) return;
                        boost::system::error_code ignored;
                        self->stream_.socket().shutdown(tcp::socket::shutdown_send, ignored);
                        self->drain();
                      });
  }

 private:
  static constexpr auto refusalLinger = std::chrono::seconds(2);

  void drain() {
    stream_.async_read_some(asio::buffer(scratch_),
                            [self = shared_from_this()](beast::error_code error, std::size_t) {
                              if (!error) self->drain();
                            });
  }

  beast::tcp_stream stream_;
  ConnectionSlot slot_;
  http::response<http::string_body> response_;
  std::array<char, 1024> scratch_{};
};

const char* refusalReason(ConnectionRefusal why) {
  return why == ConnectionRefusal::address ? "connections per address" : "connection cap";
}

}  // namespace

// After a failed accept (out of file descriptors, say), the next try waits,
// twice as long each time up to the most, so the loop never spins.
constexpr auto firstAcceptRetry = std::chrono::milliseconds(50);
constexpr auto lastAcceptRetry = std::chrono::seconds(1);
// Refusals being answered at once; part of the descriptors kept spare.
constexpr std::size_t refusalsAtOnce = 32;

class Listener : public std::enable_shared_from_this<Listener> {
 public:
  explicit Listener(SharedState& state)
      : state_(state),
        acceptor_(state.io),
        retry_(state.io),
        refusals_(std::make_shared<ConnectionCounts>(refusalsAtOnce, refusalsAtOnce)) {}

  bool bind(std::string& error) {
    boost::system::error_code code;
    const auto address = asio::ip::make_address(state_.options.listen, code);
    if (code) {
      error = "bad listen address " + state_.options.listen + ": " + code.message();
      return false;
    }
    const tcp::endpoint endpoint(address, state_.options.port);
    acceptor_.open(endpoint.protocol(), code);
    if (!code) acceptor_.set_option(asio::socket_base::reuse_address(true), code);
    if (!code) acceptor_.bind(endpoint, code);
    if (!code) acceptor_.listen(asio::socket_base::max_listen_connections, code);
    if (code) {
      error =
          state_.options.listen + ":" + std::to_string(state_.options.port) + ": " + code.message();
      return false;
    }
    return true;
  }

  void accept() {
    acceptor_.async_accept(
        [self = shared_from_this()](beast::error_code error, tcp::socket socket) {
          if (error == asio::error::operation_aborted || !self->acceptor_.is_open()) return;
          if (error) return self->retryLater(error);
          self->recovered();
          self->admit(std::move(socket));
          self->accept();
        });
  }

  void stop() {
    boost::system::error_code ignored;
    acceptor_.close(ignored);
    retry_.cancel();
  }

 private:
  // Past a cap, the connection gets a refusal; past as many refusals at once
  // as the spare descriptors allow, it is closed without one.
  void admit(tcp::socket socket) {
    std::string address = peerAddress(socket);
    ConnectionRefusal refused{};
    if (auto slot = state_.connections->take(address, refused))
      return std::make_shared<HttpSession>(state_, std::move(socket), std::move(*slot),
                                           std::move(address))
          ->readNext();
    logEvent("connection refused", {{"address", address}, {"reason", refusalReason(refused)}});
    ConnectionRefusal busy{};
    if (auto slot = refusals_->take("", busy))
      std::make_shared<Refusal>(std::move(socket), std::move(*slot), refused)->run();
  }

  // Logged once when accepting starts to fail, and once when it works again.
  void retryLater(beast::error_code error) {
    if (failures_++ == 0) {
      logEvent("accept failed", {{"reason", error.message()}, {"then", "retrying with back-off"}});
      delay_ = firstAcceptRetry;
    } else {
      delay_ = std::min<std::chrono::milliseconds>(delay_ * 2, lastAcceptRetry);
    }
    retry_.expires_after(delay_);
    retry_.async_wait([self = shared_from_this()](const boost::system::error_code& timerError) {
      if (!timerError && self->acceptor_.is_open()) self->accept();
    });
  }

  void recovered() {
    if (failures_ == 0) return;
    logEvent("accepting again", {{"failed tries", std::to_string(failures_)}});
    failures_ = 0;
  }

  SharedState& state_;
  tcp::acceptor acceptor_;
  asio::steady_timer retry_;
  std::shared_ptr<ConnectionCounts> refusals_;
  std::chrono::milliseconds delay_ = firstAcceptRetry;
  unsigned failures_ = 0;
};

std::shared_ptr<Listener> bindListener(SharedState& state, std::string& error) {
  auto listener = std::make_shared<Listener>(state);
  return listener->bind(error) ? listener : nullptr;
}

void startAccepting(const std::shared_ptr<Listener>& listener) { listener->accept(); }

void stopListening(Listener& listener) { listener.stop(); }
