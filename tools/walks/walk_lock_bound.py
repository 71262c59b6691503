#!/usr/bin/python3
"""Walk: "保存病人" while another session holds the examination's row, as an operator meets it. A
site on a PostgreSQL cluster of the walk's own; a registration, findings typed; psql takes the row
with SELECT ... FOR UPDATE in an open transaction and keeps it. "保存病人": after the lock bound a
message in the program's words ("数据库忙或没有响应，请稍后重试"), the window answers and keeps the
findings. The other session lets go; "保存病人" writes them.
Usage (from the worktree, after the build):
    SCOPEDESK_WALK_PORT=18505 /usr/bin/python3 tools/walks/walk_lock_bound.py [build] [work folder]
The work folder (default /tmp/walk-lock-bound) gets the cluster, the site, the service root and the
screenshots."""
import os, subprocess, sys, time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import walklib as w  # noqa: E402

NAME = "锁等待"
FINDINGS = "胃窦黏膜充血，另一会话锁住时输入。"

build = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else "build")
base = os.path.abspath(sys.argv[2] if len(sys.argv) > 2 else "/tmp/walk-lock-bound")
pg = w.PgCluster("walk-lock-bound")


def until(cond, timeout=15):
    """Polls cond until it holds or the time is up; its last answer."""
    end = time.time() + timeout
    while not cond() and time.time() < end:
        time.sleep(0.3)
    return cond()


def stored_findings():
    return pg.psql("SELECT coalesce(s.内镜所见, '') FROM 检查信息 s JOIN 病人信息 p ON p.pid = s.pid "
                   "WHERE p.姓名 = '%s'" % NAME)


pg("start")
check = w.Checks()
svc = None
holder = None
try:
    site, root = w.lay_out_site(build, base, pg.site_argument())
    shots = os.path.join(base, "shots")
    svc = w.start_service(build, site, root)
    r = w.Run(build, site, shots)
    try:
        r.login()
        w.register(r, NAME, 40)
        r.s.type_into(w.field_after(r, "内镜所见:"), FINDINGS)
        time.sleep(0.5)
        # Another session takes the row and keeps it until told to let go.
        holder = subprocess.Popen(["psql", "-h", "127.0.0.1", "-p", str(pg.port), "-U", "postgres", "-d", "sdwalk",
                                   "-Atq"], stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
        holder.stdin.write("BEGIN;\nSELECT s.StudyId FROM 检查信息 s JOIN 病人信息 p ON p.pid = s.pid WHERE "
                           "p.姓名 = '%s' FOR UPDATE;\n\\echo held\n" % NAME)
        holder.stdin.flush()
        check("the other session holds the row", holder.stdout.readline().strip().isdigit()
              and holder.stdout.readline().strip() == "held")
        start = time.time()
        r.press("push button", "保存病人")
        try:
            w.showing_in(r, r.app, "alert")
        except LookupError:
            for _ in range(60):
                time.sleep(0.5)
                try:
                    w.showing_in(r, r.app, "alert")
                    break
                except LookupError:
                    continue
        took = time.time() - start
        r.shot("01-busy-message")
        text = w.alert_answer(r, timeout=5)
        print("message after %.1f s:" % took, text)
        check("a message in the program's words", text is not None and "数据库忙或没有响应，请稍后重试" in text)
        check("the save gave up by itself, long before the lock was let go", took < 20)
        r.shot("02-after-the-busy-message")
        with open(os.path.join(pg.folder, "server.log"), encoding="utf-8", errors="replace") as f:
            waits = [l for l in f if "canceling statement due to lock timeout" in l]
        print("statements the server gave up on:", len(waits))
        check("one statement waited and gave up", len(waits) == 1)
        check("the findings typed stay", r.text_of(w.field_after(r, "内镜所见:")) == FINDINGS)
        check("nothing was written under the lock", stored_findings() != FINDINGS)

        holder.stdin.write("ROLLBACK;\n\\q\n")
        holder.stdin.flush()
        holder.wait(timeout=10)
        r.press("push button", "保存病人")
        stored = until(lambda: stored_findings() == FINDINGS)
        box = w.alert_answer(r, timeout=2)
        r.shot("03-saved-after-the-lock")
        check("the save after the lock goes through without a message", box is None)
        check("the findings are stored", stored)
    finally:
        r.close(wait=False)
finally:
    if holder is not None and holder.poll() is None:
        holder.kill()
    w.stop(svc)
    pg("stop")
    pg.remove()

print("ALL CHECKS PASSED" if check.ok else "SOME CHECKS FAILED")
sys.exit(0 if check.ok else 1)
