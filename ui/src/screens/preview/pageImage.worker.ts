// The worker that encodes page pictures away from the page's thread: each
// message { id, pixels, width, height } (the RGBA pixels' buffer handed over)
// is answered { id, bytes } with the encoded picture's buffer handed back, or
// { id, error } when it fails.
import { encodePageImage } from './pageImage';

interface Job {
  id: number;
  pixels: ArrayBuffer;
  width: number;
  height: number;
}

const scope = self as unknown as {
  onmessage: ((event: MessageEvent<Job>) => void) | null;
  postMessage: (message: unknown, transfer?: Transferable[]) => void;
};

scope.onmessage = (event) => {
  const { id, pixels, width, height } = event.data;
  encodePageImage(new Uint8Array(pixels), width, height).then(
    (bytes) => scope.postMessage({ id, bytes: bytes.buffer }, [bytes.buffer]),
    (error: unknown) => scope.postMessage({ id, error: error instanceof Error ? error.message : String(error) }),
  );
};
