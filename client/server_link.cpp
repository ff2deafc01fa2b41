// Every request goes on a connection of its own, which keeps this simple: the
// client makes a handful of requests in a session, and the game's own
// traffic is one long WebSocket.
#include <openssl/ssl.h>
#include <openssl/x509_vfy.h>

#include <boost/asio/ip/address.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/redirect_error.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/ssl.hpp>
#include <boost/beast/websocket.hpp>
#include <boost/beast/websocket/ssl.hpp>
#include <cstdlib>

#include "client/connect.h"

namespace beast = boost::beast;
namespace http = beast::http;
namespace ssl = asio::ssl;
namespace websocket = beast::websocket;
using asio::use_awaitable;
using tcp = asio::ip::tcp;
using TlsStream = beast::ssl_stream<beast::tcp_stream>;

namespace {

// Used for three steps in turn: the TCP connect, the TLS handshake and the WebSocket upgrade. The
// limit starts afresh at each, so a TLS game socket may spend up to 30 s on them together.
constexpr auto connectTimeout = std::chrono::seconds(10);
constexpr auto answerTimeout = std::chrono::seconds(30);
// A game socket that hears nothing, not even a pong, for this long is lost.
constexpr auto silenceTimeout = std::chrono::seconds(20);
// 1 << 20 is 1048576 bytes. A longer HTTP body makes the read in exchange fail, which fetch
// reports as a LinkError.
constexpr std::uint64_t answerLimit = 1 << 20;

// Takes IPv4 and IPv6 literals and looks up no names, so a host name gives false. The answer picks
// the certificate check in handshakeTls and filters what sshClientAddress returns.
bool isAddress(const std::string& text) {
  boost::system::error_code code;
  asio::ip::make_address(text, code);
  return !code;
}

// The SSH client's address, which the server counts limits against.
std::string sshClientAddress() {
  // sshd sets this to the client's address and port, then the server's address and port, parted by
  // spaces; the part before the first space is the client's. Text that is no address gives an
  // empty string, and decorate then sends no X-Forwarded-For.
  const char* connection = std::getenv("SSH_CONNECTION");
  if (!connection) return {};
  std::string first(connection);
  first = first.substr(0, first.find(' '));
  return isAddress(first) ? first : std::string();
}

// Both steps report into the same error, so a failed lookup skips the connect and either failure
// ends in one LinkError that names the URL.
asio::awaitable<void> connectTcp(beast::tcp_stream& stream, const ServerUrl& url) {
  tcp::resolver resolver(co_await asio::this_coro::executor);
  boost::system::error_code error;
  const auto endpoints = co_await resolver.async_resolve(
      url.host, url.port, asio::redirect_error(use_awaitable, error));
  stream.expires_after(connectTimeout);
  if (!error) co_await stream.async_connect(endpoints, asio::redirect_error(use_awaitable, error));
  if (error) throw LinkError("cannot reach " + url.text() + ": " + error.message());
}

// The certificate must chain to a trusted authority and name the host (or
// the address) of the URL; OpenSSL checks both and says which failed.
asio::awaitable<void> handshakeTls(TlsStream& stream, const ServerUrl& url) {
  SSL* handle = stream.native_handle();
  if (isAddress(url.host)) {
    X509_VERIFY_PARAM_set1_ip_asc(SSL_get0_param(handle), url.host.c_str());
  } else {
    // SNI carries host names and not addresses, which is why the address branch leaves it out.
    // Both branches must run before the handshake, which uses these settings.
    SSL_set_tlsext_host_name(handle, url.host.c_str());
    SSL_set1_host(handle, url.host.c_str());
  }
  beast::get_lowest_layer(stream).expires_after(connectTimeout);
  boost::system::error_code error;
  co_await stream.async_handshake(ssl::stream_base::client,
                                  asio::redirect_error(use_awaitable, error));
  if (!error) co_return;
  // A refused certificate also shows up as a handshake error, so OpenSSL's own verdict is read
  // first to give the more exact reason.
  const long verified = SSL_get_verify_result(handle);
  if (verified != X509_V_OK)
    throw LinkError("the server's certificate is refused: " +
                    std::string(X509_verify_cert_error_string(verified)));
  throw LinkError("the TLS handshake failed: " + error.message());
}

// Sends one request and reads one answer over a plain or a TLS stream. Both references belong to
// the caller's coroutine frame, which must stay alive until this finishes. Failures leave as
// system_error for fetch to translate.
template <typename Stream>
asio::awaitable<Answer> exchange(Stream& stream, http::request<http::string_body>& request) {
  // Set once and not renewed, so the 30 s cover sending the request and reading the whole answer
  // together.
  beast::get_lowest_layer(stream).expires_after(answerTimeout);
  co_await http::async_write(stream, request, use_awaitable);
  beast::flat_buffer buffer;
  http::response_parser<http::string_body> parser;
  parser.body_limit(answerLimit);
  co_await http::async_read(stream, buffer, parser, use_awaitable);
  auto& response = parser.get();
  Answer answer{response.result_int(), std::move(response.body()), {}};
  const std::string_view setCookie = response[http::field::set_cookie];
  // Keeps the name=value pair and drops the attributes: "id=ab; Path=/" becomes "id=ab". With no
  // semicolon find gives npos and the whole value stays; with no such header the result is empty.
  answer.setCookie = std::string(setCookie.substr(0, setCookie.find(';')));
  co_return answer;
}

// A refusal with the server's reason is final; a bare status (a proxy whose
// server is away) may pass.
[[noreturn]] void throwRefusal(const websocket::response_type& response) {
  const SignInAnswer reason = readSignIn({response.result_int(), response.body(), {}});
  if (reason.fromServer && !reason.reason.empty()) throw RefusedError(reason.reason);
  throw LinkError("the server answered " + std::to_string(response.result_int()) + " " +
                  std::string(response.reason()));
}

// A game socket over either transport. The constructor passes its arguments through to Next: the
// io_context and TLS context for TlsStream, the io_context alone for tcp_stream.
template <typename Next>
class Socket final : public GameSocket {
 public:
  template <typename... Args>
  explicit Socket(Args&&... args) : ws_(std::forward<Args>(args)...) {}
  websocket::stream<Next>& ws() { return ws_; }

