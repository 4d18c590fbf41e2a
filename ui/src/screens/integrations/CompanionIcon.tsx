// The icon of a companion application, chosen by its app id: a rounded
// square in the application's colour with its initial.
const COLOURS: Record<string, string> = {
  scoutfen: '#2f855a',
  crateholm: '#b7791f',
  postlark: '#2b6cb0',
  chirpwell: '#c53030',
  relaykite: '#6b46c1',
};

export interface CompanionIconProps {
  appId: string;
  name: string;
}

export function CompanionIcon({ appId, name }: CompanionIconProps) {
  return (
    <svg className="companion-icon" viewBox="0 0 32 32" role="img" aria-label={name} data-app={appId}>
      <title>{name}</title>
      <rect width="32" height="32" rx="8" fill={COLOURS[appId] ?? '#4a5568'} />
      <text x="16" y="21.5" textAnchor="middle" fontSize="16" fontWeight="700" fill="#ffffff" aria-hidden="true">
        {name.slice(0, 1).toUpperCase()}
      </text>
    </svg>
  );
}
