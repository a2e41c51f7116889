// Live video on channel 2 for a few frames of the simulated device, then the run ends with the
// instance still there: --picture takes its picture at the end of the run.
var plugin = vantor.embed({}, { width: 320, height: 180 });
plugin.LoginDeviceEx("192.0.2.10", 37777, "admin", "demo-admin", 0);
console.log("ConnectRealVideo answered " + plugin.ConnectRealVideo(2, 1));
setTimeout(function () { console.log("after 400 ms"); }, 400);
