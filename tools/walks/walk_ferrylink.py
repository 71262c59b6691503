#!/usr/bin/python3
"""Walk: register, capture five stills, write the diagnosis from the template tree, save, print the
report to a PDF file through the preview's print dialog, and see every still and the printed page
arrive in the file service's root with the bytes of the local folder (the service log lists each
upload). Usage (from the worktree, after tools/build):
    /usr/bin/python3 tools/walks/walk_ferrylink.py [build] [work folder]"""
import os, sqlite3, sys, time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import walklib as w  # noqa: E402

build, base, site, root, shots, svc = w.setup("/tmp/walk-ferrylink")
pdf = os.path.join(base, "report.pdf")
check = w.Checks()
local = remote = None
try:
    r = w.Run(build, site, shots)
    try:
        r.login()
        w.register(r, "孙桂芳", 58)
        for i in range(5):
            r.press("push button", "采集图像")
            time.sleep(2)
        r.shot("01-five-stills")
        counts = [n for n in r.s.texts(r.app) if n.startswith("当前已采集")]
        print(counts[:1])
        check("the strip counts five", bool(counts) and counts[0].startswith("当前已采集 5 幅"))
        # A machine whose serial port is locked says so about the foot switch; that message is
        # dismissed by its own button, and only it.
        box = r.s.find(r.app, None, None, contains="脚踏开关", timeout=1)
        if box is not None:
            r.press("push button", "确定", box)
            time.sleep(0.5)
        w.insert_template(r, "胃", "慢性浅表性胃炎")
        r.press("push button", "保存病人")
        time.sleep(2)
        dlg = w.print_report(r, pdf, "02-preview")
        r.press("push button", "打印(P)", dlg)
        time.sleep(6)
        r.shot("03-printed")
        check("the PDF was written", os.path.isfile(pdf) and os.path.getsize(pdf) > 1000)

        db = sqlite3.connect(os.path.join(site, "data", "scopedesk.db"))
        folder = db.execute("SELECT ImageDir FROM 检查信息 ORDER BY StudyID DESC").fetchone()[0]
        local = os.path.join(site, "images", *folder.strip("\\").split("\\"))
        remote = os.path.join(root, *folder.strip("\\").split("\\"))
        # What the workstation sends: the stills and the printed page images (the rest of the folder,
        # the report's own files, stays local). The uploads run beside the window; give the last a moment.
        def sent():
            return [f for f in w.files_below(local)
                    if f.lower().endswith(".jpg") and (f.startswith("W") or f.startswith("PrtFmt"))]
        for _ in range(20):
            if set(sent()) <= set(w.files_below(remote)):
                break
            time.sleep(0.5)
        print("local:", w.files_below(local))
        print("service root:", w.files_below(remote))
        stills = [f for f in sent() if f.startswith("W")]
        pages = [f for f in sent() if f.startswith("PrtFmt")]
        check("five stills in the local folder", len(stills) == 5)
        check("the printed page in the local folder", len(pages) >= 1)
        missing = [f for f in sent() if f not in w.files_below(remote)]
        check("every still and page arrived in the service's root", not missing)
        for f in sent():
            if f in w.files_below(remote):
                with open(os.path.join(local, f), "rb") as a, open(os.path.join(remote, f), "rb") as b:
                    check("%s has the same bytes" % f, a.read() == b.read())
    finally:
        r.close(wait=False)
finally:
    w.stop(svc)
    with open(os.path.join(site, "log", "fileservice.log"), encoding="utf-8") as f:
        service_log = f.read()
    print(service_log)
if local and os.path.isdir(local):
    for f in w.files_below(local):
        if f.lower().endswith(".jpg") and (f.startswith("W") or f.startswith("PrtFmt")):
            check("the service log lists " + f, f in service_log)
sys.exit(0 if check.ok else 1)
