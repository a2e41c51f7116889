// How to steer a PTZ camera and talk back to the device.
//
//   bash tools/run.sh examples/howto-ptz-talk.js
//
// ControlPtz(command, step, speed, extra, stop) starts a movement with stop 0
// and ends it with the same command and stop 1. The command numbers are the
// video system's own; pages written for it use 2 for left (the others are not
// known here). ControlTalking(1) starts talking back and ControlTalking(0)
// stops; the Talk event reports the state (1 talking, 0 stopped).
var plugin = vantor.embed({}, { width: 640, height: 480 });
var PTZ_LEFT = 2;

plugin.AddEventListener("Talk", function (loginId, talking) {
    console.log("login " + loginId + (talking ? " is talking" : " stopped talking"));
});

plugin.LoginDeviceEx("192.0.2.10", 37777, "admin", "demo-admin", 0);
plugin.ConnectRealVideo(0, 1);

// Press and release of a "left" button.
console.log("moving left: " + plugin.ControlPtz(PTZ_LEFT, 4, 4, 0, 0));
vantor.pump(100);
console.log("stopping: " + plugin.ControlPtz(PTZ_LEFT, 4, 4, 0, 1));

console.log("talk on: " + plugin.ControlTalking(1));
vantor.pump(50);
console.log("talk off: " + plugin.ControlTalking(0));
vantor.pump(50);

// Without a login the device answers false: nothing to steer or talk to.
plugin.LogoutDevice();
console.log("moving left after logging out: " + plugin.ControlPtz(PTZ_LEFT, 4, 4, 0, 0));
vantor.pump(50);
vantor.destroy(plugin);
