// Live view: log in to the recorder, open live video, listen to what the
// device reports, steer the camera, talk back, and log out.
//
//   bash tools/run.sh examples/live-view.js
//
// The page is written as for a browser: it runs a step at a time and leaves
// the rest to timers, so the device's reports come in between the steps. The
// same file runs in a browser from live-view.html.
//
// The login is the demo device's own (examples/devices/demo.json); a real page
// takes the user's input instead.
var recorder = { address: "192.0.2.10", port: 37777, user: "admin", password: "demo-admin" };
var channel = 0;
var PTZ_LEFT = 2;  // ControlPtz(command, step, speed, unused, stop)
var STATES = { 0: "logged out", 1: "logged in", 2: "login refused" };

var plugin = vantor.embed({ videowindbarcolor: "#203040", videowindtextcolor: "#E0E0E0" },
                          { width: 640, height: 480 });

// Listeners are plain functions; the plug-in calls them when the device reports.
plugin.AddEventListener("StateChanged", function (loginId, state, value) {
    console.log("-> state of login " + loginId + ": " + (STATES[state] || state) + " (" + value + ")");
});
plugin.AddEventListener("ReturnDevInfo", function (info) {
    var device = JSON.parse(info);
    console.log("-> device: " + device.name + ", " + device.channels.length + " channels, user " + device.user);
});
plugin.AddEventListener("ReturnWindInfo", function (window, loginId, videoChannel, open) {
    console.log("-> video window " + window + ": channel " + videoChannel + (open ? " open" : " closed"));
});
plugin.AddEventListener("Talk", function (loginId, talking) {
    console.log("-> talking " + (talking ? "on" : "off"));
});
plugin.AddEventListener("DeviceDisconnected", function (address, loginId) {
    console.log("-> lost the connection to " + address + " (login " + loginId + ")");
});
plugin.AddEventListener("DeviceReconnected", function (address, loginId) {
    console.log("-> connected again to " + address + " (login " + loginId + ")");
});

var steps = [
    function () {
        console.log("Logging in with a wrong password first");
        console.log("LoginDeviceEx answered " +
                    plugin.LoginDeviceEx(recorder.address, recorder.port, recorder.user, "not-the-password", 0));
    },
    function () {
        console.log("Logging in to " + recorder.address + ":" + recorder.port + " as " + recorder.user);
        var loginId = plugin.LoginDeviceEx(recorder.address, recorder.port, recorder.user, recorder.password, 0);
        console.log("login ID " + loginId + ", GetLoginID says " + plugin.GetLoginID());
    },
    function () {
        console.log("Opening live video on channel " + channel);
        console.log("ConnectRealVideo answered " + plugin.ConnectRealVideo(channel, 1));
    },
    function () {
        console.log("Steering the camera left, then stopping");
        console.log("ControlPtz answered " + plugin.ControlPtz(PTZ_LEFT, 4, 4, 0, 0));
        console.log("ControlPtz answered " + plugin.ControlPtz(PTZ_LEFT, 4, 4, 0, 1));
    },
    function () {
        console.log("Talking back");
        console.log("ControlTalking answered " + plugin.ControlTalking(1));
    },
    function () {
        console.log("ControlTalking answered " + plugin.ControlTalking(0));
    },
    function () {
        // Only the console's simulated device can be told to drop the network.
        if (!vantor.device) return;
        console.log("The network drops");
        vantor.device.disconnect();
    },
    function () {
        if (!vantor.device) return;
        console.log("ConnectRealVideo while offline answered " + plugin.ConnectRealVideo(1, 1));
        console.log("The network comes back");
        vantor.device.reconnect();
    },
    function () {
        console.log("Closing the video and logging out");
        console.log("DisConnectRealVideo answered " + plugin.DisConnectRealVideo(channel));
        console.log("LogoutDevice answered " + plugin.LogoutDevice());
    },
    function () {
        vantor.destroy(plugin);
        console.log("Done");
    },
];

function runStep(index) {
    steps[index]();
    if (index + 1 < steps.length) setTimeout(function () { runStep(index + 1); }, 100);
}
runStep(0);
