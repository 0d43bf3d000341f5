// multipart/form-data bodies for the host's HTTP facility, which sends bytes, not FormData.
import { readBlobBytes } from './blobBytes';

function quoted(value: string): string {
  // Same escaping as browsers use for form field and file names.
  return value.replace(/\r/g, '%0D').replace(/\n/g, '%0A').replace(/"/g, '%22');
}

function normalisedLineBreaks(value: string): string {
  return value.replace(/\r\n|\r|\n/g, '\r\n');
}

export interface EncodedForm {
  body: Uint8Array;
  contentType: string;
}

export async function encodeMultipart(form: FormData): Promise<EncodedForm> {
  const boundary = `----KrovFormBoundary${crypto.randomUUID().replace(/-/g, '')}`;
  const encoder = new TextEncoder();
  const chunks: Uint8Array[] = [];
  for (const [name, value] of form.entries()) {
    let head = `--${boundary}\r\nContent-Disposition: form-data; name="${quoted(normalisedLineBreaks(name))}"`;
    if (typeof value === 'string') {
      chunks.push(encoder.encode(`${head}\r\n\r\n${normalisedLineBreaks(value)}\r\n`));
      continue;
    }
    head += `; filename="${quoted(value.name)}"\r\nContent-Type: ${value.type || 'application/octet-stream'}\r\n\r\n`;
    chunks.push(encoder.encode(head));
    chunks.push(await readBlobBytes(value));
    chunks.push(encoder.encode('\r\n'));
  }
  chunks.push(encoder.encode(`--${boundary}--\r\n`));
  const body = new Uint8Array(chunks.reduce((sum, chunk) => sum + chunk.length, 0));
  let offset = 0;
  for (const chunk of chunks) {
    body.set(chunk, offset);
    offset += chunk.length;
  }
  return { body, contentType: `multipart/form-data; boundary=${boundary}` };
}
