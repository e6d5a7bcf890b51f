#!/usr/bin/python3
"""Screenshots of the program under Xvfb, made from a fixture campaign, as a person would see it.

usage: tools/screenshots.py [--build build] [--out DIR] [--docs] [--loop]
For each screen size (1280x800, 1366x768, 1600x1000, 1920x1080, and 2560x1600 at QT_SCALE_FACTOR=2)
it starts a private Xvfb of that size, starts the program, opens the fixture campaign with Ctrl+O and
shows its first site, and saves main-WxH.png in DIR; at 1600x1000 it also starts an import of a large
report and saves import-1600x1000.png while it runs. With --docs the two README pictures are written,
reduced in colours, to docs/. With --loop it shows instead the review loop as a person works it, under
openbox at 1366x768 and 1600x1000: Auto Launch and Clipboard ticked (the browser replaced by a stand-in
that opens nothing), the first site shown and the clipboard manager beside it, saved as loop-WxH.png.
Needs xvfb, xdotool, imagemagick and python3-xlib (and pngquant for --docs);
the window search comes from ../shared/tools/xapp.py when it is there.
"""
import argparse, os, random, shutil, sqlite3, subprocess, sys, tempfile, time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(ROOT, '..', 'shared', 'tools'))
try:
    from xapp import find, close_window
except ImportError:  # the same search, for a clone without the shared tools beside it
    def find(disp, title):
        from Xlib import X
        stack = [disp.screen().root]
        while stack:
            w = stack.pop()
            try:
                if w.get_wm_name() == title and w.get_attributes().map_state == X.IsViewable:
                    return w
                stack.extend(w.query_tree().children)
            except Exception:
                pass
        return None
    close_window = None

HEADER = ('"found_date","source_url","source_domain","source_tld","destination_url","link_tag","anchor_text",'
          '"link_page_title","link_img_alt","link_title","link_age_days","link_count_internal",'
          '"link_count_external","link_count_ratio","link_position","flag_meta_nofollow","flag_meta_noindex",'
          '"flag_new_window","flag_rel_nofollow","flag_rel_noreferrer","flag_within_noscript"\n')
WORDS = ('garden tools review daily craft kitchen travel photo cycling bakery music studio home repair '
         'vintage outdoor coffee design books local market health yoga pets code maker').split()


def report(path, count, seed):
    rnd = random.Random(seed)
    with open(path, 'w') as f:
        f.write(HEADER)
        for i in range(count):
            domain = '%s%s%d.%s' % (rnd.choice(WORDS), rnd.choice(WORDS), i, rnd.choice(['com', 'org', 'net', 'io']))
            f.write('"2024-%02d-%02d","http://%s/links","%s","com","http://mine.example/","a","%s %s","t","","",'
                    '"%d","1","2","0.5","3","n","n","n","%s","n","n"\n'
                    % (1 + i % 12, 1 + i % 28, domain, domain, rnd.choice(WORDS).title(), rnd.choice(WORDS),
                       30 + i % 900, rnd.choice('ny')))


def make_campaign(program, work):
    csv = os.path.join(work, 'sites.csv')
    report(csv, 240, 1)
    vtc = os.path.join(work, 'garden-shop.vtc')
    subprocess.run([os.path.join(program, 'vantorel-cli'), '--program-dir', program, 'import', vtc, csv],
                   check=True, stdout=subprocess.DEVNULL)
    db = sqlite3.connect(vtc)
    rows = db.execute('SELECT ID FROM links ORDER BY SourceDomain COLLATE NOCASE').fetchall()
    rnd = random.Random(2)
    for n, (rid,) in enumerate(rows):
        if n % 5 == 4:
            continue  # some sites not looked up yet
        db.execute('UPDATE links SET Alexa=?, Backlinks=?, Reach=?, Delta=?, Description=?, FoundKeyText=? '
                   'WHERE ID=?', (rnd.randint(2000, 900000), rnd.randint(10, 90000), '%.1f' % rnd.uniform(1, 90),
                                  '%+d%%' % rnd.randint(-40, 40),
                                  'A small independent site about %s and %s.' % (rnd.choice(WORDS), rnd.choice(WORDS)),
                                  rnd.choice([1, 0, 1, -2]), rid))
    first = rows[0][0]
    db.execute('UPDATE links SET Notes=? WHERE ID=?',
               ('Contact form on the About page; the editor answers within a week.\nAsked for a listing in '
                'their resources section.', first))
    db.commit()
    db.close()
    big = os.path.join(work, 'majestic-export.csv')
    report(big, 600000, 3)
    return vtc, big


