// The path rules, one table of cases through both hosts that hold them: a page's call to the
// companion (answered path-refused, nothing reaching the stand-in) and the same call from a page of
// the console with --allow-folder (the same answer); links made in the Wine prefix's drive.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { execFile } from 'node:child_process';
import { mkdirSync, rmSync, symlinkSync, writeFileSync } from 'node:fs';
import path from 'node:path';
import { buildDir, open, root, startCompanion, stopCompanion, TEST_ORIGIN, WAIT_MS } from './companion.mjs';

// The fixture, made in the prefix's C: drive: C:\paths-PID\{allowed,outside,real}, links in allowed
// leading to outside, and links to real.
const TOP = `paths-${process.pid}`;
const drive = path.join(buildDir, 'wineprefix', 'drive_c');
const top = path.join(drive, TOP);
const A = `C:\\${TOP}\\allowed`;
// A second allowed folder whose parent is a link (as Wine makes a user's Videos folder): the
// folder's own parents are the operator's choice, and paths in it are taken. It is allowed in the
// form with a trailing backslash.
const LINKED = `C:\\${TOP}\\linked\\inner`;
// An allowed folder that is itself a link: nothing in it is taken.
const FOLDER_LINK = `C:\\${TOP}\\folderlink`;

const WHY = {
  unc: 'network (UNC) paths are refused',
  device: 'device paths (\\\\?\\, \\\\.\\) are refused',
  dots: 'paths with . or .. segments are refused',
  codePage: 'the path holds a character that the system\'s code page does not have',
  outside: 'the path is outside the allowed folders',
  relative: 'only absolute paths on a drive (C:\\...) are taken',
  deviceName: 'a path segment names a device (CON, NUL, COM1, ...)',
  reserved: 'a path segment holds a character that Windows reserves (: * ? " < > |)',
  trailing: 'a path segment ends in a dot or a space, which Windows drops',
  long: 'the path is longer than 260 characters',
  separator: 'the file name holds a folder separator',
  link: 'a file or folder on the path is a symbolic link, junction or other reparse point',
  elsewhere: 'the path leads to another place than it names (through a link)',
};

const span = [0, '2024-01-01 00:00:00', '2024-01-01 01:00:00'];
const download = (target) => ({ method: 'DownloadByTime', args: [...span, target, ''] });
const read = (file) => ({ method: 'ReadFile', args: [file] });

