"""nuvhub.Bus on hubs served on the network: the README's example through a real ser2net on
127.0.0.1 (raw TCP, RFC 2217, RFC 2217 inside TLS with a throw-away CA), and through
pyserial's RFC 2217 server, an implementation independent of ser2net's library."""

import pathlib
import socket
import subprocess
import threading
import time

import pytest
import serial
import serial.rfc2217

import nuvhub
from conftest import all_off


def free_port():
    with socket.socket() as probe:
        probe.bind(("127.0.0.1", 0))
        return probe.getsockname()[1]


def listening(port, seconds=10.0):
    """Whether something listens on 127.0.0.1:port, read from the kernel's table (a probing
    connection would make ser2net open its device once for nothing)."""
    local = "0100007F:%04X" % port
    end = time.monotonic() + seconds
    while time.monotonic() < end:
        for line in pathlib.Path("/proc/net/tcp").read_text().splitlines()[1:]:
            fields = line.split()
            if fields[1] == local and fields[3] == "0A":
                return True
        time.sleep(0.02)
    return False


def make_certificates(folder):
    """A throw-away CA and a server certificate for 127.0.0.1 that it signed."""
    def openssl(*arguments):
        subprocess.run(["openssl", *arguments], cwd=folder, check=True, capture_output=True)
    openssl("req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "2", "-subj", "/CN=nuv-test-ca",
            "-keyout", "ca.key", "-out", "ca.pem")
    openssl("req", "-newkey", "rsa:2048", "-nodes", "-subj", "/CN=127.0.0.1",
            "-keyout", "server.key", "-out", "server.csr")
    (folder / "san.ext").write_text("subjectAltName=IP:127.0.0.1\n")
    openssl("x509", "-req", "-in", "server.csr", "-CA", "ca.pem", "-CAkey", "ca.key",
            "-CAcreateserial", "-days", "2", "-extfile", "san.ext", "-out", "server.pem")
    return folder / "ca.pem", folder / "server.pem", folder / "server.key"


@pytest.fixture(params=["tcp", "rfc2217", "rfc2217+tls"])
def ser2net_url(request, sim, tmp_path):
    """ser2net in front of the simulated chain; the URL a client opens."""
    port = free_port()
    accepter = "tcp,127.0.0.1,%d" % port
    query = ""
    if request.param != "tcp":
        if request.param == "rfc2217+tls":
            ca, cert, key = make_certificates(tmp_path)
            accepter = "ssl(key=%s,cert=%s),%s" % (key, cert, accepter)
            query = "?ca=%s" % ca
        accepter = "telnet(rfc2217)," + accepter
    config = tmp_path / "ser2net.yaml"
    config.write_text("%%YAML 1.1\n---\nconnection: &hub\n  accepter: %s\n"
                      "  connector: serialdev,%s,460800n81,local\n"
                      "  options:\n    kickolduser: true\n" % (accepter, sim.port))
    server = subprocess.Popen(["/usr/sbin/ser2net", "-n", "-d", "-c", str(config),
                               "-P", str(tmp_path / "ser2net.pid")],
                              stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        assert listening(port), "ser2net does not listen"
        yield "%s://127.0.0.1:%d%s" % (request.param, port, query)
    finally:
        server.kill()
        server.wait()


def readme_example(port):
    """The README's example, with the port given."""
    lines = []
    with nuvhub.Bus(port) as bus:
        for found in bus.discover():
            lines.append((found.address, bus.hub(found.address).version()))
        hub = bus.hub(2)
        motor = hub.motor(0)
        motor.set_power(8000)
        motor.enable()
        encoder = motor.encoder()
        lines.append(("distance", hub.i2c(1).lumo()))
        lines.append(("verdict", hub.selftest()["verdict"]))
    return lines, encoder


def test_the_readme_example_through_ser2net(sim, ser2net_url):
    lines, _ = readme_example(ser2net_url)
    version = "NUV Corvane Hub 1.0.0 (simulated)"
    assert lines[:2] == [(2, version), (5, version)]
    assert lines[2][0] == "distance" and lines[2][1] > 0
    assert lines[3] == ("verdict", "PASS")
    assert all_off(sim, 2), "leaving the block disabled the motor"


def test_a_port_url_is_shown_without_its_files_and_a_password_is_never_shown(sim, ser2net_url):
    with nuvhub.Bus(ser2net_url) as bus:
        assert bus.port == ser2net_url.split("?")[0]
    with pytest.raises(nuvhub.PortError) as refused:
        nuvhub.Bus("tcp://admin:s3cret@127.0.0.1:1")
    assert "s3cret" not in str(refused.value)


class PtyLine(serial.Serial):
    """A serial port on a pseudo-terminal, which has no modem lines: they read as off."""

    cts = dsr = ri = cd = property(lambda self: False)


class PyserialRfc2217Server:
    """pyserial's RFC 2217 server side (serial.rfc2217.PortManager) on the simulated chain's
    pseudo-terminal: one client at a time, on 127.0.0.1."""

    def __init__(self, device):
        self.listener = socket.create_server(("127.0.0.1", 0))
        self.port = self.listener.getsockname()[1]
        self.device = device
        self.baud_rates = []
        self.stopping = False
        self.thread = threading.Thread(target=self.serve, daemon=True)
        self.thread.start()

    def serve(self):
        self.listener.settimeout(0.2)
        while not self.stopping:
            try:
                connection, _ = self.listener.accept()
            except socket.timeout:
                continue
            with connection, PtyLine(self.device, 115200, timeout=0) as line:
                self.shuttle(connection, line)

    def shuttle(self, connection, line):
        server = self

        class Writer:
            def write(self, data):
                connection.sendall(data)

        class Recording(serial.rfc2217.PortManager):
            def _telnet_process_subnegotiation(self, suboption):
                super()._telnet_process_subnegotiation(suboption)
                server.baud_rates.append(line.baudrate)

        manager = Recording(line, Writer())
        connection.settimeout(0.005)
        while not self.stopping:
            try:
                data = connection.recv(4096)
                if not data:
                    return
                line.write(b"".join(manager.filter(data)))
            except socket.timeout:
                pass
            waiting = line.read(4096)
            if waiting:
                connection.sendall(b"".join(manager.escape(waiting)))

    def close(self):
        self.stopping = True
        self.thread.join()
        self.listener.close()


def test_the_readme_example_through_pyserials_rfc2217_server(sim):
    server = PyserialRfc2217Server(sim.port)
    try:
        lines, _ = readme_example("rfc2217://127.0.0.1:%d" % server.port)
    finally:
        server.close()
    assert [address for address, _ in lines[:2]] == [2, 5]
    assert lines[3] == ("verdict", "PASS")
    assert 460800 in server.baud_rates, "the client set the hub's baud rate through the protocol"
    assert all_off(sim, 2)
