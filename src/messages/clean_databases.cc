#include "messages/clean_databases.h"

#include <memory>

#include "core/config/config.h"
#include "core/platform/log.h"
#include "core/util/strings.h"
#include "messages/email/email_pack.h"
#include "store/record_store.h"

namespace tarq {

int clean_databases() {
  // One snapshot for the whole run, so a reload meanwhile cannot shift the table.
  std::shared_ptr<const Config> config = cfg_snapshot();
  int failures = 0;
  for (size_t i = 0; i < config->Bases.size(); ++i) {
    const BaseDef& base = config->Bases[i];
    // The mail store is packed by the mail rules below, even when a base names it.
    if (base.File.empty() || equals_nocase(base.File, kEmailStore)) continue;
    int max_live = base_topic_type(static_cast<int>(i), *config) == 'M' ? base.MaxEntries : 0;
    if (db_pack(base.File, max_live) != 0) ++failures;
  }
  if (pack_email_store() != 0) ++failures;
  log_line(0, "Database maintenance complete");
  return failures;
}

}  // namespace tarq
