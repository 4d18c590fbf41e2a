import { lazy, Suspense } from 'react';
import type { TemplatePreviewSelectorProps } from './TemplatePreviewSelector';

const TemplatePreviewSelector = lazy(() =>
  import('./TemplatePreviewSelector').then((module) => ({ default: module.TemplatePreviewSelector })),
);

export interface LazyTemplatePreviewSelectorProps extends TemplatePreviewSelectorProps {
  /** The busy text shown while the selector (with its design catalogues) loads. */
  loadingText: string;
  /** What the selector offers is still being read: show the busy text meanwhile. */
  loading?: boolean;
}

/**
 * The default-template selector, loaded on demand with the design catalogues
 * it previews; first-time setup and the settings screen show it.
 */
export function LazyTemplatePreviewSelector({ loadingText, loading = false, ...props }: LazyTemplatePreviewSelectorProps) {
  const busy = (
    <p className="muted-copy" aria-live="polite" aria-busy="true">
      {loadingText}
    </p>
  );
  if (loading) return busy;
  return (
    <Suspense fallback={busy}>
      <TemplatePreviewSelector {...props} />
    </Suspense>
  );
}
