// The default prompt for the pairing code, for pages that give connect() no onPairing: a small
// modal <dialog> that asks for the 6 digits the companion shows (never window.prompt, which a
// browser may suppress and which blocks the page).

/** Resolves to the code the user typed, or null when the user cancelled (or `signal` aborted). */
export function askForCode({ origin, signal }) {
  if (typeof document === 'undefined') {
    return Promise.reject(new TypeError('vantorplug: without a document there is no default pairing prompt; ' +
      'give connect() an onPairing({ origin }) that returns the code the companion shows'));
  }
  return new Promise((resolve) => {
    const dialog = document.createElement('dialog');
    dialog.setAttribute('aria-label', 'vantorplug pairing');
    dialog.style.cssText = 'font: 15px system-ui, sans-serif; padding: 18px 22px; border: 1px solid #888; border-radius: 8px; max-width: 26em;';
    const form = document.createElement('form');
    form.method = 'dialog';
    const text = document.createElement('p');
    text.style.margin = '0 0 12px';
    text.textContent = `Enter the pairing code shown by the vantorplug companion on this computer, to let ${origin} use the video plug-in.`;
    const input = document.createElement('input');
    Object.assign(input, { name: 'code', inputMode: 'numeric', autocomplete: 'one-time-code', maxLength: 7, required: true,
      pattern: '\\d{3} ?\\d{3}', placeholder: '000000' });
    input.setAttribute('aria-label', 'pairing code');
    input.style.cssText = 'font: 22px ui-monospace, monospace; letter-spacing: 4px; width: 8em; margin-right: 8px;';
    const pairButton = document.createElement('button');
    Object.assign(pairButton, { type: 'submit', value: 'pair', textContent: 'Pair' });
    const cancel = document.createElement('button');
    Object.assign(cancel, { type: 'button', textContent: 'Cancel' });
    form.append(text, input, pairButton, ' ', cancel);
    dialog.append(form);
    let settled = false;
    const finish = (code) => {
      if (settled) return;
      settled = true;
      signal?.removeEventListener('abort', aborted);
      if (dialog.open) dialog.close();
      dialog.remove();
      resolve(code);
    };
    const aborted = () => finish(null);
    cancel.addEventListener('click', () => finish(null));
    dialog.addEventListener('cancel', () => finish(null));  // Escape
    form.addEventListener('submit', (event) => {
      event.preventDefault();
      finish(input.value.replace(/\s/g, ''));
    });
    signal?.addEventListener('abort', aborted);
    document.body.append(dialog);
    dialog.showModal();
    input.focus();
    if (signal?.aborted) aborted();
  });
}
