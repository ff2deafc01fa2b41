// The menus, in curses, one line per choice: log in, register and watch
// before signing in; play, watch and change the password after. Curses owns
// the terminal only here; a game's screen passes through without it.
#include <curses.h>

#include <boost/url/encode.hpp>
#include <boost/url/rfc/unreserved_chars.hpp>
#include <climits>
#include <clocale>
#include <cwchar>

#include "client/connect.h"

namespace {

constexpr int menuRow = 3;
constexpr int statusRow = 10;
constexpr int promptRow = 12;
constexpr int longestEntry = 128;  // the server's longest password

struct Choice {
  char key;
  const char* word;
};
constexpr Choice signedOutChoices[] = {
    {'l', "Log in"}, {'r', "Register"}, {'w', "Watch"}, {'q', "Quit"}};
constexpr Choice signedInChoices[] = {
    {'p', "Play"}, {'w', "Watch"}, {'c', "Change password"}, {'q', "Quit"}};

struct Menus {
  ServerLink& link;
  std::string player;  // signed in as, when not empty
  int graceSeconds = 0;
  std::string status;
  std::optional<std::string> exitLine;  // the server went away: say so and stop
};

void draw(const Menus& menus) {
  erase();
  mvaddstr(0, 0, ("Quenmarl Ashreach on " + printable(menus.link.url().text())).c_str());
  mvaddstr(
      1, 0,
      menus.player.empty() ? "Not signed in." : ("Signed in as " + menus.player + ".").c_str());
  int row = menuRow;
  if (menus.player.empty())
    for (const auto& choice : signedOutChoices)
      mvprintw(row++, 2, "%c) %s", choice.key, choice.word);
  else
    for (const auto& choice : signedInChoices)
      mvprintw(row++, 2, "%c) %s", choice.key, choice.word);
  mvaddnstr(statusRow, 0, menus.status.c_str(), COLS);
  refresh();
}

// Characters as curses read them, in the terminal's encoding (UTF-8 as a
// rule); one it cannot encode is left out.
std::string utf8Of(const wint_t* line) {
  std::string text;
  std::mbstate_t state{};
  char bytes[MB_LEN_MAX];
  for (; *line != 0; ++line) {
    const std::size_t length = std::wcrtomb(bytes, static_cast<wchar_t>(*line), &state);
    if (length != static_cast<std::size_t>(-1)) text.append(bytes, length);
  }
  return text;
}

// One line typed with curses' line editing, a character at a time; a secret
// is not echoed.
std::string ask(const char* label, bool secret) {
  move(statusRow, 0);
  clrtoeol();
  move(promptRow, 0);
  clrtoeol();
  addstr(label);
  addch(' ');
  secret ? noecho() : echo();
  curs_set(1);
  wint_t line[longestEntry + 1] = {};
  getn_wstr(line, longestEntry);
  noecho();
  curs_set(0);
  move(promptRow, 0);
  clrtoeol();
  return utf8Of(line);
}

std::string formValue(const std::string& text) {
  return boost::urls::encode(text, boost::urls::unreserved_chars);
}

// Sends a form to the server and reads its JSON answer; a refusal's reason
// goes to the status line.
SignInAnswer sendForm(Menus& menus, std::string_view path, const std::string& form) {
  try {
    const Answer answer = runTask(menus.link.io(), menus.link.fetch("POST", path, form));
    SignInAnswer result = readSignIn(answer);
    if (result.ok && !answer.setCookie.empty()) menus.link.cookie = answer.setCookie;
    if (!result.ok) menus.status = result.reason;
    return result;
  } catch (const LinkError& failure) {
    menus.status = std::string("Cannot reach the server: ") + failure.what();
    return {};
  }
}

void signIn(Menus& menus, std::string name, bool registering) {
  if (name.empty()) return;
  const std::string password = ask("Password:", true);
  if (registering && ask("Password again:", true) != password) {
    menus.status = "The passwords differ.";
    return;
  }
  const SignInAnswer answer =
      sendForm(menus, "",
               "name=" + formValue(name) + "&password=" + formValue(password) +
                   (registering ? "&register=1" : "&login=1"));
  if (!answer.ok) return;
  menus.player = name;
  menus.graceSeconds = answer.graceSeconds;
  menus.status = registering ? "Registered." : "Logged in.";
}

void changePassword(Menus& menus) {
  const std::string current = ask("Password:", true);
  const std::string next = ask("New password:", true);
  const std::string again = ask("New password again:", true);
  const auto answer = sendForm(
      menus, "password",
      "password=" + formValue(current) + "&new=" + formValue(next) + "&again=" + formValue(again));
  if (answer.ok) menus.status = "The password was changed.";
}

// Curses steps aside while a game's screen has the terminal.
void pass(Menus& menus, SocketRole role, const std::string& name) {
  def_prog_mode();
  endwin();
  const SessionEnd end = runSession(menus.link, role, name, menus.graceSeconds);
  reset_prog_mode();
  clearok(curscr, TRUE);
  menus.status = end.line;
  if (end.fatal) menus.exitLine = end.line;
}

void watch(Menus& menus) {
  menus.status.clear();  // the list shows how the last watched game ended, or its refusal
  while (auto player = chooseGame(menus.link, menus.status)) {
    pass(menus, SocketRole::watcher, *player);
    if (menus.exitLine) return;
  }
}

// One key of the menu; false to quit.
bool choose(Menus& menus, int key) {
  if (key == 'q') return false;
  if (key == 'w') watch(menus);
  if (menus.player.empty()) {
    if (key == 'l') signIn(menus, ask("Name:", false), false);
    if (key == 'r') signIn(menus, ask("Name:", false), true);
  } else {
    if (key == 'p') pass(menus, SocketRole::player, menus.player);
    if (key == 'c') changePassword(menus);
  }
  return !menus.exitLine;
}

}  // namespace

MenuEnd runMenus(ServerLink& link, const ConnectOptions& options) {
  std::setlocale(LC_ALL, "");
  initscr();
  cbreak();
  noecho();
  keypad(stdscr, TRUE);
  curs_set(0);
  Menus menus{link, {}, 0, {}, {}};
  if (options.watch) pass(menus, SocketRole::watcher, *options.watch);
  if (options.name) {
    draw(menus);
    signIn(menus, *options.name, false);
  }
  bool going = !menus.exitLine;
  while (going) {
    draw(menus);
    const int key = getch();
    going = key != ERR && choose(menus, key);  // ERR: the terminal is gone
  }
  endwin();
  return {menus.exitLine ? 1 : 0, menus.exitLine.value_or("")};
}
