// quenmarl_bench: plays a fixed script of keys on the shipped data and prints
// what it costs: cells changed per key, bytes the terminal backend sends per key
// against the byte floor, a plain port and a full repaint, time per key, and
// start-up and memory against a bare curses program.
//
//   quenmarl_bench [--keys N] [--seed N] [--data DIR] [--binary PATH] [--dump FILE]
//
// --dump writes what the terminal received in the first terminal run, with a
// 0xFF byte before each key read.
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <map>
#include <numeric>
#include <string>

#include "bench/bench.h"

namespace fs = std::filesystem;

namespace {

// Pairs of start-up runs, the game and the bare program in turns.
constexpr int startupPairs = 31;

// The data folder, the binary and the character file default to paths fixed at compile time
// through macros. Each of them except the character file has a flag that replaces it.
struct Options {
  int keys = 10000;
  std::uint32_t seed = 20261218;
  fs::path data = QUENMARL_BENCH_DATA;
  std::string binary = QUENMARL_BINARY;
  fs::path character = QUENMARL_BENCH_CHARACTER;
  // Made absolute while parsing, because main changes the working directory long before the file
  // is written. Left empty, no dump is written.
  fs::path dump;  // where to write the terminal output of the first curses run
};

// Arguments are taken as pairs of flag and value. An unknown flag ends the parsing at once, and
// fields set by earlier pairs keep their new values, so the options are usable only when this
// returns true.
bool parseOptions(int argc, char** argv, Options& options) {
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string name = argv[i];
    const std::string value = argv[i + 1];
    // Text that is not a number comes out of atoi as 0 and is raised to 1, as are negative counts.
    // The count therefore stays at least 1, which the per-key averages in main divide by.
    if (name == "--keys")
      options.keys = std::max(1, std::atoi(value.c_str()));
    else if (name == "--seed")
      options.seed = static_cast<std::uint32_t>(std::strtoul(value.c_str(), nullptr, 10));
    else if (name == "--data")
      options.data = value;
    else if (name == "--binary")
      options.binary = value;
    else if (name == "--dump")
      options.dump = fs::absolute(value);
    else
      return false;
  }
  // The count includes the program name, so it is odd exactly when every flag had a value. With
  // "--keys 5 --seed" argc is 4: the loop reads the first pair, stops before the lone flag, and
  // the even count makes the result false.
  return argc % 2 == 1;
}

// A folder holding the data and the character, the working directory of
// every run.
fs::path makeScratch(const Options& options) {
  // The process id in the name keeps benches that run at the same time out of each other's folder.
  const fs::path scratch =
      fs::temp_directory_path() / ("quenmarl-bench-" + std::to_string(getpid()));
  // A folder left by an earlier process with the same id would otherwise mix its files into this
  // run.
  fs::remove_all(scratch);
  // This creates the scratch folder as well as SAVE inside it, so both copies below have somewhere
  // to go.
  fs::create_directories(scratch / "SAVE");
  fs::copy(options.data, scratch, fs::copy_options::recursive);
  // Copied after the data, and allowed to overwrite, so the run starts from the bench's character
  // even if the data folder brings a save of that name.
  fs::copy_file(options.character, scratch / "SAVE" / "VELLMOR.DAT",
                fs::copy_options::overwrite_existing);
  return scratch;
}

// Runs `body` in a child process, so each run starts from a fresh game and
// has a peak memory of its own; the child hands its numbers back in a file.
std::vector<std::uint64_t> inChild(const std::string& name,
                                   const std::function<std::vector<std::uint64_t>()>& body) {
  // A relative path: parent and child share the working directory at the fork, so both mean the
  // same file.
  const std::string path = name + ".bin";
  // Output still waiting in the stdio buffers would be copied into the child by fork and could
  // then be printed twice.
  std::fflush(nullptr);
  const pid_t child = fork();
  if (child == 0) {
    std::vector<std::uint64_t> numbers = body();
    // The child's peak memory goes last, behind whatever the body returned. Callers have to take
    // it off the end before they treat the rest as measurements.
    numbers.push_back(static_cast<std::uint64_t>(peakKilobytesOfSelf()));
    // The stream is a temporary, destroyed at the end of this statement, so the file is flushed
    // and closed before _exit, which runs no destructors.
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(numbers.data()),
               static_cast<std::streamsize>(numbers.size() * 8));
    // Leaves without the exit handlers and static destructors inherited from the parent, and never
    // returns into the parent's code.
    _exit(0);
  }
  int status = 0;
  // The file is complete only once the child has ended. The status is not examined: a child that
  // ended before writing shows up as an empty result.
  waitpid(child, &status, 0);
  std::ifstream in(path, std::ios::binary);
  std::vector<std::uint64_t> numbers;
  // Numbers travel as raw 8-byte values in the machine's own byte order, which suits a file
  // written and read by the same program.
  std::uint64_t value = 0;
  while (in.read(reinterpret_cast<char*>(&value), sizeof value)) numbers.push_back(value);
  std::remove(path.c_str());
  return numbers;
}

