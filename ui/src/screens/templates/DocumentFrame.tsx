// The one way the page shows a rendered document: a frame whose content may
// run no scripts, submit no forms, open nothing and navigate nothing. Its
// document is the page's own (same origin), so the page may read it, e.g. to
// turn it into a PDF; the rendered document's policy lets nothing load from
// other hosts.
export interface DocumentFrameProps {
  /** A complete document from one of the design renderers. */
  html: string;
  /** The frame's accessible name. */
  title: string;
  className?: string;
  /** -1 keeps the frame out of the keyboard order (a preview inside a button). */
  tabIndex?: number;
}

/** The sandbox of every document frame: no allow-scripts, ever. */
export const DOCUMENT_FRAME_SANDBOX = 'allow-same-origin';

export function DocumentFrame({ html, title, className, tabIndex }: DocumentFrameProps) {
  return (
    <iframe
      className={className}
      title={title}
      srcDoc={html}
      sandbox={DOCUMENT_FRAME_SANDBOX}
      referrerPolicy="no-referrer"
      loading="lazy"
      tabIndex={tabIndex}
    />
  );
}
