/* Preloaded into a program under test (LD_PRELOAD): a rename() onto the path in WREN_STALL_RENAME says "renaming"
 * on standard output and then waits for ever, so that a test can kill the program between writing a file and
 * renaming it. Every other rename() is the C library's. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

int rename(const char* from, const char* to) {
  const char* stalled = getenv("WREN_STALL_RENAME");
  if (stalled != NULL && strcmp(stalled, to) == 0) {
    static const char kSaid[] = "renaming\n";
    if (write(STDOUT_FILENO, kSaid, sizeof kSaid - 1) < 0) {
      _exit(99);
    }
    for (;;) {
      pause();
    }
  }
  int (*real_rename)(const char*, const char*) = (int (*)(const char*, const char*))dlsym(RTLD_NEXT, "rename");
  return real_rename(from, to);
}
