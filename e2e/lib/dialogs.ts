// Fields and closing of the dialog on screen in the main window, for the screens' end-to-end tests.
import type { HostSession } from './host';
import { waitFor } from './processes';

/** Marks the dialog's field labelled `text` and returns a selector for it. */
export async function dialogField(host: HostSession, text: string): Promise<string> {
  const marker = `e2e-field-${Math.random().toString(36).slice(2)}`;
  await waitFor(`field "${text}"`, () =>
    host
      .run<boolean>(
        'main',
        `const [text, marker] = arguments;
         // A required field's label ends in "*"; a label may also wrap its hint or its field.
         const label = [...document.querySelectorAll('[role=dialog] label')].find(
           (l) => l.textContent.replace('*', '').trim() === text ||
             l.firstChild?.textContent?.trim() === text,
         );
         const field = label && (label.htmlFor ? document.getElementById(label.htmlFor)
           : label.querySelector('input, textarea'));
         if (!field) return false;
         field.setAttribute('data-e2e', marker);
         return true;`,
        text,
        marker,
      )
      .then((found) => (found ? true : undefined)),
  );
  return `[data-e2e="${marker}"]`;
}

/** Types `text` into the dialog's field labelled `label`. */
export async function fillDialogField(host: HostSession, label: string, text: string) {
  const field = await dialogField(host, label);
  // A dialog that is still opening may not take the focus yet; no key was sent then.
  await waitFor(`field "${label}" taking the focus`, async () => {
    try {
      await host.type('main', field, text);
      return true;
    } catch (error) {
      if (error instanceof Error && error.message.includes('not interactable')) return undefined;
      throw error;
    }
  });
}

export async function dialogClosed(host: HostSession) {
  await waitFor('the dialog closed', () =>
    host
      .run<boolean>('main', 'return document.querySelector("[role=dialog]") === null;')
      .then((closed) => (closed ? true : undefined)),
  );
}

/** Chooses `option` in the dialog's select labelled `label`. */
export async function chooseInDialog(host: HostSession, label: string, option: string) {
  const marker = `e2e-select-${Math.random().toString(36).slice(2)}`;
  await waitFor(`select "${label}"`, () =>
    host
      .run<boolean>(
        'main',
        `const [text, marker] = arguments;
         const combo = [...document.querySelectorAll('[role=dialog] [role=combobox]')].find((c) => {
           const name = document.getElementById(c.getAttribute('aria-labelledby') ?? '');
           return name && name.textContent.trim() === text;
         });
         if (!combo) return false;
         combo.setAttribute('data-e2e', marker);
         return true;`,
        label,
        marker,
      )
      .then((found) => (found ? true : undefined)),
  );
  await host.click('main', `[data-e2e="${marker}"]`);
  const optionMarker = `${marker}-option`;
  await waitFor(`option "${option}"`, () =>
    host
      .run<boolean>(
        'main',
        `const [text, marker] = arguments;
         const found = [...document.querySelectorAll('[role=option]')]
           .find((o) => o.textContent.trim() === text);
         if (!found) return false;
         found.setAttribute('data-e2e', marker);
         return true;`,
        option,
        optionMarker,
      )
      .then((found) => (found ? true : undefined)),
  );
  await host.click('main', `[data-e2e="${optionMarker}"]`);
}
