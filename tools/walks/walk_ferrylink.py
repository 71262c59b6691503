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
        w.insert_template(r, "胃", "慢性浅表性胃炎")
        r.press("push button", "保存病人")
        time.sleep(2)
        r.press("push button", "打印预览")
        time.sleep(5)
        pv = r.find("dialog", "报告预览")
        r.shot("02-preview")
        r.press("push button", "打印", pv)
        time.sleep(3)
        dlg = r.find("dialog", "打印")
        r.s.type_into(r.find("text", "输出文件(F)：", dlg), pdf)
        r.press("push button", "打印(P)", dlg)
        time.sleep(6)
        r.shot("03-printed")
        check("the PDF was written", os.path.isfile(pdf) and os.path.getsize(pdf) > 1000)

        db = sqlite3.connect(os.path.join(site, "data", "scopedesk.db"))
        folder = db.execute("SELECT ImageDir FROM 检查信息 ORDER BY StudyID DESC").fetchone()[0]
        local = os.path.join(site, "images", *folder.strip("\\").split("\\"))
        remote = os.path.join(root, *folder.strip("\\").split("\\"))
        # The uploads run beside the window; give the last ones a moment.
        for _ in range(20):
            if set(w.files_below(local)) <= set(w.files_below(remote)):
                break
            time.sleep(0.5)
        print("local:", w.files_below(local))
        print("service root:", w.files_below(remote))
        stills = [f for f in w.files_below(local) if f.lower().endswith(".jpg")]
        check("five stills and the page in the local folder", len(stills) >= 6)
        missing = [f for f in w.files_below(local) if f not in w.files_below(remote)]
        check("every local file arrived in the service's root", not missing)
        for f in w.files_below(local):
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
        check("the service log lists " + f, f in service_log)
sys.exit(0 if check.ok else 1)
