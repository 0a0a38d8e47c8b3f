/* Prints the hour field of the local time at the instant 0 as Windows' run-time library gives it in the zone
 * the system is set to, and that zone's name. Wine sets the zone from the TZ of the process that starts it; the
 * program's own TZ is cleared first, since the run-time library would read it in place of the system's zone.
 * Run under Wine by make_reference_table.py. */
#include <windows.h>
#include <stdio.h>
#include <stdlib.h>
#include <time.h>

int main(void) {
  _putenv("TZ=");
  _tzset();
  const __time64_t zero = 0;
  const struct tm* local = _localtime64(&zero);
  TIME_ZONE_INFORMATION zone;
  GetTimeZoneInformation(&zone);
  printf("%d\t%ls\n", local != NULL ? local->tm_hour : -1, zone.StandardName);
  return 0;
}
