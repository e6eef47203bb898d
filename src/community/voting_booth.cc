#include "community/voting_booth.h"

#include <string>
#include <vector>

#include "community/vote_store.h"
#include "core/config/config.h"
#include "core/util/strings.h"
#include "session/line_input.h"
#include "session/output.h"
#include "session/show_string.h"
#include "session/text_codes.h"

namespace tarq {

namespace {

constexpr char kFullBlock = '\xDB';

// Positions in cfg().Polls of the polls the caller may see, in order.
std::vector<int> offered_polls(const Context& c) {
  std::vector<int> offered;
  const auto& polls = cfg().Polls;
  for (size_t i = 0; i < polls.size() && i < kMaxPolls; ++i)
    if (polls[i].SL <= c.user.security_level) offered.push_back(static_cast<int>(i));
  return offered;
}

std::string prompt_color(const Context& c) { return heart_code(c.user.colors[kColorPrompt]); }

void list_polls(Context& c, const std::vector<int>& offered) {
  show_string(c, 345, "\n%bVoting Booth\n");
  for (size_t i = 0; i < offered.size(); ++i) {
    const PollDef& poll = cfg().Polls[offered[i]];
    const bool voted = read_vote(offered[i], c.user.number) != 0;
    put_text(c, voted ? base_color(c) : heart_code(2));
    put_textf(c, "  %2d. %s\n", static_cast<int>(i + 1), poll.Question.c_str());
  }
  put_text(c, "\0030");
}

void vote_on(Context& c, int poll) {
  const PollDef& def = cfg().Polls[poll];
  const int answers = std::min<int>(def.AnswerCount, kMaxPollAnswers);
  put_textf(c, "\0032\n%s\n", def.Question.c_str());
  put_text(c, base_color(c));
  for (int i = 0; i < answers; ++i) put_textf(c, "  %2d. %s\n", i + 1, def.Answer[i].c_str());
  put_text(c, prompt_color(c));
  put_textf(c, "Your vote (1-%d): ", answers);
  std::string answer;
  get_number_or_key(c, "\r", answers, answer, 8);
  const int choice = parse_int(answer);
  // A file that cannot be written leaves the vote unrecorded; the results
  // then show what the file holds.
  if (choice >= 1 && choice <= answers) record_vote(poll, c.user.number, choice);
  show_vote_results(c, poll);
}

}  // namespace

void show_vote_results(Context& c, int poll) {
  if (poll < 0 || poll >= static_cast<int>(cfg().Polls.size())) return;
  const PollDef& def = cfg().Polls[poll];
  const int answers = std::min<int>(def.AnswerCount, kMaxPollAnswers);
  const auto counts = count_votes(poll);
  int total = 0;
  for (int n : counts) total += n;
  put_textf(c, "\0032\n%s\n", def.Question.c_str());
  for (int i = 0; i < answers && !c.output.aborted; ++i) {
    const int percent = vote_percent(counts[i], total);
    put_text(c, base_color(c));
    put_textf(c, "  %2d. %-40.40s %4d  %3d%% ", i + 1, def.Answer[i].c_str(), counts[i], percent);
    put_text(c, "\0039" + std::string(vote_bar_length(percent), kFullBlock) + "\n");
  }
  put_text(c, "\0030");
}

void voting_booth(Context& c, bool only_new) {
  if (cfg().Polls.empty()) {
    if (only_new) return;
    set_activity(c, "Voting Booth");
    show_string(c, 346, "\0036Sorry, no polls available.\n");
    return;
  }
  const std::vector<int> offered = offered_polls(c);
  if (only_new) {
    int unanswered = 0;
    for (int poll : offered)
      if (read_vote(poll, c.user.number) == 0) ++unanswered;
    if (unanswered == 0) return;
    show_string(c, 267, "\n\0036There are new poll questions in the voting booth.\n%pWould you like to vote?<");
    if (ask_yes_no(c, 1) != 1) return;
  }
  set_activity(c, "Voting Booth");
  const int count = static_cast<int>(offered.size());
  const std::string count_text = std::to_string(count);
  bool list = true;
  while (!c.hung_up) {
    if (list) list_polls(c, offered);
    list = false;
    show_string(c, 347, "%pView (1-%s) V)ote ?)List Q)uit: <", {count_text});
    std::string answer;
    get_number_or_key(c, "V?Q\r", count, answer, 8);
    if (answer.empty() || answer == "Q") return;
    if (answer == "?") {
      list = true;
    } else if (answer == "V") {
      show_string(c, 348, "\n%pSelect (1-%s) ?)List: <", {count_text});
      get_number_or_key(c, "?\r", count, answer, 8);
      const int n = parse_int(answer);
      if (answer == "?") list = true;
      else if (n >= 1 && n <= count) vote_on(c, offered[n - 1]);
    } else {
      const int n = parse_int(answer);
      if (n >= 1 && n <= count) show_vote_results(c, offered[n - 1]);
    }
  }
}

}  // namespace tarq