  // Appends one whole message to the buffer, so the caller must consume the old one first. The
  // result tells text from binary. A lost connection throws, and so does a close by the server.
  asio::awaitable<bool> read(beast::flat_buffer& buffer) override {
    co_await ws_.async_read(buffer, use_awaitable);
    co_return ws_.got_text();
  }
  // The text flag has to be set before the write, since it picks the message's type. The bytes are
  // not copied here, so they must stay valid until the write completes.
  asio::awaitable<void> write(std::string_view bytes, bool text) override {
    ws_.text(text);
    co_await ws_.async_write(asio::buffer(bytes.data(), bytes.size()), use_awaitable);
  }
  asio::awaitable<void> close() override {
    co_await ws_.async_close(websocket::close_code::normal, use_awaitable);
  }
  // Drops the TCP connection without a closing handshake. A read still waiting then fails, which
  // is how chooseGame gets its feed coroutine to end.
  void abort() override { beast::get_lowest_layer(ws_).close(); }

 private:
  websocket::stream<Next> ws_;
};

}  // namespace

std::string failureText(const std::exception& error) {
  // The what() of a system_error adds more than the plain message, so the code's message is used
  // alone.
  if (const auto* system = dynamic_cast<const boost::system::system_error*>(&error))
    return system->code().message();
  return error.what();
}

ServerLink::ServerLink(asio::io_context& io, const ConnectOptions& options)
    : io_(io),
      url_(options.url),
      tls_(ssl::context::tls_client),
      forwardedFor_(sshClientAddress()) {
  tls_.set_default_verify_paths();
  tls_.set_verify_mode(ssl::verify_peer);
  boost::system::error_code error;
  // A --ca file adds to the system's authorities and does not replace them. Without one, error
  // stays clear and the test below passes.
  if (!options.ca.empty()) tls_.load_verify_file(options.ca.string(), error);
  if (error) throw LinkError("cannot use --ca " + options.ca.string() + ": " + error.message());
}

