// One WebSocket connection: the player's keys go to the game, the game's
// output comes back. Each connection has its own queue of shared messages
// with one write in flight; a queue that grows past its bound closes the
// connection, so the game never waits for a slow reader. A connection that
// answers no ping is closed, and leaves its game when it is destroyed.
#include "serve/net/websocket_session.h"

#include <boost/asio/post.hpp>
#include <boost/beast/core/buffers_to_string.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/websocket.hpp>
#include <deque>

namespace beast = boost::beast;
namespace websocket = beast::websocket;
namespace http = beast::http;

namespace {

constexpr std::size_t inputMessageLimit = 1024;
// Output waiting for a slow connection before it is dropped; a player gets
// more room than a watcher.
constexpr std::size_t watcherQueueLimit = 256 * 1024;
constexpr std::size_t playerQueueLimit = 4 * 1024 * 1024;
// A watcher's socket keeps this much in the kernel rather than the megabytes
// it could grow to, so that one who stopped reading is found out soon.
constexpr int watcherSendBuffer = 64 * 1024;
// Pinged after half of this without a frame from the client, closed after
// all of it; then the game's grace period starts.
constexpr auto pingTimeout = std::chrono::seconds(20);

constexpr const char* roleNames[] = {"player", "watcher", "lobby", "chat"};
// The terminal client names itself so; its player sees no chat.
constexpr std::string_view terminalClient = "quenmarl-connect/";
const char* roleName(SocketRole role) { return roleNames[static_cast<int>(role)]; }

// Counted from the upgrade on; the check before it leaves room for one.
std::optional<ConnectionSlot> watcherSlot(SharedState& state, const SocketPeer& peer) {
  if (peer.role != SocketRole::watcher) return std::nullopt;
  ConnectionRefusal ignored{};
  return state.watchers->take(peer.address, ignored);
}

class WebsocketSession : public Viewer, public std::enable_shared_from_this<WebsocketSession> {
 public:
  WebsocketSession(SharedState& state, beast::tcp_stream stream, ConnectionSlot slot,
                   SocketPeer peer)
      : state_(state),
        ws_(std::move(stream)),
        slot_(std::move(slot)),
        watcherSlot_(watcherSlot(state, peer)),
        role_(peer.role),
        name_(std::move(peer.name)),
        address_(std::move(peer.address)) {
    boost::system::error_code ignored;
    if (role_ == SocketRole::watcher)
      beast::get_lowest_layer(ws_).socket().set_option(
          asio::socket_base::send_buffer_size(watcherSendBuffer), ignored);
  }

  ~WebsocketSession() override {
    if (!game_) return;
    if (role_ == SocketRole::player)
      game_->detachPlayer(this);
    else if (role_ == SocketRole::chat)
      game_->chat().leave(this);
    else
      game_->removeWatcher(this);
  }

  void run(http::request<http::string_body> request) {
    inTerminal_ = request[http::field::user_agent].starts_with(terminalClient);
    beast::get_lowest_layer(ws_).expires_never();
    auto timeouts = websocket::stream_base::timeout::suggested(beast::role_type::server);
    timeouts.idle_timeout = pingTimeout;
    timeouts.keep_alive_pings = true;
    ws_.set_option(timeouts);
    ws_.read_message_max(inputMessageLimit);
    ws_.async_accept(request, [self = shared_from_this()](beast::error_code error) {
      if (error) return self->logError("accept", error);
      self->onAccept();
    });
  }

  void send(std::shared_ptr<const std::string> message, bool text) override {
    if (closing_) return;
    queuedBytes_ += message->size();
    if (queuedBytes_ > (role_ == SocketRole::player ? playerQueueLimit : watcherQueueLimit)) {
      logEvent("connection dropped", {{"name", name_},
                                      {"role", roleName(role_)},
                                      {"address", address_},
                                      {"reason", "output queue full"}});
      closing_ = true;
      errorLogged_ = true;
      boost::system::error_code ignored;
      beast::get_lowest_layer(ws_).socket().close(ignored);
      return;
    }
    queue_.push_back({std::move(message), text});
    if (queue_.size() == 1) writeNext();
  }

  void finish(std::shared_ptr<const std::string> message) override {
    send(std::move(message), true);
    closeWhenSent_ = true;
    // The game is letting go of this viewer itself, so leaveGame must not call back into it when
    // the read ends.
    game_.reset();
    if (queue_.empty()) close();
  }

 private:
  // The bytes are shared with other viewers' queues, so output for many watchers is held once.
  struct Outgoing {
    std::shared_ptr<const std::string> bytes;
    bool text;
  };