// Each case: the call, and `refused` (the reason both hosts give) or none (it reaches the module).
// `needs: 'junction'`: only where the helper could make one.
const cases = [
  read(`${A}\\clip.txt`),
  read(`${A.toLowerCase().replace(/\\/g, '/')}/SUB/clip.txt`),
  { method: 'WriteFile', args: [`${A}\\sub`, 'note.txt', 'text'] },
  { method: 'SetConfigPath', args: [1, A] },
  download(`${A}\\new\\deeper\\a.mp4`),
  { method: 'SetFilename', args: [`${A}\\sub\\snap.jpg`] },
  read(`${A}\\console.txt`),
  read(`${A}\\COM10.txt`),
  read(`${A}\\LPT\u00b9x.txt`),
  read(`${A}\\CONIN.txt`),
  read(`${LINKED}\\clip.txt`),
  { method: 'SetConfigPath', args: [1, LINKED] },

  { ...read('\\\\attacker.example\\share\\x'), refused: WHY.unc },
  { ...read('//attacker.example/share/x'), refused: WHY.unc },
  { ...read(`\\\\?\\${A}\\x`), refused: WHY.device },
  { ...read('\\\\.\\PhysicalDrive0'), refused: WHY.device },
  { ...read(`${A}\\..\\outside\\secret.txt`), refused: WHY.dots },
  { ...read(`${A}\\sub\\...\\x`), refused: WHY.dots },
  { ...read(`${A}\\\uFF0E\uFF0E\\outside\\secret.txt`), refused: WHY.codePage },
  { ...read(`${A}ness\\x`), refused: WHY.outside },
  { ...read('clip.txt'), refused: WHY.relative },
  { ...read('sub\\clip.txt'), refused: WHY.relative },
  { ...read(`${A}\\a.txt:hidden`), refused: WHY.reserved },
  { ...read(`${A}\\a.txt. `), refused: WHY.trailing },
  { ...read(`${A}\\a.txt.`), refused: WHY.trailing },
  { ...read(`${A}\\${'a'.repeat(260)}`), refused: WHY.long },
  { method: 'WriteFile', args: [A, '..\\..\\Users\\Startup\\run.bat', 'x'], refused: WHY.separator },
  { method: 'WriteFile', args: ['C:\\Users\\op\\AppData\\Roaming\\Microsoft\\Windows\\Start Menu\\Programs\\Startup', 'run.bat', 'x'], refused: WHY.outside },
  { method: 'SetConfigPath', args: [1, '\\\\attacker.example\\c'], refused: WHY.unc },
  { method: 'OpenAudioFile', args: ['C:\\Windows\\Media\\x.wav'], refused: WHY.outside },
  { method: 'SetFilename', args: ['\\\\attacker.example\\x.jpg'], refused: WHY.unc },
  { method: 'DownloadByRecordFile', args: ['rec.dav', '', `C:\\${TOP}\\outside\\a.dav`], refused: WHY.outside },
  { ...download('\\\\h\\s\\a.mp4'), refused: WHY.unc },
  { ...download(`${A}\\..\\a.mp4`), refused: WHY.dots },
  { ...download(`${LINKED}\\..\\a.mp4`), refused: WHY.dots },
  { ...read(`C:\\${TOP}\\real\\inner\\clip.txt`), refused: WHY.outside },

  // Device names in every form Windows opens a device for, in any segment.
  ...['CON', 'nul.txt', 'CON .txt', 'nul .txt', 'NUL.', 'aux...txt', 'Prn.log', 'con  ', 'CON . .txt',
    'COM0', 'com9.bin', 'LPT0.txt', 'Lpt9', 'COM\u00b9', 'COM\u00b2.txt', 'com\u00b3 .txt', 'LPT\u00b9', 'LPT\u00b2.txt',
    'lpt\u00b3', 'CONIN$', 'conout$.txt', 'NUL\\x.txt', 'COM\u00b9\\x.txt', 'aux .d\\x.txt']
    .map((name) => ({ ...read(`${A}\\${name}`), refused: WHY.deviceName })),
  { ...download(`${A}\\LPT\u00b2.mp4`), refused: WHY.deviceName },
  { method: 'SetFilename', args: [`${A}\\CON .jpg`], refused: WHY.deviceName },
  { method: 'WriteFile', args: [A, 'nul .txt', 'x'], refused: WHY.deviceName },
  { method: 'SetConfigPath', args: [1, `${A}\\COM\u00b3`], refused: WHY.deviceName },

  // Links, as the file system shows them (made below): every one leads to C:\paths-PID\outside.
  { ...read(`${A}\\dirlink\\secret.txt`), refused: WHY.link },
  { method: 'SetConfigPath', args: [1, `${A}\\dirlink`], refused: WHY.link },
  { method: 'WriteFile', args: [`${A}\\dirlink`, 'x.txt', 'x'], refused: WHY.link },
  { ...read(`${A}\\sub\\deeplink\\secret.txt`), refused: WHY.link },
  { ...read(`${A}\\etc\\passwd`), refused: WHY.link },
  { ...download(`${A}\\dirlink\\new\\a.mp4`), refused: WHY.link },
  { method: 'DownloadByRecordFile', args: ['rec.dav', '', `${A}\\dangling`], refused: WHY.link },
  { ...read(`${A}\\filelink`), refused: WHY.elsewhere },
  { method: 'SetFilename', args: [`${A}\\sub\\filelink.jpg`], refused: WHY.elsewhere },
  { ...read(`${A}\\junction\\secret.txt`), refused: WHY.link, needs: 'junction' },
  { method: 'SetConfigPath', args: [1, `${A}\\junction`], refused: WHY.link, needs: 'junction' },
  { ...read(`${FOLDER_LINK}\\clip.txt`), refused: WHY.link },
  { method: 'SetConfigPath', args: [1, FOLDER_LINK], refused: WHY.link },
];

const FOLDERS = ['--allow-folder', A, '--allow-folder', `${LINKED}\\`, '--allow-folder', FOLDER_LINK];

function wine(program, args) {
  return new Promise((resolve) => {
    execFile(path.join(root, 'cmake', 'wine-run.sh'), ['--build-dir', buildDir, path.join(buildDir, 'bin', program), ...args],
      { timeout: WAIT_MS * 3, maxBuffer: 16 << 20 }, (error, stdout, stderr) =>
        resolve({ code: error ? error.code : 0, output: stdout.replace(/\r\n/g, '\n'), errors: stderr }));
  });
}

let companion;
let junction = null;  // why no junction could be made, or null once made
before(async () => {
  // Started first: it makes the prefix whose drive holds the fixture.
  companion = await startCompanion(['--allow-origin', TEST_ORIGIN, ...FOLDERS]);
  rmSync(top, { recursive: true, force: true });
  for (const folder of ['allowed/sub', 'outside', 'real/inner']) mkdirSync(path.join(top, folder), { recursive: true });
  for (const file of ['allowed/clip.txt', 'allowed/sub/clip.txt', 'outside/secret.txt', 'real/inner/clip.txt']) {
    writeFileSync(path.join(top, file), 'text\n');
  }
  symlinkSync('../outside', path.join(top, 'allowed', 'dirlink'));
  symlinkSync('../../outside', path.join(top, 'allowed', 'sub', 'deeplink'));
  symlinkSync('/etc', path.join(top, 'allowed', 'etc'));
  symlinkSync('../outside/new.dav', path.join(top, 'allowed', 'dangling'));
  symlinkSync('../outside/secret.txt', path.join(top, 'allowed', 'filelink'));
  symlinkSync('../../outside/snap.jpg', path.join(top, 'allowed', 'sub', 'filelink.jpg'));
  writeFileSync(path.join(top, 'outside', 'snap.jpg'), 'picture\n');
  symlinkSync('real', path.join(top, 'linked'));
  symlinkSync('real/inner', path.join(top, 'folderlink'));
  const made = await wine('makejunction.exe', [`${A}\\junction`, `C:\\${TOP}\\outside`]);
  // 3: the file system takes no reparse points (Wine 8 answers FSCTL_SET_REPARSE_POINT with
  // ERROR_NOT_SUPPORTED); any other failure is the helper's and fails here.
  assert.ok(made.code === 0 || made.code === 3, `makejunction: ${made.code} ${made.output} ${made.errors}`);
  junction = made.code === 0 ? null : made.output.trim();
});
after(async () => {
  await stopCompanion(companion);
  rmSync(top, { recursive: true, force: true });
  rmSync(consoleFile, { force: true });
});

