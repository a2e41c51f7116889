// How to handle a network drop.
//
//   bash tools/run.sh examples/howto-network-drop.js
//
// DeviceDisconnected(address, loginId) says the connection to the device
// dropped; the login stays, live video and playback wait, and calls that need
// the device answer false meanwhile. DeviceReconnected(address, loginId) says
// it is back (its loginId is text) and everything goes on by itself. A page
// shows the state, holds its calls, and gives up (logs out) only if it chooses.
// The console's simulated device drops the network on vantor.device.disconnect().
var plugin = vantor.embed({}, { width: 640, height: 480 });
var online = false;

plugin.AddEventListener("StateChanged", function (loginId, state) {
    online = state === 1;
});
plugin.AddEventListener("DeviceDisconnected", function (address, loginId) {
    online = false;
    console.log("connection to " + address + " lost (login " + loginId + "); waiting");
});
plugin.AddEventListener("DeviceReconnected", function (address, loginId) {
    online = true;
    console.log("connection to " + address + " back (login " + loginId + ")");
});
plugin.AddEventListener("ReturnWindInfo", function (window, loginId, channel, open) {
    console.log("window " + window + ": channel " + channel + (open ? " open" : " closed"));
});

// A call the page makes only while the device is reachable.
function openChannel(channel) {
    if (!online) {
        console.log("offline: channel " + channel + " waits");
        return false;
    }
    return plugin.ConnectRealVideo(channel, 1);
}

plugin.LoginDeviceEx("192.0.2.10", 37777, "admin", "demo-admin", 0);
vantor.pump(50);
console.log("channel 0 opened: " + openChannel(0));
vantor.pump(50);

if (vantor.device) {
    vantor.device.disconnect();
    vantor.pump(50);
    openChannel(1);
    console.log("ConnectRealVideo while offline answers " + plugin.ConnectRealVideo(1, 1));
    vantor.device.reconnect();
    vantor.pump(50);
    console.log("channel 1 opened: " + openChannel(1));
    vantor.pump(50);
}

plugin.LogoutDevice();
vantor.pump(50);
vantor.destroy(plugin);
