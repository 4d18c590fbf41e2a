// Encodes page pictures (pageImage.ts) in workers, so that compressing a
// many-page PDF never holds up the page: a few workers, made on first use and
// kept for later PDFs, the least busy one given each picture. Where workers
// cannot be made, or have stopped, the picture is encoded in the page's
// thread instead.
//
// Input: RGBA pixels (their buffer is handed to the worker and is unusable
// afterwards), width and height. Answers the encoded bytes; a picture whose
// worker stops while it holds it rejects, and the PDF fails.
import { encodePageImage } from './pageImage';

interface Waiting {
  resolve: (bytes: Uint8Array) => void;
  reject: (error: Error) => void;
}

interface Answer {
  id: number;
  bytes?: ArrayBuffer;
  error?: string;
}

class WorkerEncoder {
  private readonly worker: Worker;
  private readonly waiting = new Map<number, Waiting>();
  private nextId = 0;
  broken = false;

  constructor() {
    this.worker = new Worker(new URL('./pageImage.worker.ts', import.meta.url), { type: 'module' });
    this.worker.onmessage = (event: MessageEvent<Answer>) => {
      const { id, bytes, error } = event.data;
      const waiting = this.waiting.get(id);
      this.waiting.delete(id);
      if (bytes !== undefined) waiting?.resolve(new Uint8Array(bytes));
      else waiting?.reject(new Error(error ?? 'The page picture could not be encoded.'));
    };
    // A worker that cannot load or breaks fails what it holds; later pictures are encoded elsewhere.
    this.worker.onerror = (event) => {
      event.preventDefault();
      this.broken = true;
      for (const waiting of this.waiting.values()) waiting.reject(new Error('The page picture worker stopped.'));
      this.waiting.clear();
    };
  }

  get load(): number {
    return this.waiting.size;
  }

  encode(pixels: Uint8ClampedArray, width: number, height: number): Promise<Uint8Array> {
    const id = this.nextId++;
    return new Promise((resolve, reject) => {
      this.waiting.set(id, { resolve, reject });
      const buffer = pixels.buffer as ArrayBuffer;
      this.worker.postMessage({ id, pixels: buffer, width, height }, [buffer]);
    });
  }
}

const MAX_WORKERS = 3;
let pool: WorkerEncoder[] | null = null;

function workers(): WorkerEncoder[] {
  if (pool === null) {
    pool = [];
    if (typeof Worker === 'function' && typeof CompressionStream === 'function') {
      const count = Math.max(1, Math.min(MAX_WORKERS, (navigator.hardwareConcurrency || 2) - 1));
      try {
        for (let index = 0; index < count; index += 1) pool.push(new WorkerEncoder());
      } catch {
        pool = [];
      }
    }
  }
  return pool.filter((worker) => !worker.broken);
}

/** The page's picture as the PDF stores it, encoded by the least busy worker (or here, without one). */
export async function encodePageImageAway(pixels: Uint8ClampedArray, width: number, height: number): Promise<Uint8Array> {
  const ready = workers();
  if (ready.length === 0) return encodePageImage(pixels, width, height);
  const chosen = ready.reduce((least, worker) => (worker.load < least.load ? worker : least));
  return chosen.encode(pixels, width, height);
}
