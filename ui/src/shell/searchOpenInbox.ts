// Hands a record chosen in the global search to the screen that opens it.
// The search navigates, then sends the event on the next turn of the event
// loop; a screen loaded on demand may not be mounted by then. The inbox
// takes every such event: a screen listening for its route and entity gets
// it at once, otherwise it waits until that screen mounts, and is dropped
// when the user goes to another route first.
import { useEffect, useRef } from 'react';
import type { RouteId } from './routes';
import { GLOBAL_SEARCH_OPEN_EVENT, type GlobalSearchOpenDetail, type SearchEntity } from './windowEvents';

type Receiver = { route: RouteId; entity: SearchEntity; take: (detail: GlobalSearchOpenDetail) => void };

let pending: GlobalSearchOpenDetail | null = null;
const receivers = new Set<Receiver>();

function deliver(detail: GlobalSearchOpenDetail): boolean {
  for (const receiver of receivers) {
    if (receiver.route === detail.route && receiver.entity === detail.entity) {
      receiver.take(detail);
      return true;
    }
  }
  return false;
}

/** Starts taking the global search's events; answers the function that stops it. */
export function installSearchOpenInbox(): () => void {
  const onOpen = (event: Event) => {
    const detail = (event as CustomEvent<GlobalSearchOpenDetail>).detail;
    if (detail === undefined || detail === null) return;
    pending = deliver(detail) ? null : detail;
  };
  window.addEventListener(GLOBAL_SEARCH_OPEN_EVENT, onOpen);
  return () => {
    window.removeEventListener(GLOBAL_SEARCH_OPEN_EVENT, onOpen);
    pending = null;
  };
}

/**
 * Goes to the record's route and hands the record to the screen there, as
 * the global search does: a document opens in its editor, say. The event
 * goes on the next turn of the event loop; a screen not mounted by then
 * gets it from the inbox when it mounts.
 */
export function openRecordOn<Route extends RouteId>(navigate: (route: Route) => void, detail: GlobalSearchOpenDetail & { route: Route }): void {
  navigate(detail.route);
  setTimeout(() => window.dispatchEvent(new CustomEvent(GLOBAL_SEARCH_OPEN_EVENT, { detail })), 0);
}

/** Forgets a waiting record of another route (the user went elsewhere). */
export function dropSearchOpenUnless(route: RouteId): void {
  if (pending !== null && pending.route !== route) pending = null;
}

/**
 * Calls `onOpen` with each record of `entity` chosen in the global search for
 * `route`, including one chosen just before this screen mounted. `route`
 * null listens to nothing (an archive mode, say).
 */
export function useGlobalSearchOpen(
  route: RouteId | null,
  entity: SearchEntity,
  onOpen: (detail: GlobalSearchOpenDetail) => void,
): void {
  const latest = useRef(onOpen);
  useEffect(() => {
    latest.current = onOpen;
  });
  useEffect(() => {
    if (route === null) return undefined;
    const receiver: Receiver = { route, entity, take: (detail) => latest.current(detail) };
    receivers.add(receiver);
    if (pending !== null && pending.route === route && pending.entity === entity) {
      const waiting = pending;
      pending = null;
      receiver.take(waiting);
    }
    return () => {
      receivers.delete(receiver);
    };
  }, [route, entity]);
}
