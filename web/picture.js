// The picture of an instance drawn into the page: a <canvas> inside the element, sized to the
// element's content box in device pixels, showing the JPEG frames the companion sends, and the
// canvas's pointer events sent back as input. The frame format is in docs/bridge-protocol.md.

const HEADER_SIZE = 24;
const PICTURE_KIND = 1;
const JPEG_FORMAT = 1;
// Two presses this close in time and place are a double click, as on the desktop.
const DOUBLE_CLICK_MS = 500;
const DOUBLE_CLICK_SLOP = 4;

/** The header of a binary frame, or null when it is not a picture frame. */
export function readFrameHeader(buffer) {
  if (!(buffer instanceof ArrayBuffer) || buffer.byteLength < HEADER_SIZE) return null;
  const view = new DataView(buffer);
  const headerSize = view.getUint16(2, true);
  if (view.getUint8(0) !== PICTURE_KIND || view.getUint8(1) !== JPEG_FORMAT || headerSize < HEADER_SIZE ||
      headerSize > buffer.byteLength) {
    return null;
  }
  return {
    instance: view.getUint32(4, true),
    sequence: view.getUint32(8, true),
    width: view.getUint16(12, true),
    height: view.getUint16(14, true),
    captureTime: view.getFloat64(16, true),
    headerSize,
  };
}

function now() {
  return performance.timeOrigin + performance.now();
}

// The element's content box in device pixels, at most the screen's size (the companion's bound).
function pixelSize(entry, element) {
  const ratio = window.devicePixelRatio || 1;
  let width;
  let height;
  const device = entry?.devicePixelContentBoxSize?.[0];
  if (device) {
    width = device.inlineSize;
    height = device.blockSize;
  } else {
    const box = entry?.contentRect ?? { width: element.clientWidth, height: element.clientHeight };
    width = Math.round(box.width * ratio);
    height = Math.round(box.height * ratio);
  }
  const most = { width: Math.round(screen.width * ratio), height: Math.round(screen.height * ratio) };
  return { width: Math.min(width, most.width), height: Math.min(height, most.height) };
}

/** The picture's size in device pixels for an element, before it is first measured. */
export function initialPixelSize(element) {
  return pixelSize(null, element);
}

/**
 * One instance's canvas. `send(message)` sends a request of the instance (place, drawn, input)
 * and answers its promise. Each frame drawn is told to the page as a "vantorplug-frame" event of
 * the canvas, with `detail` { sequence, captureTime, drawTime } (milliseconds since 1970).
 */
export class PictureView {
  constructor(element, { send } = {}) {
    this.element = element;
    this.send = send;
    this.drawnSequence = 0;
    this.decoding = null;   // the frame being decoded
    this.waiting = null;    // the newest frame that came meanwhile: older ones are dropped
    this.size = { width: 0, height: 0 };
    this.intersecting = true;
    this.lastPlacement = '';
    this.stopped = false;

    const canvas = document.createElement('canvas');
    canvas.className = 'vantorplug-picture';
    Object.assign(canvas.style, { display: 'block', width: '100%', height: '100%', touchAction: 'none' });
    element.appendChild(canvas);
    this.canvas = canvas;
    this.context = canvas.getContext('2d');

    this.measured = false;
    this.resized = (entries) => {
      this.size = pixelSize(entries[0], element);
      this.measured = true;
      this.report();
    };
    this.visibilityChanged = () => this.report();
    this.resizeObserver = new ResizeObserver(this.resized);
    try {
      this.resizeObserver.observe(element, { box: 'device-pixel-content-box' });
    } catch {
      this.resizeObserver.observe(element);
    }
    this.intersectionObserver = new IntersectionObserver((entries) => {
      this.intersecting = entries[entries.length - 1].isIntersecting;
      this.report();
    });
    this.intersectionObserver.observe(element);
    document.addEventListener('visibilitychange', this.visibilityChanged);
    this.listenToPointer();
  }

  // The size the page shows the picture at, and whether it shows it at all; a hidden element keeps
  // the picture's last size.
  report() {
    if (this.stopped || !this.measured) return;
    const { width, height } = this.size;
    if (width > 0 && height > 0 && (this.canvas.width !== width || this.canvas.height !== height)) {
      this.canvas.width = width;
      this.canvas.height = height;
    }
    const visible = document.visibilityState === 'visible' && this.intersecting && width > 0 && height > 0;
    const placement = { rect: { x: 0, y: 0, width: this.canvas.width, height: this.canvas.height }, visible };
    const key = JSON.stringify(placement);
    if (key === this.lastPlacement) return;
    this.lastPlacement = key;
    this.send({ op: 'place', ...placement }).catch(() => {});
  }

