#!/usr/bin/python3
"""Walk: the case archive on a site of 200,000 examinations over three years. The demo site's
database is filled before the start; "已检列表" opens on today; the preset "一年" and "查询" search
the year (about 66,700 cases): the time until the count line changes and the program's resident
memory before and after are measured. The count line names the cases found and the newest ones listed; the
list's last row is shown; "打印报表" -> "常规报表" -> "打印常规报表" previews the listed cases, with the
memory measured again. Usage (from the worktree, after the build):
    /usr/bin/python3 tools/walks/walk_archive_200k.py [build] [work folder]"""
import datetime, os, re, sqlite3, sys, time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import walklib as w  # noqa: E402

STUDIES = 200000
build, base, site, root, shots, svc = w.setup("/tmp/walk-archive-200k")
check = w.Checks()


def fill():
    """200,000 examinations of this room's type, one every 7.9 minutes over the three years up to
    today, each with a findings text of about 300 characters."""
    db = sqlite3.connect(os.path.join(site, "data", "scopedesk.db"))
    findings = ("食管：黏膜光滑，血管纹理清晰，齿状线清楚。贲门：开闭正常。胃底：黏液湖清，黏膜未见异常。"
                "胃体：黏膜充血水肿，皱襞正常。胃角：弧度存在，黏膜光滑。胃窦：黏膜红白相间，以红为主，"
                "散在点片状糜烂，蠕动良好。幽门：圆，开闭好。十二指肠球部及降部：未见异常。") * 2
    diagnoses = ["慢性浅表性胃炎", "十二指肠球部溃疡(A1期)", "反流性食管炎(LA-A级)", "胃息肉"]
    end = datetime.datetime.combine(datetime.date.today(), datetime.time(17, 0))
    start = end - datetime.timedelta(days=3 * 365)
    step = (end - start) / STUDIES
    cur = db.cursor()
    first_pid = (cur.execute("SELECT coalesce(max(pid), 0) FROM 病人信息").fetchone()[0] or 0) + 1
    cur.executemany("INSERT INTO 病人信息 (pid, 姓名, 性别, 年龄, 年龄单位) VALUES (?, ?, ?, ?, '岁')",
                    ((first_pid + i, "病人%06d" % i, "男" if i % 2 else "女", 18 + i % 70)
                     for i in range(STUDIES)))
    cur.executemany(
        "INSERT INTO 检查信息 (pid, 档案号, 检查类型, 站点标识, 检查医生, 检查日期, 内镜所见, 镜下诊断, ImageDir, "
        "LastEditRoom, LastEditDate, capReportstatus, WeriteReportStatus) "
        "VALUES (?, ?, '胃镜', '胃镜一室', '王医生', ?, ?, ?, ?, '胃镜一室', ?, 0, 0)",
        ((first_pid + i, "W%07d" % i, (start + step * i).strftime("%Y-%m-%d %H:%M:%S"), findings,
          diagnoses[i % 4], "\\%s\\%d" % ((start + step * i).strftime("%Y\\%m\\%d"), i),
          (start + step * i).strftime("%Y-%m-%d %H:%M:%S")) for i in range(STUDIES)))
    db.commit()
    # What the window's criteria find: this room's 胃镜 cases with an age of 0 to 100, by day.
    def found(days):
        since = (datetime.date.today() - datetime.timedelta(days=days)).strftime("%Y-%m-%d 00:00:00")
        return db.execute("SELECT count(*) FROM 检查档案 WHERE 站点标识 = '胃镜一室' AND 检查类型 = '胃镜' AND "
                          "年龄 >= 0 AND 年龄 <= 100 AND 检查日期 >= ?", (since,)).fetchone()[0]
    counts = found(365), found(0), db.execute("SELECT count(*) FROM 检查信息").fetchone()[0]
    db.close()
    return counts


def resident_mb(pid):
    with open("/proc/%d/status" % pid) as f:
        for line in f:
            if line.startswith("VmRSS:"):
                return int(line.split()[1]) / 1024
    return -1


def nodes(root):
    """The nodes below root, leaving out the cells of tables: the list holds up to 5,000 rows."""
    try:
        count = root.childCount
    except Exception:  # noqa: BLE001
        return
    for i in range(count):
        try:
            c = root.getChildAtIndex(i)
            yield c
            if c.getRoleName() not in ("table", "tree table"):
                yield from nodes(c)
        except Exception:  # noqa: BLE001
            continue


