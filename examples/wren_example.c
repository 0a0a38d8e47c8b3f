/* A vendor's check, in C: this machine's code, its pieces with the reasons any fell back, and whether it still
 * matches a licensed code when the host address may change. Build it against an installed libwren:
 *
 *   cc wren_example.c $(pkg-config --cflags --libs wren) -o wren_example        (wren-static: statically)
 *
 * or with the CMake project beside it: cmake -B build && cmake --build build.
 * Usage: wren_example [LICENSED_CODE]
 */
#include <stdio.h>
#include <stdlib.h>

#include <wren.h>

static int fail(const char* what, wren_status status) {
  fprintf(stderr, "wren_example: %s: %s\n", what, wren_status_message(status));
  return 1;
}

int main(int argc, char** argv) {
  /* Ask for the size first, then fetch the code into a buffer of exactly that size. */
  size_t size = 0;
  wren_status status = wren_machine_code(NULL, &size);
  if (status != WREN_ERROR_BUFFER_TOO_SMALL) {
    return fail("sizing the machine code", status);
  }
  char* code = malloc(size);
  if (code == NULL) {
    return fail("sizing the machine code", WREN_ERROR_OUT_OF_MEMORY);
  }
  status = wren_machine_code(code, &size);
  if (status != WREN_OK) {
    free(code);
    return fail("computing the machine code", status);
  }
  printf("%s\n", code);

  /* Every piece, and why a piece fell back. */
  wren_report* report = NULL;
  status = wren_report_machine(&report);
  if (status != WREN_OK) {
    free(code);
    return fail("computing the pieces", status);
  }
  for (int piece = 0; piece < WREN_PIECE_COUNT; ++piece) {
    const char* reason = wren_report_reason(report, (wren_piece)piece);
    printf("  %-20s %s%s%s%s\n", wren_piece_name((wren_piece)piece), wren_report_piece(report, (wren_piece)piece),
           reason ? "   (" : "", reason ? reason : "", reason ? ")" : "");
  }
  if (wren_report_disk(report) != NULL) {
    printf("  drive 0 is %s\n", wren_report_disk(report));
  }
  wren_report_free(report);

  /* A licence check that lets the host address change. */
  const char* licensed = argc > 1 ? argv[1] : code;
  int matches = 0;
  unsigned differing = 0;
  wren_decode_error error;
  status = wren_match(licensed, code, WREN_PIECE_BIT(WREN_PIECE_IP_ADDRESS), &matches, &differing, &error);
  if (status != WREN_OK) {
    fprintf(stderr, "wren_example: %s (character %zu)\n", error.reason, error.position);
    free(code);
    return 2;
  }
  printf("licence %s", matches ? "matches" : "does not match");
  for (int piece = 0; piece < WREN_PIECE_COUNT; ++piece) {
    if (differing & WREN_PIECE_BIT(piece)) {
      printf("%s %s", piece == 0 || !(differing & (WREN_PIECE_BIT(piece) - 1)) ? "; differs:" : ",",
             wren_piece_name((wren_piece)piece));
    }
  }
  printf("\n");
  free(code);
  return matches ? 0 : 3;
}
