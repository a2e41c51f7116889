// Playback: find a recording on the recorder, play it, pause and resume it,
// play it faster, stop it, then download it.
//
//   bash tools/run.sh examples/playback.js
//
// The login is the demo device's own (examples/devices/demo.json); a real page
// takes the user's input instead.
var recorder = { address: "192.0.2.10", port: 37777, user: "admin", password: "demo-admin" };

var plugin = vantor.embed({}, { width: 640, height: 480 });

// What the device reported last; the page waits on these.
var playState = null;
var playProgress = 0;
var downloads = {};
var failedFiles = 0;
var PLAY_STATES = { 0: "stopped", 1: "playing", 2: "paused", 3: "finished" };

plugin.AddEventListener("ReturnPlayState", function (state) {
    playState = state;
    console.log("-> playback " + (PLAY_STATES[state] || state));
});
plugin.AddEventListener("OutPutStringInfo", function (kind, value) {
    if (kind === "PlayProgress") playProgress = Number(value);
    if (kind === "DownloadProgress") {
        var parts = value.split(",");
        downloads[parts[0]] = Number(parts[1]);
    }
});
plugin.AddEventListener("PlaybackRecordfileFailed", function () {
    failedFiles++;
    console.log("-> the recorder has no such recording");
});

// Runs the message loop until `done()` holds; fails the page after `ms`.
function waitFor(what, done, ms) {
    for (var waited = 0; !done(); waited += 50) {
        if (waited >= ms) throw new Error("gave up waiting for " + what);
        vantor.pump(50);
    }
}

var recorderLogin = plugin.LoginDeviceEx(recorder.address, recorder.port, recorder.user, recorder.password, 0);
console.log("Logged in to " + recorder.address + ": login ID " + recorderLogin);
vantor.pump(50);

// The recorder's list of recordings (a real page gets it from its server).
var recordings = vantor.device.describe().recordings;
var recording = recordings[0];
console.log("Found " + recordings.length + " recordings; playing " + recording.file +
            " (channel " + recording.channel + ", " + recording.start + " to " + recording.end + ")");
var info = JSON.stringify({ channel: recording.channel, start: recording.start, end: recording.end });

console.log("PlayBackByRecordFileEx answered " + plugin.PlayBackByRecordFileEx(recording.file, info));
waitFor("the playback to start", function () { return playState === 1; }, 2000);
waitFor("some progress", function () { return playProgress >= 20; }, 5000);
console.log("Progress has passed 20%; the playback is at " + (plugin.GetPlayTime() ? "a time within the recording" : "no time"));

console.log("PausePlayBack answered " + plugin.PausePlayBack());
waitFor("the pause", function () { return playState === 2; }, 2000);
var pausedAt = playProgress;
vantor.pump(600);
console.log("While paused the progress " + (playProgress === pausedAt ? "stays put" : "moved on"));

console.log("ResumePlayBack answered " + plugin.ResumePlayBack());
console.log("FastPlayBack answered " + plugin.FastPlayBack());
waitFor("the end of the recording", function () { return playState === 3; }, 10000);
console.log("Progress reached " + playProgress + "%");
console.log("StopPlayBack answered " + plugin.StopPlayBack());
vantor.pump(50);

console.log("Playing a recording the recorder does not have");
console.log("PlayBackByRecordFileEx answered " + plugin.PlayBackByRecordFileEx("missing.dav", info));
vantor.pump(50);

console.log("Downloading " + recording.file);
var downloadId = plugin.DownloadByRecordFile(recording.file, info, "C:\\recordings\\" + recording.file);
console.log("download ID " + downloadId);
waitFor("the download", function () { return downloads[downloadId] === 100; }, 10000);
console.log("Download " + downloadId + " complete");

console.log("LogoutDevice answered " + plugin.LogoutDevice());
vantor.pump(50);
vantor.destroy(plugin);
