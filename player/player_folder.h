// A player's folder: the working folder the game plays in. It holds the
// player's SAVE and NET folders and read-only links to the shipped logo and
// zone/town files. The installed game and the browser server both prepare
// their players' folders here.
#pragma once

#include <filesystem>
#include <string>

// $XDG_DATA_HOME/quenmarl, or ~/.local/share/quenmarl; empty with `error`
// filled when neither XDG_DATA_HOME nor HOME is set to an absolute path.
std::filesystem::path defaultPlayerFolder(std::string& error);

// Makes `folder` (mode 0700 when it is new), SAVE/ and NET/ inside it, and a
// link for every shipped file below `data` (the logo and zone/), pointing at
// the absolute path. A link that points elsewhere (older data) is pointed
// again; a link whose file is gone is removed; a file that is not a link (the
// player's own edit) is kept. Returns false with the reason in `error`.
bool preparePlayerFolder(const std::filesystem::path& folder, const std::filesystem::path& data,
                         std::string& error);
