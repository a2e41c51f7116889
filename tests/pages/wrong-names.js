// @ts-check
/// <reference path="../../types/vantorplug.d.ts" />
// Mistakes in a listener or a property value, each marked with what the error on its line must
// name (the event's listener, the property, the type wanted); no other line may be reported.

const plugin = /** @type {VantorPlugin} */ (/** @type {unknown} */ (document.getElementById("video")));

plugin.AddEventListener("Talk", function (/** @type {string} */ loginId) { console.log(loginId); }); // error: 'VantorTalkListener'
plugin.AddEventListener("StateChanged", (loginId, state, /** @type {string} */ value) => console.log(loginId + state, value)); // error: 'VantorStateChangedListener'
plugin("OutPutStringInfo", (/** @type {number} */ kind) => console.log(kind)); // error: 'VantorOutPutStringInfoListener'
plugin.AddEventListener("ReturnWindInfo", (window, loginId, channel, open) => console.log(window + loginId + channel + open));
plugin("DeviceReconnected", (address, loginId) => console.log(address.length, loginId.length));
plugin.AddEventListener("Stateschanged", () => {}); // error: '"Stateschanged"'
plugin.lVideoWindNum = 4;
plugin.SetLanguage = "English";
plugin.SetHostPort = "80"; // error: Type 'string' is not assignable to type 'number'
plugin.VideoWindBarColor = 0x203040; // error: Type 'number' is not assignable to type 'string'
const windows = plugin.lVideoWindNum; // error: Property 'lVideoWindNum' is private
console.log(windows, plugin.SetLanguage); // error: Property 'SetLanguage' is private
