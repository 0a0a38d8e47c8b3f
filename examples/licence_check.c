/* A product's start-up check of its licence, in C: the licence file is read, checked offline against the
 * vendor's public key for this product on this machine today, and the verdict decides whether the product runs.
 * Build it against an installed libwren:
 *
 *   cc licence_check.c $(pkg-config --cflags --libs wren) -o licence_check        (wren-static: statically)
 *
 * or with the CMake project beside it. Usage: licence_check LICENCE_FILE [PUBLIC_KEY]
 * (the public key is built in; the second argument stands in for it when trying the example with your own key).
 */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <wren.h>

/* The vendor's public key, as `wren-licence new-key` printed it. It is not secret. */
static const char kVendorKey[] = "wren-ed25519:ibidlv2tgXak3AIDpXvL9Bu872iZy6iYleCvZ0flbDQ=";
static const char kProduct[] = "Acme Editor";

/* The whole file, or NULL. A licence is small: anything larger than 64 KiB is no licence. */
static char* read_file(const char* path) {
  FILE* file = fopen(path, "rb");
  if (file == NULL) {
    return NULL;
  }
  char* text = malloc(65537);
  size_t length = text != NULL ? fread(text, 1, 65536, file) : 0;
  fclose(file);
  if (text != NULL) {
    text[length] = '\0';
  }
  return text;
}

int main(int argc, char** argv) {
  if (argc < 2 || argc > 3) {
    fprintf(stderr, "usage: licence_check LICENCE_FILE [PUBLIC_KEY]\n");
    return 2;
  }
  char* text = read_file(argv[1]);
  if (text == NULL) {
    fprintf(stderr, "licence_check: cannot read %s\n", argv[1]);
    return 2;
  }
  wren_verdict verdict = WREN_LICENCE_NOT_A_LICENCE;
  wren_licence* licence = NULL;
  wren_decode_error why;
  memset(&why, 0, sizeof why);
  const wren_status status = wren_licence_check(text, argc > 2 ? argv[2] : kVendorKey, kProduct, NULL, WREN_NOW,
                                                &verdict, &licence, &why);
  free(text);
  if (status != WREN_OK) {
    fprintf(stderr, "licence_check: %s: %s\n", wren_status_message(status), why.reason);
    return 2;
  }
  if (verdict == WREN_LICENCE_HOLDS) {
    const char* expires = wren_licence_field_text(licence, WREN_LICENCE_EXPIRES);
    printf("Licensed to %s", wren_licence_field_text(licence, WREN_LICENCE_LICENSEE));
    printf(expires != NULL ? " until the end of %s (UTC)\n" : "%s\n", expires != NULL ? expires : "");
  } else {
    /* The verdict in words, and why, said once: some reasons begin with the verdict's own words ("the licence is
     * for another machine: ..."). */
    const char* words = wren_verdict_message(verdict);
    if (strncmp(why.reason, words, strlen(words)) == 0) {
      printf("%s\n", why.reason);
    } else {
      printf("%s: %s\n", words, why.reason);
    }
  }
  wren_licence_free(licence);
  return verdict == WREN_LICENCE_HOLDS ? 0 : 1;
}
