// The current screen of a game kept by a real terminal emulator, so a viewer
// who joins late gets one repaint instead of the whole output so far.
#include <vterm.h>

#include "console/terminal/terminal_glyphs.h"
#include "serve/games/games.h"

namespace {

struct Pen {
  VTermScreenCellAttrs attrs{};
  VTermColor fg{};
  VTermColor bg{};
};

bool sameColor(const VTermColor& a, const VTermColor& b) {
  if (a.type != b.type) return false;
  if (VTERM_COLOR_IS_DEFAULT_FG(&a) || VTERM_COLOR_IS_DEFAULT_BG(&a)) return true;
  if (VTERM_COLOR_IS_INDEXED(&a)) return a.indexed.idx == b.indexed.idx;
  return a.rgb.red == b.rgb.red && a.rgb.green == b.rgb.green && a.rgb.blue == b.rgb.blue;
}

bool samePen(const Pen& pen, const VTermScreenCell& cell) {
  const auto& a = pen.attrs;
  const auto& b = cell.attrs;
  return a.bold == b.bold && a.underline == b.underline && a.italic == b.italic &&
         a.blink == b.blink && a.reverse == b.reverse && a.strike == b.strike &&
         sameColor(pen.fg, cell.fg) && sameColor(pen.bg, cell.bg);
}

// SGR parameters of a colour; `base` is 30 for the foreground, 40 for the
// background.
std::string colorParameters(const VTermColor& color, int base) {
  if ((base == 30 && VTERM_COLOR_IS_DEFAULT_FG(&color)) ||
      (base == 40 && VTERM_COLOR_IS_DEFAULT_BG(&color)))
    return std::to_string(base + 9);
  if (VTERM_COLOR_IS_INDEXED(&color)) {
    const int index = color.indexed.idx;
    if (index < 8) return std::to_string(base + index);
    if (index < 16) return std::to_string(base + 60 + index - 8);
    return std::to_string(base + 8) + ";5;" + std::to_string(index);
  }
  return std::to_string(base + 8) + ";2;" + std::to_string(color.rgb.red) + ";" +
         std::to_string(color.rgb.green) + ";" + std::to_string(color.rgb.blue);
}

std::string sgrOf(const VTermScreenCell& cell) {
  std::string sgr = "\x1b[0";
  const auto& attrs = cell.attrs;
  if (attrs.bold) sgr += ";1";
  if (attrs.italic) sgr += ";3";
  if (attrs.underline) sgr += ";4";
  if (attrs.blink) sgr += ";5";
  if (attrs.reverse) sgr += ";7";
  if (attrs.strike) sgr += ";9";
  sgr.append(";").append(colorParameters(cell.fg, 30));
  sgr.append(";").append(colorParameters(cell.bg, 40)).append("m");
  return sgr;
}

void appendCellText(std::string& out, const VTermScreenCell& cell) {
  if (cell.chars[0] == 0) {
    out += ' ';
    return;
  }
  for (int i = 0; i < VTERM_MAX_CHARS_PER_CELL && cell.chars[i] != 0; ++i)
    appendUtf8(out, cell.chars[i]);
}

std::string cursorTo(int row, int column) {
  return "\x1b[" + std::to_string(row + 1) + ";" + std::to_string(column + 1) + "H";
}

int onTermProp(VTermProp prop, VTermValue* value, void* self) {
  if (prop == VTERM_PROP_CURSORVISIBLE) *static_cast<bool*>(self) = value->boolean != 0;
  return 1;
}

// What a game sends to give the terminal's normal screen back.
constexpr std::string_view leaveGameScreen = "\x1b[?1049l";

constexpr VTermScreenCallbacks screenCallbacks = {nullptr, nullptr, nullptr, onTermProp,
                                                  nullptr, nullptr, nullptr, nullptr};

}  // namespace

void appendUtf8(std::string& out, std::uint32_t code) {
  const TerminalGlyph glyph = utf8Glyph(static_cast<char32_t>(code));
  out.append(glyph.bytes.data(), glyph.length);
}

