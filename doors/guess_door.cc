// "Guess the Number": the starter board's socket door. It is handed the
// caller's connection as a descriptor and finds its number, and the caller's
// name, in the DOOR32.SYS file named on its command line:
//
//     guess_door /path/to/DOOR32.SYS
//
// The connection is a telnet one on which the board has taken over echo, so
// the door echoes what the caller types and skips telnet commands.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

constexpr int kLowest = 1, kHighest = 100, kGuesses = 7;
constexpr unsigned char kIac = 255, kSb = 250, kSe = 240, kWill = 251, kDont = 254;

int g_fd = -1;

bool send(const std::string& text) {
  size_t done = 0;
  while (done < text.size()) {
    ssize_t n = write(g_fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

// One byte of the caller's text, telnet commands skipped; -1 when the
// connection ended.
int read_byte() {
  for (;;) {
    unsigned char b;
    ssize_t n = read(g_fd, &b, 1);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return -1;
    if (b != kIac) return b;
    if (read(g_fd, &b, 1) != 1) return -1;
    if (b == kIac) return kIac;
    if (b >= kWill && b <= kDont) {
      if (read(g_fd, &b, 1) != 1) return -1;
    } else if (b == kSb) {
      unsigned char prev = 0;
      while (read(g_fd, &b, 1) == 1) {
        if (prev == kIac && b == kSe) break;
        prev = b;
      }
    }
  }
}

// A line the caller types, echoed; false when the connection ended.
bool read_line(std::string& line) {
  line.clear();
  for (;;) {
    int b = read_byte();
    if (b < 0) return false;
    if (b == '\r' || b == '\n') {
      send("\r\n");
      return true;
    }
    if ((b == 8 || b == 127)) {
      if (!line.empty()) {
        line.pop_back();
        send("\b \b");
      }
    } else if (b >= ' ' && b < 127 && line.size() < 20) {
      line += static_cast<char>(b);
      send(std::string(1, static_cast<char>(b)));
    }
  }
}

std::vector<std::string> read_drop_file(const char* path) {
  std::vector<std::string> lines;
  std::ifstream in(path, std::ios::binary);
  std::string line;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
  }
  return lines;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    fprintf(stderr, "usage: %s DOOR32.SYS\n", argv[0]);
    return 2;
  }
  const std::vector<std::string> drop = read_drop_file(argv[1]);
  if (drop.size() < 11 || drop[0] != "2") {
    fprintf(stderr, "%s: needs a telnet caller's DOOR32.SYS\n", argv[0]);
    return 2;
  }
  g_fd = atoi(drop[1].c_str());
  const std::string& name = drop[5];
  srand(static_cast<unsigned>(time(nullptr)) ^ static_cast<unsigned>(getpid()));
  const int secret = kLowest + rand() % (kHighest - kLowest + 1);

  send("\r\n\x1b[1;33mGuess the Number\x1b[0m\r\n\r\nHello, " + name + "! I am thinking of a number from " +
       std::to_string(kLowest) + " to " + std::to_string(kHighest) + ".\r\nYou have " + std::to_string(kGuesses) +
       " guesses; Q quits.\r\n");
  std::string line;
  for (int turn = 1; turn <= kGuesses; ++turn) {
    send("\r\nGuess " + std::to_string(turn) + " of " + std::to_string(kGuesses) + ": ");
    if (!read_line(line)) return 1;
    if (line == "q" || line == "Q") {
      send("The number was " + std::to_string(secret) + ". Goodbye!\r\n");
      return 0;
    }
    const int guess = atoi(line.c_str());
    if (guess == secret) {
      send("You got it in " + std::to_string(turn) + (turn == 1 ? " guess" : " guesses") + "!\r\n");
      return 0;
    }
    if (guess < kLowest || guess > kHighest) {
      send("That is not a number from " + std::to_string(kLowest) + " to " + std::to_string(kHighest) + ".\r\n");
    } else {
      send(guess < secret ? "Higher.\r\n" : "Lower.\r\n");
    }
  }
  send("Out of guesses: the number was " + std::to_string(secret) + ".\r\n");
  return 0;
}
