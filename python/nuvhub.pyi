"""Type stubs of nuvhub: drive and read NUV Corvane hubs from Python."""

import os
from types import TracebackType
from typing import Callable, Iterable, Literal, Mapping

__version__: str
sensors: tuple[str, ...]

class Error(Exception):
    """A hub or the serial port did not do what was asked."""
    hub: int | None
    code: int | None

class NoAnswer(Error):
    """The hub did not answer after every retransmission; whether it acted is unknown."""

class Refused(Error):
    """The hub refused the request with NACK; .code is the NACK code."""
    code: int

class NoDevice(Error):
    """No I2C device acknowledged the transaction at that address."""

class PortError(Error):
    """The serial port cannot be opened, failed, is closed or is used by another Bus."""

class GuardTripped(Error):
    """The hub's guard cut its motors and servos (status bit 1): it heard nothing for its
    keep-alive timeout. Raised once, by the next call on that hub."""
    hub: int

class Terminated(BaseException):
    """SIGTERM, SIGHUP or SIGQUIT ended the script as Ctrl-C does; the process then ends by
    that signal."""
    signal: int

def leave_signals_alone() -> None:
    """Leaves SIGTERM, SIGHUP and SIGQUIT at their default action, SIGINT with Python's own handler."""

class OutputsWarning(RuntimeWarning):
    """Closing a Bus could not confirm that every output it enabled is off."""

class HistoryWarning(RuntimeWarning):
    """A self-test's run was kept in no history, or waits in the outbox for its server."""

class PortInfo:
    @property
    def path(self) -> str: ...
    @property
    def serial(self) -> str: ...
    @property
    def hub(self) -> bool: ...

class HubInfo:
    @property
    def address(self) -> int: ...
    @property
    def parent(self) -> int: ...

class StopResult:
    @property
    def address(self) -> int: ...
    @property
    def stopped(self) -> bool: ...
    @property
    def reason(self) -> str: ...

class ImuReading:
    @property
    def heading(self) -> float: ...
    @property
    def roll(self) -> float: ...
    @property
    def pitch(self) -> float: ...
    @property
    def gravity(self) -> tuple[float, float, float]: ...

def load_profile(path: str | os.PathLike[str]) -> dict[str, int | float]:
    """A settings profile's values; ValueError names the line and key of each problem."""

def ports() -> list[PortInfo]:
    """The USB serial ports, each with path, USB serial number and whether it is a hub's."""

class Motor:
    @property
    def channel(self) -> int: ...
    def set_power(self, power: int) -> None:
        """Constant power, -32768 to 32767 (the sign is the direction)."""
    def enable(self) -> None:
        """Enables the motor; the Bus disables it again when it closes."""
    def disable(self) -> None: ...
    def set_mode(
        self,
        mode: Literal["power", "velocity", "position", "current"],
        float_at_zero: bool = True,
    ) -> None: ...
    def set_pid(
        self, loop: Literal["velocity", "position", "current"], p: float, i: float, d: float
    ) -> None:
        """Coefficients 0 <= value < 65536, in steps of 1/65536."""
    def encoder(self) -> int:
        """The encoder count (signed)."""
    def current(self) -> int:
        """The motor current in mA."""

class Servo:
    @property
    def channel(self) -> int: ...
    def set_pulse(self, us: int) -> None:
        """Pulse width in µs, 0-65535."""
    def set_period(self, us: int) -> None:
        """Frame period in µs, 1-65535."""
    def enable(self) -> None:
        """Enables the output; the Bus disables it again when it closes."""
    def disable(self) -> None: ...

class DigitalPin:
    @property
    def channel(self) -> int: ...
    def set_output(self, output: bool) -> None:
        """Output (True) or input (False)."""
    def write(self, level: Literal[0, 1]) -> None: ...
    def read(self) -> Literal[0, 1]: ...

class AnalogChannel:
    @property
    def channel(self) -> int: ...
    def read(self) -> int:
        """mV for the inputs and voltage monitors, mA for currents, °C for channel 14."""

class I2CBus:
    @property
    def bus(self) -> int: ...
    def probe(self) -> Literal["lumo", "zent", "kiro"] | None:
        """Brings up the first known sensor found: its name, or None."""
    def read(self, device: int, register: int, count: int) -> bytes:
        """count (1-16) bytes from `register` of the chip at 7-bit address `device`."""
    def write(self, device: int, data: bytes | bytearray | Iterable[int]) -> None:
        """1-16 bytes in one transaction."""
    def lumo(self) -> int:
        """Distance in mm."""
    def zent(self) -> dict[str, float]:
        """red, green, blue, clear, infrared, proximity counts."""
    def kiro(self) -> dict[str, float]:
        """red, green, blue, clear, proximity counts."""
    def __getattr__(self, sensor: str) -> Callable[[], int | float | dict[str, float]]:
        """The call of any other sensor of the sensor table (nuvhub.sensors)."""

