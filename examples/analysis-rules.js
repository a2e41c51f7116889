// Analysis rules: draw a shape over the live picture, name it, give it a
// direction, enable it, then delete it.
//
//   bash tools/run.sh examples/analysis-rules.js
//
// The login is the demo device's own (examples/devices/demo.json); a real page
// takes the user's input instead.
var recorder = { address: "192.0.2.10", port: 37777, user: "admin", password: "demo-admin" };

var plugin = vantor.embed({}, { width: 640, height: 480 });

// Shapes drawn by hand come back as events; this page draws by script.
plugin.AddEventListener("OutPutShapeRect", function (text) {
    console.log("-> shape drawn: " + text);
});

var recorderLogin = plugin.LoginDeviceEx(recorder.address, recorder.port, recorder.user, recorder.password, 0);
console.log("Logged in: login ID " + recorderLogin);
console.log("ConnectRealVideo answered " + plugin.ConnectRealVideo(0, 1));
vantor.pump(50);

// The numbers and texts below are the analysis library's own vocabulary. The
// methods that give no result (all here but AddShape and DeleteShape) answer
// false even when they were served.
var rule = { kind: 1, name: "Entrance", points: "120,80;520,80;520,400;120,400", mode: 0, flags: 0 };
console.log("Drawing the shape " + rule.name);
console.log("AddShape answered " + plugin.AddShape(rule.kind, rule.name, rule.points, rule.mode, rule.flags));
console.log("SetCurShape answered " + plugin.SetCurShape(rule.name));
console.log("Naming it Front door");
console.log("SetCurName answered " + plugin.SetCurName("Front door"));
console.log("SetCurDirection answered " + plugin.SetCurDirection("Front door", 1));
console.log("SetCurEnable answered " + plugin.SetCurEnable(true));
console.log("ReDrawCurShape answered " + plugin.ReDrawCurShape("Front door", rule.points));
vantor.pump(50);

console.log("Deleting it");
console.log("DeleteShape answered " + plugin.DeleteShape("Front door"));

console.log("LogoutDevice answered " + plugin.LogoutDevice());
vantor.pump(50);
vantor.destroy(plugin);
