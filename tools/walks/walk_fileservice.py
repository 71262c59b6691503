#!/usr/bin/python3
"""Walk: register, capture a still, see it arrive in the file service's root, delete the local
examination folder, open the examination by its number and see the still come back in the strip.
The examination is found on the page "检查记录" and opened by a double click on its row. Usage (from the worktree, after tools/build):
    /usr/bin/python3 tools/walks/walk_fileservice.py [build] [work folder]"""
import os, shutil, sys, time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import walklib as w  # noqa: E402

build, base, site, root, shots, svc = w.setup("/tmp/walk-fileservice")
check = w.Checks()
try:
    r = w.Run(build, site, shots)
    try:
        r.login()
        w.register(r, "李秀英", 47)
        w.capture_still(r, "01-captured")
        accnu, parts, local, remote = w.last_exam_folders(site, root)
        print("examination", accnu, "folder", "\\".join(parts))
        print("local:", w.files_below(local))
        print("service root:", w.files_below(remote))
        stills = [f for f in w.files_below(local) if f.endswith(".jpg")]
        check("one still in the local folder", len(stills) == 1)
        check("the still arrived in the service's root", w.files_below(remote) == stills)
        with open(os.path.join(local, stills[0]), "rb") as a, open(os.path.join(remote, stills[0]), "rb") as b:
            check("with the same bytes", a.read() == b.read())

        # Save and end the program, so that the strip starts empty, then drop the folder.
        check("the program ended", w.save_and_quit(r))
        shutil.rmtree(local)
        check("the local folder is gone", not os.path.exists(local))
        r.launch()
        r.login()
        r.shot("02-restarted")
        check("the strip starts empty",
              any(n.startswith("当前已采集 0 幅") for n in r.s.texts(r.app)))

        found = w.open_from_records(r, accnu, "03-record-search")
        print(found)
        check("the search finds today's examination", found == "共检索到了1条记录")
        r.shot("04-reopened")
        r.dump(os.path.join(shots, "tree-04.txt"))
        print("local after the opening:", w.files_below(local) if os.path.isdir(local) else "no folder")
        check("the still came back", os.path.isdir(local) and stills[0] in w.files_below(local))
        counts = [n for n in r.s.texts(r.app) if n.startswith("当前已采集")]
        print(counts[:1])
        check("the strip shows it", bool(counts) and counts[0].startswith("当前已采集 1 幅"))

        # A name condition: part of the name under "Like", then a name nobody has.
        use = r.find("check box", "关键字2")
        r.s.press(use)
        # The condition's column, operator and value follow its check box (a combo box is named by
        # its text once it has one).
        row = [use.parent.getChildAtIndex(i) for i in range(use.parent.childCount)]
        op_box, value_box = row[row.index(use) + 2], row[row.index(use) + 3]
        r.s.type_into(r.find("text", None, op_box), "Like")
        r.s.type_into(r.find("text", None, value_box), "秀")
        r.press("push button", "刷新")
        time.sleep(1.5)
        r.shot("05-name-condition")
        found = [n for n in r.s.texts(r.app) if n.startswith("共检索到了")]
        check("part of the name finds the examination", found[:1] == ["共检索到了1条记录"])
        r.s.type_into(r.find("text", None, value_box), "张")
        r.press("push button", "刷新")
        time.sleep(1.5)
        found = [n for n in r.s.texts(r.app) if n.startswith("共检索到了")]
        check("another name finds nothing", found[:1] == ["共检索到了0条记录"])
        with open(os.path.join(site, "VQset.ini"), encoding="utf-8") as f:
            check("the conditions are remembered", "值1=张" in f.read())
    finally:
        r.close(wait=False)
finally:
    w.stop(svc)
    with open(os.path.join(site, "log", "fileservice.log"), encoding="utf-8") as f:
        print(f.read())
sys.exit(0 if check.ok else 1)
