#!/usr/bin/env python3
"""The console's prompt at a terminal: the program runs under Wine on a pseudo-terminal and is
typed at as a person would type. Every wait has its own deadline and says what did not come.

    prompt-terminal.py WINE_RUN BUILD_DIR PROGRAM
"""
import os
import pty
import re
import select
import sys
import time

WINE_RUN, BUILD_DIR, PROGRAM = sys.argv[1:4]
DEADLINE_S = 20
ESCAPES = re.compile(rb'\x1b\[([0-9;?]*)([A-Za-z])')


def shown(chunk):
    """The text of terminal output: Wine's console writes runs of spaces as cursor moves."""
    def replace(match):
        if match.group(2) == b'C':
            return b' ' * int(match.group(1) or b'1')
        return b''
    return ESCAPES.sub(replace, chunk)
failures = []


class Terminal:
    def __init__(self, *arguments):
        self.pid, self.fd = pty.fork()
        if self.pid == 0:
            os.execv('/bin/bash', ['bash', WINE_RUN, '--build-dir', BUILD_DIR, '--attached', PROGRAM, *arguments])
        self.seen = b''    # everything shown, without the terminal's escape sequences
        self.mark = 0      # where the next wait starts looking

    def read(self, seconds):
        end = time.time() + seconds
        while time.time() < end:
            ready, _, _ = select.select([self.fd], [], [], 0.05)
            if not ready:
                continue
            try:
                chunk = os.read(self.fd, 65536)
            except OSError:
                return False
            if not chunk:
                return False
            self.seen += shown(chunk)
        return True

    def type(self, keys):
        os.write(self.fd, keys.encode() if isinstance(keys, str) else keys)

    def wait_for(self, text, what):
        """Waits until `text` shows after the mark; moves the mark past it."""
        wanted = text.encode()
        end = time.time() + DEADLINE_S
        open_ = True
        while time.time() < end:
            found = self.seen.find(wanted, self.mark)
            if found >= 0:
                self.mark = found + len(wanted)
                return True
            if not open_:
                break
            open_ = self.read(0.1)
        failures.append(f'{what}: {text!r} did not show within {DEADLINE_S} s; after the mark:\n'
                        f'{self.seen[self.mark:].decode(errors="replace")}')
        return False

    def absent(self, text, seconds, what):
        self.read(seconds)
        if text.encode() in self.seen[self.mark:]:
            failures.append(f'{what}: {text!r} showed:\n{self.seen[self.mark:].decode(errors="replace")}')

    def exit_code(self, what):
        end = time.time() + DEADLINE_S
        while time.time() < end:
            self.read(0.1)
            done, status = os.waitpid(self.pid, os.WNOHANG)
            if done:
                return os.waitstatus_to_exitcode(status)
        failures.append(f'{what}: the program did not end within {DEADLINE_S} s')
        os.kill(self.pid, 9)
        os.waitpid(self.pid, 0)
        return None


def prompt_session():
    t = Terminal('--interactive')
    t.wait_for('> ', 'the first prompt')
    # A statement over several lines.
    t.type('function add(a, b) {\r')
    t.wait_for('... ', 'the continuation prompt after an open block')
    t.type('  return a + b;\r')
    t.wait_for('... ', 'the continuation prompt inside the block')
    t.type('}\r')
    t.wait_for('undefined', 'the function declared')
    t.type('add(2, 3)\r')
    t.wait_for('\n5\r', 'the sum of a function typed over three lines')
    # A timer and a device report come while the prompt waits, without another line typed.
    t.type('setTimeout(function () { console.log("timer " + "fired"); }, 300); 0\r')
    t.wait_for('timer fired', 'a timer while the prompt waits')
    t.type('var p = vantor.embed({}); p.AddEventListener("StateChanged", function (id, state) {'
           ' console.log("state " + state); }); p.LoginDeviceEx("192.0.2.10", 37777, "admin", "demo-admin", 0)\r')
    t.wait_for('state 1', 'the login report while the prompt waits')
    # Ctrl+C cancels the line being typed; the session goes on.
    t.type('abc')
    t.wait_for('abc', 'the typed text echoed')
    t.type('\x03')
    t.absent('(To leave', 0.5, 'Ctrl+C on a line with text')
    t.type('"after " + "cancel"\r')
    t.wait_for('"after cancel"', 'a line after a cancelled one')
    # Ctrl+C interrupts a statement that never ends, once it runs (the echo shows "loop" + "ing").
    t.type('console.log("loop" + "ing"); while (true) {}\r')
    t.wait_for('looping', 'the endless statement started')
    t.type('\x03')
    t.wait_for('Interrupted by Ctrl+C', 'the running statement interrupted')
    t.type('1 + 1\r')
    t.wait_for('\n2\r', 'a statement after the interrupt')
    # History: Up brings back the line before.
    t.type('\x1b[A\r')
    t.wait_for('\n2\r', 'the last line again from the history')
    t.type('.help\r')
    t.wait_for('.exit', 'the commands of .help')
    # Ctrl+C twice at an empty prompt leaves: the instance is destroyed and the books printed.
    t.type('\x03')
    t.wait_for('(To leave, press Ctrl+C again', 'the hint after one Ctrl+C at an empty prompt')
    t.type('\x03')
    t.wait_for('#1 left alive by the page', 'the instance destroyed on leaving')
    t.wait_for('books: live host allocations 0, object references 0, misused host functions 0',
               'the books on leaving')
    code = t.exit_code('leaving with Ctrl+C twice')
    if code not in (None, 0):
        failures.append(f'leaving with Ctrl+C twice: exit code {code}, wanted 0')


def end_of_input():
    t = Terminal('--interactive')
    t.wait_for('> ', 'the first prompt')
    t.type('var kept = 1\r')
    t.wait_for('undefined', 'a line')
    t.type('\x04')
    t.wait_for('books:', 'the books after Ctrl+D')
    code = t.exit_code('leaving with Ctrl+D')
    if code not in (None, 0):
        failures.append(f'leaving with Ctrl+D: exit code {code}, wanted 0')


def interrupted_page():
    page = os.path.join(BUILD_DIR, 'tmp', 'endless-page.js')
    with open(page, 'w') as f:
        f.write('var p = vantor.embed({});\nconsole.log("looping");\nwhile (true) { vantor.pump(5); }\n')
    t = Terminal('Z:' + page)
    t.wait_for('looping', 'the page started')
    t.read(0.3)
    t.type('\x03')
    t.wait_for('interrupted by Ctrl+C', 'the page interrupted')
    t.wait_for('#1 destroy: NPP_Destroy 0', 'the page\'s instance destroyed')
    t.wait_for('books: live host allocations 0', 'the books after the interrupted page')
    code = t.exit_code('the interrupted page')
    if code not in (None, 1):
        failures.append(f'the interrupted page: exit code {code}, wanted 1 (the page did not run through)')


prompt_session()
end_of_input()
interrupted_page()
for failure in failures:
    print('prompt-terminal: ' + failure, file=sys.stderr)
sys.exit(1 if failures else 0)
