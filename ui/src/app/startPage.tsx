import { StrictMode } from 'react';
import { createRoot, type Root } from 'react-dom/client';
import { AppRoot } from './AppRoot';

/** Renders the page into the element with id "root"; without it nothing renders. */
export function startPage(doc: Document = document): Root {
  const rootElement = doc.getElementById('root');
  if (rootElement === null) throw new Error('Tallowen root element was not found');
  const root = createRoot(rootElement);
  root.render(
    <StrictMode>
      <AppRoot />
    </StrictMode>,
  );
  return root;
}
