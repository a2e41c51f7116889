// Coming back after the companion went away (a restart, a logoff, a crash of its front): new
// connections with a backoff that doubles up to a cap, with jitter, so that the pages of a whole
// wall of screens do not all knock at once.

export const RECONNECT_FIRST_MS = 250;
export const RECONNECT_MOST_MS = 10000;

/** The wait before attempt `attempt` (0 for the first): half of the doubled step plus up to half again. */
export function reconnectDelay(attempt, first = RECONNECT_FIRST_MS, most = RECONNECT_MOST_MS) {
  const step = Math.min(most, first * 2 ** Math.min(attempt, 30));
  return step / 2 + Math.random() * (step / 2);
}

/**
 * Tries `open()` (a promise of an open socket) until it succeeds, then calls `opened(socket)`;
 * `stop()` ends the tries. connect() gives an `open()` that proves the kept key and never pairs:
 * whatever a port answers meanwhile, the page keeps its key and tries again.
 */
export class Reconnector {
  #open;
  #opened;
  #first;
  #most;
  #timer = null;
  #stopped = false;

  constructor({ open, opened, first = RECONNECT_FIRST_MS, most = RECONNECT_MOST_MS }) {
    this.#open = open;
    this.#opened = opened;
    this.#first = first;
    this.#most = most;
  }

  start(attempt = 0) {
    if (this.#stopped) return;
    this.#timer = setTimeout(async () => {
      this.#timer = null;
      let socket;
      try {
        socket = await this.#open();
      } catch {
        this.start(attempt + 1);
        return;
      }
      if (this.#stopped) {
        socket.close(1000, 'page closed the bridge');
        return;
      }
      this.#opened(socket);
    }, reconnectDelay(attempt, this.#first, this.#most));
  }

  stop() {
    this.#stopped = true;
    if (this.#timer) clearTimeout(this.#timer);
    this.#timer = null;
  }
}

// The events of the page's plug-in process: `crash` and `hang` (the process ended: `instances`
// lost, `code` its exit code) and `slow` (a call of `instance` has not returned for `seconds`).
const PROCESS_EVENTS = new Set(['crash', 'hang', 'slow']);

/** The Event for a frame of the plug-in process, or null when the frame is something else. */
export function processEvent(message) {
  if (!PROCESS_EVENTS.has(message?.event)) return null;
  const event = new Event(message.event);
  if (message.event === 'slow') {
    event.instance = message.instance;
    event.seconds = message.seconds;
  } else {
    event.instances = Array.isArray(message.instances) ? message.instances : [];
    event.code = message.code;
  }
  return event;
}
