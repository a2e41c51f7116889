// Live view: log in to the recorder, open live video, listen to what the
// device reports, steer the camera, talk back, and log out.
//
//   bash tools/run.sh examples/live-view.js
//
// The login is the demo device's own (examples/devices/demo.json); a real page
// takes the user's input instead.
var recorder = { address: "192.0.2.10", port: 37777, user: "admin", password: "demo-admin" };
var channel = 0;

// PTZ commands of ControlPtz(command, step, speed, unused, stop).
var PTZ_LEFT = 2;

var plugin = vantor.embed({ videowindbarcolor: "#203040", videowindtextcolor: "#E0E0E0" },
                          { width: 640, height: 480 });

// Listeners are plain functions; the plug-in calls them when the device reports.
var loginId = 0;
plugin.AddEventListener("StateChanged", function (id, state, value) {
    var states = { 0: "logged out", 1: "logged in", 2: "login refused" };
    console.log("-> state of login " + id + ": " + (states[state] || state) + " (" + value + ")");
});
plugin.AddEventListener("ReturnDevInfo", function (info) {
    var device = JSON.parse(info);
    console.log("-> device: " + device.name + ", " + device.channels.length + " channels, user " + device.user);
});
plugin.AddEventListener("ReturnWindInfo", function (window, id, videoChannel, open) {
    console.log("-> video window " + window + ": channel " + videoChannel + (open ? " open" : " closed"));
});
plugin.AddEventListener("Talk", function (id, talking) {
    console.log("-> talking " + (talking ? "on" : "off"));
});
plugin.AddEventListener("DeviceDisconnected", function (address, id) {
    console.log("-> lost the connection to " + address + " (login " + id + ")");
});
plugin.AddEventListener("DeviceReconnected", function (address, id) {
    console.log("-> connected again to " + address + " (login " + id + ")");
});

console.log("Logging in with a wrong password first");
var refused = plugin.LoginDeviceEx(recorder.address, recorder.port, recorder.user, "not-the-password", 0);
console.log("login answered " + refused);
vantor.pump(100);

console.log("Logging in to " + recorder.address + ":" + recorder.port + " as " + recorder.user);
loginId = plugin.LoginDeviceEx(recorder.address, recorder.port, recorder.user, recorder.password, 0);
console.log("login ID " + loginId + ", GetLoginID says " + plugin.GetLoginID());
vantor.pump(100);

console.log("Opening live video on channel " + channel);
console.log("ConnectRealVideo answered " + plugin.ConnectRealVideo(channel, 1));
vantor.pump(100);

console.log("Steering the camera left, then stopping");
console.log("ControlPtz answered " + plugin.ControlPtz(PTZ_LEFT, 4, 4, 0, 0));
console.log("ControlPtz answered " + plugin.ControlPtz(PTZ_LEFT, 4, 4, 0, 1));

console.log("Talking back");
console.log("ControlTalking answered " + plugin.ControlTalking(1));
vantor.pump(100);
console.log("ControlTalking answered " + plugin.ControlTalking(0));
vantor.pump(100);

console.log("The network drops, and comes back");
vantor.device.disconnect();
vantor.pump(100);
console.log("ConnectRealVideo while offline answered " + plugin.ConnectRealVideo(1, 1));
vantor.device.reconnect();
vantor.pump(100);

console.log("Closing the video and logging out");
console.log("DisConnectRealVideo answered " + plugin.DisConnectRealVideo(channel));
vantor.pump(100);
console.log("LogoutDevice answered " + plugin.LogoutDevice());
vantor.pump(100);

vantor.destroy(plugin);
