// What the client's plug-in object answers itself, without asking the companion:
// the plug-in's write-only properties (assigned with `set`, never read), the
// coercions a page's own code makes (String(plugin), template literals, JSON),
// the size of the element the video covers, and the numbers of the listener
// functions the plug-in holds.

/** The plug-in's properties: each can be assigned with `plugin.set(name, value)`, none can be read. */
export const WRITABLE_PROPERTIES = new Set([
  'lVideoWindNum', 'SetLanguage', 'SetHostPort', 'SetLangFromIP', 'VideoWindBarColor', 'VideoWindTextColor',
  'IsShowPreviewBtn',
]);

/** An Error with the companion's style of `code`. */
function codedError(message, code) {
  const error = new Error(message);
  error.code = code;
  return error;
}

/** A read of a write-only property: a promise that rejects, as the plug-in refuses the read. */
export function writeOnlyRead(name) {
  const refused = Promise.reject(codedError(
    `${name} is write-only: the plug-in refuses to read it (assign it with await plugin.set('${name}', value))`,
    'write-only'));
  refused.catch(() => {});  // rejects for whoever awaits it, without an unhandled-rejection report of its own
  return refused;
}

/** An assignment `plugin.name = value`, which cannot give the page the plug-in's answer. */
export function assignmentError(name) {
  return new TypeError(`plugin.${String(name)} = ... cannot wait for the plug-in's answer: ` +
    `use await plugin.set('${String(name)}', value)`);
}

/** The names coercions and serialisers ask for, answered here; undefined for any other name. */
export function localAnswer(name, instance, self) {
  switch (name) {
    case 'toString':
    case 'toLocaleString': return () => `[vantorplug instance ${instance}]`;
    case 'valueOf': return () => self;
    case 'toJSON': return () => ({ instance });
    default: return undefined;
  }
}

function pixels(style, property) {
  return parseFloat(style.getPropertyValue(property)) || 0;
}

/**
 * The element's content box in the viewport ({left, top, right, bottom, width, height}): its
 * border box without its borders and padding, where an embed's picture goes.
 */
export function contentBox(element) {
  const box = element.getBoundingClientRect();
  const style = getComputedStyle(element);
  const left = box.left + pixels(style, 'border-left-width') + pixels(style, 'padding-left');
  const top = box.top + pixels(style, 'border-top-width') + pixels(style, 'padding-top');
  const right = Math.max(left, box.right - pixels(style, 'border-right-width') - pixels(style, 'padding-right'));
  const bottom = Math.max(top, box.bottom - pixels(style, 'border-bottom-width') - pixels(style, 'padding-bottom'));
  return { left, top, right, bottom, width: right - left, height: bottom - top };
}

/**
 * The page's listener functions by number. Every time a function is sent it gets a number of
 * its own, so that the companion's word that the plug-in let go of a number ("released") frees
 * exactly that one; a function sent again, or held under several names, has several numbers.
 */
export class ListenerNumbers {
  static MOST = 2 ** 31 - 1;  // the companion's largest listener number
  #functions = new Map();
  #next = 1;

  add(listener) {
    while (this.#functions.has(this.#next)) this.#next = this.#next === ListenerNumbers.MOST ? 1 : this.#next + 1;
    const number = this.#next;
    this.#next = number === ListenerNumbers.MOST ? 1 : number + 1;
    this.#functions.set(number, listener);
    return number;
  }

  get(number) { return this.#functions.get(number); }
  release(number) { this.#functions.delete(number); }
  /** A lost connection: the companion let go of every listener with the page's instances. */
  clear() { this.#functions.clear(); }
  get size() { return this.#functions.size; }
}
