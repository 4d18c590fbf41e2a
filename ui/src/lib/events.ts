// Window events through which parts of the page signal each other.

/** Sent by `toast`; the toast region shows the detail. */
export const TOAST_EVENT = 'tallowen:toast';

/** Sent when the window comes back into view; no detail. */
export const APP_ACTIVATED_EVENT = 'tallowen:app-activated';

/** Sent when the program refused a command because it is locked; no detail. */
export const PROGRAM_LOCKED_EVENT = 'tallowen:program-locked';
