#include "irc/irc_link.h"

#include "core/util/strings.h"
#include "core/version.h"
#include "irc/irc_line.h"
#include "irc/irc_names.h"

namespace tarq {

namespace {

// The map of a robot's targets is pruned past this size.
constexpr size_t kPaceTargetsMax = 256;

bool is_channel_name(std::string_view params) { return !params.empty() && (params[0] == '#' || params[0] == '&'); }

std::string safe(std::string_view text) { return irc_screen_text(text); }

void on_privmsg(IrcLink& link, const IrcLine& l, int64_t now, IrcReaction& r) {
  const bool notice = l.command == "NOTICE";
  if (std::optional<std::string_view> ctcp = ctcp_body(l.trailing)) {
    if (ctcp->starts_with("ACTION ")) {
      r.show = format("\003B* %s %s\0030\n", safe(l.sender).c_str(), safe(ctcp->substr(7)).c_str());
    } else if (*ctcp == "VERSION" && !notice && !l.sender.empty() &&
               link.version_pace.allow(l.sender, now, kVersionReplyEvery)) {
      // A CTCP answer is a NOTICE, and a NOTICE is never answered: two
      // clients can never keep each other replying.
      r.send.push_back(format("NOTICE %s :\001VERSION %s %s\001", l.sender.c_str(), kProductName, kProductVersion));
    }
    return;
  }
  if (is_channel_name(l.params)) {
    r.show = format("\0032<%s>\0030 %s\n", safe(l.sender).c_str(), safe(l.trailing).c_str());
    return;
  }
  r.show = format("\0035*%s*\0030 %s\n", safe(l.sender).c_str(), safe(l.trailing).c_str());
  // The Busy-Bot answers messages, never notices (server notices among them).
  if (link.busy_bot && !notice && !l.sender.empty() && link.busy_pace.allow(l.sender, now, kBusyReplyEvery))
    r.send.push_back(format("NOTICE %s :%s", l.sender.c_str(), link.busy_message.c_str()));
}

void on_join(IrcLink& link, const IrcLine& l, int64_t now, IrcReaction& r) {
  const std::string channel = l.trailing.empty() ? l.params : l.trailing;
  r.show = format("\0036*** %s has joined %s\0030\n", safe(l.sender).c_str(), safe(channel).c_str());
  if (equals_nocase(l.sender, link.nickname)) {
    link.channel = channel.substr(0, kIrcChannelMax);
    return;
  }
  // The robots greet and op only in the caller's current channel.
  if (link.channel.empty() || !equals_nocase(channel, link.channel)) return;
  if (link.welcome_bot && link.welcome_pace.allow(l.sender, now, kWelcomeEvery))
    r.send.push_back(format("PRIVMSG %s :%s", link.channel.c_str(),
                            expand_welcome(link.welcome_message, l.sender, link.channel).c_str()));
  if (link.auto_op_bot) {
    for (const std::string& nick : link.auto_ops) {
      if (equals_nocase(nick, l.sender) && link.op_pace.allow(l.sender, now, kAutoOpEvery)) {
        r.send.push_back(format("MODE %s +o %s", link.channel.c_str(), l.sender.c_str()));
        break;
      }
    }
  }
}

void on_nick_refused(IrcLink& link, const IrcLine& l, int reply, IrcReaction& r) {
  if (link.registered) {  // a change the caller asked for: only shown
    r.show = format("\0039%s %s\0030\n", safe(after_first_word(l.params)).c_str(), safe(l.trailing).c_str());
    return;
  }
  if (++link.nick_attempts > kNickAttemptsMax) {
    r.show = "\0036The server refused every nickname tried.\0030\n";
    r.give_up = true;
    return;
  }
  link.nickname = next_nickname(link.nickname, reply, link.nick_attempts);
  r.show = format("\0036*** Nickname refused; trying %s\0030\n", link.nickname.c_str());
  r.send.push_back("NICK " + link.nickname);
}

}  // namespace

bool RobotPace::allow(std::string_view target, int64_t now, int64_t every) {
  const std::string key = to_lower(target);
  auto it = last_.find(key);
  if (it != last_.end() && now - it->second <= every && now >= it->second) return false;
  if (last_.size() >= kPaceTargetsMax) {
    std::erase_if(last_, [&](const auto& entry) { return now - entry.second > every; });
    if (last_.size() >= kPaceTargetsMax) return false;  // flooded by many names: stay quiet
  }
  last_[key] = now;
  return true;
}

IrcReaction irc_handle_line(IrcLink& link, std::string_view line, int64_t now) {
  IrcReaction r;
  std::optional<IrcLine> parsed = parse_irc_line(line);
  if (!parsed) return r;
  const IrcLine& l = *parsed;
  const std::string& c = l.command;
  if (c == "PING") {
    r.send.push_back("PONG :" + l.trailing);
  } else if (c == "PRIVMSG" || c == "NOTICE") {
    on_privmsg(link, l, now, r);
  } else if (c == "JOIN") {
    on_join(link, l, now, r);
  } else if (c == "PART" || c == "QUIT") {
    r.show = format("\0036*** %s has left (%s)\0030\n", safe(l.sender).c_str(), safe(l.trailing).c_str());
    if (c == "PART" && equals_nocase(l.sender, link.nickname) && equals_nocase(first_word(l.params), link.channel))
      link.channel.clear();
  } else if (c == "NICK") {
    const std::string nick = l.trailing.empty() ? std::string(first_word(l.params)) : l.trailing;
    r.show = format("\0036*** %s is now known as %s\0030\n", safe(l.sender).c_str(), safe(nick).c_str());
    if (equals_nocase(l.sender, link.nickname)) link.nickname = nick.substr(0, kNicknameMax);
  } else if (c == "KICK") {
    r.show = format("\0036*** %s kicked %s\0030\n", safe(l.sender).c_str(), safe(l.params).c_str());
    // Thrown out of the current channel: nothing more goes to it.
    if (equals_nocase(first_word(l.params), link.channel) &&
        equals_nocase(first_word(after_first_word(l.params)), link.nickname))
      link.channel.clear();
  } else if (c == "TOPIC" || c == "332") {
    r.show = format("\0031Topic: %s\0030\n", safe(l.trailing).c_str());
  } else if (c == "433" || c == "432") {
    on_nick_refused(link, l, c == "433" ? 433 : 432, r);
  } else if (c == "ERROR") {
    r.show = format("\0036*** %s\0030\n", safe(l.trailing).c_str());
  } else if (!c.empty() && c[0] >= '0' && c[0] <= '9') {
    if (c == "001") {
      link.registered = true;
      const std::string_view nick = first_word(l.params);
      if (!nick.empty()) link.nickname = std::string(nick.substr(0, kNicknameMax));
    }
    r.show = format("\0039%s %s\0030\n", safe(after_first_word(l.params)).c_str(), safe(l.trailing).c_str());
  }
  return r;
}

std::string irc_wire_line(std::string_view text) {
  std::string out;
  for (char ch : text) {
    if (out.size() >= kIrcWireMax) break;
    if (ch != '\r' && ch != '\n' && ch != '\0') out += ch;
  }
  return out + "\r\n";
}

std::string expand_welcome(std::string_view message, std::string_view nick, std::string_view channel) {
  constexpr size_t kStop = 190;
  std::string out;
  for (size_t i = 0; i < message.size() && out.size() < kStop; ++i) {
    if (message[i] == '%' && i + 1 < message.size() && (message[i + 1] == 's' || message[i + 1] == 'c')) {
      const std::string_view value = message[i + 1] == 's' ? nick : channel;
      out += value.substr(0, kIrcWelcomeMax - out.size());
      ++i;
    } else {
      out += message[i];
    }
  }
  return out.substr(0, kIrcWelcomeMax);
}

std::vector<IrcServerEntry> parse_server_list(std::string_view text) {
  std::vector<IrcServerEntry> list;
  while (!text.empty() && list.size() < kIrcServersMax) {
    const size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    std::vector<std::string_view> fields;
    while (fields.size() < 3) {
      line = skip_blanks(line);
      while (!line.empty() && (line[0] == '\r' || line[0] == ' ' || line[0] == '\t')) line.remove_prefix(1);
      if (line.empty()) break;
      size_t n = 0;
      while (n < line.size() && !is_blank(line[n]) && line[n] != '\r') ++n;
      fields.push_back(line.substr(0, n));
      line.remove_prefix(n);
    }
    if (fields.empty() || fields[0][0] == ';') continue;
    IrcServerEntry entry;
    entry.host = std::string(fields[0].substr(0, kIrcHostMax));
    if (fields.size() > 1) entry.port = parse_int(fields[1]);
    if (fields.size() > 2) entry.flags = parse_int(fields[2]);
    if (entry.port < 1 || entry.port > 65535) continue;
    list.push_back(entry);
  }
  return list;
}

std::vector<std::string> parse_word_list(std::string_view text) {
  std::vector<std::string> words;
  while (!text.empty()) {
    const size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    while (!line.empty() && (line.back() == '\r' || is_blank(line.back()))) line.remove_suffix(1);
    line = skip_blanks(line);
    if (!line.empty()) words.emplace_back(line);
  }
  return words;
}

std::optional<std::string> profane_word(std::string_view line, const std::vector<std::string>& words) {
  for (const std::string& word : words)
    if (find_nocase(line, word) != std::string_view::npos) return word;
  return std::nullopt;
}

}  // namespace tarq
