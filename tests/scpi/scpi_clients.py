#!/usr/bin/env python3
"""rva236-scpi driven by the clients labs use: PyVISA (its pure-Python
backend, pyvisa-py) and lxi-tools, against the simulator.

    scpi_clients.py RVA236_SCPI pyvisa|lxi

Starts the server on the simulator on a port of the system's choice, runs
the client's checks, and ends the server with SIGTERM (it must exit 0).
Exits 0 when every check passed; each failure is printed."""

import os
import signal
import subprocess
import sys
import tempfile

failures = []


def check(condition, what):
    if not condition:
        failures.append(what)
        print("FAILED: " + what, flush=True)


def start(server):
    """The server on the simulator, and the port it listens on."""
    process = subprocess.Popen([server, "--sim", "--listen", "127.0.0.1:0"], stdout=subprocess.PIPE,
                               stderr=subprocess.PIPE, text=True)
    line = process.stdout.readline()
    if not line.startswith("Listening on 127.0.0.1:"):
        process.kill()
        print("the server did not start: " + line + process.stderr.read(), flush=True)
        sys.exit(1)
    return process, int(line.strip().rsplit(":", 1)[1])


def pyvisa_checks(port):
    import pyvisa

    rm = pyvisa.ResourceManager("@py")
    inst = rm.open_resource("TCPIP::127.0.0.1::%d::SOCKET" % port, read_termination="\n", write_termination="\n",
                            timeout=10000)
    idn = inst.query("*IDN?")
    fields = idn.split(",")
    check(len(fields) == 4 and fields[0] == "Halvorn" and fields[1] == "RVA-236" and fields[2].isdigit(),
          "*IDN? gives maker, model, serial number and version: " + idn)

    inst.write(":FREQ:CENT 100 MHZ")
    inst.write("FREQ:SPAN 20MHz")
    check(float(inst.query(":FREQuency:CENTer?")) == 100e6, "the centre reads 100 MHz")
    check(float(inst.query("freq:span?")) == 20e6, "the span reads 20 MHz")
    check(float(inst.query("FREQ:STAR?")) == 90e6 and float(inst.query("FREQ:STOP?")) == 110e6,
          "start and stop are 90 and 110 MHz")
    check(inst.query("INIT;*OPC?") == "1", "INIT;*OPC? answers 1 once the sweep is taken")

    inst.write(":FORM ASC")
    text = [float(v) for v in inst.query(":TRAC? TRACE1").split(",")]
    check(len(text) == 499, "499 levels as text, not %d" % len(text))
    inst.write(":FORM REAL,32")
    binary = inst.query_binary_values(":TRAC? TRACE1", datatype="f", is_big_endian=True)
    check(len(binary) == 499, "499 levels as a block, not %d" % len(binary))
    check(all(abs(a - b) < 1e-4 for a, b in zip(text, binary)), "the block holds the levels of the text")
    inst.write(":FORM:BORD SWAP")
    swapped = inst.query_binary_values(":TRAC? TRACE1", datatype="f", is_big_endian=False)
    check(len(swapped) == 499 and all(abs(a - b) < 1e-4 for a, b in zip(text, swapped)),
          "the swapped block holds them too")
    inst.write(":FORM ASC")

    # The simulator's carriers: -45 dBm at 100.7 MHz, at point 268 of the
    # 90-110 MHz sweep (40 kHz a point, the centre at point 251); -30 dBm
    # at 80 MHz, at the centre point of a sweep around it.
    for centre, span, point, level in ((100, 20, 268, -45.0), (80, 10, 251, -30.0)):
        inst.write("FREQ:CENT %dMHZ;SPAN %d MHZ" % (centre, span))
        inst.query("INIT;*OPC?")
        levels = [float(v) for v in inst.query("TRAC? TRACE1").split(",")]
        peak = max(range(len(levels)), key=lambda n: levels[n])
        check(abs(peak - point) <= 1, "the carrier of %d MHz at point %d, not %d" % (centre, point, peak))
        check(abs(levels[peak] - level) <= 1.0, "the carrier at %g dBm, not %g" % (level, levels[peak]))
        check(levels[peak] - sorted(levels)[len(levels) // 2] > 20, "the carrier stands above the noise")
    inst.write("CALC:MARK1:MAX")
    check(abs(float(inst.query("CALC:MARK1:X?")) - 80e6) <= 0.1e6, "marker 1 on the carrier at 80 MHz")

    check(inst.query("SYST:ERR?") == '0,"No error"', "no error so far")
    inst.write("FREQ:CENT 5 GHZ")
    check(inst.query("SYST:ERR?").startswith("-222,"), "5 GHz is out of range")
    inst.write("FREQ:CENTRE 1")
    check(inst.query("SYST:ERR?").startswith("-113,"), "an undefined header")
    inst.close()


def lxi_checks(port):
    def lxi(command):
        run = subprocess.run(["lxi", "scpi", "-a", "127.0.0.1", "-p", str(port), "-r", command], capture_output=True,
                             text=True, timeout=30)
        return run.returncode, run.stdout.strip()

    code, idn = lxi("*IDN?")
    check(code == 0 and idn.startswith("Halvorn,RVA-236,"), "lxi scpi -r *IDN?: " + idn)
    code, _ = lxi("FREQ:CENT 433.92MHZ")
    code, centre = lxi("FREQ:CENT?")
    check(code == 0 and float(centre) == 433.92e6, "lxi sets and reads the centre: " + centre)
    run = subprocess.run(["lxi", "benchmark", "-a", "127.0.0.1", "-p", str(port), "-r", "-c", "50"],
                         capture_output=True, text=True, timeout=120)
    check(run.returncode == 0 and "requests" in run.stdout, "lxi benchmark runs: " + run.stdout + run.stderr)


def main():
    server, client = sys.argv[1], sys.argv[2]
    process, port = start(server)
    try:
        {"pyvisa": pyvisa_checks, "lxi": lxi_checks}[client](port)
    finally:
        process.send_signal(signal.SIGTERM)
        try:
            code = process.wait(timeout=20)
        except subprocess.TimeoutExpired:
            process.kill()
            code = None
        check(code == 0, "SIGTERM ends the server cleanly (exit %s)" % code)
    print("%s: %s" % (client, "passed" if not failures else "%d failed" % len(failures)), flush=True)
    sys.exit(1 if failures else 0)


if __name__ == "__main__":
    main()
