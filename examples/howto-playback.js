// How to play back a recording, pause it, step it a frame at a time, and
// download it (whole, or a span of time).
//
//   bash tools/run.sh examples/howto-playback.js
//
// Playback needs a login made with LoginDeviceEx (it hands the login to the
// playback control). PlayBackByRecordFileEx(file, info) takes the recording's
// file name on the device and, as JSON text, its channel, start and end
// ("YYYY-MM-DD HH:MM:SS"). ReturnPlayState reports 1 playing, 2 paused,
// 0 stopped, 3 at the end; OutPutStringInfo("PlayProgress", percent) the
// progress. A download answers its ID (0: not started) and reports
// OutPutStringInfo("DownloadProgress", "ID,percent") up to 100.
var plugin = vantor.embed({}, { width: 640, height: 480 });
var PLAY_STATES = { 0: "stopped", 1: "playing", 2: "paused", 3: "at the end" };
var playbackState = -1;
var downloads = {};  // download ID -> percent

plugin.AddEventListener("ReturnPlayState", function (state) {
    playbackState = state;
    console.log("playback " + PLAY_STATES[state]);
});
plugin.AddEventListener("OutPutStringInfo", function (kind, value) {
    if (kind !== "DownloadProgress") return;
    var parts = value.split(",");
    downloads[parts[0]] = Number(parts[1]);
});
plugin.AddEventListener("PlaybackRecordfileFailed", function () {
    console.log("the device has no such recording");
});

// The console runs the message loop until `done()` holds (a browser does that by itself).
function waitFor(what, done) {
    for (var waited = 0; !done(); waited += 50) {
        if (waited >= 10000) throw new Error("gave up waiting for " + what);
        vantor.pump(50);
    }
}

plugin.LoginDeviceEx("192.0.2.10", 37777, "admin", "demo-admin", 0);

// The recording as the device lists it (a real page gets the list from its server).
var recordingOnDevice = { file: "ch0_20261222_100000.dav", channel: 0,
                         start: "2026-12-22 10:00:00", end: "2026-12-22 10:15:00" };
var info = JSON.stringify({ channel: recordingOnDevice.channel, start: recordingOnDevice.start, end: recordingOnDevice.end });

console.log("play: " + plugin.PlayBackByRecordFileEx(recordingOnDevice.file, info));
waitFor("the playback", function () { return playbackState === 1; });
waitFor("some progress", function () { return plugin.GetPlaybackMsg(0) >= 10; });

console.log("pause: " + plugin.PausePlayBack());
waitFor("the pause", function () { return playbackState === 2; });
var before = plugin.GetPlayTime();  // "YYYY-MM-DD HH:MM:SS"
// Each step is one frame on, and the playback stays paused (ReturnPlayState 2).
console.log("step: " + plugin.SingleFramePlayBack());
console.log("step: " + plugin.SingleFramePlayBack());
vantor.pump(50);
console.log("the steps moved the position on: " + (plugin.GetPlayTime() > before));

console.log("resume: " + plugin.ResumePlayBack());
console.log("twice as fast: " + plugin.FastPlayBack());
waitFor("the end", function () { return playbackState === 3; });
console.log("stop: " + plugin.StopPlayBack());
waitFor("the stop", function () { return playbackState === 0; });

console.log("a file the device lacks: " + plugin.PlayBackByRecordFileEx("missing.dav", info));
vantor.pump(50);

var whole = plugin.DownloadByRecordFile(recordingOnDevice.file, info, "C:\\recordings\\" + recordingOnDevice.file);
console.log("download by file: ID " + whole);
waitFor("the download", function () { return downloads[whole] === 100; });
console.log("download " + whole + " complete");

// Five minutes of channel 0, then stopped half-way with the ID it answered.
var span = plugin.DownloadByTime(0, "2026-12-22 10:05:00", "2026-12-22 10:10:00", "C:\\recordings\\span.dav", "");
console.log("download by time: ID " + span);
waitFor("some of it", function () { return downloads[span] > 0; });
console.log("stop download: " + plugin.StopDownload(span));

plugin.LogoutDevice();
vantor.pump(50);
vantor.destroy(plugin);
