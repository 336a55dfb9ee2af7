#!/usr/bin/env python3
"""The reference server under attack, on loopback: what a hostile client sends, what the
server answers, the p99 of a normal client's getgames meanwhile and the server's peak
resident memory. The figures go into docs/reliability.md ("Server under attack").

    bench/attack_bench.py [BUILD_DIR]     (default build/release; needs quorvix_server)

Every scenario is bounded in count and time and the server is stopped at the end. The
normal client and each attacker use their own loopback source address (127.0.0.x), as
different hosts would.
"""

import hashlib
import hmac
import http.client
import os
import re
import resource
import shutil
import socket
import sqlite3
import subprocess
import sys
import tempfile
import threading
import time
import urllib.parse

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
BUILD = sys.argv[1] if len(sys.argv) > 1 else os.path.join(ROOT, "build", "release")
SERVER = os.path.join(BUILD, "Server", "quorvix_server")
API = "/quorvix/mathapi/api/"


def free_port():
    s = socket.socket()
    s.bind(("127.0.0.1", 0))
    port = s.getsockname()[1]
    s.close()
    return port


def rss_kb(pid, field):
    with open("/proc/%d/status" % pid) as f:
        for line in f:
            if line.startswith(field + ":"):
                return int(line.split()[1])
    return 0


class Server:
    def __init__(self, work, extra):
        self.port = free_port()
        self.secret = os.path.join(work, "facebook-secret")
        self.log = open(os.path.join(work, "server.log"), "wb")
        self.proc = subprocess.Popen(
            [SERVER, "--listen", "127.0.0.1:%d" % self.port, "--db", os.path.join(work, "q.db"),
             "--resources", os.path.join(ROOT, "build", "Resources"), "--bots", "0", "--threads", "2",
             "--workers", "16", "--init", "--sandbox", "--facebook-verify", "sandbox", "--facebook-secret-file",
             self.secret] + extra, stdout=subprocess.DEVNULL, stderr=self.log)
        for _ in range(200):
            try:
                if self.get("/healthz", source="127.0.0.9")[0] == 200:
                    break
            except OSError:
                time.sleep(0.05)

    def stop(self):
        self.proc.terminate()
        self.proc.wait(timeout=30)
        self.log.close()

    def connection(self, source):
        c = http.client.HTTPConnection("127.0.0.1", self.port, timeout=10, source_address=(source, 0))
        return c

    def get(self, target, source="127.0.0.9"):
        c = self.connection(source)
        c.request("GET", target)
        r = c.getresponse()
        body = r.read()
        c.close()
        return r.status, body.decode("utf-8", "replace")

    def token(self, fid, name, lifetime=3600):
        with open(self.secret) as f:
            secret = f.read().strip().encode()
        expiry = int(time.time()) + lifetime
        text = "quorvix-sandbox-facebook/1\n%d:%s\n%d:%s\n%d" % (len(fid), fid, len(name.encode()), name, expiry)
        mac = hmac.new(secret, text.encode(), hashlib.sha256).hexdigest()
        return "sbx1.%d.%s" % (expiry, mac)


def live_db(db):
    """The live bytes (pages in use) of the SQLite file and the rows of the tables that grow."""
    c = sqlite3.connect("file:%s?mode=ro" % db, uri=True, timeout=30)
    try:
        used = c.execute("PRAGMA page_count").fetchone()[0] - c.execute("PRAGMA freelist_count").fetchone()[0]
        rows = {t: c.execute("SELECT COUNT(*) FROM %s" % t).fetchone()[0]
                for t in ("users", "sessions", "challenges", "push_messages")}
        return used * c.execute("PRAGMA page_size").fetchone()[0], rows
    finally:
        c.close()


def q(v):
    return urllib.parse.quote(v, safe="")


