#pragma once

#include <string>
#include <vector>

namespace tarq {

// The SSH server's host keys: one Ed25519 and one RSA key, each in a file of
// its own in the Data folder ("SSH_ED25519.KEY", "SSH_RSA.KEY", OpenSSH's
// private key format, mode 0600). A missing key is generated and written on
// the first start; an existing file is never replaced, so callers keep
// trusting the board across restarts.
struct HostKey {
  std::string type;         // "ED25519", "RSA"
  std::string path;         // its file
  std::string fingerprint;  // "SHA256:..." as ssh-keygen -l prints it
};

// Loads each host key from `folder`, generating the missing ones. Fills
// `keys` with those usable and returns 0 when every key is; -1 (with
// `error` saying which key and why) when one could be neither read nor made.
int ensure_host_keys(const std::string& folder, std::vector<HostKey>& keys, std::string& error);

}  // namespace tarq