double mean(const std::vector<std::uint64_t>& values) {
  return values.empty() ? 0
                        : static_cast<double>(std::accumulate(values.begin(), values.end(), 0ull)) /
                              static_cast<double>(values.size());
}

double quantile(std::vector<std::uint64_t> values, double q) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  return static_cast<double>(
      values[static_cast<std::size_t>(q * static_cast<double>(values.size() - 1))]);
}

// The start value 0ull sets the type of the running sum; a plain 0 would add up in int and
// overflow.
std::uint64_t total(const std::vector<std::uint64_t>& values) {
  return std::accumulate(values.begin(), values.end(), 0ull);
}

// The field is a pointer to a member, so one function serves every counter of KeyRecord. The sum
// is 64 bits wide even for the 32-bit counters.
template <typename Field>
std::uint64_t sumOf(const std::vector<KeyRecord>& records, Field field) {
  std::uint64_t sum = 0;
  for (const KeyRecord& record : records) sum += record.*field;
  return sum;
}

void printRow(const char* label, const std::string& value) {
  std::printf("| %-44s | %s |\n", label, value.c_str());
}

// The attribute lets the compiler check the arguments against the pattern as it does for printf.
// Results longer than 159 characters are cut off.
[[gnu::format(printf, 1, 2)]] std::string format(const char* pattern, ...) {
  char text[160];
  va_list arguments;
  va_start(arguments, pattern);
  std::vsnprintf(text, sizeof text, pattern, arguments);
  va_end(arguments);
  return text;
}

// strictBytes comes from the run that also keeps each blank's foreground colour, repaintBytes from
// the one that repaints everything.
struct ActivitySums {
  std::uint64_t keys = 0, cells = 0, bytes = 0, floor = 0, repaintBytes = 0, strictBytes = 0;
};

double ratio(std::uint64_t part, std::uint64_t whole) {
  return whole == 0 ? 0.0 : static_cast<double>(part) / static_cast<double>(whole);
}

// Divides by the number of keys, so it must not be called for an activity without any.
// printPerActivity keeps to this by creating an entry only when it counts a key in it.
void printActivityRow(const char* name, const ActivitySums& sums, double allBytes) {
  const double keys = static_cast<double>(sums.keys);
  std::printf("| %-26s | %6llu | %9.1f | %9.1f | %9.1f | %6.2f | %9.0f | %7.2f | %6.1f%% |\n", name,
              static_cast<unsigned long long>(sums.keys), static_cast<double>(sums.cells) / keys,
              static_cast<double>(sums.bytes) / keys, static_cast<double>(sums.floor) / keys,
              ratio(sums.bytes, sums.floor), static_cast<double>(sums.repaintBytes) / keys,
              ratio(sums.strictBytes, sums.floor),
              100.0 * static_cast<double>(sums.bytes) / allBytes);
}

// The runs' byte counts are indexed by key number without a bounds check, so each run needs an
// entry for every record. main calls this only after all runs have completed.
void printPerActivity(const RecordedRun& recorded, const TerminalRun& curses,
                      const TerminalRun& repaint, const TerminalRun& strict) {
  // The map is ordered by the enum's value, so rows come out in the order Activity declares them,
  // and activities that never occurred get no row.
  std::map<int, ActivitySums> byActivity;
  ActivitySums all;
  for (std::size_t k = 0; k < recorded.records.size(); ++k) {
    const KeyRecord& record = recorded.records[k];
    // Each key is added twice, to its own activity and to the total; the subscript creates a
    // zeroed entry on first use.
    for (ActivitySums* sums : {&byActivity[static_cast<int>(record.activity)], &all}) {
      ++sums->keys;
      sums->cells += record.changedCells;
      sums->floor += record.floorBytes;
      sums->bytes += curses.bytesPerKey[k];
      sums->repaintBytes += repaint.bytesPerKey[k];
      sums->strictBytes += strict.bytesPerKey[k];
    }
  }
  std::printf("\n| %-26s | %6s | %9s | %9s | %9s | %6s | %9s | %7s | %7s |\n",
              "keys by what they did", "keys", "cells/key", "bytes/key", "floor/key", "ratio",
              "repaint", "strict", "share");
  // Each run of dashes is its column's width plus the two spaces around it, such as 26 + 2 = 28
  // for the name.
  std::printf("|%s|%s|%s|%s|%s|%s|%s|%s|%s|\n", std::string(28, '-').c_str(),
              std::string(8, '-').c_str(), std::string(11, '-').c_str(),
              std::string(11, '-').c_str(), std::string(11, '-').c_str(),
              std::string(8, '-').c_str(), std::string(11, '-').c_str(),
              std::string(9, '-').c_str(), std::string(9, '-').c_str());
  const double allBytes = static_cast<double>(all.bytes);
  for (const auto& [activity, sums] : byActivity)
    printActivityRow(activityName(static_cast<Activity>(activity)), sums, allBytes);
  printActivityRow("all keys", all, allBytes);
}

