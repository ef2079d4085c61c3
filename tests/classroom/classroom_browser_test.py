"""The classroom in headless Chromium: a teacher's class file, a student signing in and
answering a lesson in the sandbox, the grade file left in the student's folder, and the
teacher's page with the grade table, the student's files and the CSV download."""

import os
import re
import signal
import shutil
import subprocess
import sys
import tempfile
import unittest
import urllib.error
import urllib.parse
import urllib.request

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "browser"))
from harness import Browser, Key, ZelServe, free_port, wait_for  # noqa: E402

BUILD = os.environ["ZEL_BUILD_DIR"]
ZELSERVE = os.path.join(BUILD, "zelserve")
PASSWORD = "apple tree 7"
# A runner built with AddressSanitizer reserves terabytes of address space up front.
ASAN_MEMORY = "memory_mb = 67108864\n" if os.environ.get("ZEL_SANITIZE") == "1" else ""
CODE = "BLUE-FISH"

QUIZ = """\
.INF 1 (*Your name: *)
@BEG
What is 2+2?
@READ (*Answer: *)
@RIGHT (*4*)
Right.
@WRONG
No.
@END
@GRA FILE=GRADES.TXT
.REC (*Q1 (.)*)
.PAU
"""

SHELL = """\
@SHE (*echo started > STARTED.TXT*)
Back from the shell.
.PAU
"""


class ClassServer(ZelServe):
    """zelserve --class on 127.0.0.1 at a port it picks."""

    def __init__(self, class_file, extra=()):
        super().__init__(ZELSERVE, None, extra, args=["--class", class_file])

    def stop(self):
        super().stop()
        self.log.close()


def make_class(root, programs, storage=""):
    course = os.path.join(root, "quiz")
    os.makedirs(course)
    for name, text in (("QUIZ", QUIZ), ("SHELL", SHELL)):
        with open(os.path.join(course, name + ".ZEL"), "w") as f:
            f.write(text)
    hashed = subprocess.run([ZELSERVE, "hash-password"], input=PASSWORD + "\n", capture_output=True,
                            text=True, check=True).stdout.strip()
    class_file = os.path.join(root, "class.toml")
    with open(class_file, "w") as f:
        f.write(f'name = "Class 4B"\ncode = "{CODE}"\nteacher_password = "{hashed}"\n'
                f'programs = {"true" if programs else "false"}\n'
                '[limits]\ncpu_seconds = 60\n' + ASAN_MEMORY + '[[course]]\nname = "Quiz"\nfolder = "quiz"\n' + storage)
    os.chmod(root, 0o755)
    return class_file


def page_waits(browser):
    return browser.js("return window.zelStats ? window.zelStats.waits : 0;")


def sign_in(browser, server, name, code=CODE):
    browser.go(server.url)
    browser.type_into("#name", name)
    browser.type_into("#code", code)
    browser.cmd("POST", f"/element/{browser.element('#signin')}/click", {})


def text_of(browser, css):
    return browser.js(f"const e = document.querySelector('{css}'); return e ? e.textContent : '';")