def guest(s, name, source="127.0.0.9"):
    st, body = s.get(API + "signin?userId=&facebookId=&gender=&name=%s&facebookThumbnail=&iosPushId=1" % name,
                     source)
    m = re.search(r'"userId":"(\d+)".*"APIKey":"([0-9a-f]{32})"', body)
    return m.group(1), m.group(2)


class Meanwhile:
    """A normal player polling its games list, and the server's memory, while an attack runs."""

    def __init__(self, s, key):
        self.s, self.key = s, key
        self.lat, self.errors, self.peak = [], 0, 0
        self.stop = threading.Event()
        self.threads = [threading.Thread(target=self.poll), threading.Thread(target=self.sample)]

    def __enter__(self):
        for t in self.threads:
            t.start()
        return self

    def __exit__(self, *exc):
        self.stop.set()
        for t in self.threads:
            t.join()

    def poll(self):
        c = self.s.connection("127.0.0.2")
        while not self.stop.is_set():
            t0 = time.perf_counter()
            try:
                c.request("GET", API + "getgames?APIKey=%s&challengeId=" % self.key)
                r = c.getresponse()
                r.read()
                if r.status != 200:
                    self.errors += 1
            except (OSError, http.client.HTTPException):
                self.errors += 1
                c.close()
                c = self.s.connection("127.0.0.2")
            self.lat.append(time.perf_counter() - t0)
        c.close()

    def sample(self):
        while not self.stop.is_set():
            self.peak = max(self.peak, rss_kb(self.s.proc.pid, "VmRSS"))
            time.sleep(0.05)

    def p99_ms(self):
        if not self.lat:
            return float("nan")
        v = sorted(self.lat)
        return 1000 * v[min(len(v) - 1, int(len(v) * 0.99))]


def report(name, sent, answered, m):
    print("| %s | %s | %s | %.1f ms (%d requests, %d failed) | %.1f MB |"
          % (name, sent, answered, m.p99_ms(), len(m.lat), m.errors, m.peak / 1024))


def costly_flood(s, key, label, seconds=5.0, threads=8):
    """Eight connections of one host asking, in a loop, for what costs the server most: the
    friend lookup and the monthly friends ranking, each naming 3,000 friends (a server of
    any age takes both bodies and targets of that size)."""
    ids = ",".join(str(100000000000000 + i) for i in range(3000))
    keys = [guest(s, "Guest_9%05d" % i, "127.0.0.10")[1] for i in range(threads)]
    codes, lock = {}, threading.Lock()
    stop = time.time() + seconds

    def attacker(k):
        c = s.connection("127.0.0.11")
        i = 0
        while time.time() < stop:
            try:
                if i % 2:
                    c.request("POST", API + "getfacebookusers?APIKey=%s" % k, body="&facebookId=" + ids + ",",
                              headers={"Content-Type": "application/x-www-form-urlencoded"})
                else:
                    c.request("GET", API + "getmultiplayerranking?APIKey=%s&facebookIds=%s&country=&filter=monthly"
                              "&limit=10" % (k, ids))
                r = c.getresponse()
                r.read()
                st = r.status
            except (OSError, http.client.HTTPException):
                st = "error"
                c.close()
                c = s.connection("127.0.0.11")
            with lock:
                codes[st] = codes.get(st, 0) + 1
            i += 1
        c.close()

    with Meanwhile(s, key) as m:
        ts = [threading.Thread(target=attacker, args=(k,)) for k in keys]
        for t in ts:
            t.start()
        for t in ts:
            t.join()
    sent = sum(codes.values())
    report("costly reads in a loop (%s)" % label,
           "%d connections of one host, %.0f s: friend lookups and monthly friends rankings of 3,000 ids, %d sent"
           % (threads, seconds, sent), ", ".join("%s x %s" % (n, st) for st, n in sorted(codes.items(), key=str)), m)


def supports(option):
    out = subprocess.run([SERVER, "--help"], capture_output=True, text=True)
    return option in out.stdout + out.stderr


