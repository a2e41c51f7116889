// @ts-check
// A page module on the companion's client, as a web developer writes it.
import { connect, BridgeError } from "./vantorplug-client.js";

const bridge = await connect({ url: "ws://127.0.0.1:47800" }).catch((error) =>
    error.code === "unpaired" ? connect({ url: "ws://127.0.0.1:47800", pair: true }) : Promise.reject(error));
bridge.addEventListener("close", () => console.log("companion gone"));
const video = document.getElementById("video");
const plugin = await bridge.embed(video ?? { width: 640, height: 360 }, { params: { videowindbarcolor: "#203040" } });
await plugin.AddEventListener("StateChanged", (loginId, state, value) => console.log(loginId + state + value));
await plugin.AddEventListener("DeviceDisconnected", (address, loginId) => console.log(address.length, loginId));
/** @type {number} */
const loginId = await plugin.LoginDeviceEx("192.0.2.10", 37777, "admin", "demo-admin", 0);
/** @type {boolean} */
const live = await plugin.ConnectRealVideo(0, 1);
await plugin.set("lVideoWindNum", 4);
await plugin.set("SetLanguage", "en");
try {
    await plugin.ConnectRealVideo(99, 1);
} catch (error) {
    if (error instanceof BridgeError) console.log(error.code);
}
console.log(loginId, live, plugin.instance);
await plugin.destroy();
bridge.close();
