#!/usr/bin/python3
"""Walk: files that travel. The examination type's number prefix is "W%0A", which looks like an
escape: a still named with it reaches the file service whole. A phrase of symbols among few Chinese
characters is added to the phrase tree and is the same phrase after a restart. Another room then
edits the still on the service; opening the examination by its number brings the edit, since this
room left its copy as it had it. Usage (from the worktree, after tools/build):
    /usr/bin/python3 tools/walks/walk_outside_files.py [build] [work folder]"""
import os, sqlite3, sys, time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import walklib as w  # noqa: E402


def shown(run, role, name):
    return w.showing_in(run, run.app, role, name)


def shown_after(run, label):
    """The field next to the caption on the page that shows (both phrase pages have one)."""
    lab = shown(run, "label", label)
    kids = [lab.parent.getChildAtIndex(i) for i in range(lab.parent.childCount)]
    return kids[kids.index(lab) + 1]


build, base, site, root, shots, svc = w.setup("/tmp/walk-outside-files")
check = w.Checks()
dbfile = os.path.join(site, "data", "scopedesk.db")
db = sqlite3.connect(dbfile)
db.execute("UPDATE 检查类型 SET 档案号前缀 = 'W%0A' WHERE 检查类型 = '胃镜'")
db.commit()
db.close()
PHRASE = "5μm×3mm ±2°"
tree_file = os.path.join(site, "mod", "胃镜-检查所见.txt")
try:
    r = w.Run(build, site, shots)
    try:
        r.login()
        w.register(r, "李秀英", 47)
        w.capture_still(r, "01-captured")
        accnu, parts, local, remote = w.last_exam_folders(site, root)
        stills = [f for f in w.files_below(local) if f.endswith(".jpg")]
        print("examination", accnu, "local", stills, "service", w.files_below(remote))
        check("one still, its name beginning with the prefix", len(stills) == 1 and stills[0].startswith("W%0A"))
        check("it reached the service under the same name", w.files_below(remote) == stills)
        record = os.path.join(os.path.dirname(local), "." + parts[-1] + ".ferrylink")
        check("the room noted what it sent beside the folder", os.path.isfile(record))

        r.press("page tab", "词条模板")
        time.sleep(1)
        w.click_node(shown(r, "table cell", "模板"))
        r.s.type_into(shown_after(r, "模板标题:"), PHRASE)
        r.s.press(shown(r, "push button", "子"))
        time.sleep(1)
        r.shot("02-phrase-added")
        with open(tree_file, "rb") as f:
            raw = f.read()
        print("tree file", raw)
        check("the tree is written so that it reads back as UTF-8",
              raw == b"\xef\xbb\xbf" + ("模板\r\n\t" + PHRASE + "\r\n").encode("utf-8"))

        check("the program ended", w.save_and_quit(r))

        # Another room edits the still on the service.
        with open(os.path.join(remote, stills[0]), "rb") as f:
            original = f.read()
        edited = original[:-2] + b"\x00\xff\xd9"
        with open(os.path.join(remote, stills[0]), "wb") as f:
            f.write(edited)

        r.launch()
        r.login()
        r.press("page tab", "词条模板")
        time.sleep(1)
        w.click_node(shown(r, "table cell", "模板"))
        time.sleep(0.5)
        r.shot("03-restarted-phrases")
        check("the phrase is the same after the restart", bool(shown(r, "table cell", PHRASE)))

        w.open_from_records(r, accnu)
        r.shot("04-reopened")
        with open(os.path.join(local, stills[0]), "rb") as f:
            now = f.read()
        check("the other room's edit replaced the copy this room had left as it was", now == edited)
        counts = [n for n in r.s.texts(r.app) if n.startswith("当前已采集")]
        check("the strip shows the still", bool(counts) and counts[0].startswith("当前已采集 1 幅"))
    finally:
        r.close(wait=False)
finally:
    w.stop(svc)
    print(w.service_log(site))
    flog = os.path.join(site, "Ferrylink", "runtime", "logs")
    for name in sorted(os.listdir(flog)) if os.path.isdir(flog) else []:
        with open(os.path.join(flog, name), encoding="utf-8") as f:
            print(f.read()[-3000:])
sys.exit(0 if check.ok else 1)
