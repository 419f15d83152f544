#!/usr/bin/env python3
"""The build's job count at given cores and memory: the smaller of the cores and the available
memory in 2 GiB shares, at least 1; VELPRA_JOBS overrides it."""
import os
import subprocess
import tempfile
import unittest

JOBS = os.path.join(os.path.dirname(__file__), "..", "..", "scripts", "jobs")
GIB = 1024 * 1024  # in kB, as /proc/meminfo counts


def jobs(cores, meminfo_text, **env):
    with tempfile.NamedTemporaryFile("w", suffix="meminfo") as meminfo:
        meminfo.write(meminfo_text)
        meminfo.flush()
        full = {k: v for k, v in os.environ.items() if k != "VELPRA_JOBS"}
        full.update(VELPRA_JOBS_CORES=str(cores), VELPRA_JOBS_MEMINFO=meminfo.name, **env)
        done = subprocess.run(["bash", JOBS], capture_output=True, text=True, env=full)
        return done.returncode, done.stdout.strip(), done.stderr


def meminfo(available_kb):
    return (f"MemTotal:       {available_kb * 2} kB\nMemFree:        {available_kb // 3} kB\n"
            f"MemAvailable:   {available_kb} kB\nBuffers:        1000 kB\n")


class Jobs(unittest.TestCase):
    def test_the_smaller_of_cores_and_memory(self):
        cases = [
            # cores, MemAvailable in kB, jobs
            (15, 23 * GIB, 11),      # the machine whose compiler was killed: not 15
            (15, 22_000_000, 10),    # 20.98 GiB: whole shares only
            (4, 64 * GIB, 4),        # memory to spare: one a core
            (8, 2 * GIB, 1),
            (8, 2 * GIB - 1, 1),     # under one share: still one job
            (8, 0, 1),
            (1, 64 * GIB, 1),
        ]
        for cores, available, expected in cases:
            with self.subTest(cores=cores, available=available):
                rc, out, err = jobs(cores, meminfo(available))
                self.assertEqual((rc, out), (0, str(expected)), err)

    def test_velpra_jobs_overrides(self):
        self.assertEqual(jobs(15, meminfo(2 * GIB), VELPRA_JOBS="6")[:2], (0, "6"))
        rc, out, err = jobs(15, meminfo(2 * GIB), VELPRA_JOBS="many")
        self.assertNotEqual(rc, 0)
        self.assertEqual(out, "")
        self.assertIn("VELPRA_JOBS", err)

    def test_without_a_memory_figure_the_cores(self):
        rc, out, err = jobs(6, "MemTotal: 1000 kB\n")
        self.assertEqual((rc, out), (0, "6"))
        self.assertIn("MemAvailable", err)


if __name__ == "__main__":
    unittest.main()
