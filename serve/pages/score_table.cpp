// The score table kept in memory, ranked: built once at start, changed when
// a player registers or a game ends, so no request reads a file. Rows live in
// a map by player; the ranking is a sorted list of pointers to them, so a
// change moves pointers, not rows, even with many thousands of players.
#include <algorithm>

#include "serve/pages/pages.h"

namespace {

bool rowRanksAbove(const ScoreRow* a, const ScoreRow* b) { return ranksAbove(*a, *b); }

}  // namespace

bool ranksAbove(const ScoreRow& a, const ScoreRow& b) {
  if (a.hasCharacter != b.hasCharacter) return a.hasCharacter;
  if (a.experience != b.experience) return a.experience > b.experience;
  if (a.level != b.level) return a.level > b.level;
  if (a.gold != b.gold) return a.gold > b.gold;
  return a.player < b.player;
}

void ScoreTable::fill(std::vector<ScoreRow> rows) {
  byPlayer_.clear();
  for (ScoreRow& row : rows) {
    const std::string player = row.player;
    byPlayer_.insert_or_assign(player, std::move(row));
  }
  ranked_.clear();
  ranked_.reserve(byPlayer_.size());
  for (const auto& [player, row] : byPlayer_) ranked_.push_back(&row);
  std::sort(ranked_.begin(), ranked_.end(), rowRanksAbove);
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
  const auto found = byPlayer_.find(player);
  return found == byPlayer_.end() ? nullptr : &found->second;
}

std::vector<std::string> ScoreTable::leaderSaves(std::size_t count) const {
  std::vector<std::string> saves;
  for (const ScoreRow* row : ranked_) {
    if (saves.size() == count || !row->hasCharacter) break;
    if (!row->save.empty()) saves.push_back(row->save);
  }
  return saves;
}

void ScoreTable::place(ScoreRow row) {
  ++version_;
  auto [entry, added] = byPlayer_.try_emplace(row.player);
  ScoreRow* kept = &entry->second;
  if (!added) {
    // The ranking is a total order, so the row's old place is found exactly.
    ranked_.erase(std::lower_bound(ranked_.begin(), ranked_.end(), kept, rowRanksAbove));
  }
  *kept = std::move(row);
  ranked_.insert(std::upper_bound(ranked_.begin(), ranked_.end(), kept, rowRanksAbove), kept);
}