  /** A binary frame of this instance arrived. */
  receive(header, buffer) {
    if (this.stopped || header.sequence <= this.drawnSequence) return;
    const frame = { header, jpeg: new Blob([new Uint8Array(buffer, header.headerSize)], { type: 'image/jpeg' }) };
    if (this.decoding) {
      this.waiting = frame;
      return;
    }
    this.draw(frame);
  }

  async draw(frame) {
    this.decoding = frame;
    try {
      const bitmap = await createImageBitmap(frame.jpeg);
      if (!this.stopped) {
        this.context.drawImage(bitmap, 0, 0, this.canvas.width, this.canvas.height);
        this.drawnSequence = frame.header.sequence;
        this.canvas.dispatchEvent(new CustomEvent('vantorplug-frame', { detail: {
          sequence: frame.header.sequence, captureTime: frame.header.captureTime, drawTime: now() } }));
      }
      bitmap.close?.();
    } catch {
      // A frame that does not decode is skipped; saying it was drawn keeps the next ones coming.
      this.drawnSequence = Math.max(this.drawnSequence, frame.header.sequence);
    }
    if (!this.stopped) this.send({ op: 'drawn', sequence: this.drawnSequence }).catch(() => {});
    this.decoding = null;
    const next = this.waiting;
    this.waiting = null;
    if (next && next.header.sequence > this.drawnSequence) this.draw(next);
  }

  // The canvas's point in the picture's pixels, through any CSS transform of a scale.
  pointOf(event) {
    const box = this.canvas.getBoundingClientRect();
    const x = box.width > 0 ? (event.clientX - box.left) * this.canvas.width / box.width : 0;
    const y = box.height > 0 ? (event.clientY - box.top) * this.canvas.height / box.height : 0;
    return { x: Math.round(x), y: Math.round(y) };
  }

  input(kind, event, extra = {}) {
    const { x, y } = this.pointOf(event);
    this.send({ op: 'input', kind, x, y, button: buttonOf(event.button), buttons: event.buttons & 7,
      shift: event.shiftKey, ctrl: event.ctrlKey, ...extra }).catch(() => {});
  }

  listenToPointer() {
    const canvas = this.canvas;
    let lastPress = null;
    let lastRightPress = 0;
    let moveQueued = null;
    this.handlers = {
      pointerdown: (event) => {
        canvas.setPointerCapture?.(event.pointerId);
        const point = this.pointOf(event);
        const at = performance.now();
        const double = lastPress && lastPress.button === event.button && at - lastPress.at < DOUBLE_CLICK_MS &&
          Math.abs(point.x - lastPress.x) <= DOUBLE_CLICK_SLOP && Math.abs(point.y - lastPress.y) <= DOUBLE_CLICK_SLOP;
        lastPress = double ? null : { ...point, button: event.button, at };
        if (event.button === 2) lastRightPress = at;
        this.input(double ? 'dblclick' : 'down', event);
        event.preventDefault();
      },
      pointermove: (event) => {
        // One move a frame of the display: the window does not need more.
        const queued = moveQueued;
        moveQueued = event;
        if (!queued) requestAnimationFrame(() => {
          const latest = moveQueued;
          moveQueued = null;
          if (latest) this.input('move', latest);
        });
      },
      pointerup: (event) => {
        if (moveQueued) {
          this.input('move', moveQueued);
          moveQueued = null;
        }
        this.input('up', event);
      },
      wheel: (event) => {
        event.preventDefault();
        const lines = event.deltaMode === 0 ? event.deltaY / 100 : event.deltaMode === 1 ? event.deltaY / 3 : event.deltaY;
        const delta = Math.max(-1200, Math.min(1200, Math.round(-lines * 120)));
        if (delta !== 0) this.input('wheel', event, { delta });
      },
      contextmenu: (event) => {
        event.preventDefault();
        // A right press that came through already gives the window its context menu.
        if (performance.now() - lastRightPress > 1000) this.input('contextmenu', event);
      },
    };
    for (const [name, handler] of Object.entries(this.handlers)) {
      canvas.addEventListener(name, handler, { passive: false });
    }
  }

  stop() {
    this.stopped = true;
    this.resizeObserver.disconnect();
    this.intersectionObserver.disconnect();
    document.removeEventListener('visibilitychange', this.visibilityChanged);
    for (const [name, handler] of Object.entries(this.handlers)) this.canvas.removeEventListener(name, handler);
    this.canvas.remove();
  }
}

// The page numbers buttons 0 left, 1 middle, 2 right; others count as the left one.
function buttonOf(button) {
  return button >= 0 && button <= 2 ? button : 0;
}