def top_window(run, name, timeout=60):
    """A top-level window of the program by its title, without looking inside the others."""
    end = time.time() + timeout
    while time.time() < end:
        for i in range(run.app.childCount):
            try:
                c = run.app.getChildAtIndex(i)
                if c.name == name and w.showing(c):
                    return c
            except Exception:  # noqa: BLE001
                continue
        time.sleep(0.3)
    raise LookupError("no window " + name)


def label_text(run, root, prefix):
    for n in nodes(root):
        try:
            if n.getRoleName() == "label" and (n.name or "").startswith(prefix):
                return n.name
        except Exception:  # noqa: BLE001
            continue
    return ""


year, today, total = fill()
print("examinations: %d, found for the last year: %d, for today: %d" % (total, year, today))
try:
    r = w.Run(build, site, shots)
    try:
        r.login()
        pid = r.s.proc.pid
        idle = resident_mb(pid)
        r.s.press(w.find_prefix(r, "menu item", "已检列表"))
        time.sleep(4)
        archive = top_window(r, "病案管理")
        opened = resident_mb(pid)
        r.shot("01-archive-today")
        check("the archive opens on today's %d cases" % today,
              label_text(r, archive, "共查询到 ") == "共查询到 %d 例符合条件的病例" % today)

        preset = None
        for n in nodes(archive):
            try:
                if n.getRoleName() == "combo box" and any((c.name or "") == "一年" for c in nodes(n)):
                    preset = n
                    break
            except Exception:  # noqa: BLE001
                continue
        w.click_node(preset)
        time.sleep(1)
        for k in (116,) * 6 + (36,):  # Down six times to "一年", Return
            w.key(k)
            time.sleep(0.3)
        time.sleep(1)
        search = r.find("push button", "查询", archive)
        before = resident_mb(pid)
        t0 = time.time()
        r.s.press(search)
        said = ""
        while time.time() - t0 < 30:
            said = label_text(r, archive, "共查询到 ")
            if said and not said.startswith("共查询到 %d " % today):
                break
            time.sleep(0.05)
        took = time.time() - t0
        time.sleep(1)
        after = resident_mb(pid)
        r.shot("02-archive-one-year")
        print("count line: %s" % said)
        print("search until the count line changed: %.2f s (polled through the accessibility bus)" % took)
        print("resident: idle %.0f MB, archive open %.0f MB, before the search %.0f MB, after %.0f MB "
              "(growth %.0f MB)" % (idle, opened, before, after, after - before))
        m = re.match(r"共查询到 (\d+) 例符合条件的病例，列出其中最近的 (\d+) 例，请缩小查询条件", said)
        check("the count line names the year's %d cases and the newest 5000 listed" % year,
              m is not None and int(m.group(1)) == year and int(m.group(2)) == 5000)
        check("the search answered within 1 s (%.2f s)" % took, took <= 1.0)
        check("the resident memory grew by at most 100 MB (%.0f MB)" % (after - before), after - before <= 100)

        # The list's last row, by the keyboard: End in the grid.
        grid = r.find("table", root=archive)
        w.click_node(grid)
        time.sleep(0.5)
        w.key(115)  # End
        time.sleep(1)
        r.shot("03-archive-last-row")

        r.press("push button", "打印报表", archive)
        time.sleep(1.5)
        r.shot("04-report-popup")
        for k in (116, 114, 36):  # Down, Right into "常规报表", Return
            w.key(k)
            time.sleep(0.5)
        t0 = time.time()
        view = top_window(r, "报表预览", timeout=120)
        time.sleep(3)
        shown = resident_mb(pid)
        r.shot("05-list-report-preview")
        print("list report preview after %.1f s; resident %.0f MB (%.0f MB above the idle window)" % (
            time.time() - t0, shown, shown - idle))
        check("the list report preview stays far below the 800 MB of before (%.0f MB)" % shown, shown < 400)
        r.press("push button", "关闭", view)
        time.sleep(1)
        r.press("push button", "返回", archive)
        time.sleep(1)
    finally:
        r.close(wait=False)
finally:
    w.stop(svc)
sys.exit(0 if check.ok else 1)
