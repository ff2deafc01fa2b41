// Small zone and town files written into the scratch folder, so a test shows
// exactly the map it reasons about.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "support/harness.h"

struct ZoneFile {
  std::string name = "Testland";
  std::array<int, 4> neighbours{2, 3, 4, 5};  // north, east, south, west
  std::vector<std::string> rows = std::vector<std::string>(25, std::string(78, '.'));
  std::string text() const;
};

struct TownFile {
  std::string name = "Testburg";
  std::vector<std::string> rows = std::vector<std::string>(16, std::string(32, ','));
  std::string text() const;
};

// Writes zone/<file name of zoneId>.
void writeZone(const ScratchDir& scratch, int zoneId, const ZoneFile& zone);
void writeTown(const ScratchDir& scratch, int zoneId, const TownFile& town);