class ClassroomTest(unittest.TestCase):
    def setUp(self):
        self.root = tempfile.mkdtemp(prefix="zel-class-")
        self.server = None
        self.browser = None

    def tearDown(self):
        if self.browser:
            self.browser.quit()
        if self.server:
            self.server.stop()
        shutil.rmtree(self.root, ignore_errors=True)

    def start(self, programs=False):
        self.server = ClassServer(make_class(self.root, programs))
        self.browser = Browser()

    def student_folder(self, name):
        students = os.path.join(self.root, "students")
        found = [d for d in os.listdir(students) if d.startswith(name.lower() + "-")]
        self.assertEqual(len(found), 1, os.listdir(students))
        return os.path.join(students, found[0])

    def run_quiz(self, name, answer):
        b = self.browser
        sign_in(b, self.server, name)
        wait_for(lambda: text_of(b, "#student") == name, "the student's page")
        b.go(self.server.url + "play.html?course=quiz&lesson=QUIZ")
        wait_for(lambda: page_waits(b) >= 1, "the name prompt")
        for group in ([*name, Key.ENTER], [*answer, Key.ENTER]):
            before = page_waits(b)
            b.keys(*group)
            wait_for(lambda: page_waits(b) > before, "the lesson to wait again")
        b.keys(Key.ENTER)
        wait_for(lambda: b.js("return !document.getElementById('end').hidden"), "the end screen")

    def test_students_grades_reach_the_teachers_page(self):
        self.start()
        b = self.browser
        # A wrong class code signs no one in.
        sign_in(b, self.server, "Mallory", "WRONG")
        wait_for(lambda: "not right" in text_of(b, "main"), "the refusal")
        self.run_quiz("Anna", "4")
        grades = os.path.join(self.student_folder("Anna"), "quiz", "GRADES.TXT")
        wait_for(lambda: os.path.exists(grades), "the grade file")
        with open(grades, "rb") as f:
            record = f.read()
        self.assertTrue(record.startswith(b"@@@@@@@\r\n"), record)
        self.assertIn(b"\r\nAnna\r\nQ#: 1 TRY: 1 \r\nSUMMARY RIGHT: 1  of  1  =  100 %\r\n", record)
        with open(os.path.join(self.student_folder("Anna"), "quiz", "ZEL-OUT.FIL"), "rb") as f:
            self.assertEqual(f.read(), b"Q1 4\r\n")
        # A second student on the same browser profile, with a wrong answer.
        b.cmd("DELETE", "/cookie")
        self.run_quiz("Bert", "5")

        # The teacher's page is behind the password.
        b.cmd("DELETE", "/cookie")
        with self.assertRaises(urllib.error.HTTPError) as refused:
            urllib.request.urlopen(self.server.url + "teacher/grades.csv", timeout=10)
        self.assertEqual(refused.exception.code, 403)
        b.go(self.server.url + "teacher")
        b.type_into("#password", "not it")
        b.cmd("POST", f"/element/{b.element('#signin')}/click", {})
        wait_for(lambda: "not right" in text_of(b, "main"), "the wrong password refused")
        b.go(self.server.url + "teacher")
        b.type_into("#password", PASSWORD)
        b.cmd("POST", f"/element/{b.element('#signin')}/click", {})
        wait_for(lambda: "Anna" in text_of(b, "#grades"), "the grade table")
        rows = b.js("return [...document.querySelectorAll('#grades tr')].map(r => r.textContent)")
        self.assertEqual(rows[1:], ["Anna100%files", "Bert0%files"], rows)
        now = text_of(b, "#now")
        self.assertIn("AnnaquizQUIZThe lesson has ended.", now)
        csv = b.js("const r = await fetch('/teacher/grades.csv'); return await r.text();"
                   .replace("const r", "return (async () => { const r").replace("r.text();", "r.text(); })();"))
        lines = csv.split("\r\n")
        self.assertEqual(lines[0], "student,course,lesson,file,record,taken,asked,right,percent")
        self.assertTrue(lines[1].startswith("Anna,quiz,QUIZ,GRADES.TXT,1,"), lines)
        self.assertTrue(lines[1].endswith(",1,1,100"), lines)
        self.assertTrue(lines[2].endswith(",1,0,0"), lines)
        # The student's files, read from their folder.
        b.go(self.server.url + "teacher")
        b.cmd("POST", f"/element/{b.element('#grades a')}/click", {})
        wait_for(lambda: "GRADES.TXT" in text_of(b, "main"), "Anna's files")
        self.assertNotIn("QUIZ.ZEL", text_of(b, "main"))  # the course's links are not hers
        b.cmd("POST", f"/element/{b.element('main li a')}/click", {})
        wait_for(lambda: "SUMMARY RIGHT" in b.js("return document.body.textContent") or
                 "Q1 4" in b.js("return document.body.textContent"), "a file's text")

    def teacher_sign_in(self):
        b = self.browser
        b.go(self.server.url + "teacher")
        b.type_into("#password", PASSWORD)
        b.cmd("POST", f"/element/{b.element('#signin')}/click", {})
        wait_for(lambda: b.js("return !!document.getElementById('grades')"), "the teacher's page")

    def test_a_killed_session_and_a_restarted_server(self):
        self.start()
        b = self.browser
        self.run_quiz("Anna", "4")
        b.go(self.server.url + "play.html?course=quiz&lesson=QUIZ")
        wait_for(lambda: page_waits(b) >= 1, "the name prompt")
        started = wait_for(lambda: re.findall(r"Anna in quiz/QUIZ started \(process (\d+)\)", self.server.stderr()),
                           "the session's log line")
        self.assertEqual(len(started), 2)
        os.kill(int(started[1]), signal.SIGKILL)
        wait_for(lambda: b.js("return !document.getElementById('end').hidden"), "the end screen")
        self.assertIn("stopped", text_of(b, "#end"))
        # The student starts again.
        b.go(self.server.url + "play.html?course=quiz&lesson=QUIZ")
        wait_for(lambda: page_waits(b) >= 1, "the lesson to start again")
        b.go(self.server.url)
        # zelserve stopped and started again: the sign-in holds and no result is lost.
        self.server.stop()
        self.server = ClassServer(os.path.join(self.root, "class.toml"))
        b.go(self.server.url)
        wait_for(lambda: text_of(b, "#student") == "Anna", "the student's page after the restart")
        self.teacher_sign_in()
        self.assertIn("Anna100%", text_of(b, "#grades"))
        now = b.js("return [...document.querySelectorAll('#now tr')].map(r => r.textContent)")
        self.assertIn("AnnaquizQUIZThe lesson was stopped (signal 9).", "".join(now))
        # The lesson that ran when the server stopped was ended by it.
        self.assertIn("AnnaquizQUIZThe lesson was stopped (signal 15).", "".join(now))

    def test_the_teacher_sees_a_live_picture_of_the_screen(self):
        self.start()
        sign_in(self.browser, self.server, "Emil")
        wait_for(lambda: text_of(self.browser, "#student") == "Emil", "the student's page")
        self.browser.go(self.server.url + "play.html?course=quiz&lesson=QUIZ")
        wait_for(lambda: page_waits(self.browser) >= 1, "the name prompt")
        teacher = Browser()
        try:
            student, self.browser = self.browser, teacher
            self.teacher_sign_in()
            # The page refreshes itself; the picture comes with the next refresh after it is sent.
            src = wait_for(lambda: teacher.js("const i = document.querySelector('#now img.thumb');"
                                              " return i && i.complete && i.naturalWidth ? i.src : '';"),
                           "the student's screen on the teacher's page")
            self.assertIn("/teacher/thumbnail?student=emil-", src)
        finally:
            self.browser = student
            teacher.quit()

    def test_forms_need_this_servers_origin_and_wrong_codes_count_by_peer(self):
        self.server = ClassServer(make_class(self.root, False, "[signin]\nfailures = 2\n"))
        origin = self.server.url.rstrip("/")

        def post(path, fields, headers):
            request = urllib.request.Request(self.server.url + path, data=urllib.parse.urlencode(fields).encode(),
                                             headers=headers, method="POST")
            try:
                with urllib.request.urlopen(request, timeout=10) as r:
                    return r.status, r.headers
            except urllib.error.HTTPError as e:
                return e.code, e.headers

        right = {"name": "Dora", "code": CODE}
        for headers in ({}, {"Origin": "https://elsewhere.example"}):
            status, answer = post("signin", right, headers)
            self.assertEqual((status, answer.get("Set-Cookie")), (403, None), headers)
        for i in range(2):
            self.assertEqual(post("signin", {"name": "Dora", "code": "RED"},
                                  {"Origin": origin, "X-Forwarded-For": f"198.51.100.{i}"})[0], 403)
        # The class does not trust a proxy: the header changes nothing, the peer waits.
        status, answer = post("signin", right, {"Origin": origin, "X-Forwarded-For": "198.51.100.9"})
        self.assertEqual(status, 429)
        self.assertEqual(answer.get("Retry-After"), "600")
        self.assertEqual(answer.get("X-Content-Type-Options"), "nosniff")

    def test_programs_are_refused_when_the_class_disallows_them(self):
        self.start(programs=False)
        b = self.browser
        sign_in(b, self.server, "Carla")
        wait_for(lambda: text_of(b, "#student") == "Carla", "the student's page")
        b.go(self.server.url + "play.html?course=quiz&lesson=SHELL")
        # The start fails as a missing program's does, and the lesson goes on to its pause.
        wait_for(lambda: page_waits(b) >= 1, "the lesson to go on after the refused program")
        self.assertTrue(b.js("return document.getElementById('end').hidden"))
        self.assertFalse(os.path.exists(os.path.join(self.student_folder("Carla"), "quiz", "STARTED.TXT")))

    def test_programs_run_in_the_sandbox_when_allowed(self):
        self.start(programs=True)
        b = self.browser
        sign_in(b, self.server, "Dora")
        wait_for(lambda: text_of(b, "#student") == "Dora", "the student's page")
        b.go(self.server.url + "play.html?course=quiz&lesson=SHELL")
        started = os.path.join(self.student_folder("Dora"), "quiz", "STARTED.TXT")
        wait_for(lambda: os.path.exists(started), "the program's file in the student's folder")


