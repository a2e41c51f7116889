// How to draw an analysis shape over the picture, name it, and delete it.
//
//   bash tools/run.sh examples/howto-shapes.js
//
// The analysis calls need a login made with LoginDeviceEx (it hooks the
// analysis object to the live view) and the video system's analysis-settings
// library; without that library they are refused. A shape is found by its
// name: AddShape(kind, name, points, value1, value2) draws it ("x,y;x,y;..."
// in the picture's pixels), SetCurShape(name) makes it the current shape,
// SetCurName(newName) renames the current shape, DeleteShape(name) deletes it.
// The kind numbers are the analysis library's own (pages use 1 for a
// tripwire line); the last two values are not known here, pages pass 0.
// SetCurShape and SetCurName give no result: they answer false when served.
var plugin = vantor.embed({}, { width: 640, height: 480 });
var TRIPWIRE = 1;

plugin.LoginDeviceEx("192.0.2.10", 37777, "admin", "demo-admin", 0);
plugin.ConnectRealVideo(0, 1);
vantor.pump(50);

console.log("draw: " + plugin.AddShape(TRIPWIRE, "line-1", "40,240;600,240", 0, 0));
plugin.SetCurShape("line-1");
plugin.SetCurName("Gate");
console.log("delete: " + plugin.DeleteShape("Gate"));

plugin.LogoutDevice();
vantor.pump(50);
vantor.destroy(plugin);
