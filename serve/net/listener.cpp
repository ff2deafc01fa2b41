// The listener: accepts connections within the caps and answers the others
// with a refusal; a failed accept is tried again on a timer.
#include <array>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>

#include "serve/net/websocket_session.h"

namespace beast = boost::beast;
namespace http = beast::http;
using tcp = asio::ip::tcp;

namespace {

std::string peerAddress(const tcp::socket& socket) {
  boost::system::error_code code;
  const auto peer = socket.remote_endpoint(code);
  return code ? "unknown" : peer.address().to_string();
}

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
      return startHttpSession(state_, std::move(socket), std::move(*slot), std::move(address));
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
