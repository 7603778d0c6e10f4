#!/usr/bin/python3
"""The plan's HTML page in a browser: headless Chromium reads it, as HTML
(a .html file) and as XML (the same page as .xhtml), and finds the same
chart in both; renders it at two window widths (a wide screen's and a
narrow one's) to PNGs that are pictures and not blank ones; and logs
nothing to its console. xmllint validates the page against its DTD
without the network.

Chromium logs every console message at one severity, whatever its level, so
any console line fails a page: the page has no script, so each would be the
browser's own complaint about it. A control page that logs an error shows
that the check sees one.

  render_in_browser.py --tool build/bin/planfilter [--plans DIR] [--keep DIR]

Exits 77 (skipped) when Chromium or xmllint is absent; the real plans
are left out, saying so, when DIR lacks them.
"""

import argparse
import os
import re
import shutil
import struct
import subprocess
import sys
import tempfile
import zlib

SKIPPED = 77
WINDOWS = ((1400, 900), (700, 900))
# Real plans: bare-id links and critical tasks; links of all four types; baselines.
SHARED_PLANS = ("task-links/task-links-project2013-mpp14.mpp", "task-links/task-links-project98-mpp8.mpp",
                "task-baselines/task-baselines-project2010-mpp14.mpp")

# A task's bar, critical or not.
BAR = r'<rect class="bar[ "]'

failures = []


def fail(what):
    failures.append(what)
    print("FAIL: " + what)


def chromium_command():
    for candidate in (os.environ.get("CHROMIUM"), "chromium", "chromium-browser"):
        if candidate and shutil.which(candidate):
            return shutil.which(candidate)
    return None


def run_chromium(chromium, page, *extra, window=WINDOWS[0]):
    """Chromium's stdout and stderr for the page, in a profile of its own."""
    with tempfile.TemporaryDirectory(prefix="planfilter-chromium-") as profile:
        command = [chromium, "--headless", "--disable-gpu", "--disable-quic", "--no-first-run",
                   "--disable-background-networking", "--disable-component-update", "--disable-sync",
                   "--user-data-dir=" + profile, "--window-size=%d,%d" % window,
                   "--enable-logging=stderr", "--v=0"]
        if os.geteuid() == 0:
            command.append("--no-sandbox")
        command += list(extra) + ["file://" + os.path.abspath(page)]
        done = subprocess.run(command, capture_output=True, text=True, errors="replace", timeout=120)
        return done.stdout, done.stderr


def console_lines(log):
    return [line for line in log.splitlines() if re.search(r":CONSOLE[:(]", line)]


def png_problem(path, window):
    """Why the file is not a rendered picture, or None."""
    if not os.path.exists(path):
        return "no PNG was written"
    with open(path, "rb") as png:
        data = png.read()
    if not data.startswith(b"\x89PNG\r\n\x1a\n"):
        return "not a PNG"
    width, height = struct.unpack(">II", data[16:24])
    if (width, height) != window:
        return "a PNG of %dx%d, not the window's %dx%d" % (width, height, *window)
    pixels, at = b"", 8
    while at < len(data):
        length, kind = struct.unpack(">I4s", data[at:at + 8])
        if kind == b"IDAT":
            pixels += data[at + 8:at + 8 + length]
        at += 12 + length
    # A blank page's rows are one colour; a rendered one's hold many.
    if len(set(zlib.decompress(pixels))) < 16:
        return "the PNG is blank"
    return None


def check_page(chromium, page, label, bars_expected):
    print("page: %s (%s, %d bytes)" % (label, page, os.path.getsize(page)))
    lint = subprocess.run(["xmllint", "--noout", "--valid", "--nonet", page], capture_output=True, text=True)
    if lint.returncode != 0:
        fail("%s: xmllint --valid: %s" % (label, lint.stderr.strip()[:2000]))

    for window in WINDOWS:
        png = "%s-%d.png" % (page, window[0])
        _, log = run_chromium(chromium, page, "--screenshot=" + png, window=window)
        for line in console_lines(log):
            fail("%s at %d px: console: %s" % (label, window[0], line))
        problem = png_problem(png, window)
        if problem:
            fail("%s at %d px: %s" % (label, window[0], problem))

    # The same page read as HTML and as XML has the same marks, and the
    # doctype's internal subset leaves no text behind in either.
    xhtml = page[:-len(".html")] + ".xhtml"
    shutil.copyfile(page, xhtml)
    for path, how in ((page, "HTML"), (xhtml, "XML")):
        dom, log = run_chromium(chromium, path, "--dump-dom")
        for line in console_lines(log):
            fail("%s as %s: console: %s" % (label, how, line))
        if "parsererror" in dom:
            fail("%s as %s: the browser could not parse it" % (label, how))
        bars = len(re.findall(BAR, dom))
        if bars != bars_expected:
            fail("%s as %s: %d bars in the browser's document, %d in the page" % (label, how, bars, bars_expected))
        if "]&gt;" in dom or "<svg" not in dom:
            fail("%s as %s: the doctype's subset shows, or the chart is missing" % (label, how))


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--tool", required=True)
    parser.add_argument("--plans", default="")
    parser.add_argument("--keep", default="", help="leave the pages and pictures in this folder")
    options = parser.parse_args()

    chromium = chromium_command()
    if chromium is None:
        print("skipped: no chromium on PATH (or $CHROMIUM); scripts/install-deps.sh browser installs it")
        return SKIPPED
    if shutil.which("xmllint") is None:
        print("skipped: no xmllint; scripts/install-deps.sh browser installs it")
        return SKIPPED

    work = options.keep or tempfile.mkdtemp(prefix="planfilter-html-")
    os.makedirs(work, exist_ok=True)
    try:
        # The check sees a console error when there is one.
        control = os.path.join(work, "control.html")
        with open(control, "w") as page:
            page.write('<!DOCTYPE html><html><body><p>control</p>'
                       '<script>console.error("planfilter control error")</script></body></html>')
        _, log = run_chromium(chromium, control, "--screenshot=" + control + ".png")
        if not any("planfilter control error" in line for line in console_lines(log)):
            fail("the control page's console error was not seen: the console check sees nothing")

        plans = []
        example = os.path.join(work, "example.mpp")
        subprocess.run([options.tool, "--write-example", example], check=True)
        plans.append(("example plan", example))
        for name in SHARED_PLANS:
            shared = os.path.join(options.plans, name) if options.plans else ""
            if shared and os.path.exists(shared):
                plans.append((os.path.basename(name), shared))
            else:
                print("left out: the real plan %s (no shared plans folder)" % name)

        for label, plan in plans:
            page = os.path.join(work, os.path.splitext(os.path.basename(plan))[0] + ".html")
            subprocess.run([options.tool, "--format", "html", "-o", page, plan], check=True)
            with open(page, encoding="utf-8") as text:
                bars = len(re.findall(BAR, text.read()))
            if bars == 0:
                fail("%s: the page has no bars" % label)
            check_page(chromium, page, label, bars)
    finally:
        if not options.keep:
            shutil.rmtree(work, ignore_errors=True)

    if failures:
        print("%d failure(s)" % len(failures))
        return 1
    print("ok")
    return 0


if __name__ == "__main__":
    sys.exit(main())
