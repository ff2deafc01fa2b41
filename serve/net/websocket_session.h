// The WebSocket side of a connection, for the two files that see Beast.
#pragma once

#include <boost/beast/core/tcp_stream.hpp>
#include <boost/beast/http/message.hpp>
#include <boost/beast/http/string_body.hpp>
#include <utility>

#include "serve/net/net.h"

// Accepts the upgrade and attaches the connection to `name`'s game: as its
// player (starting the game when none runs) or as a watcher.
void startWebsocketSession(SharedState& state, boost::beast::tcp_stream stream,
                           boost::beast::http::request<boost::beast::http::string_body> request,
                           SocketRole role, std::string name);
