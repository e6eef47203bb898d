#include "community/vote_store.h"

#include <fcntl.h>

#include "core/platform/file_lock.h"
#include "core/platform/fs.h"
#include "core/util/paths.h"

namespace tarq {

namespace {

// The existing file in any case, else the upper-case name.
std::string existing_or_new(int poll) {
  const std::string path = vote_file_path(poll);
  if (auto found = resolve_case(path)) return *found;
  return path;
}

}  // namespace

std::string vote_file_path(int poll) {
  return join_path(cfg().Data, "VOTE" + std::to_string(poll + 1) + ".DAT");
}

int read_vote(int poll, int user) {
  if (poll < 0 || user <= 0) return 0;
  UniqueFd fd = open_fd(existing_or_new(poll), O_RDONLY);
  if (!fd.valid()) return 0;
  unsigned char byte = 0;
  if (read_at(fd.get(), &byte, 1, user - 1) != 1) return 0;
  return byte <= kMaxPollAnswers ? byte : 0;
}

int record_vote(int poll, int user, int answer) {
  if (poll < 0 || poll >= static_cast<int>(kMaxPolls) || user <= 0 || answer < 0 ||
      answer > static_cast<int>(kMaxPollAnswers))
    return -1;
  FileLockGuard lock;
  UniqueFd fd = open_fd(existing_or_new(poll), O_RDWR | O_CREAT);
  if (!fd.valid()) return -1;
  // Writing past the end leaves a hole that reads as zero bytes.
  const unsigned char byte = static_cast<unsigned char>(answer);
  return write_at(fd.get(), &byte, 1, user - 1) == 1 ? 0 : -1;
}

std::array<int, kMaxPollAnswers> count_votes(int poll) {
  std::array<int, kMaxPollAnswers> counts{};
  if (poll < 0) return counts;
  auto path = resolve_case(vote_file_path(poll));
  if (!path) return counts;
  auto bytes = read_whole_file(*path);
  if (!bytes) return counts;
  for (unsigned char b : *bytes)
    if (b >= 1 && b <= kMaxPollAnswers) ++counts[b - 1];
  return counts;
}

void forget_user_votes(int user) {
  if (user <= 0) return;
  FileLockGuard lock;
  // Every poll file there may be, not only the configured polls: a poll the
  // sysop removes and adds again keeps its file.
  for (int poll = 0; poll < static_cast<int>(kMaxPolls); ++poll) {
    auto path = resolve_case(vote_file_path(poll));
    if (!path) continue;
    UniqueFd fd = open_fd(*path, O_RDWR);
    if (!fd.valid() || fd_length(fd.get()) < user) continue;
    const unsigned char zero = 0;
    write_at(fd.get(), &zero, 1, user - 1);
  }
}

int vote_percent(int votes, int total) { return total > 0 ? votes * 100 / total : 0; }

int vote_bar_length(int percent) { return percent > 4 ? percent / 5 : 0; }

}  // namespace tarq
