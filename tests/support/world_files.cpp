/*
 * Turns a ZoneFile or TownFile into LF-ended lines and writes them into the scratch folder's zone
 * directory, named by zone number.
 */
#include "support/world_files.h"

#include "world/world.h"

std::string ZoneFile::text() const {
  std::string content = name + "\n";
  for (int neighbour : neighbours) content += std::to_string(neighbour) + "\n";
  for (const auto& row : rows) content += row + "\n";
  return content;
}

std::string TownFile::text() const {
  std::string content = name + "\n";
  for (const auto& row : rows) content += row + "\n";
  return content;
}

void writeZone(const ScratchDir& scratch, int zoneId, const ZoneFile& zone) {
  scratch.write(std::string("zone/") + zoneFileName(zoneId), zone.text());
}

void writeTown(const ScratchDir& scratch, int zoneId, const TownFile& town) {
  scratch.write(std::string("zone/") + townFileName(zoneId), town.text());
}
