/* Prints, for each BCP-47 tag on standard input, the identifier Windows gives it (LocaleNameToLCID, Vista and
 * later) and the name Windows gives that identifier back, or 0 and "-". Run under Wine by make_table.py. */
#define _WIN32_WINNT 0x0600
#include <windows.h>
#include <stdio.h>
#include <string.h>

int main(void) {
  char line[128];
  while (fgets(line, sizeof line, stdin)) {
    line[strcspn(line, "\r\n")] = 0;
    wchar_t tag[128];
    MultiByteToWideChar(CP_UTF8, 0, line, -1, tag, 128);
    /* Wine sets high bits on some answers (mn-Cyrl-MN gives 0x80000450); the identifier is the low 16 bits. */
    LCID lcid = LocaleNameToLCID(tag, 0) & 0xFFFF;
    wchar_t back[LOCALE_NAME_MAX_LENGTH] = L"-";
    if (lcid != 0 && LCIDToLocaleName(lcid, back, LOCALE_NAME_MAX_LENGTH, 0) == 0) {
      wcscpy(back, L"-");
    }
    printf("%s\t%lx\t%ls\n", line, (unsigned long)lcid, back);
  }
  return 0;
}
