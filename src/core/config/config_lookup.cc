#include <unordered_set>

#include "core/config/config.h"
#include "core/platform/clock.h"
#include "core/platform/fs.h"
#include "core/util/dates.h"
#include "core/util/paths.h"
#include "core/util/strings.h"

namespace tarq {

const TopicGroup* find_topic(char id, const Config& c) {
  for (const TopicGroup& t : c.Topics)
    if (t.ID == id) return &t;
  return nullptr;
}

int find_base(std::string_view file, const Config& c) {
  for (size_t i = 0; i < c.Bases.size(); ++i)
    if (equals_nocase(c.Bases[i].File, file)) return static_cast<int>(i);
  return -1;
}

char base_topic_type(int index, const Config& c) {
  if (index < 0 || static_cast<size_t>(index) >= c.Bases.size()) return 0;
  const TopicGroup* t = find_topic(c.Bases[index].Group, c);
  return t ? t->Type : 'M';
}

namespace {

bool meets_read_rules(const BaseDef& b, const AccessFacts& u) {
  if (u.security_level < b.ReadSL) return false;
  if (b.AccessFlag >= 'A' && b.AccessFlag <= 'Z' && !(u.flags & (1u << (b.AccessFlag - 'A'))))
    return false;
  if (b.AgeLimit != 0 && user_age(u.birth_year, u.birth_month, u.birth_day, now_seconds()) < b.AgeLimit) return false;
  return true;
}

const BaseDef* base_at(int index, const Config& c) {
  if (index < 0 || static_cast<size_t>(index) >= c.Bases.size()) return nullptr;
  return &c.Bases[index];
}

}  // namespace

bool can_read_base(int index, const AccessFacts& user, const Config& c) {
  const BaseDef* b = base_at(index, c);
  if (!b) return false;
  return is_sysop_level(user.security_level) || meets_read_rules(*b, user);
}

bool can_write_base(int index, const AccessFacts& user, const Config& c) {
  const BaseDef* b = base_at(index, c);
  if (!b) return false;
  if (!is_sysop_level(user.security_level) && !meets_read_rules(*b, user)) return false;
  return b->WriteSL <= 255 && user.security_level >= b->WriteSL;
}

bool has_extension_in_list(std::string_view file_name, std::string_view list) {
  size_t dot = file_name.rfind('.');
  if (dot == std::string_view::npos) return false;
  // The whole extension is compared: a cut one could match a longer entry.
  std::string needle = "|" + to_upper(file_name.substr(dot + 1)) + "|";
  return list.find(needle) != std::string_view::npos;
}

bool find_legacy_file(std::string& result, std::string_view folder, std::string_view name) {
  std::string f(folder);
  std::optional<std::string> found =
      find_file(name, {f, join_path(f, "V"), join_path(f, "TXT"), join_path(f, "DATA")});
  if (!found) return false;
  result = *found;
  return true;
}

std::string copy_trimmed_field(std::string_view source, size_t width, size_t dest_size) {
  std::string_view v = source.substr(0, std::min(width, source.size()));
  size_t z = v.find('\0');
  if (z != std::string_view::npos) v = v.substr(0, z);
  return cut(trim(v), dest_size);
}

bool number_qwk_conferences(Config& c) {
  std::unordered_set<int> used;
  for (const BaseDef& b : c.Bases)
    if (b.QWK >= 1) used.insert(b.QWK);
  bool given = false;
  int next = 2;
  for (size_t i = 0; i < c.Bases.size(); ++i) {
    BaseDef& b = c.Bases[i];
    if (b.QWK >= 1 || base_topic_type(static_cast<int>(i), c) != 'M') continue;
    while (used.count(next)) ++next;
    b.QWK = next;
    used.insert(next);
    given = true;
  }
  return given;
}

}  // namespace tarq
