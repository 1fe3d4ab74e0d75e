#!/usr/bin/env python3
"""bench/report on saved outputs (--load): a complete set gives its tables
and exit 0; each broken result, and the same library twice measuring
apart (A/A), is named, the report goes on, and it exits 1 without a
traceback."""
import json
import os
import subprocess
import sys
import tempfile
import unittest

REPORT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "report")
SCENARIOS = ["random_reads", "sequential_unpack", "sequential_pack", "random_writes"]


def gbench(ns=None, wide=None):
    """Google Benchmark's JSON with medians: NS {name: ns per field}."""
    ns = ns or {f"{s}/{c}": t for s in SCENARIOS
                for c, t in (("quillet", 3.0), ("floor", 2.5), ("gstreamer", 12.0), ("bit_loop", 20.0))}
    wide = wide or {f"wide_reads/{c}/{w}": g for c, g in (("quillet", 3e9), ("bit_loop", 2e8))
                    for w in (64, 1024, 1 << 20)}
    entries = [{"run_name": n, "aggregate_name": "median", "repetitions": 7, "items_per_second": 1e9 / t}
               for n, t in ns.items()]
    entries += [{"run_name": n, "aggregate_name": "median", "repetitions": 7, "bytes_per_second": r}
                for n, r in wide.items()]
    return {"context": {}, "benchmarks": entries}


def alternating(comparators):
    return "".join(f"{s} {c} {t}\n" for s in SCENARIOS for c, t in comparators
                   if not (c == "gstreamer" and s == "random_writes"))


# The inline form's rows: the fixed header and the run-time fields.
INLINE = "".join(f"{row} {c} {t}\n" for row, times in (
    ("header_read_fixed", (("quillet", 3.0), ("gstreamer", 2.0), ("inline", 0.6), ("inline_clang", 0.5),
                           ("gstreamer_clang", 2.2))),
    ("header_pack_fixed", (("quillet", 3.0), ("gstreamer", 2.0), ("inline", 0.8), ("inline_clang", 0.5),
                           ("gstreamer_clang", 2.2))),
    ("random_reads", (("inline", 3.1), ("inline_clang", 3.2))),
    ("sequential_pack", (("inline", 3.1), ("inline_clang", 3.2)))) for c, t in times)

LINUX_GOOD = {
    "bench-gbench": json.dumps(gbench()),
    "bench-alternating": "# baseline d4db7dd\n" + alternating(
        [("floor", 2.8), ("quillet", 3.0), ("twin", 3.0), ("baseline", 3.1), ("gstreamer", 9.0)]) + INLINE,
    "bench-static-alternating": alternating([("floor", 2.5), ("quillet", 3.0), ("twin", 3.0), ("linked", 1.0),
                                             ("gstreamer", 9.0)]),
    "bench-i386-alternating": "# baseline d4db7dd\n" + alternating(
        [("floor", 2.0), ("quillet", 4.0), ("twin", 4.0), ("baseline", 4.1)]),
}

# bench/python_bench.py's output: ns per call (per record for iter_unpack).
PYTHON_GOOD = "# Python 3.11.2; bitstruct 8.15.1; 41 rounds\n" + "".join(f"{row} {c} {t}\n" for row, times in (
    ("bits2int", (("quillet", 20.0), ("ctypes", 200.0), ("twin", 20.0))),
    ("unpack", (("quillet", 50.0), ("bitstruct", 100.0), ("twin", 50.0), ("bitstring", 9000.0),
                ("construct", 16000.0))),
    ("pack_into", (("quillet", 70.0), ("bitstruct", 130.0), ("twin", 70.0))),
    ("pack_into_args", (("quillet", 60.0), ("bitstruct", 110.0), ("twin", 60.0))),
    ("iter_unpack", (("quillet", 55.0), ("bitstruct", 110.0), ("twin", 55.0)))) for c, t in times)


