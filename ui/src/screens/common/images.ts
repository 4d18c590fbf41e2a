// Pictures that the company screens store as data URLs: the logo, the
// signature and the company chop.

export const ACCEPTED_IMAGE_TYPES = ['image/png', 'image/jpeg', 'image/webp'] as const;
export const ACCEPTED_IMAGE_LIST = ACCEPTED_IMAGE_TYPES.join(',');
export const MAX_IMAGE_BYTES = 1_400_000;

/** A PNG, JPEG or WebP file of at most 1,400,000 bytes. */
export function isAcceptedImage(file: Pick<File, 'type' | 'size'>): boolean {
  return (ACCEPTED_IMAGE_TYPES as readonly string[]).includes(file.type) && file.size <= MAX_IMAGE_BYTES;
}

/** The file's content as a data URL. */
export function readFileAsDataUrl(file: Blob): Promise<string> {
  return new Promise((resolve, reject) => {
    const reader = new FileReader();
    reader.onload = () => {
      if (typeof reader.result === 'string') resolve(reader.result);
      else reject(new Error('The file could not be read.'));
    };
    reader.onerror = () => reject(reader.error ?? new Error('The file could not be read.'));
    reader.readAsDataURL(file);
  });
}
