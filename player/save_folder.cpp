/*
 * Converts the path to a string for saveFolderIn and its answer back.
 */
#include "player/player_folder.h"

std::filesystem::path saveFolderOf(const std::filesystem::path& folder) {
  return saveFolderIn(folder.string());
}