class Report(unittest.TestCase):
    def report(self, outputs, only="linux"):
        """Runs bench/report on OUTPUTS {key: [text of each process]}."""
        with tempfile.TemporaryDirectory() as folder:
            for key, texts in outputs.items():
                for i, text in enumerate(texts, 1):
                    with open(os.path.join(folder, f"{key}.{i}.txt"), "w") as f:
                        f.write(text)
            run = subprocess.run([sys.executable, REPORT, "--load", folder, "--only", only],
                                 capture_output=True, text=True, timeout=60)
        self.assertNotIn("Traceback", run.stderr)
        self.assertEqual(run.stderr, "")
        return run.returncode, run.stdout

    def with_linux(self, key, *texts):
        outputs = {k: [v, v] for k, v in LINUX_GOOD.items()}
        outputs[key] = list(texts)
        return self.report(outputs)

    def test_complete_results_meet_their_targets(self):
        code, out = self.report({k: [v, v] for k, v in LINUX_GOOD.items()})
        self.assertEqual(code, 0, out)
        self.assertIn("| random reads | 3.00 | 2.50 | 12.00 | 20.00 |", out)
        self.assertIn("| random reads | 3.00 | 3.00 | 3.10 | 2.80 | 9.00 | 3.10 | 3.20 | — | 0.97 | 1.07 | 0.33 |", out)
        self.assertIn("| random reads | 1.00 | 3.00 | 3.00 | 2.50 | 9.00 | 0.40 | 0.11 |", out)
        self.assertIn("| random reads | 1.000 (1.000–1.000) | 0.968 (0.968–0.968) | 1.071 (1.071–1.071) | 1.000 |",
                      out)
        self.assertIn("| Linux x86-64: random reads vs floor | 1.07 | ≤ 1.2 | met |", out)
        self.assertIn("| Linux x86-64: IPv4 + TCP header, constant offsets and widths, pack (no reset), inline, "
                      "Clang vs gstreamer, Clang | 0.23 | ≤ 0.5 | met |", out)
        self.assertIn("| IPv4 + TCP header, constant offsets and widths, read | 0.200 (0.200–0.200) | "
                      "0.300 (0.300–0.300) | 0.167 (0.167–0.167) | 0.227 (0.227–0.227) |", out)

    def test_inline_target_missed(self):
        slow = LINUX_GOOD["bench-alternating"].replace("header_pack_fixed inline 0.8", "header_pack_fixed inline 1.1")
        code, out = self.with_linux("bench-alternating", slow)
        self.assertEqual(code, 1, out)
        self.assertIn("| Linux x86-64: IPv4 + TCP header, constant offsets and widths, pack (no reset), inline "
                      "vs quillet | 0.37 | ≤ 0.3 | MISSED |", out)
        self.assertIn("best of 2 processes", out)
        self.assertIn("Best of 2 processes, each the median of 7 repetitions", out)
        self.assertNotIn("Missing", out)

    def test_best_of_the_processes(self):
        slow = LINUX_GOOD["bench-i386-alternating"].replace("random_reads quillet 4.0", "random_reads quillet 9.0")
        good = LINUX_GOOD["bench-i386-alternating"]
        code, out = self.with_linux("bench-i386-alternating", slow, good, good)
        self.assertEqual(code, 0, out)
        self.assertIn("| random reads | 4.00 | 4.00 | 4.10 | 2.00 |", out)
        # The targets take the median of each process's own ratio: one slow
        # process of three does not move it, nor the A/A control.
        self.assertIn("| random reads | 1.000 (1.000–2.250) | 0.976 (0.976–2.195) | 2.000 (2.000–4.500) |", out)

    def test_a_target_missed(self):
        # The library slowed, and so its twin, a copy of it.
        slow = LINUX_GOOD["bench-alternating"].replace("sequential_pack quillet 3.0", "sequential_pack quillet 3.5")
        slow = slow.replace("sequential_pack twin 3.0", "sequential_pack twin 3.5")
        code, out = self.with_linux("bench-alternating", slow)
        self.assertEqual(code, 1, out)
        self.assertIn("| Linux x86-64: sequential pack (no reset) vs baseline | 1.13 | ≤ 1.05 | MISSED |", out)
        self.assertNotIn("mean nothing", out)

    def test_the_same_library_twice_measuring_apart(self):
        for twin, code_wanted in (("3.2", 1), ("2.9", 1), ("3.05", 0)):
            with self.subTest(twin=twin):
                apart = LINUX_GOOD["bench-alternating"].replace("sequential_unpack twin 3.0",
                                                                f"sequential_unpack twin {twin}")
                code, out = self.with_linux("bench-alternating", apart)
                self.assertEqual(code, code_wanted, out)
                if code_wanted:
                    self.assertIn("these timers' figures mean nothing", out)
                    self.assertIn(f"- Linux x86-64: sequential unpack, A/A {3.0 / float(twin):.3f}", out)
                else:
                    self.assertNotIn("mean nothing", out)

    def test_broken_results_are_named(self):
        no_items = gbench()
        del no_items["benchmarks"][0]["items_per_second"]
        no_bytes = gbench()
        del no_bytes["benchmarks"][-1]["bytes_per_second"]
        zero = gbench()
        zero["benchmarks"][4]["items_per_second"] = 0
        text_rate = gbench()
        text_rate["benchmarks"][4]["items_per_second"] = "fast"
        cases = [  # (name, key, output of one process, what the report must say)
            ("no items_per_second", "bench-gbench", json.dumps(no_items),
             "random_reads/quillet has no items_per_second"),
            ("no bytes_per_second", "bench-gbench", json.dumps(no_bytes),
             "wide_reads/bit_loop/1048576 has no bytes_per_second"),
            ("a rate of 0", "bench-gbench", json.dumps(zero),
             "sequential_unpack/quillet has items_per_second 0, not a positive number"),
            ("a rate that is text", "bench-gbench", json.dumps(text_rate),
             "sequential_unpack/quillet has items_per_second 'fast', not a positive number"),
            ("a top-level list", "bench-gbench", json.dumps(gbench()["benchmarks"]),
             "not Google Benchmark's JSON"),
            ("not JSON", "bench-gbench", "Segmentation fault", "not JSON"),
            ("an entry that is not an object", "bench-gbench",
             json.dumps({"benchmarks": gbench()["benchmarks"] + [3]}), "1 benchmark entries are not objects"),
            ("n/a for a time", "bench-alternating",
             LINUX_GOOD["bench-alternating"].replace("random_writes floor 2.8", "random_writes floor n/a"),
             "'random_writes floor n/a': 'n/a' is not a positive number"),
            ("a line of another shape", "bench-i386-alternating",
             LINUX_GOOD["bench-i386-alternating"] + "ns per field quillet floor\n",
             "'ns per field quillet floor' is not `scenario comparator ns`"),
            ("an empty output", "bench-static-alternating", "", "no figures"),
            ("a comparator missing", "bench-i386-alternating",
             LINUX_GOOD["bench-i386-alternating"].replace("sequential_pack baseline 4.1\n", ""),
             "no figure for sequential_pack of baseline"),
        ]
        for name, key, text, message in cases:
            with self.subTest(name):
                code, out = self.with_linux(key, text)
                self.assertEqual(code, 1, out)
                self.assertIn("Missing or malformed results", out)
                self.assertIn(message, out)
                self.assertIn("| target |", out)  # and it went on to the end

    def test_a_program_without_output(self):
        outputs = {k: [v] for k, v in LINUX_GOOD.items() if k != "bench-i386-alternating"}
        code, out = self.report(outputs)
        self.assertEqual(code, 1, out)
        self.assertIn("Linux i386 (assembly): no saved output", out)
        self.assertIn("| Linux i386 (assembly): random reads vs baseline | — | ≤ 1.05 | not measured |", out)

    def test_windows_line_with_na(self):
        good = "# baseline d4db7dd\n" + alternating([("floor", 2.0), ("quillet", 3.0), ("twin", 3.0),
                                                    ("baseline", 3.0)])
        outputs = {k: [good] for k in ("bench-windows-x86", "bench-windows-msvc-x86",
                                       "bench-windows-x64", "bench-windows-msvc-x64")}
        outputs["bench-windows-x86"] = [good.replace("random_reads quillet 3.0", "random_reads quillet n/a")]
        code, out = self.report(outputs, only="windows")
        self.assertEqual(code, 1, out)
        self.assertIn("MinGW x86 (GCC), process 1, line 3: 'random_reads quillet n/a'", out)
        self.assertIn("| MinGW x86 (GCC): random reads vs floor | — | ≤ 1.58 | not measured |", out)
        self.assertIn("| MinGW x86 (GCC): sequential pack (no reset) vs floor | 1.50 | ≤ 1.58 | met |", out)

    def test_python_rows(self):
        code, out = self.report({"python": [PYTHON_GOOD] * 3}, only="python")
        self.assertEqual(code, 0, out)
        self.assertIn("best of 3 processes; ns per call (per record for iter_unpack); "
                      "Python 3.11.2; bitstruct 8.15.1; 41 rounds", out)
        self.assertIn("| ns | quillet | twin | ctypes | bitstruct | bitstring | construct |", out)
        self.assertIn("| Layout.unpack, IPv4 header (13 fields) | 50.00 | 50.00 | — | 100.00 | 9000.00 | 16000.00 |",
                      out)
        self.assertIn("| Python module, Linux x86-64: bits2int, one call (16 bits) vs ctypes | 0.10 | ≤ 0.15 | met |",
                      out)
        self.assertIn("| Python module, Linux x86-64: Layout.iter_unpack, 100,000 records of the header's layout, "
                      "per record vs bitstruct | 0.50 | ≤ 0.6 | met |", out)
        self.assertIn("| Layout.unpack, IPv4 header (13 fields) | 1.000 (1.000–1.000) | — | 0.500 (0.500–0.500) | "
                      "180 (180–180) | 320 (320–320) |", out)
        self.assertNotIn("pack_into_args vs", out)  # for information: no limit

    def test_python_limits_take_the_median_of_each_process_ratio(self):
        # Process 2 slowed down as a whole: its own ratio stays; process 3's
        # pack_into missed its limit; the median of the three ratios holds.
        slowed = "".join(f"{row} {c} {float(t) * 3}\n" for row, c, t in
                         (line.split() for line in PYTHON_GOOD.splitlines()[1:]))
        missed = PYTHON_GOOD.replace("pack_into quillet 70.0", "pack_into quillet 90.0")
        code, out = self.report({"python": [PYTHON_GOOD, slowed, missed]}, only="python")
        self.assertEqual(code, 0, out)
        self.assertIn("| Layout.pack_into, IPv4 header (13 fields), *values | 1.000 (1.000–1.286) | — | "
                      "0.538 (0.538–0.692) |", out)
        for texts, row, figure in (([missed] * 2 + [PYTHON_GOOD], "Layout.pack_into, IPv4 header (13 fields), "
                                    "*values vs bitstruct", "0.69"),
                                   ([PYTHON_GOOD.replace("bits2int ctypes 200.0", "bits2int ctypes 100.0")],
                                    "bits2int, one call (16 bits) vs ctypes", "0.20")):
            with self.subTest(row):
                code, out = self.report({"python": texts}, only="python")
                self.assertEqual(code, 1, out)
                self.assertIn(f"| Python module, Linux x86-64: {row} | {figure} | ", out)
                self.assertIn("| MISSED |", out)
                self.assertNotIn("Missing", out)

    def test_python_broken_results(self):
        cases = [  # (name, output, what the report must say)
            ("the twin apart", PYTHON_GOOD.replace("unpack twin 50.0", "unpack twin 53.0"),
             "- Python module, Linux x86-64: Layout.unpack, IPv4 header (13 fields), A/A 0.943"),
            ("bitstruct missing", PYTHON_GOOD.replace("iter_unpack bitstruct 110.0\n", ""),
             "Python module, Linux x86-64: no figure for iter_unpack of bitstruct"),
            ("a comment that is not a figure", PYTHON_GOOD.replace("#", "python_bench:"),
             "'python_bench: Python 3.11.2; bitstruct 8.15.1; 41 rounds' is not `scenario comparator ns`"),
        ]
        for name, text, message in cases:
            with self.subTest(name):
                code, out = self.report({"python": [text]}, only="python")
                self.assertEqual(code, 1, out)
                self.assertIn(message, out)
        # bitstring and construct are optional.
        code, out = self.report({"python": [PYTHON_GOOD.replace("unpack bitstring 9000.0\n", "")
                                            .replace("unpack construct 16000.0\n", "")]}, only="python")
        self.assertEqual(code, 0, out)
        self.assertIn("| ns | quillet | twin | ctypes | bitstruct |\n", out)


if __name__ == "__main__":
    unittest.main()
