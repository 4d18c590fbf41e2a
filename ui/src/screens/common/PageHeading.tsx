import type { LucideIcon } from 'lucide-react';
import type { ReactNode } from 'react';
import './icon-heading.css';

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

export interface IconHeadingProps {
  icon: LucideIcon;
  /** The title's id, which names the section. */
  titleId: string;
  title: ReactNode;
  hint: ReactNode;
  /** The heading's own class beside "icon-heading". */
  className?: string;
}

/** A section's heading: its icon beside the title and the line under it. */
export function IconHeading({ icon: Icon, titleId, title, hint, className }: IconHeadingProps) {
  return (
    <div className={className === undefined ? 'icon-heading' : `icon-heading ${className}`}>
      <Icon aria-hidden="true" />
      <div>
        <h2 id={titleId}>{title}</h2>
        <p>{hint}</p>
      </div>
    </div>
  );
}
