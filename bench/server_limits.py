#!/usr/bin/env python3
"""Measures how the loopback server holds up against a local attacker and
how fast it serves the page's files.

    bench/server_limits.py --bin build/tallowen [scenario ...]

Scenarios (all by default): stream, refused, headers, slow, body100, body500,
assets, stop. Each starts a fresh `tallowen --headless` on a temporary data folder
and prints one line of figures. Memory is the process's resident set (peak
since the scenario began, read from /proc, and the level after it).
"""

import argparse
import http.client
import json
import os
import re
import socket
import subprocess
import sys
import tempfile
import threading
import time

MiB = 1024 * 1024


class Program:
    def __init__(self, binary):
        self.data = tempfile.TemporaryDirectory()
        self.proc = subprocess.Popen([binary, "--headless", "--data-dir", self.data.name],
                                     stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
        line = self.proc.stdout.readline().decode()
        m = re.match(r"Tallowen is ready at http://127\.0\.0\.1:(\d+)(/\?token=\S+)", line)
        if not m:
            raise RuntimeError("no ready line: " + line)
        self.port = int(m.group(1))
        self.sign_in_path = m.group(2)
        self.host = "127.0.0.1:%d" % self.port
        self.cookie = None

    def sign_in(self):
        c = http.client.HTTPConnection("127.0.0.1", self.port, timeout=30)
        c.request("GET", self.sign_in_path)
        r = c.getresponse()
        r.read()
        self.cookie = (r.getheader("Set-Cookie") or "none=").split(";")[0]
        c.close()

    def rss(self, field="VmRSS"):
        with open("/proc/%d/status" % self.proc.pid) as f:
            for line in f:
                if line.startswith(field + ":"):
                    return int(line.split()[1]) * 1024
        return 0

    def reset_peak(self):
        with open("/proc/%d/clear_refs" % self.proc.pid, "w") as f:
            f.write("5")

    def settle(self, limit=20):
        """Waits until the resident set stops changing (at most `limit` seconds)."""
        last = -1
        end = time.monotonic() + limit
        while time.monotonic() < end:
            now = self.rss()
            if now == last:
                return
            last = now
            time.sleep(0.5)

    def peak(self):
        return self.rss("VmHWM")

    def command(self, name, body=b"{}", timeout=30):
        c = http.client.HTTPConnection("127.0.0.1", self.port, timeout=timeout)
        c.request("POST", "/ipc/" + name, body=body,
                  headers={"Cookie": self.cookie, "X-Tallowen-Invoke": "1", "Content-Type": "application/json"})
        r = c.getresponse()
        data = r.read()
        c.close()
        return r.status, data

    def stop(self):
        self.proc.terminate()
        try:
            self.proc.wait(10)
        except subprocess.TimeoutExpired:
            self.proc.kill()
            self.proc.wait()
        self.data.cleanup()


def mib(n):
    return "%.0f MiB" % (n / MiB)


def send_stream(p, head, total, chunk=MiB):
    """Sends `head`, then `total` bytes of "a"; answers (bytes sent, peak RSS, seconds, how it ended)."""
    s = socket.create_connection(("127.0.0.1", p.port))
    s.settimeout(30)
    p.reset_peak()
    start = time.monotonic()
    sent = 0
    ended = "all sent"
    block = b"a" * chunk
    try:
        s.sendall(head)
        while sent < total:
            s.sendall(block)
            sent += len(block)
    except (BrokenPipeError, ConnectionResetError, socket.timeout) as e:
        ended = "server closed after %s (%s)" % (mib(sent), type(e).__name__)
    took = time.monotonic() - start
    p.settle()
    peak = p.peak()
    answer = b""
    try:
        s.settimeout(2)
        answer = s.recv(200)
    except OSError:
        pass
    s.close()
    status = answer.split(b"\r\n")[0].decode(errors="replace") or "(no answer)"
    return sent, peak, took, ended, status


def scenario_stream(binary):
    p = Program(binary)
    base = p.rss()
    sent, peak, took, ended, status = send_stream(p, b"GET /", 1024 * MiB)
    print("stream 1 GiB without a newline: baseline %s, peak %s, after %s; %s; answer %s" %
          (mib(base), mib(peak), mib(p.rss()), ended, status))
    p.stop()


def scenario_refused(binary):
    p = Program(binary)
    base = p.rss()
    head = ("POST /ipc/system_info_get HTTP/1.1\r\nHost: %s\r\nX-Tallowen-Invoke: 1\r\n"
            "Content-Type: application/json\r\nContent-Length: %d\r\n\r\n" % (p.host, 1024 * MiB)).encode()
    sent, peak, took, ended, status = send_stream(p, head, 1024 * MiB)
    print("refused POST with a 1 GiB body: baseline %s, peak %s, after %s; %s; answer %s" %
          (mib(base), mib(peak), mib(p.rss()), ended, status))
    # Does the connection stay usable as a request stream after the refusal?
    p.stop()


def scenario_headers(binary):
    p = Program(binary)
    for count in (100, 1000, 20000):
        s = socket.create_connection(("127.0.0.1", p.port))
        s.settimeout(10)
        # `count` header fields, Host among them
        head = ("GET / HTTP/1.1\r\nHost: %s\r\n" % p.host + "".join("X-H%d: v\r\n" % i for i in range(count - 1)) +
                "\r\n")
        try:
            s.sendall(head.encode())
            answer = s.recv(200).split(b"\r\n")[0].decode(errors="replace")
        except OSError as e:
            answer = type(e).__name__
        s.close()
        print("%d headers: %s" % (count, answer or "(closed)"))
    p.stop()


def scenario_slow(binary, count=64, seconds=24):
    p = Program(binary)
    p.sign_in()
    stop = threading.Event()
    closed = []

    def slow():
        s = socket.create_connection(("127.0.0.1", p.port))
        opened = time.monotonic()
        try:
            s.sendall(("GET / HTTP/1.1\r\nHost: %s\r\n" % p.host).encode())
            while not stop.is_set():
                s.sendall(b"X")
                if stop.wait(2):
                    break
        except OSError:
            closed.append(time.monotonic() - opened)
        s.close()

    threads = [threading.Thread(target=slow) for _ in range(count)]
    for t in threads:
        t.start()
    time.sleep(1)
    latencies, failures = [], 0
    end = time.monotonic() + seconds
    while time.monotonic() < end:
        t0 = time.monotonic()
        try:
            status, _ = p.command("system_info_get", timeout=5)
            if status == 200:
                latencies.append(time.monotonic() - t0)
            else:
                failures += 1
        except OSError:
            failures += 1
        time.sleep(0.5)
    stop.set()
    for t in threads:
        t.join()
    print("%d slow connections for %d s: %d commands answered (slowest %.0f ms), %d failed; "
          "%d slow connections closed by the server (after %s s)" %
          (count, seconds, len(latencies), 1000 * max(latencies or [0]), failures, len(closed),
           ("%.0f-%.0f" % (min(closed), max(closed))) if closed else "-"))
    p.stop()


def scenario_body(binary, size):
    p = Program(binary)
    p.sign_in()
    p.command("system_info_get")
    base = p.rss()
    body = b'{"pad":"' + b"a" * (size - 10) + b'"}'
    p.reset_peak()
    t0 = time.monotonic()
    status, _ = p.command("system_info_get", body, timeout=600)
    took = time.monotonic() - t0
    peak = p.peak()
    time.sleep(1)
    del body
    print("signed-in %s body: %d in %.1f s; baseline %s, peak %s (%.1fx the body above baseline), after %s" %
          (mib(size), status, took, mib(base), mib(peak), (peak - base) / size, mib(p.rss())))
    p.stop()


def scenario_stop(binary, starts=50, together=5):
    """Starts stopped by SIGTERM as soon as their ready line is read."""
    seed = Program(binary)  # a migrated database to copy, so that starts skip the schema steps
    template = os.path.join(seed.data.name, "tallowen.sqlite")
    seed.proc.terminate()
    seed.proc.wait(30)
    times, hung = [], 0
    lock = threading.Lock()

    def one():
        nonlocal hung
        with tempfile.TemporaryDirectory() as d:
            with open(template, "rb") as src, open(os.path.join(d, "tallowen.sqlite"), "wb") as dst:
                dst.write(src.read())
            proc = subprocess.Popen([binary, "--headless", "--data-dir", d], stdout=subprocess.PIPE,
                                    stderr=subprocess.DEVNULL)
            proc.stdout.readline()
            t0 = time.monotonic()
            proc.terminate()
            try:
                proc.wait(10)
                with lock:
                    times.append(time.monotonic() - t0)
            except subprocess.TimeoutExpired:
                proc.kill()
                proc.wait()
                with lock:
                    hung += 1

    for first in range(0, starts, together):
        threads = [threading.Thread(target=one) for _ in range(min(together, starts - first))]
        for t in threads:
            t.start()
        for t in threads:
            t.join()
    seed.data.cleanup()
    times.sort()
    print("%d starts stopped by SIGTERM after the ready line: %d still running after 10 s; the others ended in "
          "median %.0f ms, slowest %.0f ms, %d over 1 s" %
          (starts, hung, 1000 * times[len(times) // 2] if times else 0, 1000 * times[-1] if times else 0,
           sum(1 for t in times if t > 1)))


def scenario_assets(binary, rounds=50):
    p = Program(binary)
    c = http.client.HTTPConnection("127.0.0.1", p.port, timeout=30)
    c.request("GET", "/")
    r = c.getresponse()
    page = r.read().decode()
    script = re.search(r'src="(/assets/index-[^"]+\.js)"', page).group(1)
    for encoding in ("br", None):
        headers = {"Accept-Encoding": encoding} if encoding else {}
        times = []
        for _ in range(rounds):
            t0 = time.monotonic()
            c.request("GET", script, headers=headers)
            r = c.getresponse()
            data = r.read()
            times.append(time.monotonic() - t0)
        times.sort()
        print("main script %s, %s: %d bytes sent, median %.1f ms, slowest %.1f ms; Cache-Control: %s" %
              (script, "Accept-Encoding: br" if encoding else "no encoding", len(data), 1000 * times[len(times) // 2],
               1000 * times[-1], r.getheader("Cache-Control")))
    c.request("GET", "/")
    r = c.getresponse()
    r.read()
    print("document: Cache-Control: %s" % r.getheader("Cache-Control"))
    p.stop()


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--bin", required=True)
    parser.add_argument("scenarios", nargs="*",
                        default=["stream", "refused", "headers", "slow", "body100", "body500", "assets", "stop"])
    a = parser.parse_args()
    table = {
        "stream": scenario_stream,
        "refused": scenario_refused,
        "headers": scenario_headers,
        "slow": scenario_slow,
        "body100": lambda b: scenario_body(b, 100 * MiB),
        "body500": lambda b: scenario_body(b, 500 * MiB),
        "assets": scenario_assets,
        "stop": scenario_stop,
    }
    for name in a.scenarios:
        table[name](a.bin)
        sys.stdout.flush()


if __name__ == "__main__":
    main()
