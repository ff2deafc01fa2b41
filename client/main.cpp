// quenmarl-connect URL: reaches the server first, and only then shows its
// menus; whatever stops it, the terminal is left as it was found.
#include <unistd.h>

#include <cstdio>
#include <iostream>

#include "client/connect.h"

namespace {

// The server must answer its lobby as JSON: that is how it is known to be one.
void checkServer(ServerLink& link) {
  const Answer answer = runTask(link.io(), link.fetch("GET", "lobby"));
  if (answer.status != 200 || !readLobby(answer.body))
    throw LinkError(link.url().text() + " is not a quenmarl-serve server (it answered " +
                    std::to_string(answer.status) + ")");
}

}  // namespace

int main(int argc, char** argv) {
  ConnectOptions options;
  std::string message;
  const OptionsResult parsed = parseConnectOptions(argc, argv, options, message);
  if (parsed == OptionsResult::answered) {
    std::cout << message;
    return 0;
  }
  if (parsed == OptionsResult::invalid) {
    std::cerr << message;
    return 2;
  }
  keepTerminalState();
  MenuEnd end;
  try {
    asio::io_context io;
    ServerLink link(io, options);
    checkServer(link);
    if (!::isatty(STDIN_FILENO) || !::isatty(STDOUT_FILENO))
      throw LinkError("this needs a terminal (over SSH: ssh -t)");
    end = runMenus(link, options);
  } catch (const std::exception& failure) {
    restoreTerminal();
    std::cerr << "quenmarl-connect: " << failure.what() << "\n";
    return 1;
  }
  restoreTerminal();
  if (end.status != 0) std::cerr << "quenmarl-connect: " << end.line << "\n";
  return end.status;
}