  void onAccept() {
    auto self = shared_from_this();
    if (role_ == SocketRole::player) {
      return state_.startGame(name_, address_,
                              [self](std::shared_ptr<Game> game, const std::string& error) {
                                self->play(std::move(game), error);
                              });
    }
    if (role_ == SocketRole::lobby) {
      state_.lobbyFeed.subscribe(self);
    } else if (role_ == SocketRole::chat) {
      const auto slash = name_.find('/');
      member_ = name_.substr(slash + 1);
      name_.resize(slash);
      game_ = state_.runningGame(name_);
      if (!game_) return finish(std::make_shared<const std::string>("{\"type\":\"chat-ended\"}"));
      game_->chat().join(self, member_);
    } else {
      if (!watcherSlot_)
        return finish(errorMessage("Your address watches as many games as it may."));
      game_ = state_.runningGame(name_);
      if (!game_) return finish(state_.noGameHereMessage(name_));
      game_->addWatcher(self);
    }
    readNext();
  }

  void play(std::shared_ptr<Game> game, const std::string& error) {
    if (!game) return finish(errorMessage(error));
    game_ = std::move(game);
    game_->attachPlayer(shared_from_this());
    game_->chat().playerInTerminal(inTerminal_);
    readNext();
  }

  void readNext() {
    ws_.async_read(buffer_, [self = shared_from_this()](beast::error_code error, std::size_t) {
      self->onRead(error);
    });
  }

  void onRead(beast::error_code error) {
    if (error) return logError("read", error);
    // Text frames are keys; a binary frame is the player's terminal size.
    if (role_ == SocketRole::player && game_ && ws_.got_text())
      game_->input(beast::buffers_to_string(buffer_.data()));
    else if (role_ == SocketRole::player && game_)
      game_->resize(beast::buffers_to_string(buffer_.data()));
    else if (role_ == SocketRole::chat && game_ && ws_.got_text())
      game_->chat().say(*this, member_, beast::buffers_to_string(buffer_.data()),
                        state_.chatMessages);
    buffer_.consume(buffer_.size());
    readNext();
  }

  // One line for the first error of a connection; a close by either side,
  // or a client gone, is no error.
  void logError(const char* during, beast::error_code error) {
    if (errorLogged_ || error == websocket::error::closed || clientLeft(error)) return;
    errorLogged_ = true;
    std::string reason = error.message();
    if (error == websocket::error::message_too_big) reason = "input message over 1 KiB";
    if (error == beast::error::timeout) reason = "no answer to pings";
    logEvent("connection closed", {{"name", name_},
                                   {"role", roleName(role_)},
                                   {"address", address_},
                                   {"during", during},
                                   {"reason", reason}});
  }

  void writeNext() {
    const Outgoing& next = queue_.front();
    // The frame type is a setting of the stream, so it is set before each write. The bytes are not
    // copied; the queue's front keeps them alive until onWrite removes it.
    ws_.text(next.text);
    ws_.async_write(asio::buffer(*next.bytes),
                    [self = shared_from_this()](beast::error_code error, std::size_t) {
                      self->onWrite(error);
                    });
  }

  void onWrite(beast::error_code error) {
    if (queue_.empty()) return;
    queuedBytes_ -= queue_.front().bytes->size();
    queue_.pop_front();
    if (error) {
      closing_ = true;
      queue_.clear();
      return logError("write", error);
    }
    if (!queue_.empty()) return writeNext();
    if (closeWhenSent_) close();
  }

  void close() {
    if (closing_) return;
    closing_ = true;
    ws_.async_close(websocket::close_code::normal,
                    [self = shared_from_this()](beast::error_code error) {
                      if (error) self->logError("close", error);
                    });
  }

  SharedState& state_;
  websocket::stream<beast::tcp_stream> ws_;
  ConnectionSlot slot_;
  std::optional<ConnectionSlot> watcherSlot_;
  SocketRole role_;
  std::string name_;
  std::string address_;
  std::shared_ptr<Game> game_;
  beast::flat_buffer buffer_;
  std::deque<Outgoing> queue_;
  std::size_t queuedBytes_ = 0;
  std::string member_;       // who chats, on a chat socket
  bool inTerminal_ = false;  // the terminal client, not a browser
  bool closing_ = false;
  bool closeWhenSent_ = false;
  bool errorLogged_ = false;
};

}  // namespace

void startWebsocketSession(SharedState& state, beast::tcp_stream stream, ConnectionSlot slot,
                           http::request<http::string_body> request, SocketPeer peer) {
  std::make_shared<WebsocketSession>(state, std::move(stream), std::move(slot), std::move(peer))
      ->run(std::move(request));
}
