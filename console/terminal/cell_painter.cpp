#include "console/terminal/cell_painter.h"

#include <algorithm>
#include <climits>
#include <cwchar>

#include "console/terminal/cp437.h"

namespace {

const cchar_t* lineArtGlyph(LineArt shape) {
  switch (shape) {
    case LineArt::horizontal: return WACS_HLINE;
    case LineArt::vertical: return WACS_VLINE;
    case LineArt::upperLeft: return WACS_ULCORNER;
    case LineArt::upperRight: return WACS_URCORNER;
    case LineArt::lowerLeft: return WACS_LLCORNER;
    case LineArt::lowerRight: return WACS_LRCORNER;
    case LineArt::teeRight: return WACS_LTEE;
    case LineArt::teeLeft: return WACS_RTEE;
    case LineArt::teeDown: return WACS_TTEE;
    case LineArt::teeUp: return WACS_BTEE;
    case LineArt::cross: return WACS_PLUS;
    case LineArt::degree: return WACS_DEGREE;
    case LineArt::plusMinus: return WACS_PLMINUS;
    case LineArt::lessEqual: return WACS_LEQUAL;
    case LineArt::greaterEqual: return WACS_GEQUAL;
    case LineArt::pi: return WACS_PI;
    case LineArt::sterling: return WACS_STERLING;
    case LineArt::bullet: return WACS_BULLET;
    case LineArt::diamond: return WACS_DIAMOND;
    case LineArt::checkerBoard: return WACS_CKBOARD;
    case LineArt::none: break;
  }
  return nullptr;
}

// A glyph that takes other than one cell would shift the rest of the row.
wchar_t unicodeGlyph(std::uint8_t byte) {
  const auto glyph = static_cast<wchar_t>(cp437ToUnicode(byte));
  // The width depends on the current locale; 0, 2 or -1 (not printable) falls back to ASCII.
  if (glyph == L' ' || wcwidth(glyph) == 1) return glyph;
  return static_cast<wchar_t>(asciiStandIn(byte));
}

}  // namespace

CellPainter::CellPainter(bool unicode, ColourDepth depth) : depth_(depth), unicode_(unicode) {
  for (int byte = 0; byte < 256; ++byte) {
    const auto index = static_cast<std::size_t>(byte);
    const auto value = static_cast<std::uint8_t>(byte);
    glyphs_[index] = static_cast<wchar_t>(asciiStandIn(value));
    if (unicode) {
      glyphs_[index] = unicodeGlyph(value);
    } else if (const cchar_t* art = lineArtGlyph(lineArtOf(value))) {
      wchar_t text[CCHARW_MAX + 1] = {};
      attr_t attrs = 0;
      short pair = 0;
      if (getcchar(art, text, &attrs, &pair, nullptr) == OK && text[0] != L'\0') {
        glyphs_[index] = text[0];
        glyphAttrs_[index] = attrs & A_ALTCHARSET;
      }
    }
  }
}

int CellPainter::pairFor(const CellColours& colours) {
  // Foreground 7 on background 4 uses slot 116. The reference lets the assignment below fill the
  // cache, and 0 can mark an empty slot because numbering starts at 1.
  int& pair = pairs_[static_cast<std::size_t>(colours.foreground * 16 + colours.background)];
  if (pair != 0) return pair;
  if (nextPair_ >= COLOR_PAIRS) return 0;  // out of pairs: the terminal's default colours
#if defined(NCURSES_EXT_COLORS)
  const int made = init_extended_pair(nextPair_, colours.foreground, colours.background);
#else
  const int made = init_pair(static_cast<short>(nextPair_), static_cast<short>(colours.foreground),
                             static_cast<short>(colours.background));
#endif
  // A failure is not cached and uses up no number, so the next cell in these colours tries again.
  if (made == ERR) return 0;
  pair = nextPair_++;
  return pair;
}

cchar_t CellPainter::paint(Cell cell) {
  const CellColours colours = drawnColours(cell, depth_);
  attr_t attrs = glyphAttrs_[cell.ch];
  if (colours.bold) attrs |= A_BOLD;
  if (colours.reverse) attrs |= A_REVERSE;
  int pair = depth_ == ColourDepth::none ? 0 : pairFor(colours);
  const wchar_t text[2] = {glyphs_[cell.ch], L'\0'};
  cchar_t painted{};
  // Where ncurses supports extended colours, the last argument carries the pair as an int, since
  // the short cannot hold numbers above 32767.
  setcchar(&painted, text, attrs, static_cast<short>(pair), &pair);
  return painted;
}

GlyphTable CellPainter::glyphTable() const {
  GlyphTable table;
  for (std::size_t byte = 0; byte < table.size(); ++byte) {
    TerminalGlyph& glyph = table[byte];
    if (unicode_) {
      glyph = utf8Glyph(static_cast<char32_t>(glyphs_[byte]));
      continue;
    }
    char text[MB_LEN_MAX];
    std::mbstate_t state{};
    const std::size_t length = std::wcrtomb(text, glyphs_[byte], &state);
    // A failed conversion returns the largest size_t values, so the upper bound catches it along
    // with sequences too long for the glyph.
    if (length == 0 || length > glyph.bytes.size()) {
      glyph.bytes = {asciiStandIn(static_cast<std::uint8_t>(byte))};
      glyph.length = 1;
    } else {
      std::copy_n(text, length, glyph.bytes.begin());
      glyph.length = static_cast<std::uint8_t>(length);
    }
    // Line art may be coded as an ordinary letter that looks like a line only in the alternate
    // character set, so the flag must go with the bytes.
    glyph.lineArt = (glyphAttrs_[byte] & A_ALTCHARSET) != 0;
  }
  return table;
}