const named = (entry) => `${entry.method}(${JSON.stringify(entry.args)})`;

// The console's page: calls each case and prints, after a line naming it, whether it was refused
// and why; the journal of the stand-in's calls comes between.
function consolePage(entries) {
  const table = JSON.stringify(entries.map(({ method, args }) => [method, args]))
    .replace(/[\u007f-\uffff]/g, (c) => `\\u${c.charCodeAt(0).toString(16).padStart(4, '0')}`);
  return `var plugin = vantor.embed({});
${table}.forEach(function (entry, index) {
  console.log("case " + index);
  try {
    plugin[entry[0]].apply(plugin, entry[1]);
    console.log("answer " + index + ": reached");
  } catch (error) {
    var refused = /refused by --allow-folder: (.*)$/.exec(error.message);
    console.log("answer " + index + ": " + (refused ? "refused: " + refused[1] : "reached"));
  }
});
console.log("cases done");
vantor.destroy(plugin);
`;
}

const consoleFile = path.join(buildDir, 'tmp', `paths-${process.pid}.js`);

// Per case: its answer and the number of the stand-in's calls journaled after it.
async function throughConsole(entries, options) {
  writeFileSync(consoleFile, consolePage(entries));
  const run = await wine('vantorhost.exe', [`Z:${consoleFile.replace(/\//g, '\\')}`, ...options, '--journal']);
  assert.equal(run.code, 0, `the console's run: ${run.output}${run.errors}`);
  const answers = entries.map(() => ({ answer: null, calls: 0 }));
  let current = null;
  for (const line of run.output.split('\n')) {
    const start = /^case (\d+)$/.exec(line);
    const answer = /^answer (\d+): (.*)$/.exec(line);
    if (line === 'cases done') current = null;
    else if (start) current = answers[Number(start[1])];
    else if (answer) answers[Number(answer[1])].answer = answer[2];
    else if (current && /^\s+control\s/.test(line)) current.calls++;
  }
  return answers;
}

test('one table of paths: the companion and the console give the same answers, and a refused path never reaches the module', async (t) => {
  const entries = cases.filter((entry) => entry.needs !== 'junction' || junction === null);
  if (junction !== null) t.diagnostic(`the junction cases are left out: ${junction}`);

  const page = await open(companion.url);
  const observer = await open(companion.url);
  const instance = (await page.request({ op: 'embed', params: {} })).result.instance;
  const companionAnswers = [];
  for (const entry of entries) {
    const before = (await observer.books()).journal;
    const reply = await page.request({ op: 'call', instance, method: entry.method, args: entry.args });
    const calls = (await observer.books()).journal - before;
    const refused = reply.error?.code === 'path-refused';
    companionAnswers.push({ reply, calls, answer: refused ? `refused: ${reply.error.message.replace(/^argument \d+ of \w+: /, '')}` : 'reached' });
  }
  await page.close();
  await observer.close();

  const consoleAnswers = await throughConsole(entries, FOLDERS);
  entries.forEach((entry, index) => {
    const what = named(entry);
    const expected = entry.refused ? `refused: ${entry.refused}` : 'reached';
    const byCompanion = companionAnswers[index];
    const byConsole = consoleAnswers[index];
    assert.equal(byCompanion.answer, expected, `the companion on ${what}: ${JSON.stringify(byCompanion.reply)}`);
    assert.equal(byConsole.answer, expected, `the console on ${what}`);
    if (entry.refused) {
      assert.equal(byCompanion.calls, 0, `${what} reached the module through the companion`);
      assert.equal(byConsole.calls, 0, `${what} reached the module through the console`);
    } else {
      assert.ok(byCompanion.calls > 0, `${what} did not reach the module through the companion`);
      assert.ok(byConsole.calls > 0, `${what} did not reach the module through the console`);
    }
  });
  for (const word of ['attacker.example', 'PhysicalDrive', 'secret.txt', 'dirlink', 'dangling']) {
    assert.equal(companion.output.includes(word), false, `a refused path in the log (${word})`);
  }
});

test('without --allow-folder the console hands every path of the table to the module, as a browser does', async () => {
  const entries = cases.filter((entry) => entry.needs !== 'junction' || junction === null);
  const answers = await throughConsole(entries, []);
  entries.forEach((entry, index) => {
    assert.equal(answers[index].answer, 'reached', named(entry));
    assert.ok(answers[index].calls > 0, `${named(entry)} did not reach the module`);
  });
});
