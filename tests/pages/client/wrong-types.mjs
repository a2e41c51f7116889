// @ts-check
// Mistakes a page on the client can make, each marked with the error TypeScript must report on
// its line; no other line may be reported.
import { connect } from "./vantorplug-client.js";

const bridge = await connect({ url: 8080 }); // expect TS2322
const plugin = await bridge.embed({ width: 640 }); // expect TS2345
await plugin.LoginDevice("192.0.2.10", "37777", "admin", "secret"); // expect TS2345
await plugin.set("lVideoWindNum", "4"); // expect TS2345
await plugin.set("NotAProperty", 4); // expect TS2345
await plugin.AddEventListener("Stateschanged", () => {}); // expect TS2345
/** @type {string} */
const loginId = await plugin.LoginDeviceEx("192.0.2.10", 37777, "admin", "secret", 0); // expect TS2322
/** @type {number} */
const live = plugin.ConnectRealVideo(0, 1); // expect TS2322
console.log(loginId, live);