def main():
    if not os.access(SERVER, os.X_OK):
        sys.exit("no %s: cmake --build %s --target quorvix_server" % (SERVER, BUILD))
    soft, hard = resource.getrlimit(resource.RLIMIT_NOFILE)
    resource.setrlimit(resource.RLIMIT_NOFILE, (hard, hard))
    with tempfile.TemporaryDirectory(prefix="qvattack.") as work:
        s = Server(work, [])
        try:
            run(s)
        finally:
            s.stop()
        log_bytes = os.path.getsize(os.path.join(work, "server.log"))
        print("\nserver log after every scenario: %d bytes" % log_bytes)
    # The costly reads again with their rate limits lifted: what the lanes do alone.
    if supports("--ranking-rate"):
        with tempfile.TemporaryDirectory(prefix="qvattack.") as work:
            s = Server(work, ["--friends-rate", "0", "--ranking-rate", "0"])
            try:
                _, key = guest(s, "Guest_000001")
                costly_flood(s, key, "rate limits lifted: the lanes alone")
            finally:
                s.stop()


def run(s):
    me, key = guest(s, "Guest_000001")
    print("| attack | sent | answered | normal client's getgames p99 | server peak RSS |")
    print("|---|---|---|---|---|")

    # Baseline.
    with Meanwhile(s, key) as m:
        time.sleep(3)
    report("none (baseline)", "-", "-", m)

    # 1. Facebook takeover.
    victim = "100050896857704"
    s.get(API + "signin?userId=&facebookId=%s&name=Ada&gender=f&facebookThumbnail=&androidPushId=1&accessToken=%s"
          % (victim, q(s.token(victim, "Ada"))))
    statuses = {}
    with Meanwhile(s, key) as m:
        for i in range(2000):
            token = ["", s.token("100012345678901", "Eve"), s.token(victim, "Ada", -10), "sbx1.1.%s" % ("0" * 64)][i % 4]
            st, _ = s.get(API + "signin?userId=&facebookId=%s&name=Eve&gender=f&facebookThumbnail=&androidPushId=1"
                          "&accessToken=%s" % (victim, q(token)), "127.0.0.3")
            statuses[st] = statuses.get(st, 0) + 1
    report("takeover of a Facebook account", "2,000 sign-ins for the victim's id: no token, another id's, "
           "an expired one, a forged one", ", ".join("%d x %d" % (n, st) for st, n in sorted(statuses.items())), m)

    # 3. Guest accounts from one host.
    codes = {}
    with Meanwhile(s, key) as m:
        c = s.connection("127.0.0.8")
        for i in range(3000):
            c.request("GET", API + "signin?userId=&facebookId=&gender=&name=Guest_%06d&facebookThumbnail=&iosPushId=1" % i)
            r = c.getresponse()
            r.read()
            codes[r.status] = codes.get(r.status, 0) + 1
        c.close()
    report("guest accounts from one host", "3,000 guest sign-ins in a loop", ", ".join(
        "%d x %d" % (n, st) for st, n in sorted(codes.items())), m)

    # 6. Connections from one host.
    socks, refused, accepted = [], 0, 0
    with Meanwhile(s, key) as m:
        for _ in range(5000):
            c = socket.socket()
            c.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
            c.bind(("127.0.0.4", 0))
            c.connect(("127.0.0.1", s.port))
            socks.append(c)
        for c in socks:
            c.settimeout(0.2)
            try:
                data = c.recv(200)
                if data.startswith(b"HTTP/1.1 503"):
                    refused += 1
            except socket.timeout:
                accepted += 1
    for c in socks:
        c.close()
    report("idle connections from one host", "5,000 connections, nothing sent",
           "%d kept (idle), %d answered 503" % (accepted, refused), m)

    # 6. Slow bodies.
    socks = []
    with Meanwhile(s, key) as m:
        t0 = time.time()
        for _ in range(250):
            c = socket.socket()
            c.bind(("127.0.0.5", 0))
            c.connect(("127.0.0.1", s.port))
            c.sendall(b"POST " + API.encode() + b"submitchallenge HTTP/1.1\r\nHost: x\r\nContent-Length: 60000\r\n\r\n"
                      + b"x" * 100)
            socks.append(c)
        closed = 0
        for c in socks:
            c.settimeout(max(0.1, 15 - (time.time() - t0)))
            try:
                if c.recv(100) == b"":
                    closed += 1
            except (socket.timeout, ConnectionResetError):
                pass
        waited = time.time() - t0
    for c in socks:
        c.close()
    report("slow bodies", "250 bodies of 60,000 bytes stalled after 100",
           "%d closed within %.1f s (408 body too slow)" % (closed, waited), m)

    # 12. Transfer codings.
    c = socket.create_connection(("127.0.0.1", s.port))
    c.sendall(b"POST " + API.encode() + b"submitchallenge HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: gzip\r\n"
              b"Connection: close\r\n\r\nAPIKey=0")
    line = c.recv(100).split(b"\r\n")[0].decode()
    c.close()
    print("| unknown transfer coding | `Transfer-Encoding: gzip` | %s | - | - |" % line)

    # 5. Pokes.
    target, tkey = guest(s, "Guest_000002")
    codes = {}
    with Meanwhile(s, key) as m:
        c = s.connection("127.0.0.6")
        for _ in range(3000):
            c.request("GET", API + "poke?APIKey=%s&pokeUserId=%s&msg=hi&limit=0" % (key, target))
            r = c.getresponse()
            r.read()
            codes[r.status] = codes.get(r.status, 0) + 1
        c.close()
    st, body = s.get("/sandbox/push?APIKey=%s" % tkey)
    queued = body.count('"kind":"poke"')
    report("pokes with limit=0", "3,000 pokes at one target", ", ".join(
        "%d x %d" % (n, st) for st, n in sorted(codes.items())) + "; %d queued for the target" % queued, m)

    # 11. Client text in the log.
    with open(s.log.name, "rb") as f:
        before = len(f.read())
    config = '{"Questions":[%s]}' % ",".join(
        '{"question":"What is %d + %d?","Answer_A":"%d","Answer_B":"7","Answer_C":"8","Answer_D":"9",'
        '"CorrectAnswer":"%d","ImagePath":""}' % (i, i, 2 * i, 2 * i) for i in range(6))
    with Meanwhile(s, key) as m:
        t0 = time.time()
        for i in range(300):
            c = s.connection("127.0.0.7")
            c.request("POST", API + "submitchallenge",
                      body="APIKey=%s&challengeId=&opponentUserId=%s&turnId=%s&difficultyId=2&categoryId=4&gameConfig=%s"
                           "&userConfig=&score=300&wonBy=&status=1" % (key, target, target, q(config)),
                      headers={"Content-Type": "application/x-www-form-urlencoded"})
            r = c.getresponse()
            game = re.search(r'"challengeId":"(\d+)"', r.read().decode())
            c.close()
            if not game:
                continue
            c = s.connection("127.0.0.7")
            c.request("POST", API + "submitchallenge",
                      body="APIKey=%s&challengeId=%s&opponentUserId=%s&turnId=%s&difficultyId=2&categoryId=4&score=100"
                           "&wonBy=%s&status=1&gameConfig=&userConfig=" % (tkey, game.group(1), me, target, "9" * 60000),
                      headers={"Content-Type": "application/x-www-form-urlencoded"})
            c.getresponse().read()
            c.close()
        took = time.time() - t0
    with open(s.log.name, "rb") as f:
        grown = len(f.read()) - before
    report("60,000-byte wonBy", "300 answers, each claiming a 60,000-byte winner",
           "log grew %d bytes in %.1f s (%.0f bytes/s)" % (grown, took, grown / took), m)

    # 7. Costly reads in a loop (with the server's rate limits).
    costly_flood(s, key, "rate limits on")

    # 4. Quotas: what one client's loops leave in the database.
    db = os.path.join(os.path.dirname(s.log.name), "q.db")
    opponent, _ = guest(s, "Guest_000003")
    _, player = guest(s, "Guest_000004")  # a submission bucket of its own, full
    fid = "100012345678902"
    token = q(s.token(fid, "Fay"))
    loops = [
        ("new games in a loop", "3,000 new games from one guest at one opponent", lambda c: c.request(
            "POST", API + "submitchallenge",
            body="APIKey=%s&challengeId=&opponentUserId=%s&turnId=%s&difficultyId=2&categoryId=4&gameConfig=%s"
                 "&userConfig=&score=300&wonBy=&status=1" % (player, opponent, opponent, q(config)),
            headers={"Content-Type": "application/x-www-form-urlencoded"})),
        ("Facebook sign-ins in a loop", "3,000 sign-ins of one Facebook account", lambda c: c.request(
            "GET", API + "signin?userId=&facebookId=%s&name=Fay&gender=f&facebookThumbnail=&androidPushId=1"
                         "&accessToken=%s" % (fid, token))),
    ]
    for name, sent, send in loops:
        b0, r0 = live_db(db)
        codes = {}
        with Meanwhile(s, key) as m:
            c = s.connection("127.0.0.10")
            for _ in range(3000):
                send(c)
                r = c.getresponse()
                r.read()
                codes[r.status] = codes.get(r.status, 0) + 1
            c.close()
        b1, r1 = live_db(db)
        rows = ", ".join("%s %+d" % (t, r1[t] - r0[t]) for t in r1 if r1[t] != r0[t])
        report(name, sent, ", ".join("%d x %d" % (n, st) for st, n in sorted(codes.items())) +
               "; database %+.0f KB (%s)" % ((b1 - b0) / 1024, rows), m)

    # 13. A picture elsewhere than the picture hosts.
    tracker = "https://tracker.example/pixel.png?viewer=1"
    fid = "100012345678903"
    s.get(API + "signin?userId=&facebookId=%s&name=Tess&gender=f&facebookThumbnail=%s&androidPushId=1&accessToken=%s"
          % (fid, q(tracker), q(s.token(fid, "Tess"))), "127.0.0.11")
    _, body = s.get(API + "getfacebookuserdetails?APIKey=%s&facebookId=%s" % (key, fid))
    shown = re.search(r'"facebookThumbnail":"([^"]*)"', body)
    print("| picture on another host | a Facebook sign-in with `%s` | shown to others: `%s` | - | - |"
          % (tracker, shown.group(1) if shown else body))

    # 8. The health check while the database refuses writes, then with its file replaced.
    w = sqlite3.connect(db, timeout=30)
    w.execute("CREATE TRIGGER refuse_writes BEFORE UPDATE ON health_checks BEGIN SELECT RAISE(ABORT, 'refused'); END")
    w.commit()
    with Meanwhile(s, key) as m:
        refused = [s.get("/healthz")[0] for _ in range(20)]
    w.execute("DROP TRIGGER refuse_writes")
    w.commit()
    w.close()
    again = s.get("/healthz")[0]
    report("writes refused", "20 `/healthz` while a trigger refuses the check's write (reads still answer)",
           "%s; %d once writes go through again" % (", ".join("%d x %d" % (refused.count(st), st)
                                                               for st in sorted(set(refused))), again), m)
    copy = db + ".copy"
    shutil.copyfile(db, copy)
    os.rename(copy, db)
    print("| file replaced | the database file replaced by a copy of itself under the server | `/healthz` %d | - | - |"
          % s.get("/healthz")[0])
    print("\nserver peak RSS over the run (VmHWM): %.1f MB" % (rss_kb(s.proc.pid, "VmHWM") / 1024))


if __name__ == "__main__":
    main()
