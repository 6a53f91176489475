"""Hub settings from Python: read, applied from a dict or a profile file with read-back,
and profiles refused with their line and key before anything is sent."""

import json

import pytest

import nuvhub
from conftest import sent


def test_a_fresh_hub_reads_its_power_up_values(bus):
    settings = bus.hub(2).settings()
    assert settings["servo0.frame_period"] == 20000
    assert settings["motor3.float_at_zero"] == 1
    assert settings["motor0.velocity_p"] == 0.0
    assert settings["led.green"] == 255


def test_settings_carried_from_one_hub_to_another(sim, bus, tmp_path):
    bus.hub(2).apply_settings({"motor1.mode": 1, "motor1.velocity_p": -2.5, "dio7.output": 1})
    first = bus.hub(2).settings()
    path = tmp_path / "snapshot.json"
    path.write_text(json.dumps({"format": "nuv-hub-settings", "version": 1, "settings": first}))

    assert nuvhub.load_profile(path) == first
    bus.hub(5).apply_settings(path)

    assert bus.hub(5).settings() == first
    assert first["motor1.velocity_p"] == -2.5


def test_apply_names_what_the_hub_acknowledged_but_kept():
    with nuvhub.Simulator(hubs=[2], faults={"keep_settings": [2]}) as sim:
        with nuvhub.Bus(sim.port) as bus:
            with pytest.raises(nuvhub.Error) as raised:
                bus.hub(2).apply_settings({"motor0.current_alert": 1500, "led.red": 9})
    text = str(raised.value)
    assert "motor0.current_alert = 1500: not taken" in text
    assert "led.red = 9: not taken" in text
    assert raised.value.hub == 2


@pytest.mark.parametrize(
    "settings, message",
    [
        ({"motor9.mode": 1}, "motor9.mode: unknown setting"),
        ({"motor0.mode": "velocity"}, "motor0.mode: expected a number"),
        ({"motor0.mode": 7}, "motor0.mode: 7 is out of range"),
    ],
)
def test_an_invalid_dict_is_refused_before_anything_is_sent(sim, bus, settings, message):
    with pytest.raises(ValueError, match=message):
        bus.hub(2).apply_settings(settings)
    assert sent(sim) == []


def test_an_invalid_file_names_its_line(sim, bus, tmp_path):
    path = tmp_path / "bad.json"
    path.write_text('{"format": "nuv-hub-settings",\n"version": 1,\n"settings": {"led.red": 1.5}}')
    with pytest.raises(ValueError, match=r"bad.json:3: led.red: expected a whole number"):
        nuvhub.load_profile(path)
    with pytest.raises(ValueError, match=r"bad.json:3: led.red"):
        bus.hub(2).apply_settings(str(path))
    assert sent(sim) == []