def xdo(display, *args):
    subprocess.run(['xdotool'] + list(args), env=dict(os.environ, DISPLAY=display), check=False,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


def shoot(display, path):
    subprocess.run(['import', '-display', display, '-window', 'root', path], check=True,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    print('screenshot: %s' % path, flush=True)


def session(program, size, scale, vtc, big, out, with_import, loop=None):
    from Xlib import display as xdisplay
    w, h = size
    n = next(i for i in range(150, 250) if not os.path.exists('/tmp/.X11-unix/X%d' % i))
    dname = ':%d' % n
    xvfb = subprocess.Popen(['Xvfb', dname, '-screen', '0', '%dx%dx24' % (w, h), '-nolisten', 'tcp'],
                            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    app = None
    wm = None
    try:
        for _ in range(100):
            if os.path.exists('/tmp/.X11-unix/X%d' % n):
                break
            time.sleep(0.05)
        env = dict(os.environ, DISPLAY=dname, QT_QPA_PLATFORM='xcb')
        if loop:
            wm = subprocess.Popen(['openbox', '--sm-disable'], env=env, stdout=subprocess.DEVNULL,
                                  stderr=subprocess.DEVNULL)
            time.sleep(1)
            # The site "opens in the browser" through a stand-in that opens nothing.
            env['PATH'] = loop + os.pathsep + env.get('PATH', '')
        if scale != 1:
            env['QT_SCALE_FACTOR'] = str(scale)
        app = subprocess.Popen([os.path.join(program, 'vantorel')], cwd=program, env=env,
                               stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        disp = xdisplay.Display(dname)
        win = None
        for _ in range(150):
            win = find(disp, 'Vantorel')
            if win:
                break
            time.sleep(0.2)
        if not win:
            raise RuntimeError('the main window never appeared at %dx%d' % (w, h))
        time.sleep(6.5)  # the splash stays up for five seconds
        wid = str(win.id)
        xdo(dname, 'windowfocus', '--sync', wid)
        xdo(dname, 'key', 'ctrl+o')
        time.sleep(1.5)
        xdo(dname, 'type', '--delay', '5', vtc)
        xdo(dname, 'key', 'Return')
        time.sleep(2)
        xdo(dname, 'key', 'Return')  # the "Campaign Opened" message
        time.sleep(0.5)
        xdo(dname, 'windowfocus', '--sync', wid)
        xdo(dname, 'key', 'ctrl+f')
        for key in ('Tab', 'Tab', 'Tab', 'Down'):
            xdo(dname, 'key', key)
            time.sleep(0.2)
        time.sleep(1)
        tag = '%dx%d' % (w, h) + ('@%g' % scale if scale != 1 else '')
        if loop:
            time.sleep(1.5)
            shoot(dname, os.path.join(out, 'loop-%s.png' % tag))
            return
        shoot(dname, os.path.join(out, 'main-%s.png' % tag))
        if with_import:
            # Import Backlinks is the first button of the second ribbon group; the groups collapse
            # from the right, so at this width it sits where the first shot showed it.
            xdo(dname, 'mousemove', str(with_import[0]), str(with_import[1]))
            xdo(dname, 'click', '1')
            time.sleep(1.5)
            xdo(dname, 'type', '--delay', '5', big)
            xdo(dname, 'key', 'Return')
            time.sleep(1.2)
            shoot(dname, os.path.join(out, 'import-%s.png' % tag))
        if close_window:
            close_window(disp, win)
            time.sleep(1)
    finally:
        if app and app.poll() is None:
            app.terminate()
            try:
                app.wait(timeout=5)
            except subprocess.TimeoutExpired:
                app.kill()
        if wm:
            wm.terminate()
            wm.wait(timeout=5)
        xvfb.terminate()
        xvfb.wait(timeout=5)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument('--build', default=os.path.join(ROOT, 'build'))
    ap.add_argument('--out', default=os.path.join(ROOT, 'build', 'screenshots'))
    ap.add_argument('--import-at', default='407,70', help='where Import Backlinks sits at 1600x1000')
    ap.add_argument('--docs', action='store_true')
    ap.add_argument('--loop', action='store_true', help='the review loop under openbox, with the clipboard manager')
    a = ap.parse_args()
    os.makedirs(a.out, exist_ok=True)
    work = tempfile.mkdtemp(prefix='vantorel-shots-')
    try:
        program = os.path.join(work, 'program')
        os.makedirs(program)
        for exe in ('vantorel', 'vantorel-cli'):
            shutil.copy2(os.path.join(a.build, 'bin', exe), program)
        vtc, big = make_campaign(program, work)
        if a.loop:
            stand_in = os.path.join(work, 'bin')
            os.makedirs(stand_in)
            with open(os.path.join(stand_in, 'xdg-open'), 'w') as f:
                f.write('#!/bin/sh\nexit 0\n')
            os.chmod(os.path.join(stand_in, 'xdg-open'), 0o755)
            # Auto Launch and Clipboard ticked, the manager never placed: its default place.
            with open(os.path.join(program, 'settings.txt'), 'w', newline='') as f:
                f.write('\r\n'.join(['0', '1', '1', '1', '1', '-1', '-1', '-1', '-1', '1']) + '\r\n')
            for size in ((1366, 768), (1600, 1000)):
                session(program, size, 1, vtc, big, a.out, None, loop=stand_in)
            return
        # Auto Launch off: showing a site must not start a browser or float the clipboard manager.
        with open(os.path.join(program, 'settings.txt'), 'w', newline='') as f:
            f.write('\r\n'.join(['0', '0', '1', '1', '1', '-1', '-1', '-1', '-1', '1']) + '\r\n')
        importer = tuple(int(v) for v in a.import_at.split(','))
        for size, scale in (((1280, 800), 1), ((1366, 768), 1), ((1600, 1000), 1), ((1920, 1080), 1),
                            ((2560, 1600), 2)):
            session(program, size, scale, vtc, big, a.out, importer if size == (1600, 1000) else None)
        if a.docs:
            docs = os.path.join(ROOT, 'docs')
            for name, src in (('main-window.png', 'main-1600x1000.png'), ('import-window.png', 'import-1600x1000.png')):
                subprocess.run(['pngquant', '--force', '--quality', '40-70', '--output', os.path.join(docs, name),
                                os.path.join(a.out, src)], check=True)
                print('docs: %s %d KB' % (name, os.path.getsize(os.path.join(docs, name)) // 1024))
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == '__main__':
    main()