// From writing a bare Esc into the terminal to the game's next key read.
std::string bareEscape(const RecordedRun& recorded, const TerminalRun& run) {
  // Only keys whose whole sequence is the single Esc byte count. Cursor and function keys start
  // with that byte too, but are longer.
  std::vector<std::uint64_t> nanos;
  for (std::size_t k = 0; k < recorded.keys.size() && k < run.nanosPerKey.size(); ++k)
    if (recorded.keys[k].terminal == "\x1b") nanos.push_back(run.nanosPerKey[k]);
  const double median = quantile(nanos, 0.5) / 1e6;
  return format("%.1f ms, %.1f ms (target at most 25 ms): ", median, quantile(nanos, 1.0) / 1e6) +
         (median <= 25 ? "met" : "missed");
}

// Scales to whole thousandths so that quantile can be reused: 1.2345 becomes 1234 and returns as
// 1.234. This works for plain ratios as well as for milliseconds.
double median(const std::vector<double>& values) {
  std::vector<std::uint64_t> micros;
  for (double millis : values) micros.push_back(static_cast<std::uint64_t>(millis * 1000));
  return quantile(micros, 0.5) / 1000.0;
}

// The game's start-up and memory beside a bare curses program's, measured
// by the start-up driver in turns, with the machine's load at the time.
void printStartupAgainstBare(const StartupComparison& startup) {
  if (!startup.ok) {
    printRow("start-up and memory against a bare curses program",
             "not measured: " + startup.failure);
    return;
  }
  const double gameMillis = median(startup.gameMillis);
  const double bareMillis = median(startup.bareMillis);
  const double startupRatio = gameMillis / bareMillis;
  // The two runs of a pair are compared with each other, so a slow spell of the machine tends to
  // weigh on both sides. The results can differ: game times 10, 12, 30 against bare times 10, 8,
  // 20 give 12 / 10 = 1.20 from the medians, but 1.50 as the median of 1.0, 1.5, 1.5. The verdict
  // uses the first.
  std::vector<double> pairRatios;
  for (std::size_t i = 0; i < startup.gameMillis.size(); ++i)
    pairRatios.push_back(startup.gameMillis[i] / startup.bareMillis[i]);
  printRow("start-up, game to its first full screen (median)",
           format("%.2f ms (of %zu runs)", gameMillis, startup.gameMillis.size()));
  printRow("start-up, bare curses program's whole run (median)", format("%.2f ms", bareMillis));
  printRow("start-up, game / bare",
           format("%.2f times, median of the pairs' ratios %.2f (target at most 1.2): ",
                  startupRatio, median(pairRatios)) +
               (startupRatio <= 1.2 ? "met" : "missed"));
  const double memoryRatio =
      static_cast<double>(startup.gameKilobytes) / static_cast<double>(startup.bareKilobytes);
  printRow("peak memory, game to the zone screen and out",
           format("%ld KiB (ru_maxrss, the highest run)", startup.gameKilobytes));
  printRow("peak memory, bare curses program",
           format("%ld KiB (the start-up driver itself: %ld KiB)", startup.bareKilobytes,
                  startup.driverKilobytes));
  printRow("peak memory, game / bare", format("%.2f times (target at most 1.3): ", memoryRatio) +
                                           (memoryRatio <= 1.3 ? "met" : "missed"));
  // getloadavg returns how many averages it filled in; the row is left out unless all three are
  // there.
  double load[3] = {};
  if (getloadavg(load, 3) == 3)
    printRow("machine's load average (1, 5, 15 min)",
             format("%.2f, %.2f, %.2f on %ld processors", load[0], load[1], load[2],
                    sysconf(_SC_NPROCESSORS_ONLN)));
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  if (!parseOptions(argc, argv, options)) {
    std::fprintf(stderr,
                 "usage: %s [--keys N] [--seed N] [--data DIR] [--binary PATH] [--dump FILE]\n",
                 argv[0]);
    return 2;
  }
  const fs::path scratch = makeScratch(options);
  // From here on relative paths lead into the scratch folder, where recordScript expects the data
  // and the character file.
  fs::current_path(scratch);
  const std::uint32_t gameSeed = options.seed;
  // One --seed fixes both random sequences. The product wraps at 32 bits, and the added 1 keeps
  // seed 0 from giving 0 for the script too.
  const std::uint32_t scriptSeed = options.seed * 2654435761u + 1;

  std::fprintf(stderr, "recording %d keys...\n", options.keys);
  const RecordedRun recorded = recordScript(gameSeed, scriptSeed, options.keys);
  // A shorter recording is refused because the averages below divide by the requested number of
  // keys.
  if (recorded.died || static_cast<int>(recorded.keys.size()) != options.keys) {
    std::fprintf(stderr, "the script ended after %zu keys%s\n", recorded.keys.size(),
                 recorded.died ? ": the game ended (death?)" : "");
    return 1;
  }
  std::fprintf(stderr, "timing the headless replay...\n");
  std::vector<std::uint64_t> headless =
      inChild("headless", [&] { return timeHeadlessReplay(recorded.keys, gameSeed); });
  // The last number is the child's peak memory. It is removed next so that the mean and quantiles
  // see key times only.
  const long headlessPeak = headless.empty() ? 0 : static_cast<long>(headless.back());
  if (!headless.empty()) headless.pop_back();

  std::fprintf(stderr,
               "terminal backend in a pseudo-terminal, twice, as a plain port, with a full repaint "
               "and with blanks by background...\n");
  const TerminalRun curses = runInTerminal(recorded, gameSeed, Output::changedCells);
  // A repeat of the run before it, used only to check that the byte counts come out the same.
  const TerminalRun again = runInTerminal(recorded, gameSeed, Output::changedCells);
  const TerminalRun plain = runInTerminal(recorded, gameSeed, Output::plainPort);
  const TerminalRun repaint = runInTerminal(recorded, gameSeed, Output::fullRepaint);
  const TerminalRun strict = runInTerminal(recorded, gameSeed, Output::blankForegroundsKept);
  for (const TerminalRun* run : {&curses, &again, &plain, &repaint, &strict})
    if (!run->completed) {
      std::fprintf(stderr, "a terminal run failed: %s\n", run->failure.c_str());
      return 1;
    }
  std::fprintf(stderr, "start-up of the game binary beside a bare curses program...\n");
  const StartupComparison startup = compareStartup(options.binary, scratch, startupPairs);
  // Steps out of the scratch folder before deleting it, so the process is not left in a directory
  // that no longer exists.
  fs::current_path(fs::temp_directory_path());
  fs::remove_all(scratch);
  if (!options.dump.empty()) std::ofstream(options.dump, std::ios::binary) << curses.output;

  const double keys = static_cast<double>(options.keys);
  const auto changed = sumOf(recorded.records, &KeyRecord::changedCells);
  // Differs from the count above when a key causes several presents: a cell that changes and then
  // changes back adds 0 there and 2 here.
  const auto changedInPresents = sumOf(recorded.records, &KeyRecord::changedInPresents);
  const auto presents = sumOf(recorded.records, &KeyRecord::presents);
  const auto naive = sumOf(recorded.records, &KeyRecord::naiveBytes);
  const auto cursesBytes = total(curses.bytesPerKey);
  const auto repaintBytes = total(repaint.bytesPerKey);
  const double repaintRatio = static_cast<double>(repaintBytes) / static_cast<double>(cursesBytes);
  const double naiveRatio = static_cast<double>(naive) / static_cast<double>(cursesBytes);
  const double bytesPerCell = static_cast<double>(cursesBytes) / static_cast<double>(changed);
  const ScriptSummary& s = recorded.summary;

  std::printf("quenmarl benchmark: %d keys, seed %u, shipped data, 80x25, TERM=xterm-256color\n\n",
              options.keys, options.seed);
  std::printf(
      "Script: %d steps, %d zone crossings over %d zones, %d town visits, %d shop visits, %d "
      "fights (%d won),\n"
      "%d menus and other screens opened, %d bare Esc presses; level %d at the end.\n\n",
      s.steps, s.crossings, s.zonesVisited, s.townVisits, s.shopVisits, s.fights, s.fightsWon,
      s.menusOpened, s.escapes, s.levelReached);
  std::printf("| %-44s | %s |\n|%s|---|\n", "measure", "value", std::string(46, '-').c_str());
  printRow("cells changed per key (grid before and after)",
           format("%.1f", static_cast<double>(changed) / keys));
  printRow("cells changed per key, summed over presents",
           format("%.1f (%.2f presents per key)", static_cast<double>(changedInPresents) / keys,
                  static_cast<double>(presents) / keys));
  printRow("game bytes per key (its own update writer)",
           format("%.1f", static_cast<double>(cursesBytes) / keys));
  printRow("full repaint bytes per key (every present)",
           format("%.0f", static_cast<double>(repaintBytes) / keys));
  printRow("every-cell repaint bytes per key (a colour escape per cell)",
           format("%.0f", static_cast<double>(naive) / keys));
  // The floor prices only the step from one key's screen to the next, while the game's bytes
  // include every present in between, so such presents raise the ratio.
  const auto floor = sumOf(recorded.records, &KeyRecord::floorBytes);
  printRow("byte floor per key", format("%.1f", static_cast<double>(floor) / keys));
  printRow("game / floor",
           format("%.2f times", static_cast<double>(cursesBytes) / static_cast<double>(floor)));
  printRow("plain port (every cell to curses) bytes per key",
           format("%.1f", static_cast<double>(total(plain.bytesPerKey)) / keys));
  printRow("full repaint / game", format("%.1f times", repaintRatio));
  printRow("every-cell repaint / game (no real program)", format("%.1f times", naiveRatio));
  printRow("game bytes per changed cell", format("%.2f", bytesPerCell));
  printRow(
      "game bytes per changed cell, over presents",
      format("%.2f", static_cast<double>(cursesBytes) / static_cast<double>(changedInPresents)));
  printRow("start-up screen (logo), game bytes",
           format("%.0f", static_cast<double>(curses.startupBytes)));
  // Compares the counts key by key, so differences that cancel out in the total still show.
  printRow("same bytes for every key in two runs",
           curses.bytesPerKey == again.bytesPerKey ? "yes" : "NO");
  printRow("time per key, headless (mean, median, max)",
           format("%.1f us, %.1f us, ", mean(headless) / 1e3, quantile(headless, 0.5) / 1e3) +
               format("%.0f us", quantile(headless, 1.0) / 1e3));
  printRow("time per key, game in a pty (mean, median)",
           format("%.1f us, %.1f us", mean(curses.nanosPerKey) / 1e3,
                  quantile(curses.nanosPerKey, 0.5) / 1e3));
  printRow("  of the mean: the game's own pauses",
           format("%.1f us per key", static_cast<double>(curses.pauseNanos) / keys / 1e3));
  // Calculated from the number of Esc presses, not measured: 50 presses in 10000 keys give 50 *
  // 20000 / 10000 = 100.0 us per key.
  printRow(
      "  of the mean: the Esc delay of curses",
      format("%.1f us per key (%d bare Esc, 20 ms each)", s.escapes * 20000.0 / keys, s.escapes));
  printRow("bare Esc acted on, game in a pty (median, max)", bareEscape(recorded, curses));
  printRow("time per key, plain port in a pty (mean, median)",
           format("%.1f us, %.1f us", mean(plain.nanosPerKey) / 1e3,
                  quantile(plain.nanosPerKey, 0.5) / 1e3));
  printRow("time per key, full repaint in a pty (mean)",
           format("%.1f us", mean(repaint.nanosPerKey) / 1e3));
  printRow("start-up to the first screen, in the bench",
           format("%.1f ms", static_cast<double>(curses.startupNanos) / 1e6));
  printStartupAgainstBare(startup);
  printRow("peak memory, headless replay (forked child)",
           format("%.0f KiB (ru_maxrss)", static_cast<double>(headlessPeak)));
  printRow("peak memory, game run in a pty (forked child)",
           format("%.0f KiB (ru_maxrss)", static_cast<double>(curses.peakKilobytes)));
  printPerActivity(recorded, curses, repaint, strict);
  return 0;
}
