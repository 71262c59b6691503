#!/usr/bin/python3
"""Walk: register, capture a still, write the findings and diagnosis from the template tree, save,
open the report preview, print to a PDF file through the print dialog, and turn page 1 of the PDF
into a PNG (pdftoppm) to look at. Usage (from the worktree, after tools/build):
    /usr/bin/python3 tools/walks/walk_report.py [build] [work folder]"""
import os, sqlite3, subprocess, sys, time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import walklib as w  # noqa: E402

build, base, site, root, shots, svc = w.setup("/tmp/walk-report")
pdf = os.path.join(base, "report.pdf")
check = w.Checks()
try:
    r = w.Run(build, site, shots)
    try:
        r.login()
        w.write_examination(r, "赵丽华", 52)
        dlg = w.print_report(r, pdf, "02-preview")
        r.shot("03-print-dialog")
        r.press("push button", "打印(P)", dlg)
        time.sleep(6)
        r.shot("04-printed")
        check("the PDF was written", os.path.isfile(pdf) and os.path.getsize(pdf) > 1000)
        db = sqlite3.connect(os.path.join(site, "data", "scopedesk.db"))
        state = db.execute("SELECT ReportState FROM 检查信息 ORDER BY StudyID DESC").fetchone()
        print("ReportState after printing:", state)
        check("the examination is marked printed", state and str(state[0]) in ("1", "True", "true"))
    finally:
        r.close(wait=False)
finally:
    w.stop(svc)
if os.path.isfile(pdf):
    subprocess.run(["pdftoppm", "-png", "-r", "100", "-f", "1", "-l", "1", pdf, os.path.join(shots, "05-pdf-page")],
                   check=True)
    info = subprocess.run(["pdfinfo", pdf], capture_output=True, text=True).stdout
    print(info)
    text = subprocess.run(["pdftotext", "-l", "1", pdf, "-"], capture_output=True, text=True).stdout
    print(text)
    for want in ("示例医院", "赵丽华", "内镜所见", "镜下诊断", "慢性浅表性胃炎", "W2026"):
        check("page 1 reads " + want, want in text)
sys.exit(0 if check.ok else 1)
