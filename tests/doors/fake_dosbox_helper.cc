// Stands in for DOSBox in the DOS door relay tests: started as
// `fake_dosbox_helper -conf FILE -exit`, it reads the nullmodem port and the
// D: drive (the work folder) from the configuration, connects as DOSBox
// does and plays a door on the link's escapes:
//   - every data byte from the runner comes back as a line "got XX" (hex);
//   - "x" says "bye" and drops DTR (the door hangs up), then waits for the
//     runner to drop carrier;
//   - "q" leaves 5 in VEXDOOR.RET and ends;
//   - carrier going down (the caller hung up) leaves 3 and ends.
// The first thing it must receive is the runner's carrier (FF 03); it
// reports its lines as DOSBox does: DTR down first, then DTR and RTS up.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

namespace {

void send_all(int fd, const std::string& bytes) {
  size_t at = 0;
  while (at < bytes.size()) {
    const ssize_t n = send(fd, bytes.data() + at, bytes.size() - at, MSG_NOSIGNAL);
    if (n <= 0) std::exit(2);
    at += static_cast<size_t>(n);
  }
}

void leave_result(const std::string& work, int result) {
  std::ofstream(work + "/VEXDOOR.RET") << result;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) return 1;
  std::ifstream in(argv[2]);
  std::stringstream conf;
  conf << in.rdbuf();
  const std::string text = conf.str();
  const size_t port_at = text.find("port:");
  const size_t mount_at = text.find("mount D \"");
  if (port_at == std::string::npos || mount_at == std::string::npos) return 1;
  const int port = std::atoi(text.c_str() + port_at + 5);
  const size_t folder_at = mount_at + 9;
  const std::string work = text.substr(folder_at, text.find('"', folder_at) - folder_at);

  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<uint16_t>(port));
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) return 1;
  send_all(fd, std::string("\xff\x00\xff\x03", 4));

  bool first = true, escape = false, hung_up = false;
  unsigned char buf[4096];
  for (;;) {
    const ssize_t n = recv(fd, buf, sizeof buf, 0);
    if (n <= 0) return 0;
    for (ssize_t i = 0; i < n; ++i) {
      const unsigned char b = buf[i];
      if (first) {
        // The runner's carrier comes first.
        if (b != 0xFF || i + 1 >= n || buf[i + 1] != 0x03) return 3;
        first = false;
        ++i;
        continue;
      }
      if (!escape && b == 0xFF) {
        escape = true;
        continue;
      }
      if (escape && b != 0xFF) {
        escape = false;
        if ((b & 2) == 0) {  // carrier gone
          leave_result(work, hung_up ? 0 : 3);
          return 0;
        }
        continue;
      }
      escape = false;
      char line[16];
      std::snprintf(line, sizeof line, "got %02X\r\n", b);
      send_all(fd, line);
      if (b == 'x') {
        send_all(fd, std::string("bye\r\n\xff\x01", 7));
        hung_up = true;
      } else if (b == 'q') {
        leave_result(work, 5);
        return 0;
      }
    }
  }
}
