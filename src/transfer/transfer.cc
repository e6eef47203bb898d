#include "transfer/transfer.h"

#include "transfer/engines.h"
#include "transfer/link.h"

namespace tarq {

bool is_transfer_key(char key) {
  return key == 'Z' || key == 'X' || key == 'K' || key == 'Y' || key == 'G';
}

int transfer_send(ByteChannel& channel, char key, const std::vector<std::string>& paths,
                  const TransferOptions& options, int64_t* bytes_out) {
  *bytes_out = 0;
  if (!is_transfer_key(key)) return 0;
  Link link(channel);
  if (key == 'Z') return zmodem_send(link, paths, options, bytes_out);
  return xmodem_send(link, key, paths, options, bytes_out);
}

int transfer_receive(ByteChannel& channel, char key, const std::string& folder, int max_files,
                     const std::string& default_name, const TransferOptions& options,
                     std::vector<std::string>* names_out) {
  names_out->clear();
  if (!is_transfer_key(key)) return -1;
  Link link(channel);
  if (key == 'Z') return zmodem_receive(link, folder, max_files, options, names_out);
  return xmodem_receive(link, key, folder, max_files, default_name, options, names_out);
}

}  // namespace tarq
