// The reference's "How to" section: each task's calls and events, with an excerpt of its runnable page.
#include "apidoc/HowTo.h"

namespace apidoc {

// An excerpt is a ```js block whose first line names its page ("// examples/howto-...js").
const char kHowTo[] = R"howto(## How to

Each task below is a page of its own under [`examples/`](../examples/), which the tests run in
the page console against its simulated device (`bash tools/run.sh examples/howto-login.js`).
The excerpts are taken from those pages. In the console, `vantor.embed(...)` stands for the
page's `embed` element and `vantor.pump(ms)` for the time a browser lets pass between a page's
steps, in which the device's events arrive; in a browser, leave `vantor.pump` out and act in the
listeners. Every call answers at once; what the device does then comes as events, delivered on
the page's thread once the call has returned.

### Log in, and handle a refused login

Register a `StateChanged` listener, then call
`LoginDeviceEx(address, port, userName, password, 0)`. It answers at once:

| Answer | Meaning | What to do |
|---|---|---|
| 1 or more | the login ID; `StateChanged(loginId, 1, channels)` follows | go on (live video, playback, ...) |
| 0 | the device refused the login; `StateChanged(0, 2, reason)` follows | show the reason: 1 wrong user or password, 2 unknown address or port |
| -3 | the plug-in has no window yet, so nothing was tried | call again once the browser has laid out the `embed` element |

A call with an argument of the wrong type (a port typed into a form is a string) or too few
arguments is refused before it reaches the device: the browser throws in the page (the console
and the companion's client say why: ``LoginDeviceEx refused: argument 1 `port` is a string, not
a number``). Convert form values with `Number(...)` first. `LogoutDevice()` ends the session
(`StateChanged(loginId, 0, 0)`; each open video window reports itself closed first).

```js
// examples/howto-login.js
var REFUSALS = { 1: "wrong user or password", 2: "unknown address or port" };
plugin.AddEventListener("StateChanged", function (loginId, state, value) {
    if (state === 1) console.log("logged in: login " + loginId + ", " + value + " channels");
    if (state === 2) console.log("login refused: " + (REFUSALS[value] || "reason " + value));
    if (state === 0) console.log("logged out: login " + loginId);
});

function logIn(address, port, user, password) {
    var loginId = plugin.LoginDeviceEx(address, port, user, password, 0);
    if (loginId === -3) console.log("not ready: the plug-in has no window yet");
    else if (loginId <= 0) console.log("refused; StateChanged says why");
    else console.log("login ID " + loginId);
```

Use `LoginDeviceEx`, not `LoginDevice`: only `LoginDeviceEx` hands the login to playback and to
the analysis drawing. `GetLoginID()` answers the current login ID (0 without a login).

### Show a 2x2 wall

Assign `plugin.lVideoWindNum = 4` (four video windows) and call `SetGridNum(2, 2)` (two rows,
two columns). Then open a channel per window: `ConnectRealVideo(channel, stream)` opens
`channel` (from 0) in the next free window and answers `true`, or `false` when the device
cannot (no login, no such channel, the network down); `stream` is 0 for the main stream, 1 for
the sub stream, which suits small tiles. Which window shows which channel arrives as
`ReturnWindInfo(window, loginId, channel, open)` (`open` 1 opened, 0 closed): keep the page's
tiles from these events, not from the order of the calls. `DisConnectRealVideo(channel)` closes
one channel, `DisConnectAllChannel()` all; `ConnectAllChannle()` (spelt so) opens every channel
of the device at once.

```js
// examples/howto-wall.js
var tiles = {};  // window number -> channel shown there
plugin.AddEventListener("ReturnWindInfo", function (window, loginId, channel, open) {
    if (open) tiles[window] = channel;
    else delete tiles[window];
    console.log("window " + window + (open ? " shows channel " + channel : " closed"));
});

plugin.LoginDeviceEx("192.0.2.10", 37777, "admin", "demo-admin", 0);
plugin.lVideoWindNum = 4;
console.log("SetGridNum(2, 2) answered " + plugin.SetGridNum(2, 2));
for (var channel = 0; channel < 4; channel++) {
    if (!plugin.ConnectRealVideo(channel, 1)) console.log("channel " + channel + " did not open");
}
```

### Steer a PTZ camera, and talk back

`ControlPtz(command, step, speed, extra, stop)` starts a movement with `stop` 0; the same call
with `stop` 1 ends it, so a button calls it on press and on release. `step` and `speed` are how
far and how fast (pages use 4 and 4), `extra` is 0. The command numbers are the video system's
own and are not known here, beyond 2 for left, which the known pages use. It answers `true`
when the device took it, `false` without a login or while the network is down.

`ControlTalking(1)` starts talking back to the device (the page's microphone to its speaker),
`ControlTalking(0)` stops; each answers `true` when the device took it, and
`Talk(loginId, talking)` reports the state (1 talking, 0 stopped).

```js
// examples/howto-ptz-talk.js
// Press and release of a "left" button.
console.log("moving left: " + plugin.ControlPtz(PTZ_LEFT, 4, 4, 0, 0));
vantor.pump(100);
console.log("stopping: " + plugin.ControlPtz(PTZ_LEFT, 4, 4, 0, 1));

console.log("talk on: " + plugin.ControlTalking(1));
vantor.pump(50);
console.log("talk off: " + plugin.ControlTalking(0));
```

### Play back, pause, step and download a recording

Log in with `LoginDeviceEx` first. `PlayBackByRecordFileEx(file, info)` plays a recording in
the live view's window: `file` is the recording's file name on the device, `info` its
description as JSON text, `{"channel": 0, "start": "YYYY-MM-DD HH:MM:SS", "end": "..."}` (the
page gets both from its own server's list of recordings). It answers 1 when the playback
started and 0 when not; `PlaybackRecordfileFailed()` says the device has no such recording.
Then:

| Call | What it does | Reported by `ReturnPlayState(state)` |
|---|---|---|
| `PausePlayBack()` | pauses | 2 paused |
| `SingleFramePlayBack()` | one frame on, and stays paused; call again for the next frame | 2 paused |
| `ResumePlayBack()` | plays on from a pause or a step | 1 playing |
| `FastPlayBack()`, `SlowPlayBack()` | twice, or half, the pace (up to 8 times, down to an eighth) | — |
| `StopPlayBack()` | ends the playback | 0 stopped |
| (the recording ends) | | 3 at the end |

The position is `GetPlayTime()` ("YYYY-MM-DD HH:MM:SS", "" without a playback) and
`GetPlaybackMsg(0)` the progress in percent; `OutPutStringInfo("PlayProgress", percent)`
reports it as it goes. These calls answer `true` (or the figure) when served; pause, resume and
step answer `false` without a playback or once it is at the end.

To download, `DownloadByRecordFile(file, info, target)` takes the same `file` and `info` and
the local file to write; `DownloadByTime(channel, start, end, target, "")` takes what a channel
recorded between two times instead. Both answer the download's ID, 0 when it did not start
(no login, no recording in that span). `OutPutStringInfo("DownloadProgress", "ID,percent")`
reports each download's progress up to 100; `StopDownload(ID)` stops one and answers 1
(0 for an ID that is not running).

```js
// examples/howto-playback.js
console.log("pause: " + plugin.PausePlayBack());
waitFor("the pause", function () { return playbackState === 2; });
var before = plugin.GetPlayTime();  // "YYYY-MM-DD HH:MM:SS"
// Each step is one frame on, and the playback stays paused (ReturnPlayState 2).
console.log("step: " + plugin.SingleFramePlayBack());
console.log("step: " + plugin.SingleFramePlayBack());
```

```js
// examples/howto-playback.js
// Five minutes of channel 0, then stopped half-way with the ID it answered.
var span = plugin.DownloadByTime(0, "2026-12-22 10:05:00", "2026-12-22 10:10:00", "C:\\recordings\\span.dav", "");
console.log("download by time: ID " + span);
waitFor("some of it", function () { return downloads[span] > 0; });
console.log("stop download: " + plugin.StopDownload(span));
```

### Draw, name and delete an analysis shape

The analysis calls need a login made with `LoginDeviceEx` (it hooks the analysis object to the
live view), live video, and the video system's analysis-settings library: without that
library every analysis call is refused and throws (the reason says so). Shapes are found by
name:

1. `AddShape(kind, name, points, 0, 0)` draws a shape over the picture: `kind` is the analysis
   library's own number (pages use 1 for a tripwire line; the others are not known here),
   `points` its corners as `"x,y;x,y;..."` in the picture's pixels. It answers the analysis
   library's answer, `true` when it drew the shape.
2. `SetCurShape(name)` makes it the current shape, then `SetCurName(newName)` renames it
   (`SetCurDirection`, `SetCurEnable` and `ReDrawCurShape` act on the current shape too).
   These give no result: they answer `false` also when served, so do not test their answer.
3. `DeleteShape(name)` deletes it by its (new) name and answers `true` when it did.

```js
// examples/howto-shapes.js
console.log("draw: " + plugin.AddShape(TRIPWIRE, "line-1", "40,240;600,240", 0, 0));
plugin.SetCurShape("line-1");
plugin.SetCurName("Gate");
console.log("delete: " + plugin.DeleteShape("Gate"));
```

### Handle a network drop

`DeviceDisconnected(address, loginId)` says the connection to the device dropped. The login
stays: live video and playback wait, and calls that need the device answer `false` (served, so
nothing throws) until `DeviceReconnected(address, loginId)` says it is back (there `loginId` is
text, "1"); then video and playback go on by themselves, with no new login. A page shows the
state, holds the calls it would make meanwhile, and makes them on `DeviceReconnected`. To give
up, call `LogoutDevice()` and log in again later.

```js
// examples/howto-network-drop.js
plugin.AddEventListener("DeviceDisconnected", function (address, loginId) {
    online = false;
    console.log("connection to " + address + " lost (login " + loginId + "); waiting");
});
plugin.AddEventListener("DeviceReconnected", function (address, loginId) {
    online = true;
    console.log("connection to " + address + " back (login " + loginId + ")");
});
```

In the console, `vantor.device.disconnect()` and `vantor.device.reconnect()` make the simulated
device drop the network and come back.
)howto";

}  // namespace apidoc
