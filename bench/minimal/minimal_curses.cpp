// The yardstick for start-up and memory: the least a curses program does to
// show two screens the way the game does (a full-screen terminal in raw mode
// with colours and the keypad, a screen of text, a key, another screen, a
// key). The bench starts it exactly as it starts the game.
#include <clocale>

#ifndef NCURSES_WIDECHAR
#define NCURSES_WIDECHAR 1
#endif
#include <curses.h>

int main() {
  std::setlocale(LC_ALL, "");
  initscr();
  raw();
  noecho();
  keypad(stdscr, TRUE);
  start_color();
  init_pair(1, COLOR_WHITE, COLOR_BLUE);
  curs_set(0);
  attron(COLOR_PAIR(1));
  mvaddstr(0, 1, " A minimal curses program ");
  attroff(COLOR_PAIR(1));
  mvaddstr(12, 20, "Press any key to continue");
  refresh();
  wint_t key = 0;
  get_wch(&key);
  erase();
  mvaddstr(24, 1, "Current Zone:  Pos: ");
  refresh();
  get_wch(&key);
  endwin();
  return 0;
}
