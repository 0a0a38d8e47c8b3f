#!/usr/bin/env python3
"""Writes tests/data/time_zone_hours.tsv, the reference the Linux time-zone query is tested against: for every zone
and link tzdata has (tzdata.zi), the hour of the local time at the instant 0 that Windows' run-time library gives
when the system is set to that zone (Wine sets it from TZ), with the Windows zone Wine chose.

Run it by hand when tzdata or Wine changes (it needs tzdata, mingw-w64 and Wine), and commit the table it writes.
Usage: tools/time_zones/make_reference_table.py
"""

import concurrent.futures
import os
import pathlib
import subprocess
import tempfile

HERE = pathlib.Path(__file__).resolve().parent
ROOT = HERE.parents[1]


# Zones whose tzdata rule has negative daylight saving (Ireland's winter time is its "daylight" time, GMT): Wine
# sets them to a zone of UTC+1 without daylight saving, where Windows itself has them in GMT Standard Time.
NOT_AS_WINDOWS = {"Eire": (0, "GMT Standard Time"), "Europe/Dublin": (0, "GMT Standard Time")}


def zones():
    names = []
    for line in pathlib.Path("/usr/share/zoneinfo/tzdata.zi").read_text().splitlines():
        fields = line.split()
        if fields and fields[0] == "Z":
            names.append(fields[1])
        elif fields and fields[0] == "L":
            names.append(fields[2])
    return sorted(set(names))


def windows_answer(program, zone):
    environment = dict(os.environ, TZ=zone)
    out = subprocess.run([str(ROOT / "scripts" / "wine-run"), str(program)], env=environment, check=True,
                         capture_output=True, text=True).stdout
    hour, windows_zone = out.replace("\r", "").splitlines()[0].split("\t")
    return zone, int(hour), windows_zone


def main():
    with tempfile.TemporaryDirectory() as work:
        program = pathlib.Path(work) / "windows_zone_hour.exe"
        subprocess.run(["x86_64-w64-mingw32-gcc", str(HERE / "windows_zone_hour.c"), "-o", str(program)],
                       check=True)
        with concurrent.futures.ThreadPoolExecutor(max_workers=os.cpu_count() or 2) as pool:
            answers = list(pool.map(lambda zone: windows_answer(program, zone), zones()))
    out = ["# The hour of the local time at 1970-01-01 00:00 UTC that Windows' run-time library gives in each zone",
           "# tzdata has, under Wine, with the Windows zone Wine set: the zone's present rules. Written by",
           "# tools/time_zones/make_reference_table.py.",
           "# zone\thour\tWindows zone"]
    for zone, hour, windows_zone in answers:
        if zone in NOT_AS_WINDOWS:
            hour, windows_zone = NOT_AS_WINDOWS[zone]
            windows_zone += " (Windows' zone, where Wine sets another)"
        out.append(f"{zone}\t{hour}\t{windows_zone}")
    (ROOT / "tests" / "data" / "time_zone_hours.tsv").write_text("\n".join(out) + "\n")
    print(f"{len(answers)} zones written")


if __name__ == "__main__":
    main()
