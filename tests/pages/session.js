// @ts-check
/// <reference path="../../types/vantorplug.d.ts" />
// A browser page's session with the plug-in, written against the declarations:
// listeners, a login, live video, a PTZ step, playback and an analysis rule.

const plugin = /** @type {VantorPlugin} */ (/** @type {unknown} */ (document.getElementById("video")));

plugin.VideoWindBarColor = "#203040";
plugin.lVideoWindNum = 4;

plugin.AddEventListener("StateChanged", function (loginId, state, value) {
    console.log("state " + (loginId + state + value));
});
plugin.AddEventListener("DeviceDisconnected", function (address, loginId) {
    console.log("lost " + address.toUpperCase() + " (login " + loginId.toFixed(0) + ")");
});
plugin.AddEventListener("OutPutFilterRect", function (left, top, right, bottom) {
    console.log("filter " + (right - left) * (bottom - top));
});
// Calling the object itself registers a listener too.
plugin("RecordDiskFull", function () {
    console.log("the recorder's disk is full");
});

/** @type {number} */
const loginId = plugin.LoginDeviceEx("192.0.2.10", 37777, "admin", window.prompt("password") || "", 0);
if (loginId > 0) {
    const opened = plugin.ConnectRealVideo(0, 1);
    if (opened) plugin.ControlPtz(2, 1, 4, 0, 0);
    plugin.ControlFisheye(true);
    plugin.ControlFisheye(3);
    const colour = plugin.GetColor();
    console.log(colour.length);
    const playing = plugin.PlayBackByRecordFileEx("record-0001", "2026-12-23 10:00:00");
    console.log(playing + plugin.GetPlayTime());
    plugin.AddShape(1, "rule", "[[0,0],[10,10]]", 0, 1);
    /** @type {false} */
    const always = plugin.SetCurEnable(true);
    console.log(always);
    plugin.DisConnectRealVideo(0);
    plugin.LogoutDevice();
}
