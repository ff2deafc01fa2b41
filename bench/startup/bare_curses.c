/* The yardstick for start-up and memory: the least a curses program does, its
   screen set up, drawn once and given back. */
#include <curses.h>

int main(void) {
  initscr();
  refresh();
  endwin();
  return 0;
}
