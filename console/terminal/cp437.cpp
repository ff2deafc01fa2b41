#include "console/terminal/cp437.h"

#include <array>
#include <string_view>

namespace {

// Every byte's glyph, sixteen to a row. The game draws 0x00 like a blank, as
// a text-mode console does.
constexpr std::u32string_view unicodeOfByte =
    U" ☺☻♥♦♣♠•◘○◙♂♀♪♫☼"        // 0x00
    U"►◄↕‼¶§▬↨↑↓→←∟↔▲▼"        // 0x10
    U" !\"#$%&'()*+,-./"       // 0x20
    U"0123456789:;<=>?"        // 0x30
    U"@ABCDEFGHIJKLMNO"        // 0x40
    U"PQRSTUVWXYZ[\\]^_"       // 0x50
    U"`abcdefghijklmno"        // 0x60
    U"pqrstuvwxyz{|}~⌂"        // 0x70
    U"ÇüéâäàåçêëèïîìÄÅ"        // 0x80
    U"ÉæÆôöòûùÿÖÜ¢£¥₧ƒ"        // 0x90
    U"áíóúñÑªº¿⌐¬½¼¡«»"        // 0xA0
    U"░▒▓│┤╡╢╖╕╣║╗╝╜╛┐"        // 0xB0
    U"└┴┬├─┼╞╟╚╔╩╦╠═╬╧"        // 0xC0
    U"╨╤╥╙╘╒╓╫╪┘┌█▄▌▐▀"        // 0xD0
    U"αßΓπΣσµτΦΘΩδ∞φε∩"        // 0xE0
    U"≡±≥≤⌠⌡÷≈°∙·√ⁿ²■\u00A0";  // 0xF0
// The view ends at the first null character, so byte 0x00 has to be written as a space: a real
// null there would leave the view empty and fail this check.
static_assert(unicodeOfByte.size() == 256);

// ASCII look-alikes of the glyphs outside printable ASCII, for 0x00-0x1F and
// for 0x7F-0xFF.
constexpr std::string_view controlStandIns = " @@****.#o#????*><|!PS-|^v><L-^v";
constexpr std::string_view highStandIns =
    "^"
    "CueaaaaceeeiiiAA"    // 0x80
    "EaAooouuyOUcLYPf"    // 0x90
    "aiounNao?--\?\?!<>"  // 0xA0
    "###|++++++|+++++"    // 0xB0
    "++++-++++++++=++"    // 0xC0
    "+++++++++++#####"    // 0xD0
    "aBGpSsutFOOd8fen"    // 0xE0
    "=+><||/~o..vn2# ";   // 0xF0
static_assert(controlStandIns.size() == 0x20);
static_assert(highStandIns.size() == 0x100 - 0x7F);

// For example, 0xC4 takes highStandIns[0xC4 - 0x7F], index 69, which is the '-' for a horizontal
// line.
constexpr std::array<char, 256> standInOfByte = [] {
  std::array<char, 256> table{};
  for (std::size_t byte = 0; byte < table.size(); ++byte) {
    if (byte < 0x20)
      table[byte] = controlStandIns[byte];
    else if (byte < 0x7F)
      table[byte] = static_cast<char>(byte);
    else
      table[byte] = highStandIns[byte - 0x7F];
  }
  return table;
}();

struct LineArtEntry {
  std::uint8_t byte;
  LineArt shape;
};

constexpr LineArtEntry lineArtEntries[] = {
    {0xB3, LineArt::vertical},   {0xB4, LineArt::teeLeft},      {0xB5, LineArt::teeLeft},
    {0xB6, LineArt::teeLeft},    {0xB7, LineArt::upperRight},   {0xB8, LineArt::upperRight},
    {0xB9, LineArt::teeLeft},    {0xBA, LineArt::vertical},     {0xBB, LineArt::upperRight},
    {0xBC, LineArt::lowerRight}, {0xBD, LineArt::lowerRight},   {0xBE, LineArt::lowerRight},
    {0xBF, LineArt::upperRight}, {0xC0, LineArt::lowerLeft},    {0xC1, LineArt::teeUp},
    {0xC2, LineArt::teeDown},    {0xC3, LineArt::teeRight},     {0xC4, LineArt::horizontal},
    {0xC5, LineArt::cross},      {0xC6, LineArt::teeRight},     {0xC7, LineArt::teeRight},
    {0xC8, LineArt::lowerLeft},  {0xC9, LineArt::upperLeft},    {0xCA, LineArt::teeUp},
    {0xCB, LineArt::teeDown},    {0xCC, LineArt::teeRight},     {0xCD, LineArt::horizontal},
    {0xCE, LineArt::cross},      {0xCF, LineArt::teeUp},        {0xD0, LineArt::teeUp},
    {0xD1, LineArt::teeDown},    {0xD2, LineArt::teeDown},      {0xD3, LineArt::lowerLeft},
    {0xD4, LineArt::lowerLeft},  {0xD5, LineArt::upperLeft},    {0xD6, LineArt::upperLeft},
    {0xD7, LineArt::cross},      {0xD8, LineArt::cross},        {0xD9, LineArt::lowerRight},
    {0xDA, LineArt::upperLeft},  {0xF8, LineArt::degree},       {0xF1, LineArt::plusMinus},
    {0xF3, LineArt::lessEqual},  {0xF2, LineArt::greaterEqual}, {0xE3, LineArt::pi},
    {0x9C, LineArt::sterling},   {0x07, LineArt::bullet},       {0xF9, LineArt::bullet},
    {0xFA, LineArt::bullet},     {0x04, LineArt::diamond},      {0xB1, LineArt::checkerBoard},
};

// Value-initialised entries are LineArt::none, the enumerator with value 0, so a byte missing from
// the list has no shape. The list is keyed by byte and its order does not matter.
constexpr std::array<LineArt, 256> lineArtOfByte = [] {
  std::array<LineArt, 256> table{};
  for (const LineArtEntry& entry : lineArtEntries) table[entry.byte] = entry.shape;
  return table;
}();

}  // namespace

char32_t cp437ToUnicode(std::uint8_t byte) { return unicodeOfByte[byte]; }

std::optional<std::uint8_t> cp437FromUnicode(char32_t character) {
  if (character < 0x80) return std::nullopt;
  // The search starts at 0x80, so the pictures of the control bytes and of 0x7F are not found: é
  // gives 0x82, but ♥, the glyph of 0x03, gives nothing.
  for (std::size_t byte = 0x80; byte < unicodeOfByte.size(); ++byte)
    if (unicodeOfByte[byte] == character) return static_cast<std::uint8_t>(byte);
  return std::nullopt;
}

// The box pieces 0xB3-0xDA lie between the two ranges and are left out.
bool isBlockOrShade(std::uint8_t byte) {
  return (byte >= 0xB0 && byte <= 0xB2) || (byte >= 0xDB && byte <= 0xDF);
}

char asciiStandIn(std::uint8_t byte) { return standInOfByte[byte]; }

LineArt lineArtOf(std::uint8_t byte) { return lineArtOfByte[byte]; }
