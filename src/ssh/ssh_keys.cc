#include "ssh/ssh_keys.h"

#include <libssh/libssh.h>

#include "core/platform/fs.h"
#include "core/util/paths.h"

namespace tarq {

namespace {

struct KeyKind {
  const char* type;
  const char* file;
  ssh_keytypes_e ssh_type;
  int bits;  // 0: the type's own size
};

constexpr KeyKind kKeyKinds[] = {
    {"ED25519", "SSH_ED25519.KEY", SSH_KEYTYPE_ED25519, 0},
    {"RSA", "SSH_RSA.KEY", SSH_KEYTYPE_RSA, 3072},
};

struct KeyHolder {
  ssh_key key = nullptr;
  ~KeyHolder() { ssh_key_free(key); }
};

std::string fingerprint_of(ssh_key key) {
  unsigned char* hash = nullptr;
  size_t length = 0;
  if (ssh_get_publickey_hash(key, SSH_PUBLICKEY_HASH_SHA256, &hash, &length) != 0) return "";
  char* text = ssh_get_fingerprint_hash(SSH_PUBLICKEY_HASH_SHA256, hash, length);
  ssh_clean_pubkey_hash(&hash);
  if (!text) return "";
  std::string result = text;
  ssh_string_free_char(text);
  return result;
}

// The key of `kind` from its file, made and written first when the file is
// missing. Empty on failure, with the reason in `error`.
bool load_or_make(const KeyKind& kind, const std::string& path, KeyHolder& holder, std::string& error) {
  if (std::optional<std::string> text = read_whole_file(path)) {
    if (ssh_pki_import_privkey_base64(text->c_str(), nullptr, nullptr, nullptr, &holder.key) != SSH_OK ||
        ssh_key_type(holder.key) != kind.ssh_type) {
      error = path + " holds no " + kind.type + " private key";
      return false;
    }
    make_file_private(path);  // a copy restored with looser rights
    return true;
  }
  if (file_exists(path)) {
    error = path + " cannot be read";
    return false;
  }
  if (ssh_pki_generate(kind.ssh_type, kind.bits, &holder.key) != SSH_OK) {
    error = std::string("no ") + kind.type + " host key could be generated";
    return false;
  }
  char* text = nullptr;
  if (ssh_pki_export_privkey_base64(holder.key, nullptr, nullptr, nullptr, &text) != SSH_OK || !text) {
    error = std::string("the ") + kind.type + " host key could not be encoded";
    return false;
  }
  const int written = write_file_atomic(path, text, kPrivateFileMode);
  ssh_string_free_char(text);
  if (written != 0) {
    error = path + " cannot be written";
    return false;
  }
  return true;
}

}  // namespace

int ensure_host_keys(const std::string& folder, std::vector<HostKey>& keys, std::string& error) {
  keys.clear();
  int result = 0;
  for (const KeyKind& kind : kKeyKinds) {
    const std::string path = join_path(folder, kind.file);
    KeyHolder holder;
    std::string why;
    if (!load_or_make(kind, path, holder, why)) {
      if (error.empty()) error = why;
      result = -1;
      continue;
    }
    keys.push_back({kind.type, path, fingerprint_of(holder.key)});
  }
  return result;
}

}  // namespace tarq
