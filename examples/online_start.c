/* A product's start-up, in C, over libwren-online: one call activates, keeps and renews the licence, and its
 * state decides whether the product runs. Build it against an installed libwren-online:
 *
 *   cc online_start.c $(pkg-config --cflags --libs wren-online) -o online_start
 *
 * Usage: online_start DESK_URL LICENCE_FILE KEYRING [ORDER_KEY] (a product has its keyring built in, and takes the
 * order key once, from the customer, in its own dialog). */
#include <stdio.h>

#include <wren_online.h>

int main(int argc, char** argv) {
  if (argc < 4 || argc > 5) {
    fprintf(stderr, "usage: online_start DESK_URL LICENCE_FILE KEYRING [ORDER_KEY]\n");
    return 2;
  }
  wren_online_start* start = NULL;
  /* -1 and 0: renew within 7 days, a 5-second timeout. Never waits on the network when the licence holds. */
  const wren_status status = wren_online_ensure(argv[1], argv[2], argv[3], "Acme Editor", argc > 4 ? argv[4] : NULL,
                                                -1, 0, 0, &start);
  if (status != WREN_OK) {
    fprintf(stderr, "online_start: %s\n", wren_status_message(status));
    return 2;
  }
  printf("%s\n", wren_online_start_message(start));
  const int may_run = wren_online_state_may_run(wren_online_start_state(start));
  wren_online_start_free(start);
  return may_run ? 0 : 1; /* a product starts, or shows the sentence and the way to a licence */
}
