/* quenmarl_startup_driver: the game's start-up and peak memory against a bare
   curses program's, each started afresh on an 80x25 pseudo-terminal of its
   own, in turns.

     quenmarl_startup_driver GAME BARE FOLDER PAIRS

   For the game: from the fork to the first full screen (the logo with its
   "Press any key to continue"); then a key to the zone screen and Q, so its
   peak is that of a short session. For the bare program: its whole run, from
   the fork until it has ended. The driver is plain C and small, because a
   child's peak (ru_maxrss) counts the driver's pages from before the exec.
   It prints one line per figure: "game-ms", "bare-ms" (each run, in order),
   "game-kib", "bare-kib" (the largest peak of the runs), "driver-kib" (its
   own, which bounds what a child's peak can owe to it). */
#define _GNU_SOURCE
#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

enum { maxPairs = 200, timeoutMs = 20000 };

struct Run {
  double millis;
  long peakKib;
};

static double nowMs(void) {
  struct timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return (double)t.tv_sec * 1e3 + (double)t.tv_nsec / 1e6;
}

static void writeKey(int fd, const char* key) {
  while (write(fd, key, strlen(key)) < 0 && errno == EINTR) {
  }
}

/* Reads what the program sends into `seen` (the last bytes kept) until
   `marker` is in it, the program closes the terminal, or the time is up.
   Returns 1 when the marker was seen. */
static int readUntil(int master, char* seen, size_t* length, size_t size, const char* marker,
                     double deadline) {
  while (nowMs() < deadline) {
    struct pollfd ready = {master, POLLIN, 0};
    if (poll(&ready, 1, 100) <= 0) continue;
    char buffer[8192];
    const ssize_t got = read(master, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return 0;
    for (ssize_t i = 0; i < got; ++i) {
      if (*length + 1 >= size) {
        /* Keep the tail: a marker split between reads is still found. */
        memmove(seen, seen + size / 2, *length - size / 2);
        *length -= size / 2;
      }
      seen[(*length)++] = buffer[i];
    }
    seen[*length] = '\0';
    if (marker != NULL && memmem(seen, *length, marker, strlen(marker)) != NULL) return 1;
  }
  return 0;
}

static pid_t startOnTerminal(const char* program, const char* folder, int* master) {
  struct winsize size = {25, 80, 0, 0};
  int slave = -1;
  if (openpty(master, &slave, NULL, NULL, &size) != 0) return -1;
  const pid_t child = fork();
  if (child == 0) {
    close(*master);
    setsid();
    ioctl(slave, TIOCSCTTY, 0);
    dup2(slave, 0);
    dup2(slave, 1);
    dup2(slave, 2);
    if (slave > 2) close(slave);
    if (chdir(folder) != 0) _exit(126);
    setenv("TERM", "xterm-256color", 1);
    setenv("LANG", "C.UTF-8", 1);
    setenv("LC_ALL", "C.UTF-8", 1);
    execl(program, program, (char*)NULL);
    _exit(127);
  }
  close(slave);
  return child;
}

static long reap(pid_t child, int* status) {
  struct rusage usage;
  while (wait4(child, status, 0, &usage) < 0)
    if (errno != EINTR) return 0;
  return usage.ru_maxrss;
}

static int drain(int master, double deadline) {
  char seen[4096];
  size_t length = 0;
  return readUntil(master, seen, &length, sizeof seen, NULL, deadline);
}

static int runGame(const char* game, const char* folder, struct Run* run) {
  int master = -1;
  char seen[65536];
  size_t length = 0;
  const double started = nowMs();
  const double deadline = started + timeoutMs;
  const pid_t child = startOnTerminal(game, folder, &master);
  if (child < 0) return 0;
  int ok = readUntil(master, seen, &length, sizeof seen, "Press any key to continue", deadline);
  run->millis = nowMs() - started;
  if (ok) {
    writeKey(master, "x");
    length = 0;
    ok = readUntil(master, seen, &length, sizeof seen, "Pos: ", deadline);
  }
  writeKey(master, "q");
  drain(master, deadline);
  if (nowMs() >= deadline) kill(child, SIGKILL);
  int status = 0;
  run->peakKib = reap(child, &status);
  close(master);
  return ok && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

static int runBare(const char* bare, struct Run* run) {
  int master = -1;
  const double started = nowMs();
  const pid_t child = startOnTerminal(bare, ".", &master);
  if (child < 0) return 0;
  int status = 0;
  /* The terminal is read meanwhile, so no write of the program waits. */
  drain(master, started + timeoutMs);
  run->peakKib = reap(child, &status);
  run->millis = nowMs() - started;
  close(master);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

/* From /proc: ru_maxrss would count what the bench that started the driver
   held before the exec. */
static long ownPeakKib(void) {
  FILE* status = fopen("/proc/self/status", "r");
  char line[256];
  long kib = 0;
  while (status != NULL && fgets(line, sizeof line, status) != NULL)
    if (strncmp(line, "VmHWM:", 6) == 0) kib = atol(line + 6);
  if (status != NULL) fclose(status);
  return kib;
}

int main(int argc, char** argv) {
  if (argc != 5 || atoi(argv[4]) < 1 || atoi(argv[4]) > maxPairs) {
    fprintf(stderr, "usage: %s GAME BARE FOLDER PAIRS (1 to %d)\n", argv[0], maxPairs);
    return 2;
  }
  const int pairs = atoi(argv[4]);
  /* Each child starts in its own folder: the programs are named absolutely. */
  char game_[PATH_MAX], bare_[PATH_MAX];
  if (realpath(argv[1], game_) == NULL || realpath(argv[2], bare_) == NULL) {
    perror("quenmarl_startup_driver");
    return 2;
  }
  argv[1] = game_;
  argv[2] = bare_;
  static struct Run game[maxPairs], bare[maxPairs];
  for (int i = 0; i < pairs; ++i) {
    /* Turn about, each first in every other pair, so a busy moment of the
       machine falls on both alike. */
    const int gameFirst = i % 2 == 0;
    if (gameFirst && !runGame(argv[1], argv[3], &game[i])) return 1;
    if (!runBare(argv[2], &bare[i])) return 1;
    if (!gameFirst && !runGame(argv[1], argv[3], &game[i])) return 1;
  }
  long gamePeak = 0, barePeak = 0;
  printf("game-ms");
  for (int i = 0; i < pairs; ++i) printf(" %.3f", game[i].millis);
  printf("\nbare-ms");
  for (int i = 0; i < pairs; ++i) printf(" %.3f", bare[i].millis);
  for (int i = 0; i < pairs; ++i) {
    if (game[i].peakKib > gamePeak) gamePeak = game[i].peakKib;
    if (bare[i].peakKib > barePeak) barePeak = bare[i].peakKib;
  }
  printf("\ngame-kib %ld\nbare-kib %ld\ndriver-kib %ld\n", gamePeak, barePeak, ownPeakKib());
  return 0;
}
