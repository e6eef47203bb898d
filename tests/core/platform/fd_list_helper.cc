// Prints the descriptor numbers this process was started with, one a line, so
// a test can see exactly what a child inherits. With an argument N it also
// writes "hello" to descriptor N (a passed socket).
#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <unistd.h>

int main(int argc, char** argv) {
  DIR* d = opendir("/proc/self/fd");
  if (!d) return 2;
  int own = dirfd(d);
  while (dirent* e = readdir(d)) {
    if (e->d_name[0] == '.') continue;
    int fd = atoi(e->d_name);
    if (fd != own) printf("%d\n", fd);
  }
  closedir(d);
  fflush(stdout);
  if (argc > 1) {
    int fd = atoi(argv[1]);
    if (write(fd, "hello", 5) != 5) return 3;
  }
  return 0;
}
