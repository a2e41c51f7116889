// @ts-check
/// <reference path="../../types/vantorplug.d.ts" />
// Mistakes a page can make, each marked with the error TypeScript must report
// on its line; no other line may be reported.

const plugin = /** @type {VantorPlugin} */ (/** @type {unknown} */ (document.getElementById("video")));

plugin.LoginDevice("192.0.2.10", "37777", "admin", "secret"); // expect TS2345
plugin.ConnectRealVideo("0", 1); // expect TS2345
plugin.SetAFEnable(1); // expect TS2345
plugin.SetCurName(7); // expect TS2345
plugin.lVideoWindNum = "4"; // expect TS2322
plugin.DisConnectRealVideo(); // expect TS2554
plugin.ConnectAllChannel(); // expect TS2551
plugin.AddEventListener("Stateschanged", function () {}); // expect TS2345
plugin.AddEventListener("Talk", function (/** @type {string} */ id) { console.log(id); }); // expect TS2345
/** @type {number} */
const answer = plugin.GetColor(); // expect TS2322
/** @type {boolean} */
const connected = plugin.ConnectRealVideo(0, 1);
console.log(answer, connected);
