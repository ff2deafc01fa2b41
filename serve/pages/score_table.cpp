// The score table kept in memory, ranked: built once at start, changed when
// a player registers or a game ends, so no request reads a file.
#include <algorithm>

#include "serve/pages/pages.h"

bool ranksAbove(const ScoreRow& a, const ScoreRow& b) {
  if (a.hasCharacter != b.hasCharacter) return a.hasCharacter;
  if (a.experience != b.experience) return a.experience > b.experience;
  if (a.level != b.level) return a.level > b.level;
  if (a.gold != b.gold) return a.gold > b.gold;
  return a.player < b.player;
}

void ScoreTable::fill(std::vector<ScoreRow> rows) {
  std::sort(rows.begin(), rows.end(), ranksAbove);
  rows_ = std::move(rows);
  ready_ = true;
  ++version_;
  auto early = std::move(early_);
  early_.clear();
  for (auto& change : early) change();
}

void ScoreTable::addPlayer(const std::string& player) {
  if (!ready_) return early_.push_back([this, player] { addPlayer(player); });
  if (find(player)) return;
  ScoreRow row;
  row.player = player;
  place(std::move(row));
}

void ScoreTable::gameEnded(const std::string& player, ScoreRow saved, bool died,
                           std::int64_t when) {
  if (!ready_)
    return early_.push_back([this, player, saved = std::move(saved), died, when]() mutable {
      gameEnded(player, std::move(saved), died, when);
    });
  ScoreRow row;
  if (const ScoreRow* known = find(player)) row = *known;
  const int deaths = row.deaths + (died ? 1 : 0);
  // A game that saved nothing (a death, a new character) keeps the last save.
  if (saved.hasCharacter || !row.hasCharacter) row = std::move(saved);
  row.player = player;
  row.deaths = deaths;
  row.lastPlayed = when;
  place(std::move(row));
}

const ScoreRow* ScoreTable::find(const std::string& player) const {
  const auto found = std::find_if(rows_.begin(), rows_.end(),
                                  [&](const ScoreRow& row) { return row.player == player; });
  return found == rows_.end() ? nullptr : &*found;
}

std::vector<std::string> ScoreTable::leaderSaves(std::size_t count) const {
  std::vector<std::string> saves;
  for (const ScoreRow& row : rows_) {
    if (saves.size() == count || !row.hasCharacter) break;
    if (!row.save.empty()) saves.push_back(row.save);
  }
  return saves;
}

void ScoreTable::place(ScoreRow row) {
  ++version_;
  std::erase_if(rows_, [&](const ScoreRow& each) { return each.player == row.player; });
  rows_.insert(std::upper_bound(rows_.begin(), rows_.end(), row, ranksAbove), std::move(row));
}
