import type { ReactNode } from 'react';

export interface PageHeadingProps {
  title: ReactNode;
  subtitle: ReactNode;
  /** A module screen's heading, which lays its actions out beside the title. */
  module?: boolean;
  /** What stands after the title: the page's own actions. */
  children?: ReactNode;
}

/** The top of a page: its title, the line under it, then its actions. */
export function PageHeading({ title, subtitle, module = false, children }: PageHeadingProps) {
  return (
    <header className={module ? 'page-heading module-heading' : 'page-heading'}>
      <div>
        <h1>{title}</h1>
        <p>{subtitle}</p>
      </div>
      {children}
    </header>
  );
}
