// How to log in, and handle a refused login.
//
//   bash tools/run.sh examples/howto-login.js
//
// LoginDeviceEx answers at once: a login ID (1 or more), 0 when the device
// refused, or -3 when the plug-in has no window yet (embed it first, and call
// after the browser has laid it out). Why a login was refused arrives a moment
// later, as StateChanged(0, 2, reason): 1 wrong user or password, 2 unknown
// address or port. The login is the demo device's own (examples/devices/demo.json).
var plugin = vantor.embed({}, { width: 640, height: 480 });

var REFUSALS = { 1: "wrong user or password", 2: "unknown address or port" };
plugin.AddEventListener("StateChanged", function (loginId, state, value) {
    if (state === 1) console.log("logged in: login " + loginId + ", " + value + " channels");
    if (state === 2) console.log("login refused: " + (REFUSALS[value] || "reason " + value));
    if (state === 0) console.log("logged out: login " + loginId);
});

function logIn(address, port, user, password) {
    var loginId = plugin.LoginDeviceEx(address, port, user, password, 0);
    if (loginId === -3) console.log("not ready: the plug-in has no window yet");
    else if (loginId <= 0) console.log("refused; StateChanged says why");
    else console.log("login ID " + loginId);
    vantor.pump(50);  // in a browser, the event arrives by itself
    return loginId;
}

logIn("192.0.2.10", 37777, "admin", "not-the-password");
logIn("192.0.2.99", 37777, "admin", "demo-admin");
logIn("192.0.2.10", 37777, "admin", "demo-admin");
console.log("GetLoginID answers " + plugin.GetLoginID());

// A call the plug-in refuses (here: the port as text) throws, and nothing reaches the device.
var portFromAForm = /** @type {any} */ ("37777");
try {
    plugin.LoginDeviceEx("192.0.2.10", portFromAForm, "admin", "demo-admin", 0);
} catch (error) {
    console.log("refused before the device saw it: " + /** @type {Error} */ (error).message);
}

plugin.LogoutDevice();
vantor.pump(50);
vantor.destroy(plugin);
