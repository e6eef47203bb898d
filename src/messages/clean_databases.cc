#include "messages/clean_databases.h"

#include <memory>

#include "core/config/config.h"
#include "core/platform/log.h"
#include "core/util/strings.h"
#include "messages/email/email_pack.h"
#include "store/record_store.h"

namespace tarq {

namespace {

void report(const std::function<void(const std::string&)>& progress, const std::string& name, int status,
            const PackResult& result) {
  if (!progress) return;
  if (status != 0) {
    progress(format("%s: could not be packed", name.c_str()));
  } else if (result.before == 0) {
    progress(format("%s: empty", name.c_str()));
  } else {
    progress(format("%s: removed %lld of %lld record(s)", name.c_str(),
                    static_cast<long long>(result.before - result.kept), static_cast<long long>(result.before)));
  }
}

}  // namespace

int clean_databases() { return clean_databases(nullptr); }

int clean_databases(const std::function<void(const std::string& line)>& progress) {
  // One snapshot for the whole run, so a reload meanwhile cannot shift the table.
  std::shared_ptr<const Config> config = cfg_snapshot();
  int failures = 0;
  for (size_t i = 0; i < config->Bases.size(); ++i) {
    const BaseDef& base = config->Bases[i];
    // The mail store is packed by the mail rules below, even when a base names it.
    if (base.File.empty() || equals_nocase(base.File, kEmailStore)) continue;
    int max_live = base_topic_type(static_cast<int>(i), *config) == 'M' ? base.MaxEntries : 0;
    PackResult result;
    int status = db_pack(base.File, max_live, &result);
    if (status != 0) ++failures;
    report(progress, base.File, status, result);
  }
  PackResult result;
  int status = pack_email_store(&result);
  if (status != 0) ++failures;
  report(progress, std::string(kEmailStore), status, result);
  log_line(0, "Database maintenance complete");
  return failures;
}

}  // namespace tarq
