#!/usr/bin/python3
"""Walk: findings that run to two pages, printed to a PDF through the preview; both pages turned into
PNGs (pdftoppm) and read back: each names the patient, the examination number and the page count.
Usage (from the worktree, after tools/build):
    /usr/bin/python3 tools/walks/walk_report_pages.py [build] [work folder]"""
import os, subprocess, sys, time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import walklib as w  # noqa: E402

build, base, site, root, shots, svc = w.setup("/tmp/walk-report-pages")
pdf = os.path.join(base, "report.pdf")
check = w.Checks()
try:
    r = w.Run(build, site, shots)
    try:
        r.login()
        w.register(r, "钱学芳", 61)
        w.insert_template(r, "胃", "慢性浅表性胃炎")
        findings = w.field_after(r, "内镜所见:")
        text = r.text_of(findings)
        r.s.type_into(findings, "\n".join([text] + ["第%d段: 胃窦黏膜充血水肿，可见散在点状糜烂，胃角光滑，幽门圆，开闭好。"
                                                    "十二指肠球部及降部未见异常。" % i for i in range(1, 40)]))
        r.press("push button", "保存病人")
        time.sleep(2)
        dlg = w.print_report(r, pdf, "01-preview-two-pages")
        r.press("push button", "打印(P)", dlg)
        time.sleep(6)
        check("the PDF was written", os.path.isfile(pdf) and os.path.getsize(pdf) > 1000)
    finally:
        r.close(wait=False)
finally:
    w.stop(svc)
if os.path.isfile(pdf):
    info = subprocess.run(["pdfinfo", pdf], capture_output=True, text=True).stdout
    pages = int([l.split()[-1] for l in info.splitlines() if l.startswith("Pages:")][0])
    check("the report has two pages or more", pages >= 2)
    for n in range(1, pages + 1):
        subprocess.run(["pdftoppm", "-png", "-r", "80", "-f", str(n), "-l", str(n), pdf,
                        os.path.join(shots, "%02d-pdf-page" % (n + 1))], check=True)
        text = subprocess.run(["pdftotext", "-f", str(n), "-l", str(n), pdf, "-"], capture_output=True,
                              text=True).stdout
        print("page %d:" % n, text[-300:])
        # pdftotext drops the spaces around the page numbers.
        for want in ("钱学芳", "W2026", "第%d页/共%d页" % (n, pages)):
            check("page %d reads %s" % (n, want), want in text.replace(" ", ""))
sys.exit(0 if check.ok else 1)
