// The globals that the page console (vantorhost) gives a page beside the plug-in object, so that
// pages written for the console type-check as well. Written by hand: the console defines them.

/** What the console asks of its simulated device. */
interface VantorSimulatedDevice {
    /** The device as its file describes it: address, port, channels, recordings, ... */
    describe(): any;
    /** Makes the device report `event`. */
    trigger(event: string, value?: unknown): unknown;
    /** One function per event the device can report, such as `disconnect()` and `reconnect()`. */
    [event: string]: (value?: unknown) => unknown;
}

/** The console's page globals. */
declare const vantor: {
    /** Embeds one plug-in object with these embed parameters and a window of this size (400 x 300 by default). */
    embed(params?: { [name: string]: string }, size?: { width?: number; height?: number }): VantorPlugin;
    /** Destroys the plug-in object's instance, as leaving the page does. */
    destroy(plugin: VantorPlugin): void;
    /** Runs the message loop for this many milliseconds: notifications, dialogs and timers arrive. */
    pump(milliseconds: number): void;
    /** The simulated device behind the stand-in control library; null with the video system's own library. */
    device: VantorSimulatedDevice | null;
};
