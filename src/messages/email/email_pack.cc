#include "messages/email/email_pack.h"
#include "core/platform/clock.h"

#include <optional>
#include <string>

#include "core/config/config.h"
#include "core/platform/fs.h"
#include "core/util/dates.h"
#include "core/util/paths.h"
#include "store/record_store.h"

namespace tarq {

int pack_email_store(PackResult* result) {
  PackRules rules;
  rules.result = result;
  if (int hold_days = cfg().MailHoldDays; hold_days > 0) {
    int64_t cutoff = now_seconds() - static_cast<int64_t>(hold_days) * 86400;
    rules.expired = [cutoff](const BaseRecord& rec) { return rec.posted < cutoff; };
  }
  // An attachment is kept under its bare name in the Upload folder; a stored
  // name never reaches outside it.
  rules.release_file = [](const std::string& stored) {
    const std::string& upload = cfg().Upload;
    std::string bare = bare_file_name(stored);
    if (upload.empty() || bare.empty()) return;
    std::optional<std::string> path = resolve_case(join_path(upload, bare));
    if (path && !is_directory(*path)) file_delete(*path);
  };
  return db_pack(kEmailStore, rules);
}

}  // namespace tarq
