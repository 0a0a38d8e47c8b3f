#!/usr/bin/env python3
"""Writes tests/data/locale_language_ids.tsv, the reference the language probe is tested against: for every
locale glibc ships (its SUPPORTED list), the Windows language identifier Wren must give it, derived without Wren's
own code:

  - the locale's script: the one its modifier names (@latin, @cyrillic, @devanagari), else the one glibc writes
    the locale in (the letters of its month and day names), else the one CLDR's likely subtags give for its
    language and country (read from the shared ICU with its full data: icu_tags.cpp); CLDR's language aliases
    apply (tl is fil);
  - the identifier Windows itself gives "language-Script-COUNTRY" (LocaleNameToLCID under Wine:
    windows_lcids.c), when that is an identifier of one language in that very country; else the one it gives
    "language-COUNTRY" when Windows names that identifier so (a language Windows writes in one script only:
    "de-DE"); else the one it gives "language-Script", when Windows names it without a country ("ks-Arab"), or,
    for a locale glibc writes in another script than CLDR's likely one, names it at all (sd_IN is Sindhi in
    Arabic script, which Windows knows only as sd-Arab-PK);
  - else the identifier of ICU's canonical form of the name, which is what Wren gave before scripts counted.

Run it by hand when glibc's list or the rules change (it needs g++, libicu-dev, mingw-w64 and Wine), and commit
the table it writes. Usage: tools/locale_tables/make_reference_table.py
"""

import pathlib
import subprocess
import tempfile

HERE = pathlib.Path(__file__).resolve().parent
ROOT = HERE.parents[1]


# Identifiers Windows has that Wine 8.0 does not find by these tags, from Microsoft's [MS-LCID] list of language
# identifiers: Kashmiri in Perso-Arabic script, and Central Kurdish, which CLDR calls ckb and Windows ku-Arab-IQ.
NOT_IN_WINE = {"ks-Arab": (0x0460, "ks-Arab"), "ckb-Arab-IQ": (0x0492, "ku-Arab-IQ")}


def specific(lcid):
    sublanguage = (lcid & 0xFFFF) >> 10
    return (lcid & 0x3FF) != 0 and 0 < sublanguage < 0x1E


def main():
    names = []
    for line in pathlib.Path("/usr/share/i18n/SUPPORTED").read_text().splitlines():
        if line and not line.startswith("#") and line.split()[0] not in names:
            names.append(line.split()[0])
    with tempfile.TemporaryDirectory() as work:
        work = pathlib.Path(work)
        icu_flags = subprocess.run(["pkg-config", "--cflags", "--libs", "icu-uc"], check=True, capture_output=True,
                                   text=True).stdout.split()
        subprocess.run(["g++", "-std=c++20", str(HERE / "icu_tags.cpp"), "-o", str(work / "icu_tags")] + icu_flags,
                       check=True)
        subprocess.run(["x86_64-w64-mingw32-gcc", str(HERE / "windows_lcids.c"), "-o",
                        str(work / "windows_lcids.exe")], check=True)
        icu = subprocess.run([str(work / "icu_tags")], input="\n".join(names) + "\n", check=True,
                             capture_output=True, text=True).stdout.splitlines()
        rows = [line.split("\t") for line in icu]
        tags = [tag for row in rows for tag in row[1:4]]
        windows = subprocess.run([str(ROOT / "scripts" / "wine-run"), str(work / "windows_lcids.exe")],
                                 input="\n".join(tags) + "\n", check=True, capture_output=True,
                                 text=True).stdout.replace("\r", "").splitlines()
        answers = {line.split("\t")[0]: line.split("\t")[1:] for line in windows}

    out = ["# The Windows language identifier of every locale glibc ships (its SUPPORTED list), derived without",
           "# Wren's code by tools/locale_tables/make_reference_table.py: the identifier Windows gives the locale's language,",
           "# script (its modifier's, else CLDR's likely one) and country, else that of ICU's canonical form.",
           "# name\tidentifier (hex, or none)\thow it was derived"]
    for (name, tag, plain_tag, script_tag, today, cldr_script), in zip(rows):
        plain_lcid_text, plain_back = answers.get(plain_tag, ["0", "-"])
        plain_lcid = int(plain_lcid_text, 16)
        lcid_text, back = answers.get(tag, ["0", "-"])
        lcid = int(lcid_text, 16)
        script_lcid_text, script_back = answers.get(script_tag, ["0", "-"])
        script_lcid = int(script_lcid_text, 16)
        territory = tag.split("-")[-1]
        if specific(lcid) and back.split("-")[-1] == territory:
            out.append(f"{name}\t{lcid:x}\tWindows: {back}")
        elif specific(plain_lcid) and plain_back == plain_tag:
            out.append(f"{name}\t{plain_lcid:x}\tWindows: {plain_back}")
        elif specific(script_lcid) and (script_back == script_tag or
                                        (cldr_script and script_back.startswith(script_tag + "-"))):
            out.append(f"{name}\t{script_lcid:x}\tWindows: {script_back}")
        elif tag in NOT_IN_WINE or script_tag in NOT_IN_WINE:
            lcid, windows_name = NOT_IN_WINE.get(tag) or NOT_IN_WINE[script_tag]
            out.append(f"{name}\t{lcid:x}\t[MS-LCID]: {windows_name}")
        elif int(today, 16) != 0:
            out.append(f"{name}\t{int(today, 16):x}\tICU's canonical form")
        else:
            out.append(f"{name}\tnone\tno identifier")
    (ROOT / "tests" / "data" / "locale_language_ids.tsv").write_text("\n".join(out) + "\n")
    print(f"{len(rows)} locales written")


if __name__ == "__main__":
    main()
