"""The checks that read a program's answer under an emulator tell a run the emulator lost from the program's answer:
an answer with no output at all, where the program prints, or one that names Wine's fault, is run once more, and a
second one is reported as the emulator's fault; every other answer is the program's, wrong ones too, never run
again. Run with pytest."""

import pathlib
import subprocess
import sys

import pytest

TESTS = pathlib.Path(__file__).resolve().parent
sys.path[:0] = [str(TESTS / "windows"), str(TESTS / "vm")]
import same_as_linux_test  # noqa: E402
import vm  # noqa: E402
import windows_x86_test  # noqa: E402

LOST = (1, "", "")
WINE_GONE = (1, "", "wine client error:0: recvmsg: Connection reset by peer\n")
ANSWER = (2, "", "wren-code: the code is not a machine code\n")
WRONG = (0, "a wrong answer\n", "")


@pytest.mark.parametrize("answers, prints, expected, fault, runs", [
    ([ANSWER], True, ANSWER, None, 1),                       # the program's answer
    ([WRONG], True, WRONG, None, 1),                         # a wrong answer is the program's: never run again
    ([LOST, ANSWER], True, ANSWER, None, 2),                 # lost once: run once more
    ([WINE_GONE, ANSWER], True, ANSWER, None, 2),            # Wine could not start it: run once more
    ([LOST, LOST], True, LOST, "not a byte written, exit status 1", 2),
    ([WINE_GONE, WINE_GONE], True, WINE_GONE, "wine client error:0: recvmsg: Connection reset by peer", 2),
    ([LOST], False, LOST, None, 1),                          # where the program prints nothing, silence is its answer
])
def test_the_comparison_runs_a_lost_answer_once_more(monkeypatch, capsys, answers, prints, expected, fault, runs):
    given = iter(answers)
    commands = []
    monkeypatch.setattr(same_as_linux_test, "run", lambda command, cwd=None: commands.append(command) or next(given))
    assert same_as_linux_test.run_windows(["wren-code.exe", "--decode", "x"], None, prints) == (expected, fault)
    assert len(commands) == runs
    assert ("running it once more" in capsys.readouterr().out) == (runs == 2)


def test_a_fault_twice_fails_the_comparison_as_wines(monkeypatch, capsys):
    monkeypatch.setattr(same_as_linux_test, "run", lambda command, cwd=None: ANSWER if command[0] == "linux" else LOST)
    assert same_as_linux_test.compare("wren-code", [["--decode", "x"]], "linux", "windows.exe") == 1
    said = capsys.readouterr().out
    assert "FAIL: wren-code ['--decode', 'x']: a fault of Wine's, twice, not the program's answer: not a byte " \
           "written, exit status 1" in said
    assert "on Windows" not in said  # not read as the program's answer


@pytest.fixture
def emulator(tmp_path):
    """An emulator that runs the program given, silent for the first `silent` runs (a count kept in a file)."""
    def make(silent):
        count = tmp_path / "runs"
        count.write_text("0")
        script = tmp_path / "emulator"
        script.write_text(f"#!/bin/sh\nn=$(($(cat {count}) + 1)); echo $n >{count}\n"
                          f"[ $n -le {silent} ] && exit 1\nexec \"$@\"\n")
        script.chmod(0o755)
        return script, count
    return make


@pytest.mark.parametrize("silent, program, status, runs, said", [
    (0, "echo '[  PASSED  ] 1 test.'", 0, 1, "[  PASSED  ] 1 test."),
    (0, "echo '[  FAILED  ] 1 test.'; exit 1", 1, 1, "[  FAILED  ] 1 test."),  # the program's failure: not run again
    (1, "echo '[  PASSED  ] 1 test.'", 0, 2, "wrote nothing (exit status 1); running it once more"),
    (2, "echo '[  PASSED  ] 1 test.'", 1, 2, "wrote nothing, twice (exit status 1): a fault of the emulator"),
    (0, "echo 'on standard error' >&2; exit 3", 3, 1, "on standard error"),
])
def test_ctest_runs_a_silent_test_program_once_more(emulator, silent, program, status, runs, said):
    script, count = emulator(silent)
    result = subprocess.run([sys.executable, str(TESTS / "support" / "emulated_test_run.py"), str(script), "sh", "-c",
                             program], capture_output=True, text=True, timeout=60)
    assert result.returncode == status
    assert said in result.stdout
    assert int(count.read_text()) == runs


def console(**sections):
    return "".join(f"=== {label}\n{text}=== end\n" for label, text in sections.items()) + vm.EXIT_MARK + " 0\n"


@pytest.mark.parametrize("consoles, boots, silent", [
    ([console(a="one\n", b="two\n")], 1, []),
    ([console(a="one\n", b=""), console(a="one\n", b="two\n")], 2, []),
    ([console(a="one\n"), console(a="one\n", b="two\n")], 2, []),   # a section lost whole
    ([console(a="one\n", b=""), console(a="", b="")], 2, ["a", "b"]),
])
def test_a_machine_whose_program_wrote_nothing_boots_once_more(monkeypatch, consoles, boots, silent):
    given = iter(consoles)
    booted = []
    monkeypatch.setattr(vm, "boot", lambda *arguments, **options: booted.append(1) or (next(given), 0))
    got_console, status, got_silent = vm.boot_until_answered(None, None, [], ["a", "b"], log=lambda _: None)
    assert (len(booted), got_silent, status) == (boots, silent, 0)
    assert got_console == consoles[boots - 1]


def x86_console(first_body, first_status):
    """The 32-bit Windows machine's console: the first run as given, every other one passing."""
    runs = [(label, first_body if index == 0 else "[  PASSED  ] 1 test.\n", first_status if index == 0 else 0)
            for index, (label, _, _) in enumerate(windows_x86_test.RUNS)]
    return "".join(f"=== {label}\n{body}=== status {label}: {status} after 5 s\n" for label, body, status in runs)


@pytest.mark.parametrize("body, status, failed, said", [
    ("[  PASSED  ] 91 tests.\n", 0, 0, "ok  : identity tests"),
    (f"{windows_x86_test.ONCE_MORE} 1\n[  PASSED  ] 91 tests.\n", 0, 0, "ran once more"),
    (f"{windows_x86_test.ONCE_MORE} 1\n", 1, 1, "wrote nothing, twice (exit status 1): a fault of Wine or the emulator"),
    ("[  FAILED  ] 1 test.\n", 1, 1, "FAIL: identity tests (status 1)"),   # the program's failure, run once
])
def test_the_32_bit_machine_tells_a_silent_run_from_a_failed_one(capsys, body, status, failed, said):
    assert windows_x86_test.failed_runs(x86_console(body, status)) == failed
    printed = capsys.readouterr().out
    assert said in printed
    assert ("once more" in printed) == (windows_x86_test.ONCE_MORE in body)