// Shared by plain requests and the WebSocket upgrade, so both carry the same identity. The cookie
// is read at each call, so a later value counts from the next request on. The path is joined to
// the base with nothing between them.
template <typename Message>
void ServerLink::decorate(Message& message, std::string_view path) const {
  message.set(http::field::host, url_.authority);
  message.set(http::field::user_agent, "quenmarl-connect/" QUENMARL_VERSION);
  message.set(http::field::accept, "application/json");
  message.set(http::field::origin, url_.origin());
  if (!cookie.empty()) message.set(http::field::cookie, cookie);
  if (!forwardedFor_.empty()) message.set("X-Forwarded-For", forwardedFor_);
  message.target(url_.base + std::string(path));
}

asio::awaitable<Answer> ServerLink::fetch(std::string_view method, std::string_view path,
                                          std::string body) {
  http::request<http::string_body> request;
  request.method(http::string_to_verb(method));
  request.version(11);
  decorate(request, path);
  if (!body.empty()) request.set(http::field::content_type, "application/x-www-form-urlencoded");
  request.body() = std::move(body);
  // Tells the server to close after answering, as the connection is not used again.
  request.keep_alive(false);
  // Works out Content-Length from the body, so it must follow the line that sets the body.
  request.prepare_payload();
  try {
    if (url_.tls) {
      TlsStream stream(io_, tls_);
      co_await connectTcp(beast::get_lowest_layer(stream), url_);
      co_await handshakeTls(stream, url_);
      co_return co_await exchange(stream, request);
    }
    beast::tcp_stream stream(io_);
    co_await connectTcp(stream, url_);
    co_return co_await exchange(stream, request);
  } catch (const boost::system::system_error& error) {
    throw LinkError(url_.text() + ": " + error.code().message());
  }
}

asio::awaitable<std::unique_ptr<GameSocket>> ServerLink::openSocket(std::string_view path) {
  // A copy, because the view's text belongs to the caller while this coroutine is suspended many
  // times. The decorator below takes a copy of its own, since the stream stores it.
  const std::string target(path);
  auto upgrade = [this, &target](auto& socket) -> asio::awaitable<void> {
    auto& ws = socket.ws();
    // The WebSocket layer keeps its own timers from here on; the limit left from connecting would
    // otherwise cut off a healthy long session.
    beast::get_lowest_layer(ws).expires_never();
    auto timeouts = websocket::stream_base::timeout::suggested(beast::role_type::client);
    timeouts.handshake_timeout = connectTimeout;
    timeouts.idle_timeout = silenceTimeout;
    // Pings go out when the line is quiet, so an idle game with a live server still hears pongs
    // and does not reach the silence limit.
    timeouts.keep_alive_pings = true;
    ws.set_option(timeouts);
    ws.set_option(websocket::stream_base::decorator(
        [this, target](websocket::request_type& request) { decorate(request, target); }));
    websocket::response_type response;
    boost::system::error_code error;
    co_await ws.async_handshake(response, url_.authority, url_.base + target,
                                asio::redirect_error(use_awaitable, error));
    // Declined means that an HTTP answer came instead of the upgrade, so response holds the
    // reason. Other errors are rethrown for the catch below, which adds the URL.
    if (error == websocket::error::upgrade_declined) throwRefusal(response);
    if (error) throw boost::system::system_error(error);
  };
  try {
    if (url_.tls) {
      // The order is fixed: TCP, then TLS, then the upgrade, each running over the one before. If
      // a step throws, the unique_ptr destroys the half-open socket.
      auto socket = std::make_unique<Socket<TlsStream>>(io_, tls_);
      co_await connectTcp(beast::get_lowest_layer(socket->ws()), url_);
      co_await handshakeTls(socket->ws().next_layer(), url_);
      co_await upgrade(*socket);
      co_return socket;
    }
    auto socket = std::make_unique<Socket<beast::tcp_stream>>(io_);
    co_await connectTcp(socket->ws().next_layer(), url_);
    co_await upgrade(*socket);
    co_return socket;
  } catch (const boost::system::system_error& error) {
    throw LinkError(url_.text() + ": " + error.code().message());
  }
}
