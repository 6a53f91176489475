"""The examples run against the simulated chain, as a user runs them with --port."""

import csv
import io
import os
import pathlib
import subprocess
import sys

import nuvhub
from conftest import all_off

EXAMPLES = pathlib.Path(os.environ.get("NUV_EXAMPLES", pathlib.Path(__file__).parents[2] / "examples"))


def run(example, *arguments, timeout=180):
    return subprocess.run(
        [sys.executable, str(EXAMPLES / example), *arguments],
        capture_output=True, text=True, timeout=timeout,
    )


def test_motor_sweep_writes_csv_and_leaves_the_motor_off(sim, tmp_path):
    out = tmp_path / "sweep.csv"
    done = run("motor_sweep.py", "--port", sim.port, "--motor", "2", "--steps", "4",
               "--dwell", "0.1", "--csv", str(out))
    assert done.returncode == 0, done.stderr
    rows = list(csv.DictReader(io.StringIO(out.read_text())))
    assert [int(r["power"]) for r in rows] == [4000, 8000, 12000, 16000]
    encoders = [int(r["encoder"]) for r in rows]
    assert encoders == sorted(encoders) and encoders[-1] > encoders[0]
    assert all(int(r["current_mA"]) > 0 for r in rows)
    assert all_off(sim, 2)


def test_production_test_passes_healthy_hubs(sim):
    done = run("production_test.py", "--port", sim.port)
    assert done.returncode == 0, done.stdout + done.stderr
    assert done.stdout.splitlines() == ["hub 2: PASS", "hub 5: PASS"]


def test_production_test_fails_a_faulty_hub():
    with nuvhub.Simulator(hubs=[2, 5], faults={"rail": ["5:5v=4300"]}) as sim:
        done = run("production_test.py", "--port", sim.port)
    assert done.returncode == 1
    lines = done.stdout.splitlines()
    assert lines[0] == "hub 2: PASS"
    assert lines[1].startswith("hub 5: FAIL (") and "5 V" in lines[1]


def test_i2c_logger_logs_the_sensor(sim):
    done = run("i2c_logger.py", "--port", sim.port, "--bus", "1", "--count", "3",
               "--interval", "0")
    assert done.returncode == 0, done.stderr
    rows = list(csv.reader(io.StringIO(done.stdout)))
    assert rows[0] == ["time_s", "distance_mm"]
    assert len(rows) == 4 and all(0 < int(r[1]) < 8190 for r in rows[1:])


def test_i2c_logger_says_when_no_sensor_is_there(sim):
    done = run("i2c_logger.py", "--port", sim.port, "--hub", "5", "--bus", "0", "--count", "1")
    assert done.returncode == 1
    assert "no sensor came up on I2C bus 0 of hub 5" in done.stderr