ScreenState::ScreenState(int rows, int columns)
    : vterm_(vterm_new(rows, columns)), rows_(rows), columns_(columns) {
  vterm_set_utf8(vterm_, 1);
  vterm_output_set_callback(vterm_, collectOutput, this);
  screen_ = vterm_obtain_screen(vterm_);
  // One buffer, not two: the game draws only on the alternate screen, and a
  // second buffer would double the memory of every game (75 KB each).
  vterm_screen_enable_altscreen(screen_, 0);
  vterm_screen_set_callbacks(screen_, &screenCallbacks, &cursorVisible_);
  vterm_screen_reset(screen_, 1);
}

ScreenState::~ScreenState() { vterm_free(vterm_); }

// The normal screen a game gives back is blank, as a fresh terminal's is: with
// one buffer, the game's last screen would stand under what the game writes
// after it (its farewell) and mix with it.
void ScreenState::feed(std::string_view bytes) {
  const std::size_t split = endOfLeaving(bytes);
  if (split == std::string_view::npos) {
    write(bytes);
  } else {
    write(bytes.substr(0, split));
    write("\x1b[2J");
    write(bytes.substr(split));
  }
  const std::size_t keep = leaveGameScreen.size() - 1;
  if (bytes.size() >= keep) {
    leaveTail_.assign(bytes.substr(bytes.size() - keep));
  } else {
    leaveTail_.append(bytes);
    if (leaveTail_.size() > keep) leaveTail_.erase(0, leaveTail_.size() - keep);
  }
}

// Where in `bytes` a sequence that leaves the game's screen ends, also one
// that began in the bytes fed before.
std::size_t ScreenState::endOfLeaving(std::string_view bytes) const {
  std::string edge = leaveTail_;
  edge.append(bytes.substr(0, leaveGameScreen.size() - 1));
  const std::size_t across = edge.find(leaveGameScreen);
  if (across != std::string::npos) return across + leaveGameScreen.size() - leaveTail_.size();
  const std::size_t within = bytes.find(leaveGameScreen);
  return within == std::string_view::npos ? within : within + leaveGameScreen.size();
}

void ScreenState::write(std::string_view bytes) {
  vterm_input_write(vterm_, bytes.data(), bytes.size());
  output_.clear();  // the emulator's answers to queries; the game's viewer answers those
}

void ScreenState::collectOutput(const char* bytes, std::size_t length, void* self) {
  static_cast<ScreenState*>(self)->output_.append(bytes, length);
}

// The emulator keeps the key modes the game chose (application cursor keys,
// application keypad) to itself; asking it to encode a key shows them.
bool ScreenState::keyGivesApplicationSequence(int key) {
  output_.clear();
  vterm_keyboard_key(vterm_, static_cast<VTermKey>(key), VTERM_MOD_NONE);
  const bool application = output_.size() >= 2 && output_[0] == '\x1b' && output_[1] == 'O';
  output_.clear();
  return application;
}

std::string ScreenState::repaint() {
  std::string out = "\x1b[0m\x1b[H\x1b[2J";
  Pen pen;
  bool penSent = false;
  for (int row = 0; row < rows_; ++row) {
    out += cursorTo(row, 0);
    for (int column = 0; column < columns_;) {
      VTermScreenCell cell{};
      vterm_screen_get_cell(screen_, VTermPos{row, column}, &cell);
      if (!penSent || !samePen(pen, cell)) {
        out += sgrOf(cell);
        pen = Pen{cell.attrs, cell.fg, cell.bg};
        penSent = true;
      }
      appendCellText(out, cell);
      column += cell.width > 1 ? cell.width : 1;
    }
  }
  VTermPos cursor{};
  vterm_state_get_cursorpos(vterm_obtain_state(vterm_), &cursor);
  out += "\x1b[0m";
  out += keyGivesApplicationSequence(VTERM_KEY_UP) ? "\x1b[?1h" : "\x1b[?1l";
  out += keyGivesApplicationSequence(VTERM_KEY_KP_0) ? "\x1b=" : "\x1b>";
  out += cursorTo(cursor.row, cursor.col);
  out += cursorVisible_ ? "\x1b[?25h" : "\x1b[?25l";
  return out;
}

std::string ScreenState::rowText(int row) const {
  std::string text;
  for (int column = 0; column < columns_;) {
    VTermScreenCell cell{};
    vterm_screen_get_cell(screen_, VTermPos{row, column}, &cell);
    appendCellText(text, cell);
    column += cell.width > 1 ? cell.width : 1;
  }
  return text;
}
