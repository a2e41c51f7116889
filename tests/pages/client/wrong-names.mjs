// @ts-check
// Mistakes in a listener or a property value on the client, each marked with what the error on
// its line must name (the event's listener, the property, the type wanted); no other line may be
// reported.
import { connect } from "./vantorplug-client.js";

const bridge = await connect();
const plugin = await bridge.embed({ width: 640, height: 360 });
await plugin.AddEventListener("Talk", (/** @type {string} */ loginId) => console.log(loginId)); // error: 'VantorTalkListener'
await plugin.AddEventListener("ReturnPlayState", (/** @type {string} */ state) => console.log(state)); // error: 'VantorReturnPlayStateListener'
await plugin.AddEventListener("ReturnWindInfo", (window, loginId, channel, open) => console.log(window + loginId + channel + open));
await plugin.set("lVideoWindNum", 4);
await plugin.set("SetLanguage", "English");
await plugin.set("lVideoWindNum", "4"); // error: parameter of type 'number'
await plugin.set("VideoWindTextColor", true); // error: parameter of type 'string'
await plugin.set("lVideoWindNumber", 4); // error: '"lVideoWindNumber"'
// @ts-expect-error: a property has no getter on the client
console.log(plugin.lVideoWindNum);
