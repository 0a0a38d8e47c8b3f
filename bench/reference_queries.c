/* The queries a press must make, in plain C and nothing else, printing the same pieces as wren-code: CPUID leaf
 * 1, the local hour at the instant 0, the messages locale, the first IPv4 address of the host name, and drive
 * 0's serial as the kernel publishes it for the disk under "/". scripts/bench times wren-code against it: what
 * wren-code costs beyond this is its own. */
#define _GNU_SOURCE
#include <cpuid.h>
#include <dirent.h>
#include <netdb.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <time.h>
#include <limits.h>
#include <unistd.h>

static void drive_zero_serial(char* serial, size_t size) {
  struct stat root;
  serial[0] = '\0';
  if (stat("/", &root) != 0) {
    return;
  }
  char link[64];
  char device[PATH_MAX];  /* realpath writes up to PATH_MAX bytes */
  snprintf(link, sizeof link, "/sys/dev/block/%u:%u", major(root.st_dev), minor(root.st_dev));
  if (realpath(link, device) == NULL) {
    /* No disk under "/": the first disk the kernel lists. */
    DIR* block = opendir("/sys/block");
    const struct dirent* entry = NULL;
    device[0] = '\0';
    while (block != NULL && (entry = readdir(block)) != NULL) {
      if (strncmp(entry->d_name, "sd", 2) == 0 || strncmp(entry->d_name, "nvme", 4) == 0 ||
          strncmp(entry->d_name, "vd", 2) == 0 || strncmp(entry->d_name, "mmcblk", 6) == 0) {
        snprintf(device, sizeof device, "/sys/block/%s", entry->d_name);
        break;
      }
    }
    if (block != NULL) {
      closedir(block);
    }
  }
  char path[PATH_MAX + 32];
  snprintf(path, sizeof path, "%s/partition", device);
  if (access(path, F_OK) == 0) {
    *strrchr(device, '/') = '\0';
  }
  const char* files[] = {"device/vpd_pg80", "device/serial", "serial"};
  for (size_t i = 0; i < sizeof files / sizeof files[0]; ++i) {
    snprintf(path, sizeof path, "%s/%s", device, files[i]);
    FILE* file = fopen(path, "rb");
    if (file != NULL) {
      const size_t length = fread(serial, 1, size - 1, file);
      serial[length] = '\0';
      fclose(file);
      return;
    }
  }
}

int main(void) {
  unsigned int eax = 0, ebx = 0, ecx = 0, edx = 0;
  __get_cpuid(1, &eax, &ebx, &ecx, &edx);

  tzset();
  const time_t zero = 0;
  struct tm local;
  const int hour = localtime_r(&zero, &local) != NULL ? local.tm_hour : -1;

  const char* locale = getenv("LC_ALL");
  if (locale == NULL || *locale == '\0') locale = getenv("LC_MESSAGES");
  if (locale == NULL || *locale == '\0') locale = getenv("LANG");

  char name[256] = "";
  char address[16] = "0.0.0.0";
  if (gethostname(name, sizeof name) == 0) {
    struct hostent entry;
    struct hostent* result = NULL;
    char work[4096];
    int error = 0;
    if (gethostbyname_r(name, &entry, work, sizeof work, &result, &error) == 0 && result != NULL &&
        result->h_addr_list[0] != NULL) {
      const unsigned char* a = (const unsigned char*)result->h_addr_list[0];
      snprintf(address, sizeof address, "%u.%u.%u.%u", a[0], a[1], a[2], a[3]);
    }
  }
  char serial[256];
  drive_zero_serial(serial, sizeof serial);
  printf("%08X%08X %d %s %s %s\n", edx, eax, hour, locale ? locale : "", address, serial);
  return 0;
}
