// A program in a link: `#src=` and the source as base64url of its UTF-8
// bytes, then `&run` to assemble and run it as the page opens.

export function encodeSource(text) {
  const bytes = new TextEncoder().encode(text);
  let binary = '';
  for (const byte of bytes) binary += String.fromCharCode(byte);
  return btoa(binary).replace(/\+/g, '-').replace(/\//g, '_').replace(/=+$/, '');
}

// The source, or null when the text is no base64url of UTF-8.
export function decodeSource(encoded) {
  try {
    const base64 = encoded.replace(/-/g, '+').replace(/_/g, '/');
    const binary = atob(base64 + '='.repeat((4 - (base64.length % 4)) % 4));
    const bytes = Uint8Array.from(binary, (c) => c.charCodeAt(0));
    return new TextDecoder('utf-8', { fatal: true }).decode(bytes);
  } catch {
    return null;
  }
}

// What the fragment asks for: { source, run }, or null for none.
export function readLink(hash) {
  const fragment = hash.startsWith('#') ? hash.slice(1) : hash;
  let source = null;
  let run = false;
  for (const part of fragment.split('&')) {
    if (part.startsWith('src=')) source = decodeSource(part.slice(4));
    else if (part === 'run') run = true;
  }
  return source === null ? null : { source, run };
}

export function makeLink(base, source, run) {
  return `${base}#src=${encodeSource(source)}${run ? '&run' : ''}`;
}