def as_postgres(argv):
    """The server refuses to run as root: as root it runs as the postgres user."""
    if os.geteuid() == 0:
        return ["setpriv", "--reuid=postgres", "--regid=postgres", "--clear-groups", *argv]
    return argv


class ScratchPostgres:
    """A PostgreSQL cluster in a scratch folder, on a unix socket there only."""

    def __init__(self, root):
        bins = sorted(d for d in os.listdir("/usr/lib/postgresql") if os.path.exists(
            os.path.join("/usr/lib/postgresql", d, "bin", "initdb")))
        assert bins, "no PostgreSQL server (install postgresql)"
        self.bin = os.path.join("/usr/lib/postgresql", bins[-1], "bin")
        self.dir = os.path.join(root, "pg")
        os.makedirs(self.dir)
        if os.geteuid() == 0:
            shutil.chown(self.dir, "postgres", "postgres")
        self.data = os.path.join(self.dir, "data")
        subprocess.run(as_postgres([os.path.join(self.bin, "initdb"), "-D", self.data, "-A", "trust", "-U", "zel",
                                    "--no-sync"]), check=True, capture_output=True, timeout=120)
        subprocess.run(as_postgres([os.path.join(self.bin, "pg_ctl"), "-D", self.data, "-w", "-t", "60",
                                    "-l", os.path.join(self.dir, "log"),
                                    "-o", f"-c listen_addresses='' -k {self.dir} -p 5998 -c fsync=off", "start"]),
                       check=True, capture_output=True, timeout=90)
        self.conninfo = f"host={self.dir} port=5998 user=zel dbname=postgres"

    def stop(self):
        subprocess.run(as_postgres([os.path.join(self.bin, "pg_ctl"), "-D", self.data, "-w", "-t", "60",
                                    "-m", "fast", "stop"]), capture_output=True, timeout=90)


