/* libwren-online through its C interface, as a vendor's program in C calls it, against a desk the caller serves:
 *   online_c_test DESK_URL KEYRING_FILE ORDER_KEY FOLDER
 * ORDER_KEY is an order of "Acme Editor" with a seat free; FOLDER is an empty scratch folder. Prints each check
 * that fails and exits 1 if any did. */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "wren_online.h"

/* Raised by CHECK and read once, at the end of main, where any value above zero becomes exit
   status 1. */
static int failures = 0;

/* A failed check is printed and counted but doesn't stop the test, so later lines still run with
   whatever the failed call left behind. That is why some conditions test a pointer first. The
   do/while (0) wrapper makes the macro a single statement that takes its own semicolon, even under
   an if without braces. */
#define CHECK(condition)                                               \
  do {                                                                 \
    if (!(condition)) {                                                \
      fprintf(stderr, "%s:%d: failed: %s\n", __FILE__, __LINE__, #condition); \
      ++failures;                                                      \
    }                                                                  \
  } while (0)

static const char* const kTypical = "FFKFFFFF000706C7417WAWCC4N7127456-QKWUKQUHKGSRKGMQKGKRU";

/* Returns the file's content as a string, or NULL if it can't be opened. The buffer is static: the
   caller must not free it, and the next call overwrites it. */
static char* read_file(const char* path) {
  FILE* file = fopen(path, "rb");
  if (file == NULL) {
    return NULL;
  }
  static char text[70000];
  /* One byte is held back so the terminator below always fits: at most 69999 bytes are read, and
     text[69999] is the last index written. */
  size_t got = fread(text, 1, sizeof text - 1, file);
  text[got] = '\0';
  fclose(file);
  return text;
}

/* Each table row spoils the URL, the key or the timeout and keeps the rest plausible, so a refusal
   points at that one argument. The calls after the table cover the other entry points and the name
   lookups. */
static void bad_arguments_are_refused_and_answer_nothing(const char* desk) {
  static const struct {
    const char* url;
    const char* key;
    unsigned timeout_ms;
    unsigned flags;
  } cases[] = {
      {NULL, "key", 1000, 0},
      {"ftp://desk.example.com", "key", 1000, 0},
      {"http://desk.example.com", "key", 1000, 0}, /* plain HTTP off loopback */
      {"https://desk.example.com/?q=1", "key", 1000, 0},
      {"https://user@desk.example.com", "key", 1000, 0},
      {"https://desk.example.com", " ", 1000, 0},
      {"https://desk.example.com", "key", 0, 0},
      {"https://desk.example.com", "key", 3600001, 0},
  };
  for (size_t i = 0; i < sizeof cases / sizeof cases[0]; ++i) {
    /* Declared inside the loop so each row starts from NULL and can't inherit a pointer from the
       row before. */
    wren_online_answer* answer = NULL;
    CHECK(wren_online_activate(cases[i].url, cases[i].key, kTypical, cases[i].timeout_ms, cases[i].flags,
                               &answer) == WREN_ERROR_INVALID_ARGUMENT);
    CHECK(answer == NULL);
  }
  wren_online_answer* answer = NULL;
  /* A malformed code has its own status, distinct from the invalid argument expected for the rows
     above. */
  CHECK(wren_online_activate(desk, "key", "not a code", 1000, 0, &answer) == WREN_ERROR_NOT_A_CODE);
  CHECK(wren_online_renew(desk, "licence", kTypical, 1000, 0, NULL) == WREN_ERROR_INVALID_ARGUMENT);
  wren_online_start* start = NULL;
  CHECK(wren_online_ensure(desk, "x.licence", "key", "Acme Editor", NULL, -2, 1000, 0, &start) ==
        WREN_ERROR_INVALID_ARGUMENT);
  /* 7 and 8 are expected to have no name. Giving either value a name in the library means changing
     these checks too. */
  CHECK(wren_online_outcome_name((wren_online_outcome)7) == NULL);
  CHECK(wren_online_state_name((wren_online_state)8) == NULL);
  CHECK(strcmp(wren_online_state_name(WREN_ONLINE_CLOCK_BEHIND), "clock_behind") == 0);
  CHECK(wren_online_state_may_run(WREN_ONLINE_OFFLINE) == 1 && wren_online_state_may_run(WREN_ONLINE_EXPIRED) == 0);
  /* Freeing NULL must be harmless. There is nothing to compare, so only a crash would show a
     failure here. */
  wren_online_answer_free(NULL);
  wren_online_start_free(NULL);
}

/* Activates, checks the licence received against the keyring, renews it, then tries an unknown
   order key. The licence text is obtained from answer and not freed by itself, so answer is
   released only after the renewal that uses it. */
static void activation_and_renewal(const char* desk, const char* keyring, const char* order_key) {
  wren_online_answer* answer = NULL;
  CHECK(wren_online_activate(desk, order_key, kTypical, 10000, 0, &answer) == WREN_OK);
  CHECK(wren_online_answer_outcome(answer) == WREN_ONLINE_ACTIVATED);
  CHECK(wren_online_answer_http_status(answer) == 201);
  CHECK(wren_online_answer_retry_after(answer) == -1);
  CHECK(strcmp(wren_online_answer_reason(answer), "") == 0);
  const char* licence = wren_online_answer_licence(answer);
  CHECK(licence != NULL);
  /* Starts at a failing value, so WREN_LICENCE_HOLDS can only come from the call. The && below
     makes sure verdict is read after the call has filled it. */
  wren_verdict verdict = WREN_LICENCE_NOT_A_LICENCE;
  CHECK(licence != NULL && wren_licence_check(licence, keyring, "Acme Editor", kTypical, WREN_NOW, &verdict, NULL,
                                              NULL) == WREN_OK && verdict == WREN_LICENCE_HOLDS);
  wren_online_answer* renewed = NULL;
  CHECK(licence != NULL && wren_online_renew(desk, licence, kTypical, 10000, 0, &renewed) == WREN_OK);
  CHECK(wren_online_answer_outcome(renewed) == WREN_ONLINE_RENEWED && wren_online_answer_licence(renewed) != NULL);
  wren_online_answer_free(renewed);
  wren_online_answer_free(answer);

  wren_online_answer* refused = NULL;
  /* A refusal by the desk still returns WREN_OK, because the exchange itself worked; the outcome,
     the 404 and the reason carry the refusal. */
  CHECK(wren_online_activate(desk, "wren-order-unknown", kTypical, 10000, 0, &refused) == WREN_OK);
  CHECK(wren_online_answer_outcome(refused) == WREN_ONLINE_REFUSED && wren_online_answer_http_status(refused) == 404);
  CHECK(wren_online_answer_licence(refused) == NULL);
  CHECK(strstr(wren_online_answer_reason(refused), "no order with this key") != NULL);
  wren_online_answer_free(refused);
}

/* The three starts build on each other: nothing stored and no order key, then an order key that
   leads to a stored licence, then that stored licence alone. The folder must be empty at first, or
   the first start could find a licence. */
static void ensure_at_start_up(const char* desk, const char* keyring, const char* order_key, const char* folder) {
  char path[4096];
  snprintf(path, sizeof path, "%s/acme.licence", folder);
  wren_online_start* start = NULL;
  /* The timeout of 0 is accepted here, whereas wren_online_activate refuses it in the table above. */
  CHECK(wren_online_ensure(desk, path, keyring, "Acme Editor", NULL, -1, 0, 0, &start) == WREN_OK);
  CHECK(wren_online_start_state(start) == WREN_ONLINE_NEEDS_ACTIVATION);
  CHECK(wren_online_start_licence(start) == NULL);
  CHECK(strstr(wren_online_start_message(start), wren_online_start_code(start)) != NULL);
  wren_online_start_free(start);

  start = NULL;
  CHECK(wren_online_ensure(desk, path, keyring, "Acme Editor", order_key, -1, 0, 0, &start) == WREN_OK);
  CHECK(wren_online_start_state(start) == WREN_ONLINE_LICENSED);
  const char* stored = read_file(path);
  CHECK(stored != NULL && wren_online_start_licence(start) != NULL &&
        strcmp(stored, wren_online_start_licence(start)) == 0);
  CHECK(wren_online_start_days_left(start) == -1);
  /* The buffer rule: a size query, a buffer one byte short, then one that fits. */
  size_t size = 0;
  /* Besides reporting the needed size, the query must give more than 1, so that size - 1 below is
     still a real, non-empty buffer. With a size of 120, for example, 119 must be refused and 120
     must succeed. */
  CHECK(wren_online_start_json(start, NULL, &size) == WREN_ERROR_BUFFER_TOO_SMALL && size > 1);
  char* json = malloc(size);
  /* A separate variable, because the call receives a pointer to it and may change it, while size
     is needed intact for the last call. */
  size_t short_size = size - 1;
  CHECK(json != NULL && wren_online_start_json(start, json, &short_size) == WREN_ERROR_BUFFER_TOO_SMALL);
  CHECK(json != NULL && wren_online_start_json(start, json, &size) == WREN_OK &&
        strstr(json, "\"state\": \"licensed\"") != NULL);
  free(json);
  wren_online_start_free(start);

  /* The next start holds offline, with no order key. */
  start = NULL;
  CHECK(wren_online_ensure(desk, path, keyring, "Acme Editor", NULL, -1, 0, 0, &start) == WREN_OK);
  CHECK(wren_online_start_state(start) == WREN_ONLINE_LICENSED);
  wren_online_start_free(start);

  wren_decode_error error;
  /* Larger than path, to leave room for the longer suffix after the same folder. */
  char nowhere[4200];
  snprintf(nowhere, sizeof nowhere, "%s/no such folder/acme.licence", folder);
  CHECK(wren_online_store_licence(nowhere, "text", &error) == WREN_ERROR_INVALID_ARGUMENT);
  CHECK(strstr(error.reason, "no such folder") != NULL);
}

int main(int argc, char** argv) {
  if (argc != 5) {
    fprintf(stderr, "usage: online_c_test DESK_URL KEYRING_FILE ORDER_KEY FOLDER\n");
    return 2;
  }
  const char* keyring_text = read_file(argv[2]);
  if (keyring_text == NULL) {
    fprintf(stderr, "online_c_test: cannot read %s\n", argv[2]);
    return 2;
  }
  /* Copied out of read_file's static buffer, because ensure_at_start_up calls read_file again for
     the stored licence and would otherwise replace the keyring text still in use. */
  char keyring[4096];
  snprintf(keyring, sizeof keyring, "%s", keyring_text);
  bad_arguments_are_refused_and_answer_nothing(argv[1]);
  activation_and_renewal(argv[1], keyring, argv[3]);
  ensure_at_start_up(argv[1], keyring, argv[3], argv[4]);
  return failures == 0 ? 0 : 1;
}
