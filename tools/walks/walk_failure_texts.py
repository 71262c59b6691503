#!/usr/bin/python3
"""Walk: failures read in the program's words. The database refuses a registration (a trigger put in
from outside answers as SQLite does for a full disk, then for a number already taken): "新病人" with a
name and "确定" shows what failed and what to do, the database's own text on a line after it, and the
form keeps what was typed. The calling server is switched on at a port where nothing listens: the
message names the calling system and its address, says what to do, and puts the system's text last.
Usage (from the worktree, after the build):
    /usr/bin/python3 tools/walks/walk_failure_texts.py [build] [work folder]"""
import os, re, socket, sqlite3, sys, time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import walklib as w  # noqa: E402

build, base, site, root, shots, svc = w.setup("/tmp/walk-failure-texts")
check = w.Checks()
database = os.path.join(site, "data", "scopedesk.db")

# A port nobody listens on, for the calling server.
probe = socket.socket()
probe.bind(("127.0.0.1", 0))
dead_port = probe.getsockname()[1]
probe.close()
ini = os.path.join(site, "VQset.ini")
with open(ini, encoding="utf-8") as f:
    text = f.read()
text = re.sub(r"\[登记\]\n", "", text)
text += "\n[登记]\n叫号屏启用=1\n叫号屏ip=127.0.0.1\n叫号屏port=%d\n" % dead_port
with open(ini, "w", encoding="utf-8") as f:
    f.write(text)


def refuse(reason):
    db = sqlite3.connect(database)
    db.execute("DROP TRIGGER IF EXISTS refuse")
    db.execute("CREATE TRIGGER refuse BEFORE INSERT ON 病人信息 BEGIN SELECT RAISE(ABORT, '%s'); END" % reason)
    db.commit()
    db.close()


def program_words_first(message, driver):
    lines = message.split("\n") if message else []
    return (len(lines) == 2 and "：" in lines[0] and not re.search(r"[A-Za-z]{3}", lines[0])
            and lines[1].startswith("数据库信息：") and driver in lines[1])


try:
    r = w.Run(build, site, shots)
    try:
        r.login()
        time.sleep(3)
        message, box = w.alert_text(r, timeout=15)
        print("calling server:", message)
        r.shot("01-calling-server")
        check("the calling server's failure names the calling system and its address",
              message is not None and message.startswith("无法连接叫号系统 (127.0.0.1:%d)：" % dead_port))
        check("it says what to do, the system's text last",
              message is not None and "请检查叫号系统是否已启动" in message and
              message.split("\n")[-1].endswith("(错误代码 0)"))
        if box is not None:
            w.answer(r, box, "OK", "确定")

        for n, (reason, advice) in enumerate([
                ("database or disk is full", "数据库所在的磁盘已满"),
                ("UNIQUE constraint failed: 病人信息.pid", "数据库中已有相同的记录")]):
            refuse(reason)
            try:
                w.register(r, "赵敏", 40)
            except Exception as e:  # noqa: BLE001
                print("register:", e)
            message, box = w.alert_text(r, skip=("增加病人资料",), timeout=15)
            print("refusal:", message)
            r.shot("%02d-refused" % (n + 2))
            check("'%s' says what failed and what to do" % reason,
                  message is not None and message.startswith("保存病人信息失败：" + advice))
            check("'%s' puts the database's text after it, on its own line" % reason,
                  program_words_first(message, reason))
            if box is not None:
                w.answer(r, box, "OK", "确定")
            dlg = r.find("dialog", "增加病人资料")
            check("the form keeps the name typed", r.text_of(r.find("text", "姓名", dlg)) == "赵敏")
            r.press("push button", "取消", dlg)
            time.sleep(1)
        db = sqlite3.connect(database)
        check("nothing was written", db.execute("SELECT count(*) FROM 病人信息 WHERE 姓名 = '赵敏'").fetchone()[0] == 0)
        db.close()
    finally:
        r.close(wait=False)
finally:
    w.stop(svc)
sys.exit(0 if check.ok else 1)