NGINX_CONF = """\
daemon off;
pid {dir}/nginx.pid;
error_log {dir}/error.log;
events {{ worker_connections 256; }}
http {{
  access_log off;
  client_body_temp_path {dir}/body; proxy_temp_path {dir}/proxy; fastcgi_temp_path {dir}/fastcgi;
  uwsgi_temp_path {dir}/uwsgi; scgi_temp_path {dir}/scgi;
  map $http_upgrade $connection_upgrade {{ default upgrade; '' close; }}
  # Sticky: a student's requests and lessons go to the server their sign-in cookie picks.
  upstream classroom {{ hash $cookie_zelstudent consistent; server 127.0.0.1:{one}; server 127.0.0.1:{two}; }}
  server {{
    listen 127.0.0.1:{port};
    location / {{
      proxy_pass http://classroom;
      proxy_http_version 1.1;
      proxy_set_header Upgrade $http_upgrade;
      proxy_set_header Connection $connection_upgrade;
      proxy_set_header Host $http_host;
      proxy_read_timeout 1h;
    }}
  }}
}}
"""


class TwoServersTest(unittest.TestCase):
    """Two zelserve instances of one class behind nginx, sharing one PostgreSQL."""

    def setUp(self):
        self.root = tempfile.mkdtemp(prefix="zel-class2-")
        os.chmod(self.root, 0o755)
        self.stoppers = []
        try:
            pg = ScratchPostgres(self.root)
            self.stoppers.append(pg.stop)
            class_file = make_class(self.root, False, f'[storage]\npostgres = "{pg.conninfo}"\n')
            self.servers = [ClassServer(class_file, ["--instance", name]) for name in ("one", "two")]
            for server in self.servers:
                self.stoppers.append(server.stop)
            ports = [int(s.url.rstrip("/").rsplit(":", 1)[1]) for s in self.servers]
            nginx_dir = os.path.join(self.root, "nginx")
            os.makedirs(nginx_dir)
            port = free_port()
            with open(os.path.join(nginx_dir, "nginx.conf"), "w") as f:
                f.write(NGINX_CONF.format(dir=nginx_dir, one=ports[0], two=ports[1], port=port))
            self.nginx = subprocess.Popen(["nginx", "-p", nginx_dir, "-c", os.path.join(nginx_dir, "nginx.conf")],
                                          stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            self.stoppers.append(self.stop_nginx)
            self.url = f"http://127.0.0.1:{port}/"
            wait_for(self.proxy_answers, "nginx")
            self.browser = Browser()
            self.stoppers.append(self.browser.quit)
        except Exception:
            self.tearDown()
            raise

    def proxy_answers(self):
        try:
            with urllib.request.urlopen(self.url, timeout=2) as r:
                return r.status == 200
        except OSError:
            return False

    def stop_nginx(self):
        self.nginx.terminate()
        try:
            self.nginx.wait(timeout=10)
        except subprocess.TimeoutExpired:
            self.nginx.kill()
            self.nginx.wait()

    def tearDown(self):
        for stop in reversed(self.stoppers):
            stop()
        self.stoppers = []
        shutil.rmtree(self.root, ignore_errors=True)

    def test_students_on_either_server_appear_on_one_teachers_page(self):
        b = self.browser
        server = type("Proxy", (), {"url": self.url})
        names = []
        # New students until both servers have had one (the cookie's hash picks the server).
        for i in range(12):
            name = f"Student{i}"
            names.append(name)
            b.cmd("DELETE", "/cookie")
            sign_in(b, server, name)
            wait_for(lambda: text_of(b, "#student") == name, "the student's page")
            b.go(self.url + "play.html?course=quiz&lesson=QUIZ")
            wait_for(lambda: page_waits(b) >= 1, "the lesson through the proxy")
            logs = [s.stderr() for s in self.servers]
            if all("started" in log for log in logs):
                break
        logs = [s.stderr() for s in self.servers]
        self.assertTrue(all("started" in log for log in logs), logs)
        b.cmd("DELETE", "/cookie")
        b.go(self.url + "teacher")
        b.type_into("#password", PASSWORD)
        b.cmd("POST", f"/element/{b.element('#signin')}/click", {})
        wait_for(lambda: b.js("return !!document.getElementById('now')"), "the teacher's page")
        rows = b.js("return [...document.querySelectorAll('#now tr')].map(r => [...r.cells].map(c => c.textContent))")
        self.assertEqual(sorted({r[0] for r in rows[1:]}), sorted(names))
        self.assertEqual({r[4] for r in rows[1:]}, {"one", "two"})


if __name__ == "__main__":
    unittest.main()
