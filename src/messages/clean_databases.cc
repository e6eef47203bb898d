#include "messages/clean_databases.h"

#include <memory>

#include "core/config/config.h"
#include "core/util/log.h"
#include "store/record_store.h"

namespace tarq {

int clean_databases() {
  // One snapshot for the whole run, so a reload meanwhile cannot shift the table.
  std::shared_ptr<const Config> config = cfg_snapshot();
  int failures = 0;
  for (size_t i = 0; i < config->Bases.size(); ++i) {
    const BaseDef& base = config->Bases[i];
    if (base.File.empty()) continue;
    int max_live = base_topic_type(static_cast<int>(i), *config) == 'M' ? base.MaxEntries : 0;
    if (db_pack(base.File, max_live) != 0) ++failures;
  }
  if (db_pack(kEmailStore, 0) != 0) ++failures;
  log_line(0, "Database maintenance complete");
  return failures;
}

}  // namespace tarq
