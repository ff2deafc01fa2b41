// The sessions of a connection, for the files that see Beast: the plain HTTP
// side and the WebSocket side.
#pragma once

#include <boost/asio/error.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <boost/beast/http/message.hpp>
#include <boost/beast/http/string_body.hpp>
#include <utility>

#include "serve/net/net.h"

// Who a WebSocket connection is: the player or a watcher of `name`'s game,
// from the client's `address`.
struct SocketPeer {
  SocketRole role;
  std::string name;
  std::string address;
};
// Accepts the upgrade and attaches the connection to the game: as its player
// (starting the game when none runs) or as a watcher.
void startWebsocketSession(SharedState& state, boost::beast::tcp_stream stream, ConnectionSlot slot,
                           boost::beast::http::request<boost::beast::http::string_body> request,
                           SocketPeer peer);

// Reads requests on an accepted connection from `address`, holding its slot.
void startHttpSession(SharedState& state, boost::asio::ip::tcp::socket socket, ConnectionSlot slot,
                      std::string address);

// The client closed or dropped its connection (a page left, a tab closed):
// the end of a session, not an error to log.
inline bool clientLeft(const boost::system::error_code& error) {
  namespace error_codes = boost::asio::error;
  return error == error_codes::eof || error == error_codes::connection_reset ||
         error == error_codes::not_connected || error == error_codes::broken_pipe ||
         error == error_codes::operation_aborted;
}