class Hub:
    @property
    def address(self) -> int: ...
    def version(self) -> str: ...
    def keep_alive(self) -> None: ...
    def status(self) -> dict[str, int]:
        """{'status': bits (bit 1: the guard fired), 'motor_alerts': bits}; reading clears
        them."""
    def settings(self) -> dict[str, int | float]:
        """Every setting (docs/settings.md) as {key: value} in the setting's unit."""
    def apply_settings(self, profile: dict[str, int | float] | str | os.PathLike[str]) -> None:
        """Writes the profile, reads every value back; Error names what the hub did not take."""
    def motor(self, n: int) -> Motor:
        """Motor channel 0-3."""
    def servo(self, n: int) -> Servo:
        """Servo channel 0-5."""
    def dio(self, n: int) -> DigitalPin:
        """Digital pin 0-7."""
    def adc(self, n: int) -> AnalogChannel:
        """ADC channel 0-14 (0-3 the analog inputs)."""
    def i2c(self, bus: int) -> I2CBus:
        """I2C bus 0-3."""
    def imu(self) -> ImuReading:
        """Heading, roll, pitch (degrees) and gravity (m/s²) of the hub's IMU."""
    def selftest(
        self,
        motors: bool = False,
        power: int = 8000,
        limits: Mapping[str, Mapping[str, float]] | str | os.PathLike[str] | None = None,
        on_check: Callable[[dict], object] | None = None,
        keep_in_history: bool = True,
    ) -> dict:
        """The self-test report, as nuvctl selftest --json prints it. on_check may not call
        this Bus (RuntimeError): the self-test holds it. The run is kept in the self-test
        history as nuvctl keeps its runs unless keep_in_history=False; one kept nowhere is
        warned of (HistoryWarning) and its report has 'kept': False and 'notKeptReason'."""

class Bus:
    """An open hub port; leaving the with-block disables what the script enabled."""
    @property
    def port(self) -> str: ...
    @property
    def closed(self) -> bool: ...
    @property
    def keep_outputs(self) -> bool: ...
    def __init__(self, port: str | None = None, keep_outputs: bool = False) -> None: ...
    def __enter__(self) -> Bus: ...
    def __exit__(
        self,
        exc_type: type[BaseException] | None,
        exc: BaseException | None,
        traceback: TracebackType | None,
    ) -> bool: ...
    def close(self) -> list[StopResult]:
        """Switches off and closes; the hubs that did not confirm the switch-off."""
    @property
    def unconfirmed(self) -> list[StopResult]: ...
    def discover(self) -> list[HubInfo]: ...
    def hubs(self) -> list[Hub]:
        """discover(), as Hub objects."""
    def hub(self, address: int) -> Hub: ...
    def estop(self, addresses: Iterable[int] | None = None) -> list[StopResult]: ...

class Simulator:
    """The simulated hub chain of nuv-hubsim, served in this process."""
    @property
    def port(self) -> str: ...
    @property
    def closed(self) -> bool: ...
    def __init__(
        self,
        hubs: Iterable[int | str] | None = None,
        i2c: Mapping[tuple[int, int], Literal["lumo", "zent", "kiro"]] | None = None,
        faults: Mapping[str, object] | None = None,
        seed: int = 1,
        keepalive_timeout: int = 2500,
    ) -> None: ...
    def __enter__(self) -> Simulator: ...
    def __exit__(
        self,
        exc_type: type[BaseException] | None,
        exc: BaseException | None,
        traceback: TracebackType | None,
    ) -> bool: ...
    def close(self) -> None: ...
    def addresses(self) -> list[int]: ...
    def outputs(self, address: int) -> dict[str, list[bool]]: ...
    def wire_log(self) -> list[dict]: ...
    def clear_wire_log(self) -> None: ...
    def set_silent(self, address: int, silent: bool = True) -> None: ...
    def set_delay(self, address: int, ms: int) -> None: ...
    def set_refused(self, address: int, message: str, refused: bool = True) -> None: ...
    def pull_cable(self) -> None: ...
