#!/usr/bin/env python3
"""How fast one client can make the reference server's database grow, on loopback: one
guest looping new games at one opponent, Facebook sign-ins of one account, guest sign-ins,
and new games while the target never fetches its pushes. The live bytes of the SQLite file
(pages in use, read beside the server) and the rows of each table are taken before and
after each loop. The figures go into docs/reliability.md ("Server under attack", item 4).

    bench/growth_bench.py [BUILD_DIR ...]   (default build/release; each needs quorvix_server)

Every loop runs SECONDS (default 10) on one kept-alive connection with the rate limits off
(--signin-rate 0 --submit-rate 0: what the quotas bound by themselves; the limits then cut
each loop to a burst of 60 and 60 a minute) and stops by itself; each build gets a server of
its own on a fresh database, stopped at the end. Give two build directories to compare a
server before a change with one after.
"""

import http.client
import os
import re
import sqlite3
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import attack_bench  # noqa: E402  (its server runner and helpers)

ROOT = attack_bench.ROOT
API = attack_bench.API
SECONDS = float(os.environ.get("SECONDS_PER_LOOP", "10"))
TABLES = ["users", "sessions", "challenges", "push_messages", "submissions", "pokes"]


def live(db):
    c = sqlite3.connect("file:%s?mode=ro" % db, uri=True, timeout=30)
    try:
        size = c.execute("PRAGMA page_size").fetchone()[0]
        used = c.execute("PRAGMA page_count").fetchone()[0] - c.execute("PRAGMA freelist_count").fetchone()[0]
        rows = {t: c.execute("SELECT COUNT(*) FROM %s" % t).fetchone()[0] for t in TABLES}
        return used * size, rows
    finally:
        c.close()


def game_config():
    # Ten questions of the longest texts the server takes, as a player who wants to fill the
    # disk would send them.
    return '{"Questions":[%s]}' % ",".join(
        '{"question":"%s","Answer_A":"%s","Answer_B":"%s","Answer_C":"%s","Answer_D":"%s",'
        '"CorrectAnswer":"%s","ImagePath":""}' % ("Q%d " % i + "x" * 390, "a" * 64, "b" * 64, "c" * 64, "d" * 64, "a" * 64)
        for i in range(10))


def loop(s, name, request):
    """Sends request(i) on one connection for SECONDS; returns (name, requests, answered 200)."""
    c = s.connection("127.0.0.7")
    t0, n, ok = time.time(), 0, 0
    while time.time() - t0 < SECONDS:
        method, target, body = request(n)
        headers = {"Content-Type": "application/x-www-form-urlencoded"} if body else {}
        try:
            c.request(method, target, body=body, headers=headers)
            r = c.getresponse()
            r.read()
            ok += r.status == 200
        except (OSError, http.client.HTTPException):
            c.close()
            c = s.connection("127.0.0.7")
        n += 1
    c.close()
    return n, ok, time.time() - t0


def run(build, work):
    attack_bench.SERVER = os.path.join(build, "Server", "quorvix_server")
    if not os.access(attack_bench.SERVER, os.X_OK):
        sys.exit("no %s: cmake --build %s --target quorvix_server" % (attack_bench.SERVER, build))
    s = attack_bench.Server(work, ["--signin-rate", "0", "--submit-rate", "0", "--poke-rate", "0"])
    db = os.path.join(work, "q.db")
    try:
        me, key = attack_bench.guest(s, "Guest_000001")
        other, okey = attack_bench.guest(s, "Guest_000002")
        config = attack_bench.q(game_config())
        fid = "100012345678901"
        token = attack_bench.q(s.token(fid, "Fay"))
        loops = [
            ("new games at one opponent", lambda i: (
                "POST", API + "submitchallenge",
                "APIKey=%s&challengeId=&opponentUserId=%s&turnId=%s&difficultyId=2&categoryId=4&gameConfig=%s"
                "&userConfig=&score=300&wonBy=&status=1" % (key, other, other, config))),
            ("Facebook sign-ins of one account", lambda i: (
                "GET", API + "signin?userId=&facebookId=%s&name=Fay&gender=f&facebookThumbnail=&androidPushId=1"
                "&accessToken=%s" % (fid, token), None)),
            ("guest sign-ins", lambda i: (
                "GET", API + "signin?userId=&facebookId=&gender=&name=Guest_%06d&facebookThumbnail=&iosPushId=1"
                % (i % 1000000), None)),
        ]
        for name, request in loops:
            b0, r0 = live(db)
            n, ok, took = loop(s, name, request)
            b1, r1 = live(db)
            grown = ", ".join("%s %+d" % (t, r1[t] - r0[t]) for t in TABLES if r1[t] != r0[t])
            print("| %s | %d requests (%d answered 200) in %.1f s | %.2f MB/s (%+.1f MB) | %s |"
                  % (name, n, ok, took, (b1 - b0) / took / 1e6, (b1 - b0) / 1e6, grown))
    finally:
        s.stop()


def main():
    builds = sys.argv[1:] or [os.path.join(ROOT, "build", "release")]
    for build in builds:
        print("\n%s" % build)
        print("| loop | sent | database growth (live pages) | rows |")
        print("|---|---|---|---|")
        with tempfile.TemporaryDirectory(prefix="qvgrowth.") as work:
            run(build, work)


if __name__ == "__main__":
    main()
