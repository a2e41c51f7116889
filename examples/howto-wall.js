// How to show a 2x2 wall: four video windows, one channel in each.
//
//   bash tools/run.sh examples/howto-wall.js
//
// lVideoWindNum sets how many video windows the live view has and SetGridNum
// lays them out; each ConnectRealVideo opens a channel in the next free window,
// and ReturnWindInfo(window, loginId, channel, open) says which window shows it.
var plugin = vantor.embed({}, { width: 800, height: 600 });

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
vantor.pump(50);
console.log("tiles: " + JSON.stringify(tiles));

// ConnectAllChannle (spelt so) opens every channel at once; DisConnectAllChannel closes them.
plugin.DisConnectAllChannel();
vantor.pump(50);
console.log("tiles after closing: " + JSON.stringify(tiles));
plugin.LogoutDevice();
vantor.destroy(plugin);
